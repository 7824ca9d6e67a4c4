// "CreateNew32": name, folder, species list, dictionary, map, range, area and the two
// structure choices of a new database.
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>

#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "database/ui/db_dialog_parts.h"
#include "database/ui/db_dialogs.h"

namespace database::ui
{

namespace
{

// Asks for everything a new database needs and passes the answers to the caller's check before
// accepting them. The controls start from the form; choosing a species list or dictionary calls
// back into the form's owner while the dialog is open, and a new dictionary can change the
// structure choices that are then shown again. Create works on a copy, which replaces the form
// only when the check passes.
void setRadios(QButtonGroup &group, int standardId, int extendedId, bool extended, bool enabled)
{
    group.button(extended ? extendedId : standardId)->setChecked(true);
    group.button(standardId)->setEnabled(enabled);
    group.button(extendedId)->setEnabled(enabled);
}

} // namespace

bool QtCommandWindows::createNew(CreateForm &form, const std::function<bool(const CreateForm &)> &accept)
{
    QDialog dialog(parent_);
    dialog.setObjectName("CreateNew32");
    dialog.setWindowTitle("Create a new database");
    auto *grid = new QGridLayout(&dialog);
    QLineEdit *name = numberedEdit(&dialog, "101", form.name, "@X", 255);
    QComboBox *folder = numberedCombo(&dialog, "116", form.folders, form.folder, true);
    QComboBox *flora = numberedCombo(&dialog, "108", form.floras, form.flora);
    QComboBox *dict = numberedCombo(&dialog, "117", form.dicts, form.dict);
    QComboBox *map = numberedCombo(&dialog, "115", form.maps, form.map);
    flora->setEnabled(form.floras.size() > 1);
    dict->setEnabled(form.dicts.size() > 1);
    map->setEnabled(form.maps.size() > 1);
    // A limit of 0 means none and shows as a blank edit; a blank edit is read back as 0 when
    // Create is pressed.
    QLineEdit *min = numberedEdit(&dialog, "112", form.min ? std::to_string(form.min) : "", "@ 999999");
    QLineEdit *max = numberedEdit(&dialog, "113", form.max ? std::to_string(form.max) : "", "@ 999999");
    int row = 0;
    labelledRow(*grid, row++, "Database name", name);
    labelledRow(*grid, row++, "Folder", folder);
    labelledRow(*grid, row++, "Species list", flora);
    labelledRow(*grid, row++, "Dictionary", dict);
    labelledRow(*grid, row++, "Distribution map", map);
    labelledRow(*grid, row++, "Min. releve number", min);
    labelledRow(*grid, row++, "Max. releve number", max);
    // Value 1 is Private and 2 is Common here, the reverse of the rename and copy dialog's pair.
    QButtonGroup *area = radioPair(&dialog, *grid, row++, "Area", 106, "Private", 107, "Common", form.area);
    for (auto *b : area->buttons()) b->setEnabled(form.areaEnabled);
    // The 1 is only a starting state; showStructure sets the real choice from the form before the
    // dialog appears.
    QButtonGroup *header = radioPair(&dialog, *grid, row++, "Header data", 110, "Standard", 111, "Extended", 1);
    QButtonGroup *species = radioPair(&dialog, *grid, row++, "Species data", 103, "Standard", 104, "Extended", 1);
    // Copies the form's structure flags to both radio pairs. It runs again after each dictionary
    // change, so a choice the user had made there is replaced by the form's flags.
    const auto showStructure = [&] {
        setRadios(*header, 110, 111, form.headerExtended, form.headerEnabled);
        setRadios(*species, 103, 104, form.speciesExtended, form.speciesEnabled);
    };
    showStructure();
    // Connected after the combos were preset, so only later changes reach the callback. The form's
    // own species list is not changed here; Create reads it from the combo.
    QObject::connect(flora, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        if (index >= 0 && size_t(index) < form.floras.size() && form.floraChosen) form.floraChosen(form.floras[size_t(index)]);
    });
    QObject::connect(dict, &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        if (index < 0 || size_t(index) >= form.dicts.size()) return;
        // The dictionary goes into the form at once, because the callback receives the form and
        // needs the new choice in it. Unlike the other fields it therefore stays changed after
        // Cancel.
        form.dict = form.dicts[size_t(index)];
        if (form.dictChosen) form.dictChosen(form);
        // The callback gets the form itself and may set the flags for the new dictionary, so the
        // radios are redrawn after it.
        showStructure();
    });

    QPushButton *create = nullptr;
    auto *help = core::ui::namedButton(&dialog, "998", "Help");
    // This call sets the create pointer, so the connection to that button has to come after it.
    QHBoxLayout *buttons = core::ui::closingButtons(dialog, "&Create", create, {help});
    if (auto *cancel = dialog.findChild<QPushButton *>("2")) cancel->setText("Cancel");
    grid->addLayout(buttons, row, 0, 1, 2);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(8); });
    QObject::connect(create, &QPushButton::clicked, &dialog, [&] {
        // Starts from the form, so fields without a control here, and the dictionary stored by its
        // handler, are carried along; a refused check leaves the form itself untouched.
        CreateForm chosen = form;
        const auto n = editText(*name), f = comboText(*folder);
        if (!n || !f) return;
        chosen.name = *n;
        chosen.folder = *f;
        // Without a valid selection, as with an empty list, the species list already in the form
        // is kept; the map below follows the same rule.
        if (flora->currentIndex() >= 0 && size_t(flora->currentIndex()) < form.floras.size())
            chosen.flora = form.floras[size_t(flora->currentIndex())];
        if (map->currentIndex() >= 0 && size_t(map->currentIndex()) < form.maps.size())
            chosen.map = form.maps[size_t(map->currentIndex())];
        chosen.min = long(core::ui::numberOf(min->text()).value_or(0));
        chosen.max = long(core::ui::numberOf(max->text()).value_or(0));
        chosen.area = radioValue(*area, 106);
        // The ids must match those given to radioPair above: 111 and 104 are the Extended buttons.
        chosen.headerExtended = header->checkedId() == 111;
        chosen.speciesExtended = species->checkedId() == 104;
        // When the check refuses, the dialog stays open with the entries in place for another try.
        if (!accept(chosen)) return;
        form = chosen;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

} // namespace database::ui
