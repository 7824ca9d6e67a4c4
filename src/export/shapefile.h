// The shapefile export: the selected relevés as points (.shp/.shx) with an attribute row each
// (.dbf), or one row and point per matching species of the last query, and a projection
// text (.prj) when the coordinates are geographic. The edition variant writes a grid-cell
// polygon per relevé instead. Each row is written together with its shape, so the counts
// agree whenever the run stops; the set replaces an earlier one only when complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/global.h"
#include "platform/shapefile.h"

namespace exporting
{

class ExportRun;

// The options of the shapefile export, named after their elements.
struct ShapefileInfo {
    std::string e1Folder;                // target folder
    std::string e2File = "pwexport.shp"; // the files take its base name
    int e3Geometry = 1;                  // points
    int e4Grid = 3;                      // not read
    bool e5Aggregate = false;            // not read
    bool e6Species = false;              // one row per matching species of the last query
    std::string e8XLabel;                // label of the header field holding x
    std::string e9YLabel;                // label of the header field holding y
};

// The projection texts, written without a line end.
inline constexpr std::string_view kWgs84Projection =
    "GEOGCS[\"WGS_84\",DATUM[\"World_Geodetic_System_1984\",SPHEROID[\"WGS_84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199433]]";
inline constexpr std::string_view kRdProjection =
    "PROJCS[\"Rijksdriehoekstelsel_New\",GEOGCS[\"GCS_Amersfoort\",DATUM[\"D_Amersfoort\",SPHEROID["
    "\"Bessel_1841\",6377397.155,299.1528128]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.0174532925199432955]"
    "],"
    "PROJECTION[\"Double_Stereographic\"],PARAMETER[\"False_Easting\",155000],PARAMETER[\"False_Northing\","
    "463000],PARAMETER[\"Central_Meridian\",5.38763888888889],PARAMETER[\"Scale_Factor\",0.9999079],"
    "PARAMETER[\"Latitude_Of_Origin\",52.15616055555555],UNIT[\"Meter\",1]]";
inline constexpr std::string_view kEditionProjection =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// The geometry files of one export, written under the names the run's output set gives.
class TSHAPEFILE
{
  public:
    // New, then Create: base + ".shp" and ".shx"; false when either cannot be made.
    bool Create(const std::string &cFile, platform::ShapeType nShapeType);
    bool AppendPoint(double x, double y);
    // aBox {min x, min y, max x, max y} of the closed ring aPoints; the ring as given.
    bool AppendPolygon(const std::vector<platform::ShapePoint> &aPoints);
    int nRecord() const { return shapes_ ? shapes_->count() : 0; }
    // False when the files could not be completed.
    bool Close();

  private:
    std::unique_ptr<platform::ShapeWriter> shapes_;
};

// True when x and y come from geographic fields (longitude and latitude by their names).
bool isLongLatPair(std::string_view xField, std::string_view yField);

// Writes the chosen entries (1-based positions in aComHabFlds) of the selection. False when
// nothing was written.
bool EXP_SHAPEFILE(ExportRun &run, ShapefileInfo &aInfo, const std::vector<core::DictRow> &aComHabFlds,
                   const std::vector<int> &aChosen);

// The edition variant: a grid-cell polygon per relevé with LONGITUDE and LATITUDE.
bool EXP_CORALIENSE(ExportRun &run, ShapefileInfo &aInfo);

// The cell of the edition variant around (x, y): its clockwise ring from the lower-left
// corner, closed. `quadrant` is GRIDCODE's fifth character when COUNTRY is "DU" and the
// hour-square flag is set (0 otherwise); false for a quadrant other than 1 to 4, which
// gets the full cell.
struct EditionCell {
    std::vector<platform::ShapePoint> ring;
    bool quadrantKnown = true;
};
EditionCell editionCell(double x, double y, std::string_view country, bool hourSquare, char quadrant);

} // namespace exporting
