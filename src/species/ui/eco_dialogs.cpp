// The Qt dialogs installed as FLORA's ecological-database dialogs, and the entry points of
// the list editor.
#include "species/ui/eco_dialogs.h"

#include "species/species.h"
#include "species/ui/eco_config_dialog.h"
#include "species/ui/eco_edit_dialog.h"

#include <QApplication>
#include <QPointer>

namespace species
{

namespace
{

// Supplies FLORA's ecological-database methods with Qt dialogs through one shared port object. The
// two entry points install that object when a different port, or none, is set and then run the
// FLORA method. A picker set here takes the place of the species picker.
EcoPicker picker;

class QtEcoDialogs : public EcoDialogs
{
  public:
    // Becomes null when the window is destroyed, and owner then falls back to the active window.
    QPointer<QWidget> parent;

    QWidget *owner() const { return parent ? parent.data() : QApplication::activeWindow(); }

    bool configure(FLORA &flora, xbase::Array &rows) override
    {
        ui::EcoConfigDialog dialog(flora, rows, owner());
        return dialog.exec() == QDialog::Accepted;
    }
    void edit(FLORA &flora) override
    {
        ui::EcoEditDialog dialog(flora, owner());
        dialog.exec();
    }
    std::optional<xbase::FieldDef> addColumn(FLORA &, const xbase::DbStruct &structure) override
    {
        // Parented to the modal window on top, so that it opens over the editor and not behind it.
        ui::EcoAddColumnDialog dialog(structure, QApplication::activeModalWidget());
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.column();
    }
    std::optional<int> pickSpecies(FLORA &flora) override
    {
        if (picker) return picker(flora);
        SPECIES species;
        const std::optional<PickResult> chosen = species.Pick();
        return chosen ? std::optional<int>(chosen->nSpecies) : std::nullopt;
    }
};

QtEcoDialogs &dialogs()
{
    // Lives until the program ends, so the pointer handed to setEcoDialogs stays valid.
    static QtEcoDialogs installed;
    return installed;
}

} // namespace

void installEcoDialogs(QWidget *parent)
{
    // A null parent keeps the one set before, so the entry points can install again without losing
    // it.
    if (parent) dialogs().parent = parent;
    setEcoDialogs(&dialogs());
}

void setEcoPicker(EcoPicker pick)
{
    picker = std::move(pick);
}

bool EcoEditDialog(FLORA &flora)
{
    if (ecoDialogs() != &dialogs()) installEcoDialogs();
    return flora.EcoEdit();
}

void EcoConfigDialog(FLORA &flora)
{
    if (ecoDialogs() != &dialogs()) installEcoDialogs();
    flora.EcoConfig();
}

} // namespace species
