// The FuzPhy export dialog.
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/fuzphy.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

// Asks for a folder, a header file, a species file and an optional grouping of layers, then hands
// them to the FuzPhy writer. The shared dialog gates the run, and the run callback copies the
// controls into info only once that gate has passed.
bool FuzPhy(EXPORT &owner)
{
    FuzPhyInfo info;
    // Empties any grouping left in the owner by an earlier export; the box starts unticked and
    // must agree with it.
    owner.aCombine = {};
    ExportDialog dlg(owner, "Dialog_Export_FuzPhy", "Export to FuzPhy input files", 156);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2Header, "Name header data file");
    QVBoxLayout *b = dlg.body();
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel("Name species data file", &dlg));
    auto *speciesFile = new QLineEdit(core::ui::fromAnsi(info.e3Species), &dlg);
    speciesFile->setObjectName("103");
    row->addWidget(speciesFile, 1);
    b->addLayout(row);
    auto *combine = new QCheckBox("Combine layers", &dlg);
    combine->setObjectName("104");
    b->addWidget(combine);
    // The grouping lives in the owner, not in the check box. Each tick opens the Combine dialog on
    // it and unticking empties it, so the run below can copy aCombine without looking at the box.
    QObject::connect(combine, &QCheckBox::toggled, &dlg, [&](bool on) {
        if (on)
            Combine(owner.aCombine, &dlg);
        else
            owner.aCombine = {};
    });
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2Header = d.fileName();
        info.e3Species = xbase::RTrim(core::ui::toAnsi(speciesFile->text()).value_or(std::string()));
        info.e4Layers = owner.aCombine;
        ExportRun run(d, d.lCancel);
        ran = EXP_FUZPHY(run, info, owner.aCumHabFlds, owner.aCumAbuFlds);
    };
    dlg.exec();
    return ran;
}

} // namespace exporting::ui
