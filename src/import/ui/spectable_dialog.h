// The species-table wizard's windows: "Import_Scanned_Species" (the four steps over a lazy
// model of the table), "Import_Scanned_Cover" (a value the cover map lacks) and the sheet
// chooser; and "Import_SpeciesDB" of the species-observation import.
#pragma once

class QWidget;

namespace importing::ui
{

// Installs the windows and registers type 3.
void registerSpecTableImporter(QWidget *parent);
void removeSpecTableImporter();
// Installs "Import_SpeciesDB" and registers type 11 (no menu item offers it).
void registerSpeciesDbImporter(QWidget *parent);
void removeSpeciesDbImporter();

} // namespace importing::ui
