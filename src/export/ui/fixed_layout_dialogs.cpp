// The dialogs of the TABELKOP, EVVEGETA and VEGTOOL exports: one resource with three
// captions. Its check box leaves out relevés without species; the others show it unused.
// VEGTOOL's species picker is installed here as well.
#include <QCheckBox>
#include <QVBoxLayout>

#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"
#include "export/vegtool.h"
#include "species/species.h"

namespace exporting::ui
{

QCheckBox *excludeEmptyBox(ExportDialog &dlg, bool used)
{
    auto *box = new QCheckBox("Exclude releves that have no species", &dlg);
    box->setObjectName("103");
    box->setChecked(used);
    box->setEnabled(used);
    dlg.body()->addWidget(box);
    return box;
}

bool Tabelkop(EXPORT &owner)
{
    TabelkopInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Tabelkop", "Export to TABHEAD input file", 38);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2File);
    QCheckBox *exclude = excludeEmptyBox(dlg, true);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        info.e3ExcludeEmpty = exclude->isChecked();
        ExportRun run(d, d.lCancel);
        ran = EXP_TABELKOP(run, info);
    };
    dlg.exec();
    return ran;
}

namespace
{

// A dialog of a folder and one file whose check box is shown unused; `write` runs the writer
// on the folder and file chosen.
template <class Info>
bool folderAndFile(EXPORT &owner, const char *resource, const char *caption, int help,
                   bool (*write)(ExportRun &, Info &))
{
    Info info;
    ExportDialog dlg(owner, resource, caption, help);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2File);
    excludeEmptyBox(dlg, false);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        ExportRun run(d, d.lCancel);
        ran = write(run, info);
    };
    dlg.exec();
    return ran;
}

} // namespace

bool Evvegeta(EXPORT &owner)
{
    return folderAndFile<EvvegetaInfo>(owner, "Dialog_Export_Tabelkop", "Export to EVVEGETA format", 30,
                                       EXP_EVVEGETA);
}

bool VegTool(EXPORT &owner)
{
    return folderAndFile<VegtoolInfo>(owner, "Dialog_Export_TabelKop", "Export to Vegtool input file", 41,
                                      EXP_VEGTOOL);
}

void installReplacementPicker()
{
    setReplacementPicker([](const std::string &title, int nMaxNumber) -> std::optional<int> {
        species::SPECIES picker;
        const std::optional<species::PickResult> chosen = picker.Pick(title, {}, {}, nMaxNumber);
        return chosen ? std::optional<int>(chosen->nSpecies) : std::nullopt;
    });
}

} // namespace exporting::ui
