// The dialogs of a species list's ecological database: the editor ("Modify_EcoDbase32") with
// its add-column dialog ("Modify_Ecodbase_Addcolumn") and the configuration
// ("Config_EcoDbase"). FLORA's methods reach them through the port it declares
// (species::EcoDialogs); these functions install that port and run the methods, so the list
// editor's buttons call them directly.
#pragma once

#include "species/flora.h"

#include <functional>
#include <optional>

class QWidget;

namespace species
{

// Installs the Qt dialogs as FLORA's ecological-database dialogs (idempotent). The window
// they are modal over is `parent` (the main frame; null in tests).
void installEcoDialogs(QWidget *parent = nullptr);

// The picker the editor's Search opens: the species picker of the list (SPECIES::Pick)
// unless one is set here (tests; null restores it).
using EcoPicker = std::function<std::optional<int>(FLORA &)>;
void setEcoPicker(EcoPicker pick);

// FLORA::EcoEdit with the dialogs installed: the editor of the current list's ecological
// database, which creates the table when it is missing. True when the table's structure
// was changed (the caller then offers the configuration).
bool EcoEditDialog(FLORA &flora);

// FLORA::EcoConfig with the dialogs installed: the configuration dialog, which writes
// ecodbase.set on Save.
void EcoConfigDialog(FLORA &flora);

} // namespace species
