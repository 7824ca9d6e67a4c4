// The mapping files: the locations of the selected relevés for outside distribution-mapping
// programs, in one of five layouts (GINMAP grid references, two tab-separated
// latitude/longitude lists, DMAP, and the QuickMap table built from UTM square codes).
#pragma once

#include <string>
#include <string_view>

namespace exporting
{

class ExportRun;

// The options of the mapping-file export, named after their elements.
struct MapInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.map";
    int e3Layout = 1; // 1 GINMAP, 2 South Africa, 3 Greece, 4 DMAP, 5 QuickMap
};

// TRANSFORMUTM: the QuickMap columns of a UTM square code.
struct UtmSquare {
    std::string letter; // MN_LETDES: the latitude band
    int zone = 0;       // MN_ZONE
    double east = 0;    // MN_EAST, metres
    double north = 0;   // MN_NORTH, metres
};
UtmSquare TRANSFORMUTM(std::string_view cUtm);

// True when a file (or table) was written.
bool EXP_MAP(ExportRun &run, MapInfo &aInfo);

} // namespace exporting
