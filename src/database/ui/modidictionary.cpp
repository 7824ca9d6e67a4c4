// "Modify_Dictionary": built as the editor was left, its buttons change nothing on disk.
#include "database/ui/modidictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"

namespace database::ui
{

namespace
{

constexpr int kHelpTopic = 98;

// The width goes to applyPicture together with the picture, which sets nothing here but the
// upper-case flag.
QLineEdit *textEdit(QWidget *parent, const char *id, int width, bool upper)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(id);
    core::ui::Picture picture;
    picture.upper = upper;
    core::ui::applyPicture(*edit, false, picture, width);
    return edit;
}

QSpinBox *numberBox(QWidget *parent, const char *id, int low, int high)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(id);
    box->setRange(low, high);
    return box;
}

QCheckBox *checkBox(QWidget *parent, const char *id, const char *caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(id);
    return box;
}

} // namespace

// The form is kept as a member because the Delete button looks up its lines long after the
// constructor has returned. The controls have this dialog as parent, and Qt deletes them with it.
ModiDictionaryDialog::ModiDictionaryDialog(const ModiDictionaryForm &form, QWidget *parent)
    : QDialog(parent), form_(form)
{
    setObjectName("Modify_Dictionary");
    setWindowTitle("Modify database dictionary");
    auto *grid = new QGridLayout(this);

    list_ = new QListWidget(this);
    list_->setObjectName("170");
    // The lines are columns of text, which line up in a fixed-width font. The style hint lets Qt
    // choose another typewriter font where "Monospace" is not installed.
    QFont fixed("Monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    list_->setFont(fixed);
    for (const ModiDictionaryLine &line : form_.lines)
        list_->addItem(core::ui::fromAnsi(line.text()));
    if (list_->count()) list_->setCurrentRow(0);
    // The list spans grid rows 0 to 11, and the buttons take row 12. The controls beside it fill
    // rows 0 to 10, so there is room for one more before these numbers must change.
    grid->addWidget(list_, 0, 0, 12, 1);

    name_ = textEdit(this, "110", 10, true);
    type_ = new QComboBox(this);
    type_->setObjectName("120");
    type_->addItems({"C", "N"});
    width_ = numberBox(this, "130", 1, 99);
    decimals_ = numberBox(this, "140", 0, 9);
    zeros_ = checkBox(this, "111", "Replace blanks with zeros");
    popup_ = checkBox(this, "118", "Connect with popup list");
    longDesc_ = textEdit(this, "112", 30, false);
    shortDesc_ = textEdit(this, "113", 14, false);
    file_ = new QComboBox(this);
    file_->setObjectName("121");
    file_->setEditable(true);
    for (const std::string &file : form_.files)
        file_->addItem(core::ui::fromAnsi(file));
    // lineEdit() is null unless the combo box is editable, so setEditable has to come first.
    file_->lineEdit()->setMaxLength(8);
    fileDesc_ = textEdit(this, "122", 15, true);
    sort_ = new QComboBox(this);
    sort_->setObjectName("123");
    sort_->addItems({"Do not sort", "Sort on code", "Sort on description"});

    int row = 0;
    // Puts a caption and its control in the next grid row and advances the counter. The check
    // boxes carry their own caption, so they advance it themselves and span both columns.
    auto labelled = [&](const char *caption, QWidget *control) {
        grid->addWidget(new QLabel(caption, this), row, 1);
        grid->addWidget(control, row++, 2);
    };
    labelled("Name", name_);
    labelled("Type", type_);
    labelled("Width", width_);
    labelled("Decimals", decimals_);
    grid->addWidget(zeros_, row++, 1, 1, 2);
    labelled("Long field description", longDesc_);
    labelled("Short field description", shortDesc_);
    grid->addWidget(popup_, row++, 1, 1, 2);
    labelled("File name", file_);
    labelled("File description", fileDesc_);
    labelled("Sort list", sort_);

    auto *buttons = new QHBoxLayout;
    auto *clearButton = core::ui::namedButton(this, "117", "Clear");
    auto *deleteButton = core::ui::namedButton(this, "115", "Delete");
    auto *addButton = core::ui::namedButton(this, "114", "Add to dictionary");
    auto *exitButton = core::ui::namedButton(this, "2", "Exit");
    auto *helpButton = core::ui::namedButton(this, "998", "Help");
    for (QPushButton *b : {clearButton, deleteButton, addButton, exitButton, helpButton})
        buttons->addWidget(b);
    grid->addLayout(buttons, 12, 0, 1, 3);

    connect(clearButton, &QPushButton::clicked, this, [this] { clear(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        // List rows follow the order of form_.lines, so the row is the index. It is -1 when
        // nothing is selected, which the test filters out before the conversion to size_t.
        const int current = list_->currentRow();
        if (current >= 0 && size_t(current) < form_.lines.size())
            modiDictionaryDelete(form_.lines[size_t(current)]);
    });
    // The editor was never finished: adding does nothing.
    connect(addButton, &QPushButton::clicked, this, [] {});
    connect(exitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTopic); });
    connect(zeros_, &QCheckBox::toggled, this, [this] { enableControls(); });
    connect(popup_, &QCheckBox::toggled, this, [this] { enableControls(); });
    // Gives the controls their starting values. It also sets the first enabled states, because
    // unticking a box that is already clear emits no toggled signal.
    clear();
}

void ModiDictionaryDialog::clear()
{
    // Texts are kept at their width and shown without the blanks.
    name_->clear();
    // The starting field is of type "C" with width 10 and no decimals.
    type_->setCurrentIndex(0);
    width_->setValue(10);
    decimals_->setValue(0);
    zeros_->setChecked(false);
    popup_->setChecked(false);
    longDesc_->clear();
    shortDesc_->clear();
    file_->setCurrentIndex(-1);
    // Typed text need not belong to a list entry. If the index is already -1, setting it again
    // changes nothing, so the text is cleared separately.
    file_->setEditText({});
    fileDesc_->clear();
    sort_->setCurrentIndex(0);
    // Called directly, since the two boxes may have been clear before and then sent no signal.
    enableControls();
}

// The controls depend on one another in a chain: zeros_ enables popup_, and popup_ enables the
// file, its description and the sorting.
void ModiDictionaryDialog::enableControls()
{
    popup_->setEnabled(zeros_->isChecked());
    // A disabled box keeps its tick, so both states are tested. If zeros_ is unticked while popup_
    // is ticked, the file controls go off; ticking zeros_ again brings them back.
    const bool list = popup_->isEnabled() && popup_->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{file_, fileDesc_, sort_})
        w->setEnabled(list);
}

void QtModiDictionaryWindow::show(const ModiDictionaryForm &form)
{
    // exec returns when the dialog is closed, so the dialog can live on the stack.
    ModiDictionaryDialog dialog(form, parent_);
    dialog.exec();
}

} // namespace database::ui
