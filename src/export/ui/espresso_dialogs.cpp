// The ESPRESSO and MULVA export dialogs.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "export/espresso.h"
#include "export/fixed_layouts.h"
#include "export/species_matrix.h"
#include "export/ui/export_dialog.h"
#include "export/ui/table_program_dialogs.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

// Shows the dialogs for the ESPRESSO and MULVA input files and registers the table program modes.
// Both functions build an ExportDialog, set a run callback that copies the controls into an info
// structure and calls the export, and return that export's result. The ESPRESSO dialog is not
// opened at all when the selection fails ESPRESSO_FITS.
bool Espresso(EXPORT &owner)
{
    if (!ESPRESSO_FITS(selectionKeys())) return false;
    EspressoInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Espresso", "Export to TAB/ESPRESSO input file", 29);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2File);
    QVBoxLayout *b = dlg.body();
    // The resource has this box, but the export writes every relevé found.
    excludeEmptyBox(dlg, false);
    auto *param = new QComboBox(&dlg);
    param->setObjectName("104");
    param->addItem("<no additional parameter>");
    // The list starts at field index 4, behind one fixed entry, so entry 1 of the box is index 4.
    for (size_t i = 4; i < owner.aCumAbuFlds.size(); ++i)
        param->addItem(fromAnsi(core::STRCAPFIRST(owner.aCumAbuFlds[i].name)));
    param->setEnabled(param->count() > 1);
    b->addWidget(new QLabel("Additional species parameter", &dlg));
    b->addWidget(param);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        // Item 1 means no parameter and leaves e3Parameter unset. Otherwise the pair holds the
        // field number counted from 1 and the field's width: the first real entry gives item 2,
        // field number 5 and the width from index 4.
        const int item = param->currentIndex() + 1;
        if (item > 1) info.e3Parameter = {{item + 3, owner.aCumAbuFlds[size_t(item + 2)].width}};
        ExportRun run(d, d.lCancel);
        ran = EXP_ESPRESSO(run, info);
    };
    dlg.exec();
    return ran;
}

// The callback uses the locals by reference and so depends on exec() blocking until the dialog is
// closed.
bool Mulva(EXPORT &owner)
{
    MulvaInfo info;
    ExportDialog dlg(owner, "Dialog_Export_Mulva", "Export to MULVA input file", 32);
    dlg.setMinimumWidth(kTableDialogWidth);
    dlg.addFileEdit(info.e2File);
    QVBoxLayout *b = dlg.body();
    auto *title = new QLineEdit(&dlg);
    title->setObjectName("103");
    // The same length as the padding in the callback, so a title typed here is not cut.
    title->setMaxLength(65);
    b->addWidget(new QLabel("Title", &dlg));
    b->addWidget(title);
    auto *numbers = radios(&dlg, b, "Releves numbered according to",
                           {{"105", "Original number"}, {"106", "Sequential number"}}, 1);
    bool ran = false;
    dlg.run = [&](ExportDialog &d) {
        info.e1Folder = d.folder();
        info.e2File = d.fileName();
        // The title is always handed over 65 characters long, filled with blanks; text that cannot
        // be converted to ANSI becomes an all-blank title.
        info.e3Title = xbase::PadR(core::ui::toAnsi(title->text()).value_or(std::string()), 65);
        info.e4Numbering = numbers->checkedId();
        ExportRun run(d, d.lCancel);
        ran = EXP_MULVA(run, info);
    };
    dlg.exec();
    return ran;
}

// Called from registerExportDialogs(). Each mode number is bound to one dialog function, and the
// number has to match the mode it is to serve in the driver.
void registerTableProgramDialogs()
{
    registerModeDialog(8, [](EXPORT &e) { return Espresso(e); });
    registerModeDialog(9, [](EXPORT &e) { return Mulva(e); });
    registerModeDialog(10, [](EXPORT &e) { return Syntax(e); });
    registerModeDialog(12, [](EXPORT &e) { return Taxal(e); });
    registerModeDialog(22, [](EXPORT &e) { return FuzPhy(e); });
    registerModeDialog(3, [](EXPORT &e) { return Tabelkop(e); });
    registerModeDialog(13, [](EXPORT &e) { return Evvegeta(e); });
    registerModeDialog(24, [](EXPORT &e) { return Floron(e); });
    registerModeDialog(7, [](EXPORT &e) { return VegTool(e); });
    installReplacementPicker();
}

} // namespace exporting::ui
