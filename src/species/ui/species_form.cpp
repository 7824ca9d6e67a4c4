// The record form on Qt widgets. Control names are the dialog's control numbers; the labels
// are the form's texts. Character fields limit their edits to the field's width, so nothing
// typed is cut when stored; memo texts (author text, a common name kept as a memo) have no
// limit.
#include "species/ui/species_form.h"

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "xbase/workarea.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace species::ui
{

namespace
{

// Builds the record form from a SpeciesForm and writes the user's input back into the same object,
// which the caller must keep alive together with the editor. Edits for fields the list lacks are
// not created and their pointers stay null, which the later steps test. Leaving the code or the
// valid name triggers a check or a fill-in, and the synonym box decides at once whether saving is
// allowed. Saving first collects the controls and then calls the editor; a refusal keeps the
// window open with the numbers shown afresh.
constexpr int kHelpTopic = 76;

// The width of a character field of the list; 0 for a memo or a missing field (no limit).
int charWidth(const SpeciesEditor &editor, const char *field)
{
    // Without a work area the index becomes -1, as for a missing field. A character field of width
    // 40 gives 40, a memo gives 0.
    const xbase::WorkArea *area = editor.area();
    const int index = area ? area->fieldIndex(field) : -1;
    if (index < 0 || area->table().field(index).type != 'C') return 0;
    return area->table().field(index).width;
}

QLineEdit *edit(QWidget *parent, const char *id, const std::string &value, int width)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(id);
    // The limit counts characters, which matches the field's bytes because ANSI text has one byte
    // per character. It is set before the text, so a longer value is cut to it as well.
    if (width > 0) e->setMaxLength(width);
    e->setText(core::ui::fromAnsi(value));
    return e;
}

// Shows a number that the user can't type over. collect() does not read it back; the form object
// keeps the value.
QLineEdit *numberEdit(QWidget *parent, const char *id, int value)
{
    auto *e = new QLineEdit(QString::number(value), parent);
    e->setObjectName(id);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The genus part of a code is 4 characters in lists with layers, 5 otherwise.
int genusPart(int width)
{
    // A code of width 8 splits as 5 + 3, one of width 7 as 4 + 3. This must agree with the input
    // mask of the code edit.
    return width >= 8 ? 5 : 4;
}

} // namespace

std::string SpeciesFormDialog::codeOf(const QString &shown, int width)
{
    QString code = shown;
    const int dash = genusPart(width);
    // Removes the character at the dash position, whatever it is: with width 7, "ACER-CAM" loses
    // index 4 and becomes "ACERCAM".
    if (code.size() > dash) code.remove(dash, 1);
    std::string bytes = core::ui::toAnsi(code).value_or(std::string());
    // Pads a short code with blanks and cuts a long one, so the result has exactly the field's
    // width.
    bytes.resize(static_cast<size_t>(width), ' ');
    return bytes;
}

QString SpeciesFormDialog::shownCode(const std::string &code, int width)
{
    std::string padded = code;
    // Padding comes first, so both substr calls stay in range and the dash lands where the mask
    // has it: "ACER" with width 7 is shown as "ACER-" and three blanks.
    padded.resize(static_cast<size_t>(width), ' ');
    const auto dash = static_cast<size_t>(genusPart(width));
    return core::ui::fromAnsi(padded.substr(0, dash) + "-" + padded.substr(dash));
}

SpeciesFormDialog::SpeciesFormDialog(SpeciesEditor &editor, SpeciesForm &form, QWidget *parent)
    : QDialog(parent), editor_(editor), form_(form)
{
    const ListFields &fields = editor.fields();
    setObjectName(QString::fromStdString(speciesFormResource(fields)));
    setWindowTitle(core::ui::fromAnsi(form.cTitle));
    // In synonym mode the code and the valid name are shown but can't be changed.
    const bool addOrEdit = form.nMode != FormMode::Synonym;

    auto *layout = new QVBoxLayout(this);
    synonym_ = new QCheckBox("Synonym", this);
    synonym_->setObjectName("201");
    synonym_->setChecked(form.lSynonym);
    // The box can be switched only when an existing record is edited; in the other modes it just
    // shows what the form was loaded with.
    synonym_->setEnabled(form.nMode == FormMode::Edit);
    layout->addWidget(synonym_);

    auto *grid = new QFormLayout;
    layout->addLayout(grid);
    number_ = numberEdit(this, "101", form.nNumber);
    grid->addRow(new QLabel("Species nr (unique)", this), number_);
    if (fields.valid) {
        valid_ = numberEdit(this, "107", form.nValid);
        grid->addRow(new QLabel("Valid nr", this), valid_);
    }

    code_ = new QLineEdit(this);
    code_->setObjectName("102");
    // ">" turns letters to upper case, "x" allows a position to stay empty, and the blank after
    // ";" fills the empty ones. The displayed text therefore has a fixed length, which codeOf
    // relies on. The mask is set before the text so that the text is laid out by it.
    code_->setInputMask(fields.codeWidth >= 8 ? ">xxxxx-xxx; " : ">xxxx-xxx; ");
    code_->setText(shownCode(form.cCode, fields.codeWidth));
    code_->setEnabled(addOrEdit);
    code_->setReadOnly(form.lLocked);
    // Remembers the code as loaded, so leaving the edit unchanged starts no check.
    checkedCode_ = code_->displayText();
    grid->addRow(new QLabel("Character code", this), code_);

    short_ = edit(this, "103", form.cShort, charWidth(editor, "SHORTNAME"));
    short_->setEnabled(addOrEdit);
    grid->addRow(new QLabel("Valid name", this), short_);
    name_ = edit(this, "104", form.cName, charWidth(editor, "ABBREVIAT"));
    grid->addRow(new QLabel("Name (inc. synonyms)", this), name_);
    if (fields.native) {
        native_ = edit(this, "105", form.cNative, charWidth(editor, "NATIVENAME"));
        grid->addRow(new QLabel("Common name", this), native_);
    }
    if (fields.authorText()) {
        // The author edit takes "105" only when neither the common name nor the Precis group is
        // there, otherwise "106".
        const char *id = !fields.native && !fields.precis ? "105" : "106";
        // The text comes from AUTHOR if the list has that field, else from REMARKS.
        author_ = edit(this, id, form.cAuthor, charWidth(editor, fields.author ? "AUTHOR" : "REMARKS"));
        author_->setReadOnly(form.lLocked);
        grid->addRow(new QLabel("Author name(s)", this), author_);
    }
    if (fields.precis) {
        auto *group = new QGroupBox("Precis code", this);
        auto *precis = new QFormLayout(group);
        genus_ = edit(group, "117", form.cGenus, charWidth(editor, "PRECIS_GEN"));
        species_ = edit(group, "108", form.cSpecies, charWidth(editor, "PRECIS_SPE"));
        genus_->setReadOnly(form.lLocked);
        species_->setReadOnly(form.lLocked);
        precis->addRow(new QLabel("Genus", group), genus_);
        precis->addRow(new QLabel("Species", group), species_);
        layout->addWidget(group);
    }

    auto *help = core::ui::namedButton(this, "998", "&Help");
    // closingButtons fills save_, so the connections and updateSave() must come after it.
    layout->addLayout(core::ui::closingButtons(*this, "&Save", save_, {help}));
    connect(help, &QPushButton::clicked, [] { core::ui::MYHELPTOPIC(kHelpTopic); });
    connect(save_, &QPushButton::clicked, this, &SpeciesFormDialog::save);
    connect(synonym_, &QCheckBox::toggled, this, &SpeciesFormDialog::updateSave);
    connect(code_, &QLineEdit::editingFinished, this, &SpeciesFormDialog::checkCode);
    connect(short_, &QLineEdit::editingFinished, this, &SpeciesFormDialog::leaveShortName);
    updateSave();
}

void SpeciesFormDialog::updateSave()
{
    // The form gets the new state first, as saveEnabled() is asked of the form and not of the
    // check box.
    form_.lSynonym = synonym_->isChecked();
    save_->setEnabled(form_.saveEnabled());
}

void SpeciesFormDialog::checkCode()
{
    if (code_->isReadOnly() || code_->displayText() == checkedCode_) return;
    // Stored before the check: should a message take the focus, another editingFinished finds the
    // code unchanged and does not check it twice.
    checkedCode_ = code_->displayText();
    // The focus can't be moved reliably while it is still changing, so the return to the edit
    // waits for the event loop. With code_ as context the call lapses if the edit is destroyed.
    if (!editor_.ValidLetterCode(codeOf(checkedCode_, editor_.fields().codeWidth), form_.cOldCode))
        QTimer::singleShot(0, code_, [this] { code_->setFocus(); });
}

void SpeciesFormDialog::leaveShortName()
{
    // Copies the valid name only into an empty name, so a synonym's own name is kept.
    if (name_->text().trimmed().isEmpty()) name_->setText(short_->text());
}

bool SpeciesFormDialog::collect()
{
    const auto text = [](const QLineEdit *e, std::string &into) {
        // An edit that was not created counts as read, and its form field keeps the loaded value.
        if (!e) return true;
        const auto bytes = core::ui::acceptAnsi(e->text());
        if (bytes) into = *bytes;
        return bytes.has_value();
    };
    form_.lSynonym = synonym_->isChecked();
    form_.cCode = codeOf(code_->displayText(), editor_.fields().codeWidth);
    // Stops at the first text that can't be converted, so one message appears at a time. Fields
    // read before it are already in the form, which does no harm to the next attempt as they are
    // all read again.
    return text(short_, form_.cShort) && text(name_, form_.cName) && text(native_, form_.cNative) &&
           text(author_, form_.cAuthor) && text(genus_, form_.cGenus) && text(species_, form_.cSpecies);
}

void SpeciesFormDialog::save()
{
    if (!collect()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stored = editor_.Save(form_);
    // The cursor is restored before the result is looked at, so both outcomes leave the normal
    // one.
    QApplication::restoreOverrideCursor();
    if (stored) {
        accept();
        return;
    }
    // A number taken meanwhile is replaced by a new proposal.
    number_->setText(QString::number(form_.nNumber));
    if (valid_) valid_->setText(QString::number(form_.nValid));
}

} // namespace species::ui
