// The dialogs of the two chart analyses of the Export menu: the header-data analysis and
// the ecological spectra. Both stay open for further runs.
#pragma once

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

bool Graph(EXPORT &owner);
bool Spectra(EXPORT &owner);
// Registers both with the export driver.
void registerAnalysisDialogs();

} // namespace exporting::ui
