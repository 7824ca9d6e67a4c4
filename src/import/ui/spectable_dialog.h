// The species-table wizard's windows: "Import_Scanned_Species" (the four steps over a lazy
// model of the table), "Import_Scanned_Cover" (a value the cover map lacks) and the sheet
// chooser.
#pragma once

class QWidget;

namespace importing::ui
{

// Installs the windows and registers type 3.
void registerSpecTableImporter(QWidget *parent);
void removeSpecTableImporter();

} // namespace importing::ui
