// The dialogs of the GIS exports: shapefile, Google Earth and mapping file.
#pragma once

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// Registers the dialogs of the GIS modes with the export driver.
void registerGisDialogs();

// Mode 31: "Dialog_Export_Shapefile_int". True when the export ran.
bool Shapefile(EXPORT &owner);
// Mode 16: "Dialog_Export_Map". True when a file was written.
bool Map(EXPORT &owner);
// Mode 33: "Dialog_Export_GoogleEarth". True when a file was written.
bool GoogleEarth(EXPORT &owner);

} // namespace exporting::ui
