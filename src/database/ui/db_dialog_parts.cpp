// Builders shared by the command dialogs.
#include "database/ui/db_dialog_parts.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/picture_edit.h"

namespace database::ui
{

// Builds the labelled controls, radio pairs and closing rows from which the command dialogs are
// put together, and reads their values back. Each control gets its number as object name, and
// radio buttons carry the same number as their group id, so a caller can read a choice by id.
// Widgets are handed to Qt parents or layouts, which own them; callers keep plain pointers. The
// meter at the end links a long run to a dialog's bar and its stop flag.
QComboBox *numberedCombo(QWidget *parent, const char *id, const std::vector<std::string> &items,
                         const std::string &preset, bool editable)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(id);
    combo->setEditable(editable);
    for (const std::string &item : items) combo->addItem(core::ui::fromAnsi(item));
    int at = -1;
    // The scan runs to the end, so the last of equal items wins: items A, B, A with preset A give
    // index 2.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == preset) at = int(i);
    if (editable) {
        // The index goes first because selecting an item replaces the edit text. The preset is
        // then written over it, so a preset that is not in the list still shows, with index -1.
        combo->setCurrentIndex(at);
        combo->setEditText(core::ui::fromAnsi(preset));
    } else {
        // A fixed list can't show an unknown preset, so it falls back to the first item; only an
        // empty list has no selection.
        combo->setCurrentIndex(items.empty() ? -1 : at < 0 ? 0 : at);
    }
    return combo;
}

std::optional<std::string> comboText(const QComboBox &combo)
{
    return core::ui::acceptAnsi(combo.isEditable() ? combo.currentText() : combo.currentText());
}

QLineEdit *numberedEdit(QWidget *parent, const char *id, const std::string &text, const std::string &picture,
                        int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(id);
    const core::ui::Picture parsed = core::ui::parsePicture(picture);
    // A picture with digits makes a number field, any other a text field.
    const bool number = parsed.digits > 0;
    core::ui::applyPicture(*edit, number, parsed, width);
    edit->setText(core::ui::fromAnsi(text));
    return edit;
}

std::optional<std::string> editText(const QLineEdit &edit)
{
    return core::ui::acceptAnsi(edit.text());
}

QButtonGroup *radioPair(QWidget *parent, QGridLayout &grid, int row, const QString &title, int firstId,
                        const char *firstCaption, int secondId, const char *secondCaption, int value)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QHBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (auto [id, caption] : {std::pair{firstId, firstCaption}, std::pair{secondId, secondCaption}}) {
        auto *button = new QRadioButton(caption, box);
        button->setObjectName(QString::number(id));
        group->addButton(button, id);
        layout->addWidget(button);
    }
    // Only 2 checks the second button; 1 and every other value check the first, so the pair starts
    // with a choice made.
    group->button(value == 2 ? secondId : firstId)->setChecked(true);
    grid.addWidget(box, row, 0, 1, 2);
    return group;
}

int radioValue(const QButtonGroup &group, int firstId)
{
    // Anything but the first id gives 2, so firstId must be the same one that was passed to
    // radioPair.
    return group.checkedId() == firstId ? 1 : 2;
}

QHBoxLayout *closingRow(QDialog &dialog, const QString &caption)
{
    auto *ok = core::ui::namedButton(&dialog, "1", caption);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    return buttons;
}

void labelledRow(QGridLayout &grid, int row, const QString &caption, QWidget *control)
{
    auto *label = new QLabel(caption, control->parentWidget());
    label->setBuddy(control);
    grid.addWidget(label, row, 0);
    grid.addWidget(control, row, 1);
}

void DialogMeter::set(long long position)
{
    // With a total of 200, position 50 shows 25. Without a total, position 250 shows 48 (250 %
    // 101), so the value stays within 0-100 and starts again after 100. The pointer is null once
    // the bar has been destroyed.
    if (bar_) bar_->setValue(total_ > 0 ? int(position * 100 / total_) : int(position % 101));
}

void DialogMeter::setText(const std::string &text)
{
    if (text_) text_->setText(core::ui::fromAnsi(text));
}

bool DialogMeter::cancelled()
{
    // The run keeps the event loop waiting, so a click on Cancel is handled here and can set stop
    // before it is returned. A run must therefore call this regularly.
    QApplication::processEvents();
    return stop;
}

} // namespace database::ui
