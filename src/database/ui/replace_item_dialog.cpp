// "Replace_Item": the field (fixed), the range, old and new value, the popup pick, the match,
// another item, and the automatic conversion that switches the value controls off.
#include "database/ui/replace_item_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/pick_list.h"
#include "database/ui/db_dialog_parts.h"

namespace database::ui
{

// The form supplies the starting values and receives the accepted ones. check judges a copy of it,
// pick is optional, and run does the work while the dialog is still open, so that its progress can
// be shown. The result says whether run was carried out, not how the dialog was closed.
bool QtReplaceWindow::replace(ReplaceForm &form, const std::function<bool(ReplaceForm &)> &check,
                              const std::function<std::optional<std::string>(const std::string &)> &pick,
                              const ColumnRun<ReplaceForm> &run)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Replace_Item");
    dialog.setWindowTitle("Replace item");
    auto *grid = new QGridLayout(&dialog);
    QComboBox *item = numberedCombo(&dialog, "101", form.labels, "");
    // An index outside the labels leaves the box at the choice numberedCombo made.
    if (form.field >= 0 && form.field < item->count()) item->setCurrentIndex(form.field);
    item->setEnabled(false);
    labelledRow(*grid, 0, "Item", item);
    QLineEdit *min = numberedEdit(&dialog, "106", form.range.min, "999999");
    QLineEdit *max = numberedEdit(&dialog, "107", form.range.max, "999999");
    labelledRow(*grid, 1, "Min.", min);
    labelledRow(*grid, 2, "Max.", max);
    auto *oldValue = new QLineEdit(core::ui::fromAnsi(form.oldValue), &dialog);
    oldValue->setObjectName("109");
    oldValue->setMaxLength(2000);
    labelledRow(*grid, 3, "Old", oldValue);
    QLineEdit *newValue = numberedEdit(&dialog, "110", form.newValue, form.newPicture, form.newWidth);
    // The popup button as the header form shows it beside a field.
    auto *popup = new QToolButton(&dialog);
    popup->setObjectName("111");
    popup->setText("...");
    popup->setToolTip("Popup list");
    auto *newRow = new QHBoxLayout;
    newRow->addWidget(newValue);
    newRow->addWidget(popup);
    grid->addWidget(new QLabel("New", &dialog), 4, 0);
    grid->addLayout(newRow, 4, 1);
    QComboBox *match =
        numberedCombo(&dialog, "115", {"whole field", "any part of field", "exact position in field"}, "");
    // form.match counts from 1 and the box from 0. Match 2 selects index 1, "any part of field";
    // values outside 1 to 3 are clamped, so 0 selects index 0 and 5 selects index 2. The Replace
    // handler adds the 1 again.
    match->setCurrentIndex(std::clamp(form.match, 1, 3) - 1);
    labelledRow(*grid, 5, "Match", match);
    auto *other = new QCheckBox(
        form.remarks ? "Add data from other item" : "Replace with data from other item", &dialog);
    other->setObjectName("113");
    other->setChecked(form.other);
    grid->addWidget(other, 6, 0, 1, 2);
    QComboBox *otherItem = numberedCombo(&dialog, "114", form.labels, "");
    if (form.otherField >= 0 && form.otherField < otherItem->count())
        otherItem->setCurrentIndex(form.otherField);
    grid->addWidget(otherItem, 7, 0, 1, 2);
    auto *automatic = new QCheckBox("Automatic conversion", &dialog);
    automatic->setObjectName("104");
    automatic->setChecked(form.automatic);
    grid->addWidget(automatic, 8, 0, 1, 2);
    auto *bar = new QProgressBar(&dialog);
    bar->setObjectName("112");
    grid->addWidget(bar, 9, 0, 1, 2);
    auto *replace = core::ui::namedButton(&dialog, "102", "&Replace");
    auto *cancel = core::ui::namedButton(&dialog, "103", "&Cancel");
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {replace, cancel, help})
        buttons->addWidget(b);
    grid->addLayout(buttons, 10, 0, 1, 2);

    // Sets the enabled states from the two check boxes and the fixed facts of the form. Automatic
    // conversion switches off the value, popup, match and other-item controls; the range stays
    // open to entry in both modes. The other item also needs its own box ticked.
    const auto enable = [&] {
        const bool manual = !automatic->isChecked();
        automatic->setEnabled(form.convertible);
        oldValue->setEnabled(manual);
        newValue->setEnabled(manual);
        popup->setEnabled(manual && form.popup);
        match->setEnabled(manual && form.matchable);
        other->setEnabled(manual);
        otherItem->setEnabled(manual && other->isChecked());
    };
    QObject::connect(automatic, &QCheckBox::toggled, &dialog, enable);
    QObject::connect(other, &QCheckBox::toggled, &dialog, enable);
    // The boxes got their ticks before the signals were connected, so the first states are set by
    // hand.
    enable();
    QObject::connect(popup, &QToolButton::clicked, &dialog, [&] {
        // Without a picker of the caller's, the field's own popup list.
        if (!pick) {
            core::ui::BUTTONCLICK(form.popupList, newValue);
            return;
        }
        // The picker gets the present text, or an empty string if it cannot be converted. Without
        // a choice the entry stays as it is.
        if (const auto chosen = pick(core::ui::toAnsi(newValue->text()).value_or(std::string())))
            newValue->setText(core::ui::fromAnsi(*chosen));
    });
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(21); });
    // The meter ties the run to the progress bar and carries the stop flag that Cancel sets.
    DialogMeter meter(bar, nullptr);
    bool running = false, ran = false;
    // Cancel has two meanings: before the run it closes the dialog, during the run it asks the run
    // to stop. The dialog then closes through the Replace handler once run has returned.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        if (running)
            meter.stop = true;
        else
            dialog.reject();
    });
    QObject::connect(replace, &QPushButton::clicked, &dialog, [&] {
        // The entries are gathered in a copy, so a text that cannot be read or a failed check
        // leaves the caller's form unchanged and the dialog open for correction.
        ReplaceForm chosen = form;
        chosen.range = {min->text().trimmed().toStdString(), max->text().trimmed().toStdString()};
        const auto oldText = editText(*oldValue), newText = editText(*newValue);
        if (!oldText || !newText) return;
        chosen.oldValue = *oldText;
        chosen.newValue = *newText;
        chosen.match = match->currentIndex() + 1;
        chosen.other = other->isChecked();
        chosen.otherField = otherItem->currentIndex();
        // The box may be ticked while disabled, so the tick counts only for a field that can be
        // converted.
        chosen.automatic = automatic->isChecked() && form.convertible;
        if (!check(chosen)) return;
        // The field's rule may have put the value into its form.
        if (chosen.newValue != *newText) newValue->setText(core::ui::fromAnsi(chosen.newValue));
        // From here on the entries are accepted, and run works on the caller's form itself.
        form = chosen;
        running = true;
        // The run may let the dialog handle clicks, as Cancel needs; a second click on Replace
        // must not start another run inside the first.
        replace->setEnabled(false);
        run(form, meter);
        running = false;
        // Set after run returns, also when it was stopped early, so a stopped run is still
        // reported as carried out.
        ran = true;
        dialog.accept();
    });
    dialog.exec();
    return ran;
}

void installReplaceDialog(QWidget *parent)
{
    // The static object keeps its address for the life of the program, so the installed pointer
    // stays valid. A repeated call assigns a new window to the same object.
    static QtReplaceWindow window;
    window = QtReplaceWindow(parent);
    installReplaceWindow(&window);
}

} // namespace database::ui
