// The dialogs of the Cornell condensed export: the export dialog itself, the layer dialog
// (also used by other exports) and the species-exclusion list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/global.h"
#include "core/layer_values.h"
#include "export/header_variables.h"
#include "species/species_codes.h"

class QWidget;

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// Registers the dialogs of the modes this library builds with the export driver.
void registerExportDialogs();

// Mode 4: "Dialog_Export_Header". True when the export ran.
bool Header(EXPORT &owner);
// The variable dialogs of the header-variable form: "_Dialog_Export_Header_Cornell" over the
// chosen fields (nothing when cancelled), "Handle_As_Numerical" and "Handle_As_Nominal32".
std::optional<std::vector<VariableDef>> CORNELL_DIALOG(const std::vector<std::vector<std::string>> &values,
                                                       const std::vector<core::DictRow> &chosen,
                                                       QWidget *parent = nullptr);
bool HANDLE_AS_NUM(const core::DictRow &field, VariableDef &def, QWidget *parent = nullptr);
bool HANDLEASNOM(const std::vector<std::string> &values, VariableDef &def, QWidget *parent = nullptr);
// Mode 23: "Dialog_Export_Juice". True when the export ran.
bool Juice(EXPORT &owner);
// Mode 2: "Dialog_Export_Cornell". True when the export ran.
bool Cornell(EXPORT &owner);
// "Combine_Layers": OK keeps the choices; Cancel or closing resets them.
void Combine(core::LayerOptions &aCombine, QWidget *parent = nullptr);
// "Dialog_Export_Cornell_Exclude": the new list, or aOld after Cancel or an empty list.
std::optional<species::EcoExclusion> Exclude(const std::optional<species::EcoExclusion> &aOld,
                                             QWidget *parent = nullptr);
// The edit picture of an ecological item (1-based).
std::string Picture(int nItem);

} // namespace exporting::ui
