// The dialogs of the TABELKOP and EVVEGETA exports: one resource with two captions. Its
// check box leaves out relevés without species; EVVEGETA shows it without using it.
#include <QCheckBox>
#include <QVBoxLayout>

#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/fixed_layouts.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"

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

bool Evvegeta(EXPORT &owner)
{
    EvvegetaInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Tabelkop", "Export to EVVEGETA format", 30);
    dlg.addFileEdit(info.e2File);
    excludeEmptyBox(dlg, false);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        ExportRun run(d, d.lCancel);
        ran = EXP_EVVEGETA(run, info);
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
