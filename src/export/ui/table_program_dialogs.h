// The dialogs of the writers for outside table, cluster and ordination programs.
#pragma once

class QCheckBox;

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// The width that shows a usual export folder whole.
inline constexpr int kTableDialogWidth = 480;

// Registers the dialogs below with the export driver.
void registerTableProgramDialogs();

// Mode 8: "Dialog_Export_Espresso". True when the export ran.
bool Espresso(EXPORT &owner);
// Mode 9: "Dialog_Export_Mulva".
bool Mulva(EXPORT &owner);
// Mode 10: "Dialog_Export_Syntax".
bool Syntax(EXPORT &owner);
// Mode 12: "Dialog_Export_Taxal".
bool Taxal(EXPORT &owner);
// Mode 22: "Dialog_Export_FuzPhy".
bool FuzPhy(EXPORT &owner);
// Mode 3: "Dialog_Export_Tabelkop", "Export to TABHEAD input file".
bool Tabelkop(EXPORT &owner);
// Mode 13: the same resource, "Export to EVVEGETA format".
bool Evvegeta(EXPORT &owner);
// Mode 7: "Dialog_Export_TabelKop", "Export to Vegtool input file".
bool VegTool(EXPORT &owner);
// The species picker VEGTOOL opens for numbers above its ceiling.
void installReplacementPicker();

class ExportDialog;
// The check box 103 "Exclude releves that have no species", bound or shown disabled.
QCheckBox *excludeEmptyBox(ExportDialog &dlg, bool used);

} // namespace exporting::ui
