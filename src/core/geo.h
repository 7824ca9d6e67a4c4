// Coordinate and grid conversions: the Dutch national grid (kilometres or metres) and its
// atlas grid-square codes, UTM coordinates and grid references, longitude/latitude in
// decimal degrees or as degrees-minutes-seconds text.
//
// The datum changes (national grid <-> WGS84, UTM <-> WGS84) go through PROJ, offline;
// the fixed polynomials are kept where the results must stay as they always were.
// A conversion that fails tells the user and returns nothing: outputs are never zeros.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webservice.h"
#include "xbase/value.h"

namespace core
{

struct LngLat {
    double lng = 0; // decimal degrees, east positive
    double lat = 0; // decimal degrees, north positive
};

struct GridXY {
    double x = 0;
    double y = 0;
};

// Shown when a datum conversion cannot be made (PROJ missing its database, a bad zone).
inline constexpr const char *kConversionFailed = "Coordinate conversion failed";

// --- National grid and atlas grid-square codes (x, y in km unless said otherwise) ---

// The 8-character grid-square code of a point: sheet (2 digits), 5-km row and column,
// 1-km row and column, hectometre digits of x and y. Outside the atlas sheets the sheet is
// "00" and both digit pairs are "**".
std::string HOKNUMMER(double x, double y);
// 5-km square digits within the sheet beginning at (sheetX, bandY).
std::string UURHOK(double y, double x, double bandY, double sheetX);
// 1-km square digits within the 5-km square (whole km).
std::string KMHOK(double y, double x, double bandY, double bandX);
// The tenths-of-a-kilometre digit of x followed by that of y.
std::string HECTOHOK(double y, double x);
// Lower-left corner {x, y} (km) of the square a code names; nothing for sheet numbers
// below the table. Missing code characters count as 0.
std::optional<GridXY> UH2AMERSFRT(std::string_view code);
// Precision class of a location: 1 a 5-km cell, 2 1 km, 3 100 m, 4 10 m, 5 exact, 0 none.
// x and y in metres.
int RESOLUTIE(std::string_view code, double x, double y);

// --- National grid <-> longitude/latitude ---

// By the fixed polynomial; x, y in metres.
LngLat RDLONGLAT(double x, double y);
// Through PROJ (EPSG:28992 -> WGS84); the polynomial when PROJ cannot convert.
LngLat RDLONGLATEX(double x, double y);
// WGS84 -> national grid metres through PROJ. On failure "Error" is shown.
std::optional<GridXY> LONGLATRDEX(double lng, double lat);
// x, y in km; when both are 0 and the code has at least 4 characters, the point comes from
// the code. Nothing when x or y is 0 or the code names no square.
std::optional<LngLat> AMERSFRT2LONGLAT(double x, double y, std::string_view code);

// --- National grid -> UTM grid reference (fixed polynomial) ---

struct UtmSquare {
    std::string zone;    // "31" or "32"
    std::string letters; // the 100-km square letters
    double easting = 0;  // km within the square
    double northing = 0; // km within the square
    bool edge = false;   // the square is cut by the zone's edge
};
// x, y in km; nothing outside the covered squares.
std::optional<UtmSquare> AMERS_UTM(double x, double y);

// What the UTM fillers need of the header table of the open database. The header work
// area implements it; `number` and `setText` act on the current record.
class HeaderRecords
{
  public:
    virtual ~HeaderRecords() = default;
    virtual bool hasField(std::string_view name) const = 0;
    virtual double number(std::string_view name) const = 0;
    virtual void setText(std::string_view name, const std::string &text) = 0;
    virtual bool lockFile() = 0;
    virtual void unlockFile() = 0;
    // Makes each record current in turn and calls `visit`.
    virtual void forEachRecord(const std::function<void()> &visit) = 0;
};
// Fills UTM of the current record from KM_HOK_X, KM_HOK_Y ("31UFT6339881194"); emptied
// when the point lies outside the covered squares; untouched when both are 0.
void CONVERTCURRENTRELEVE2UTM(HeaderRecords &header);
// The same for every record, under a file lock.
void CONVERT2UTM(HeaderRecords &header);

// --- UTM <-> longitude/latitude (WGS84, through PROJ) ---

// {easting, northing} in the UTM zone of the point (the zone of its longitude, but zone 32
// in south-western Norway and the widened zones 31/33/35/37 of Svalbard).
std::optional<GridXY> LONGLATTOXY(double lng, double lat);
// x, y in metres in `zone` ("31", or "31U": a band letter C to M means the southern
// hemisphere). On success sets lng and lat; on failure reports it and leaves them.
bool UTMXYTOLNGLAT(double x, double y, const std::string &zone, double &lng, double &lat);
// Sets zone (the point's zone as for LONGLATTOXY, "31"), x and y on success; on failure reports it and
// leaves them. Southern latitudes give negative northings in the northern definition, so
// UTMXYTOLNGLAT with the same zone text gives the point back.
bool LNGLATTOUTMXY(double lng, double lat, std::string &zone, double &x, double &y);

// --- Degrees text ---

// "DD-MM-SS" of the value's absolute amount: whole seconds rounded once, then split, so
// 52.15 gives "52-09-00". More than 99 degrees gives three degree digits.
std::string DEC2LONG(double degrees);
// "-" followed by DEC2LONG (latitudes south of the equator).
std::string DEC2LAT(double degrees);
// Typed coordinates (numbers or text) to decimal degrees. formatLongLat 1 reads decimal
// degrees; otherwise `formatString` ([User] "Formatstring long/lat") is the picture with
// D, M, S (and "." counting as seconds), or when blank "DDMMSS" after the points are
// removed. Nothing when either value is empty.
std::optional<LngLat> LONGLATCONVERSION(const xbase::Value &lng, const xbase::Value &lat, int formatLongLat,
                                        std::string_view formatString);

// --- The web service's conversion pages ---

// The answer texts of the service's XYToLngLat / LngLatToXY for a request built by the
// caller. When the service gives no answer, "Error code: <code> loading Plotwise" is shown;
// nothing is returned then, nor for an answer of the wrong form.
std::optional<std::string> XYTOLNGLAT(const std::string &request, const platform::WebServiceConfig &config);
std::optional<std::string> LNGLATTOXY(const std::string &request, const platform::WebServiceConfig &config);

} // namespace core
