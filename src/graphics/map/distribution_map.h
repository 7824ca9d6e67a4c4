// The distribution map: an outline read from a map table of the map folder, with red square
// dots where the current relevé or every selected relevé lies. Four drawings exist, each with
// its own transform from table and header values to device units: the national grid of the
// Netherlands ("nederlnd"), Europe on UTM squares ("europe"), South Africa ("southafr") and
// Greece ("greece"); other map names draw nothing. The outline and the dots are read once,
// when the map is loaded; the drawing then plays them at any magnification.
#pragma once

#include <QPicture>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace xbase
{
class WorkArea;
}

namespace graphics
{

enum class MapKind { None, Nederland, Europe, SouthAfrica, Greece };

// The drawing of a map name (any case).
MapKind mapKind(std::string_view name);

// A location in the map's location units: national-grid km, UTM-table units or decimal degrees.
struct MapLocation {
    double x = 0, y = 0;
};

// The device point of an outline vertex (X, Y of the table) at magnification m.
QPoint outlinePoint(MapKind kind, double X, double Y, double m);
// The device point of a relevé's dot.
QPoint dotPoint(MapKind kind, MapLocation loc, double m);
// The first record (from 1) of the outline and the first one not drawn (0: to the end).
struct OutlineRange {
    uint32_t first = 1;
    uint32_t stop = 0;
};
OutlineRange outlineRange(MapKind kind);

// GETLOC, as pure functions of the header values.
// "nederlnd": a BLOK of at least four characters names its 5-km square; otherwise positive
// KM_HOK_X and KM_HOK_Y, their whole km.
std::optional<MapLocation> nederlandLocation(std::string_view blok, double kmX, double kmY);
// "europe": the key of a UTM reference in utm.dbf ("31UFT4999950000" -> "31UFT1").
std::string utmQuadrantKey(std::string_view utm);
// "southafr" and "greece": decimal degrees of two degree texts; none when either is empty.
std::optional<MapLocation> degreeLocation(std::string_view lon, std::string_view lat);

// The side of a dot in device units at magnification m: INT(7 m).
int dotSize(double m);

// A header record as the locations read it: the field's value, nothing when the table lacks it.
struct HeaderValues {
    std::function<std::optional<std::string>(const std::string &)> text;
    std::function<std::optional<double>(const std::string &)> number;
};

// What the map window shows: the outline vertices and the distinct dots.
struct MapData {
    MapKind kind = MapKind::None;
    struct Vertex {
        int change = 0;
        double x = 0, y = 0;
    };
    std::vector<Vertex> outline;
    // One location per device point on screen, in the order first met: a national databank
    // gives at most as many dots as the window has pixels.
    std::vector<MapLocation> dots;
    std::unordered_set<uint64_t> dotPoints; // the screen points of `dots`
    bool outlineRead = false;               // false when the map table would not open
};

class MapLoader
{
  public:
    // The map folder and map name; europe reads utm.dbf from the same folder.
    MapLoader(std::string folder, std::string name);
    // Reads the outline; false (after the alert "Can not open ...") when the table will not open.
    bool readOutline(MapData &data) const;
    // The location of one header record; loads utm.dbf on first use for "europe" (false from
    // usable() after its stop box when it will not open).
    std::optional<MapLocation> locate(const HeaderValues &values);
    bool usable() const { return utmUsable_; }
    // Adds a dot unless its screen point has one already.
    static void addDot(MapData &data, MapLocation loc);

  private:
    std::string folder_, name_;
    MapKind kind_;
    bool utmLoaded_ = false, utmUsable_ = true;
    std::unordered_map<std::string, MapLocation> utm_;
    void loadUtm();
};

// The header values of a work area's current record.
HeaderValues areaValues(const xbase::WorkArea &hab);

// Draws outline and dots at magnification m.
void drawMap(QPainter &painter, const MapData &data, double m);
// The map recorded once, to be played into a window, a printer or a file.
QPicture recordMap(const MapData &data, double m);
// Plays the recording in device units of the painter's device: QPicture would otherwise
// scale it by the device's resolution over the screen's.
void playMap(QPainter &painter, QPicture picture);
// The size the map takes at magnification m (its drawing's extent, from the origin).
QSize mapExtent(const MapData &data, double m);

// The map of the current relevé (the first open database's map) or of the selection; the
// stop boxes of the selection's checks, then nothing.
std::optional<MapData> loadCurrentMap(const std::string &mapName);
std::optional<MapData> loadSelectionMap(std::string *mapName);
// The map name the selection's databases share, after the stop and information boxes when
// they share none; "" then.
std::string selectionMapName();

// The text under the mouse at (row, column) of the window, "" for the maps without one.
QString positionText(MapKind kind, int row, int column);

// Saves the map into an SVG or PDF file (by its extension) at magnification m, beside and
// renamed; false after an alert naming the file.
bool saveMap(const MapData &data, double m, const std::string &path);

} // namespace graphics
