// "Rename_database32" and "CopyFrom32" (a database's new name, folder and area),
// "Renumber_Releves", "Search_releve", and the two-list selection of the header form.
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "core/ui/shared_dialogs.h"
#include "database/ui/db_dialog_parts.h"
#include "database/ui/db_dialogs.h"

namespace database::ui
{

// Runs the smaller command dialogs: a database's new name and place, renumbering, searching, and
// choosing from two lists. Rename and copy share one dialog that differs in its captions, object
// name and initial selection. Target and renumber fill a copy of the form, let the caller's check
// judge it and store it only when it passes; search has no such check and writes its form
// directly. The installer registers the object that serves all command dialogs, including those
// for creating and for attributes.
bool QtCommandWindows::target(bool copy, TargetForm &form, const std::function<bool(const TargetForm &)> &accept)
{
    QDialog dialog(parent_);
    dialog.setObjectName(copy ? "CopyFrom32" : "Rename_database32");
    dialog.setWindowTitle(core::ui::fromAnsi(form.caption));
    auto *grid = new QGridLayout(&dialog);
    QLineEdit *name = numberedEdit(&dialog, "101", form.name, "@X", 255);
    // A rename starts with the old name selected, so typing replaces it; a copy leaves the name
    // unselected.
    if (!copy) name->selectAll();
    QComboBox *folder = numberedCombo(&dialog, "105", form.folders, form.folder, true);
    labelledRow(*grid, 0, "Database name", name);
    labelledRow(*grid, 1, "Folder", folder);
    // Value 1 is Common and 2 is Private in this pair, and radioValue below must be given the same
    // first id, 102.
    QButtonGroup *area = radioPair(&dialog, *grid, 2, "Area", 102, "Common", 103, "Private", form.area);
    for (auto *b : area->buttons()) b->setEnabled(form.areaEnabled);
    QPushButton *ok = nullptr;
    // A caption supplied by the form takes precedence; only when it is empty does the command
    // decide between Copy and Rename.
    grid->addLayout(core::ui::closingButtons(dialog, !form.okCaption.empty() ? QString::fromStdString(form.okCaption)
                                                   : copy                   ? "&Copy"
                                                                            : "&Rename",
                                                   ok), 3, 0, 1, 2);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto n = editText(*name), f = comboText(*folder);
        if (!n || !f) return;
        // The copy keeps the form's other fields for the check, and a refusal leaves the caller's
        // form as it was.
        TargetForm chosen = form;
        chosen.name = *n;
        chosen.folder = *f;
        chosen.area = radioValue(*area, 102);
        if (!accept(chosen)) return;
        form = chosen;
        dialog.accept();
    });
    name->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

bool QtCommandWindows::renumber(RenumberForm &form, const std::function<bool(const RenumberForm &)> &accept)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Renumber_Releves");
    dialog.setWindowTitle(core::ui::fromAnsi(form.caption));
    auto *grid = new QGridLayout(&dialog);
    QLineEdit *start = numberedEdit(&dialog, "101", form.start, "999999");
    labelledRow(*grid, 0, "Starting with number", start);
    auto *save = new QCheckBox("Save old number in database field", &dialog);
    save->setObjectName("102");
    save->setChecked(form.saveOld);
    grid->addWidget(save, 1, 0, 1, 2);
    QComboBox *field = numberedCombo(&dialog, "103", form.fields, "");
    // An index outside the list is ignored, which leaves the item numberedCombo selected, normally
    // the first.
    if (form.field >= 0 && form.field < field->count()) field->setCurrentIndex(form.field);
    // Set by hand because toggled fires only on a change, not for the state the check box starts
    // with; the connection below keeps the two in step afterwards.
    field->setEnabled(form.saveOld);
    grid->addWidget(field, 2, 0, 1, 2);
    QObject::connect(save, &QCheckBox::toggled, field, &QWidget::setEnabled);
    QPushButton *ok = nullptr;
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    grid->addLayout(core::ui::closingButtons(dialog, "&Renumber", ok, {help}), 3, 0, 1, 2);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(12); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        RenumberForm chosen = form;
        // The number stays text, without surrounding blanks; this handler doesn't convert it, so
        // an empty entry reaches the check as an empty string.
        chosen.start = start->text().trimmed().toStdString();
        chosen.saveOld = save->isChecked();
        // An empty field list has index -1, which becomes 0. The index is passed on even when the
        // old number is not to be saved, so saveOld must be tested first.
        chosen.field = std::max(0, field->currentIndex());
        // On a refusal the dialog stays open and the form keeps its earlier values.
        if (!accept(chosen)) return;
        form = chosen;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

bool QtCommandWindows::search(SearchForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Search_releve");
    dialog.setWindowTitle("Search...");
    auto *grid = new QGridLayout(&dialog);
    QComboBox *field = numberedCombo(&dialog, "101", form.labels, "");
    if (form.field >= 0 && form.field < field->count()) field->setCurrentIndex(form.field);
    field->setEnabled(form.fieldEnabled);
    // Gives 0 for an index without a width, the same value numberedEdit uses when no width is
    // passed.
    const auto width = [&](int at) { return at >= 0 && size_t(at) < form.widths.size() ? form.widths[size_t(at)] : 0; };
    // The first value is shown with the form's own picture, not with the one listed for the field;
    // the list is used only once the user changes the field.
    QLineEdit *value = numberedEdit(&dialog, "102", form.value, form.valuePicture, width(form.field));
    labelledRow(*grid, 0, "Field", field);
    labelledRow(*grid, 1, "Value", value);
    // Another field takes its own picture, and the value starts blank at the field's width.
    QObject::connect(field, &QComboBox::currentIndexChanged, &dialog, [&](int at) {
        // A field without a picture in the list leaves the value edit as it is, including its
        // text.
        if (at < 0 || size_t(at) >= form.pictures.size()) return;
        const core::ui::Picture picture = core::ui::parsePicture(form.pictures[size_t(at)]);
        // Removes the previous field's validator first, so a number restriction can't stay behind
        // on a field whose picture sets none.
        value->setValidator(nullptr);
        core::ui::applyPicture(*value, picture.digits > 0, picture, width(at));
        value->clear();
    });
    // Stays null until closingButtons sets it in the call below, which must therefore run before
    // the button is connected.
    QPushButton *ok = nullptr;
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    grid->addLayout(core::ui::closingButtons(dialog, "&Search", ok, {help}), 2, 0, 1, 2);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(24); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto text = editText(*value);
        // Text with a character outside ANSI keeps the dialog open and the form unwritten.
        if (!text) return;
        form.value = *text;
        // An empty field list would give -1; it is stored as 0, so the caller gets no negative
        // index but must still check it against its list.
        form.field = std::max(0, field->currentIndex());
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

std::optional<std::vector<std::string>> QtCommandWindows::multiSelect(const std::vector<std::string> &available,
                                                                      const std::vector<std::string> &selected,
                                                                      const std::string &title, bool defaultAllowed)
{
    return core::ui::MULTISELECT(available, selected, title, defaultAllowed, parent_);
}

void installCommandWindows(QWidget *parent)
{
    // Keeps the one installed object alive between calls; a later call deletes it and registers a
    // new one over the new parent.
    static QtCommandWindows *windows = nullptr;
    delete windows;
    windows = new QtCommandWindows(parent);
    setCommandWindows(windows);
}

} // namespace database::ui
