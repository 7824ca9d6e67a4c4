// The dialogs of the Cornell condensed export: the export dialog itself, the layer dialog
// (also used by other exports) and the species-exclusion list.
#pragma once

#include <optional>
#include <string>

#include "core/layer_values.h"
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
