// The header-table wizard's windows: "Import_Scanned_Header" (the two steps over the input),
// "Import_Scanned_Fields" (naming a column) and the sheet chooser, and the registration of
// the header-data importers.
#pragma once

class QWidget;

namespace importing
{
class HEADTABLE;
}

namespace importing::ui
{

void registerHeaderImporters(QWidget *parent);
void removeHeaderImporters();

// The column dialog for column `column` (0-based) of the wizard's second step; true on OK.
bool markColumn(QWidget *parent, HEADTABLE &wizard, int column);

} // namespace importing::ui
