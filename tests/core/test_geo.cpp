// Coordinate and grid conversions. Expected datum conversions were produced once with
// cs2cs (PROJ 9.1.1, proj-data) and are pasted in; the tests do not call cs2cs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "core/geo.h"
#include "core/prompt.h"

using core::GridXY;
using core::LngLat;
using xbase::Value;

namespace
{

// cs2cs -d 9 EPSG:28992 EPSG:4326 (and back with -d 4: every point returned within 1 mm),
// and cs2cs -d 9 EPSG:28992 EPSG:4289 for the Amersfoort (Bessel) longitude and latitude.
struct RdPoint {
    const char *place;
    double x, y;     // national grid, metres
    double lng, lat; // WGS84
    // Longitude and latitude on the Bessel ellipsoid, before any shift to WGS84; the polynomial
    // test compares its series with these.
    double besselLng, besselLat;
};
// Rows are x, y, WGS84 longitude and latitude, then Bessel longitude and latitude. Longitude comes
// before latitude throughout, so a new row pasted from a tool that prints latitude first must be
// swapped.
const RdPoint kRdPoints[] = {
    {"Amersfoort", 155000, 463000, 5.387203508, 52.155172301, 5.387638889, 52.156160556},
    {"Amsterdam", 121687, 487484, 4.898009893, 52.374218164, 4.898372129, 52.375231266},
    {"Rotterdam", 92565, 437428, 4.479591588, 51.921825602, 4.479895003, 51.922784723},
    {"Maastricht", 176331, 317345, 5.690052940, 50.845549052, 5.690536321, 50.846384367},
    {"Groningen", 233883, 582065, 6.568195738, 53.219379582, 6.568805185, 53.220493455},
    {"Vlissingen", 30900, 385000, 3.602172899, 51.440426769, 3.602352488, 51.441326811},
};

// cs2cs -d 4 EPSG:4326 EPSG:326zz / EPSG:327zz.
struct UtmPoint {
    const char *place;
    double lng, lat;
    const char *zone;
    double x, y;
};
// The usual zone is floor((lng + 180) / 6) + 1. Bergen at 5.32 would get 31 by that rule and
// Svalbard 10E would get 32, yet both expect the widened neighbour, 32 and 33. The other Svalbard
// rows expect the zone the rule gives, so they check that the exceptions do not reach too far.
const UtmPoint kUtmPoints[] = {
    {"Amersfoort", 5.387203508, 52.155172301, "31", 663303.9283, 5780984.2999},
    {"Amsterdam", 4.898009893, 52.374218164, "31", 629204.1233, 5804356.3671},
    {"Maastricht", 5.690052940, 50.845549052, "31", 689371.8803, 5636098.0037},
    {"Vlissingen", 3.602172899, 51.440426769, "31", 541852.7716, 5698975.8459},
    {"Groningen", 6.568195738, 53.219379582, "32", 337642.9014, 5899435.4502},
    // The exceptions of south-western Norway and Svalbard (cs2cs with the zone given).
    {"Bergen", 5.32, 60.39, "32", 297230.2202, 6700510.1753},
    {"Longyearbyen", 15.65, 78.22, "33", 514813.5273, 8683004.1533},
    {"Svalbard 5E", 5.0, 79.0, "31", 542594.1346, 8770703.8427},
    {"Svalbard 10E", 10.0, 79.0, "33", 393619.9308, 8774533.5433},
    {"Svalbard 25E", 25.0, 79.0, "35", 457405.8654, 8770703.8427},
    {"Svalbard 38E", 38.0, 79.0, "37", 478699.9247, 8770156.4819},
};

using Point = std::optional<std::pair<double, double>>;

// Both overloads reduce a result to the same optional pair, longitude or x first, so that
// expectPoint can compare either type. An empty result stays empty.
Point pointOf(const std::optional<LngLat> &ll)
{
    return ll ? Point{{ll->lng, ll->lat}} : std::nullopt;
}
Point pointOf(const std::optional<GridXY> &xy)
{
    return xy ? Point{{xy->x, xy->y}} : std::nullopt;
}

// Two empty points count as equal and return before anything is dereferenced. The ASSERT leaves
// only this helper, so after a mismatch the calling loop still goes on to its next case.
void expectPoint(const Point &got, const Point &expected, double tolerance)
{
    ASSERT_EQ(got.has_value(), expected.has_value());
    if (!got) return;
    EXPECT_NEAR(got->first, expected->first, tolerance);
    EXPECT_NEAR(got->second, expected->second, tolerance);
}

// An in-memory header table for CONVERT2UTM. forEachRecord moves the cursor, and number and
// setText work on the record under it, so they are meaningful only from inside a visit.
struct FakeHeader : core::HeaderRecords {
    struct Record {
        double x, y;
        std::string utm;
    };
    std::vector<Record> records;
    size_t current = 0;
    // The defaults let a conversion run through; a test switches off one of these two flags to
    // make one precondition fail.
    bool hasUtmField = true;
    bool lockGranted = true;
    bool locked = false;

    // Only UTM can be reported missing; any other name is said to exist.
    bool hasField(std::string_view name) const override { return name != "UTM" || hasUtmField; }
    double number(std::string_view name) const override
    {
        // Any name other than KM_HOK_X yields y, so a misspelt field name would not be noticed
        // here.
        return name == "KM_HOK_X" ? records[current].x : records[current].y;
    }
    void setText(std::string_view name, const std::string &text) override
    {
        EXPECT_EQ(name, "UTM");
        records[current].utm = text;
    }
    // Assigns and returns in one step: a refused lock gives false and leaves locked false as well.
    bool lockFile() override { return locked = lockGranted; }
    void unlockFile() override { locked = false; }
    void forEachRecord(const std::function<void()> &visit) override
    {
        // The loop runs on the member itself, not on a local index, because number and setText
        // read it during the visit.
        for (current = 0; current < records.size(); ++current) {
            // Checked at each record, so releasing the lock halfway through the table would fail
            // too, not only forgetting to take it.
            EXPECT_TRUE(locked);
            visit();
        }
    }
};

} // namespace

// Coordinates are in kilometres. A code is four pairs: 32342137 is sheet 32, then 34 for the 5-km
// square (row 3 from the north, column 4 from the west), 21 for the kilometre square (row 2,
// column 1), and 37 for the hectometres, x digit before y digit.
TEST(GridSquareCode, CodesOfKnownPoints)
{
    struct Case {
        const char *what;
        double x, y;
        // Outside the sheets the code starts with 00 and has stars for the two middle pairs, but
        // the hectometre digits are still filled in: x 150 and y 299.9 end in 09, x 130.4 and y
        // 330 end in 40.
        const char *code;
    } cases[] = {
        {"the documented point", 155.34, 463.78, "32342137"},
        {"hectometres typed exactly", 155.3, 463.7, "32342137"},
        {"Amsterdam", 121.687, 487.484, "25353264"},
        {"Maastricht", 176.331, 317.345, "61283233"},
        {"last square of sheet 62", 219.9, 300.0, "62585590"},
        {"west of the origin", -10.5, 360.2, "53325552"},
        {"south of the sheets", 150, 299.9, "00****09"},
        {"north of the sheets", 200, 626.0, "00****00"},
        {"west of the northern band", 100, 610, "00****00"},
        {"east of the northern band", 270, 610, "00****00"},
        {"east of sheet 62", 225, 310, "00****00"},
        {"west of sheet 59", 130.4, 330, "00****40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(core::HOKNUMMER(c.x, c.y), c.code);
    }
}

TEST(GridSquareCode, CornerOfACodeIsTheSquareItWasMadeFrom)
{
    // The helpers take y before x, then the south and west edges. The point lies 11.22 km below
    // the sheet's top at 475, which is row 3 of 5 km, and 15.34 km east of 140, which is column 4.
    EXPECT_EQ(core::UURHOK(463.78, 155.34, 450, 140), "34");
    EXPECT_EQ(core::KMHOK(463, 155, 450, 60), "21");
    // The arguments are y first but the digits are x first: 3 comes from 155.34 and 7 from 463.78.
    // Unlike the rows of the larger squares, the y digit counts up from the south.
    EXPECT_EQ(core::HECTOHOK(463.78, 155.34), "37");

    // Every 100-m square of every sheet: the code's corner is the point cut to hectometres.
    struct Band {
        // A band is a row of sheets, each 40 km wide and 25 km high; y is its south edge and
        // firstX its west edge, in kilometres. The bands run from north to south and their sheet
        // counts add up to 62, the highest sheet number.
        int y, firstX, sheets;
    } bands[] = {{600, 140, 3}, {575, 100, 5}, {550, 100, 5}, {525, 100, 5}, {500, 100, 5},
                 {475, 60, 6},  {450, 60, 6},  {425, 20, 6},  {400, 20, 5},  {375, -20, 6},
                 {350, -20, 6}, {325, 140, 2}, {300, 140, 2}};
    int checked = 0;
    for (const Band &b : bands)
        for (double dx = 0.05; dx < 40.0 * b.sheets; dx += 3.7)
            for (double dy = 0.05; dy < 25; dy += 2.3) {
                // The offsets start at 0.05 and grow by multiples of 0.1 km, so each point lies in
                // the middle of its 100-m square. A rounding error in the sum therefore cannot
                // move the floor below into a neighbouring square.
                const double x = b.firstX + dx, y = b.y + dy;
                const std::string code = core::HOKNUMMER(x, y);
                ASSERT_NE(code.substr(0, 2), "00") << x << " " << y;
                std::optional<GridXY> corner = core::UH2AMERSFRT(code);
                ASSERT_TRUE(corner) << code;
                // floor is needed rather than truncation because two bands start at x = -20:
                // -19.95 belongs to the square whose west edge is -20.0, not -19.9.
                EXPECT_NEAR(corner->x, std::floor(x * 10) / 10, 1e-9) << code;
                EXPECT_NEAR(corner->y, std::floor(y * 10) / 10, 1e-9) << code;
                ++checked;
            }
    // Guards against a band table or step that silently leaves the loops nearly empty; as written
    // they visit about 7,400 points.
    EXPECT_GT(checked, 5000);
}

TEST(GridSquareCode, PositionOfACode)
{
    struct Case {
        const char *code;
        // Corners are in kilometres. 3234 gives sheet 32 with its corner at (140, 450), plus three
        // columns and two rows of 5 km: (155, 460).
        Point xy;
    } cases[] = {
        {"32342137", {{155.3, 463.7}}}, {"3234", {{155, 460}}}, // a 5-km square: missing characters count 0
        {"01111111", {{140.1, 624.1}}},                         // the north-west corner of sheet 1
        {"0011", std::nullopt},                                 // sheet 0 is in no band
        {"00****37", std::nullopt},     {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        expectPoint(pointOf(core::UH2AMERSFRT(c.code)), c.xy, 1e-9);
    }
}

// Here x and y are in metres. A usable code decides by its length: four characters give 1, six
// give 2, eight give 3, even when x is as fine as 155123. Without a code the finer coordinate
// decides: whole kilometres give 2, hundreds 3, tens 4, single metres 5, so 155000 with 463020 is
// 4. A two-character code without coordinates, or a missing y, gives 0.
TEST(GridSquareCode, PrecisionClass)
{
    struct Case {
        const char *code;
        double x, y;
        int expected;
    } cases[] = {
        {"", 155000, 463000, 2},
        {"", 155010, 463000, 4},
        {"", 155001, 463000, 5},
        {"", 155100, 463000, 3},
        {"", 155000, 463020, 4},
        {"3234", 0, 0, 1},
        {"3234", 155123, 463000, 1},
        {"323421", 0, 0, 2},
        {"32342137", 155300, 463700, 3},
        {"", 0, 0, 0},
        {"32", 0, 0, 0},
        {"", 155000, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
        EXPECT_EQ(core::RESOLUTIE(c.code, c.x, c.y), c.expected);
    }
}

TEST(NationalGrid, ProjMatchesCs2csBothWays)
{
    core::ScopedPrompt p;
    for (const RdPoint &pt : kRdPoints) {
        SCOPED_TRACE(pt.place);
        LngLat ll = core::RDLONGLATEX(pt.x, pt.y);
        // 1e-8 degree is about a millimetre on the ground, the same strictness as the 0.001 m used
        // for the way back.
        EXPECT_NEAR(ll.lng, pt.lng, 1e-8);
        EXPECT_NEAR(ll.lat, pt.lat, 1e-8);
        std::optional<GridXY> back = core::LONGLATRDEX(pt.lng, pt.lat);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, pt.x, 0.001);
        EXPECT_NEAR(back->y, pt.y, 0.001);
    }
    // An empty log shows that no message was raised, so the results above did not come with a
    // reported PROJ failure.
    EXPECT_TRUE(p.scripted.log.empty());
}

TEST(NationalGrid, PolynomialIsTheBesselSeriesShiftedTowardsWgs84)
{
    // The series gives Amersfoort (Bessel) coordinates about a reference point moved by
    // (35.1 m, 105.155595 m), a rough datum shift: exact to the millimetre against the
    // Bessel coordinates, within 25 m of WGS84 across the country.
    for (const RdPoint &pt : kRdPoints) {
        SCOPED_TRACE(pt.place);
        // Adding the offset to the input cancels the one built into the series, which leaves plain
        // Bessel coordinates to compare.
        LngLat bessel = core::RDLONGLAT(pt.x + 35.1, pt.y + 105.155595);
        EXPECT_NEAR(bessel.lng, pt.besselLng, 1e-8);
        EXPECT_NEAR(bessel.lat, pt.besselLat, 1e-8);
        LngLat ll = core::RDLONGLAT(pt.x, pt.y);
        // Turns 25 m into degrees: at these latitudes a degree of longitude is about 68 km and a
        // degree of latitude about 111 km.
        EXPECT_NEAR(ll.lng, pt.lng, 25 / 68000.0);
        EXPECT_NEAR(ll.lat, pt.lat, 25 / 111000.0);
    }
}

// The inputs are kilometres. The code is used only when x and y are both 0: with x missing but y
// given, even a valid code yields no position. The expected value for the code is its corner,
// 155.3 and 463.7, converted as metres.
TEST(NationalGrid, SquareCornersToLongitudeLatitude)
{
    struct Case {
        const char *what;
        double x, y;
        const char *code;
        std::optional<LngLat> expected;
    } cases[] = {
        {"from x and y", 155, 463, "", LngLat{5.387203508, 52.155172301}},
        {"from the code", 0, 0, "32342137", core::RDLONGLATEX(155300, 463700)},
        {"code too short", 0, 0, "323", std::nullopt},
        {"code names no square", 0, 0, "0011", std::nullopt},
        {"x missing", 0, 463, "32342137", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectPoint(pointOf(core::AMERSFRT2LONGLAT(c.x, c.y, c.code)), pointOf(c.expected), 1e-8);
    }
}

TEST(Utm, ProjMatchesCs2csBothWays)
{
    core::ScopedPrompt p;
    for (const UtmPoint &pt : kUtmPoints) {
        SCOPED_TRACE(pt.place);
        // Start values that no case expects, so a call that returns true without filling in its
        // outputs is caught.
        std::string zone = "old";
        double x = -1, y = -1;
        ASSERT_TRUE(core::LNGLATTOUTMXY(pt.lng, pt.lat, zone, x, y));
        EXPECT_EQ(zone, pt.zone);
        EXPECT_NEAR(x, pt.x, 0.001);
        EXPECT_NEAR(y, pt.y, 0.001);

        // The same projection without the zone among its results; it must choose the same zone, or
        // x would differ by far more than the tolerance.
        std::optional<GridXY> xy = core::LONGLATTOXY(pt.lng, pt.lat);
        ASSERT_TRUE(xy);
        EXPECT_NEAR(xy->x, pt.x, 0.001);
        EXPECT_NEAR(xy->y, pt.y, 0.001);

        double lng = 0, lat = 0;
        ASSERT_TRUE(core::UTMXYTOLNGLAT(pt.x, pt.y, pt.zone, lng, lat));
        EXPECT_NEAR(lng, pt.lng, 1e-8);
        EXPECT_NEAR(lat, pt.lat, 1e-8);
    }
    EXPECT_TRUE(p.scripted.log.empty());
}

TEST(Utm, SouthernHemisphere)
{
    // Cape Town: cs2cs EPSG:4326 -> EPSG:32634 gives 261881.5985 -3756817.6455, and
    // EPSG:32734 gives 261881.5985 6243182.3545.
    std::string zone;
    double x = 0, y = 0, lng = 0, lat = 0;
    ASSERT_TRUE(core::LNGLATTOUTMXY(18.4241, -33.9249, zone, x, y));
    EXPECT_EQ(zone, "34");
    EXPECT_NEAR(x, 261881.5985, 0.001);
    EXPECT_NEAR(y, -3756817.6455, 0.001);
    ASSERT_TRUE(core::UTMXYTOLNGLAT(x, y, zone, lng, lat));
    EXPECT_NEAR(lng, 18.4241, 1e-8);
    EXPECT_NEAR(lat, -33.9249, 1e-8);
    ASSERT_TRUE(core::UTMXYTOLNGLAT(261881.5985, 6243182.3545, "34H", lng, lat));
    EXPECT_NEAR(lng, 18.4241, 1e-8);
    EXPECT_NEAR(lat, -33.9249, 1e-8);
}

TEST(Utm, AFailedConversionIsReportedAndLeavesTheFields)
{
    // Zones run from 1 to 60, so 0 and 61 fail. A space before the letter, a third digit, and the
    // letter I, which UTM bands leave out, are refused as well.
    for (const char *zone : {"", "XX", "0", "61", "31 U", "31I", "313"}) {
        SCOPED_TRACE(zone);
        // A new prompt for each zone makes the check below mean exactly one alert per failed call.
        core::ScopedPrompt p;
        double lng = 4.5, lat = 52.5;
        EXPECT_FALSE(core::UTMXYTOLNGLAT(663303.9283, 5780984.2999, zone, lng, lat));
        EXPECT_EQ(lng, 4.5);
        EXPECT_EQ(lat, 52.5);
        EXPECT_EQ(p.scripted.texts("alert"), std::vector<std::string>{core::kConversionFailed});
    }
    core::ScopedPrompt p;
    std::string zone = "31";
    double x = 1, y = 2;
    // Non-finite input must fail like a bad zone does, with the zone and both coordinates
    // untouched. The call with INFINITY adds the second alert in the same prompt.
    EXPECT_FALSE(core::LNGLATTOUTMXY(NAN, 52, zone, x, y));
    EXPECT_EQ(zone, "31");
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_FALSE(core::LONGLATTOXY(INFINITY, 52));
    EXPECT_EQ(p.scripted.texts("alert"),
              (std::vector<std::string>{core::kConversionFailed, core::kConversionFailed}));
}

TEST(Utm, WithoutProjDatabase)
{
    // A thread gets its own PROJ context; pointing it at an empty folder hides proj.db.
    const std::string empty = testing::TempDir() + "/no_proj_data";
    std::filesystem::create_directories(empty);
    const char *saved = std::getenv("PROJ_DATA");
    // PROJ_LIB is the older name for the same setting; both are pointed at the empty folder so
    // that neither can lead PROJ to its database.
    setenv("PROJ_DATA", empty.c_str(), 1);
    setenv("PROJ_LIB", empty.c_str(), 1);
    // Created in this thread, while the alerts are raised in the other one; the prompt has to
    // receive them across threads.
    core::ScopedPrompt p;
    std::thread([&] {
        // Without the database the exact conversion falls back on the polynomial, hence equality
        // without a tolerance. The way back, LONGLATRDEX, has no such fallback and returns
        // nothing.
        LngLat ex = core::RDLONGLATEX(155000, 463000), poly = core::RDLONGLAT(155000, 463000);
        EXPECT_EQ(ex.lng, poly.lng);
        EXPECT_EQ(ex.lat, poly.lat);
        EXPECT_FALSE(core::LONGLATRDEX(5.3872, 52.1552));
        double lng = 1, lat = 2;
        EXPECT_FALSE(core::UTMXYTOLNGLAT(663303.9283, 5780984.2999, "31", lng, lat));
        EXPECT_EQ(lng, 1);
    }).join();
    // The environment is put back only after the join, so the thread sees the empty folder for its
    // whole life and later tests find the database again.
    if (saved)
        setenv("PROJ_DATA", saved, 1);
    else
        unsetenv("PROJ_DATA");
    unsetenv("PROJ_LIB");
    // Four conversion calls leave just two alerts, in this order.
    EXPECT_EQ(p.scripted.texts("alert"), (std::vector<std::string>{"Error", core::kConversionFailed}));
}

TEST(Utm, GridReferencesFromTheNationalGrid)
{
    // The polynomial approximates ED50 UTM: cs2cs EPSG:28992 -> EPSG:23031 / EPSG:23032.
    struct Case {
        const char *place;
        double x, y; // km
        const char *zone;
        const char *letters;
        // Set for points close to the border between zones 31 and 32: x = 197 and x = 200 lie on
        // either side of it, and both are flagged.
        bool edge;
        double ed50E, ed50N; // metres
    } cases[] = {
        {"Amersfoort", 155, 463, "31", "FT", false, 663396.8410, 5781194.5121},
        {"Maastricht", 176.331, 317.345, "31", "FS", false, 689465.1009, 5636307.3312},
        {"Vlissingen", 30.9, 385, "31", "ES", false, 541944.9997, 5699185.4476},
        {"Groningen", 233.883, 582.065, "32", "LD", false, 337723.5929, 5899639.1368},
        {"east edge of zone 31", 197, 350, "31", "FS", true, 709068.9433, 5669615.9688},
        {"west edge of zone 32", 200, 350, "32", "LB", true, 292325.4428, 5669533.8719},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.place);
        std::optional<core::UtmSquare> sq = core::AMERS_UTM(c.x, c.y);
        ASSERT_TRUE(sq);
        EXPECT_EQ(sq->zone, c.zone);
        EXPECT_EQ(sq->letters, c.letters);
        EXPECT_EQ(sq->edge, c.edge);
        // The letters already name the 100-km square, so easting and northing are kilometres
        // within it. For Amersfoort 663396.841 leaves 63396.841 m, compared within 30 m because
        // the polynomial is only an approximation.
        EXPECT_NEAR(sq->easting * 1000, std::fmod(c.ed50E, 100000), 30);
        EXPECT_NEAR(sq->northing * 1000, std::fmod(c.ed50N, 100000), 30);
    }
    EXPECT_FALSE(core::AMERS_UTM(150, 250)); // south of row 56
    EXPECT_FALSE(core::AMERS_UTM(350, 450)); // east of the zone-32 squares
    EXPECT_FALSE(core::AMERS_UTM(-50, 380)); // west of the zone-31 squares
}

TEST(Utm, HeaderRecordsReceiveTheirGridReference)
{
    FakeHeader header;
    // One record for each outcome: a point inside the squares, no coordinates at all, a point
    // south of the squares, and a point in zone 32 with an empty field.
    header.records = {{155, 463, "old"}, {0, 0, "kept"}, {150, 250, "stale"}, {233.883, 582.065, ""}};
    core::ScopedPrompt p;
    core::CONVERT2UTM(header);
    // The zone, the band letter U, the two square letters, then five digits of metres east and
    // five north: 63398 and 81194. That makes the 15 characters checked for the last record.
    EXPECT_EQ(header.records[0].utm, "31UFT6339881194");
    // Zero coordinates mean there is nothing to convert, so the old text stays; a real point
    // outside the squares has its stale text cleared instead.
    EXPECT_EQ(header.records[1].utm, "kept");
    EXPECT_EQ(header.records[2].utm, ""); // outside the squares: no reference
    EXPECT_EQ(header.records[3].utm.substr(0, 5), "32ULD");
    EXPECT_EQ(header.records[3].utm.size(), 15u);
    EXPECT_FALSE(header.locked);
    EXPECT_EQ(p.scripted.texts("info"), std::vector<std::string>{"Ready"});
}

// Either failure must stop the run before the first record is written: the old text stays, one
// alert gives the reason, and no Ready message follows.
TEST(Utm, ConvertingEveryRecordNeedsFieldsAndLock)
{
    struct Case {
        const char *what;
        bool hasUtm, lockGranted;
        const char *message;
    } cases[] = {
        {"no UTM field", false, true, "Required fields not in database (KM_HOK_X, KM_HOK_Y, UTM)"},
        {"lock refused", true, false, "Unable to lock the database"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeHeader header;
        header.records = {{155, 463, "old"}};
        header.hasUtmField = c.hasUtm;
        header.lockGranted = c.lockGranted;
        core::ScopedPrompt p;
        core::CONVERT2UTM(header);
        EXPECT_EQ(header.records[0].utm, "old");
        EXPECT_EQ(p.scripted.texts("alert"), std::vector<std::string>{c.message});
        EXPECT_TRUE(p.scripted.texts("info").empty());
    }
}

// Rounding comes before splitting so that a carry reaches the minutes and degrees: 0.99999 degree
// is 3599.964 seconds, rounded to 3600 and shown as 01-00-00, where rounding only the seconds part
// would show 00-59-60. The sign is dropped, so -5.38 reads like 5.38.
TEST(DegreesText, WholeSecondsRoundedOnceThenSplit)
{
    struct Case {
        double degrees;
        const char *lng;
    } cases[] = {
        {52.15, "52-09-00"},   {5.38, "05-22-48"},    {5.387203508, "05-23-14"},
        {0.99999, "01-00-00"}, {0, "00-00-00"},       {120.5, "120-30-00"},
        {-5.38, "05-22-48"},   {33.9249, "33-55-30"}, {59.999999, "60-00-00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(core::DEC2LONG(c.degrees), c.lng);
        // The leading dash of the latitude text is there for positive and negative values alike,
        // so it must not be read as a minus sign.
        EXPECT_EQ(core::DEC2LAT(c.degrees), std::string("-") + c.lng);
    }
}

TEST(TypedCoordinates, ReadAsDecimalOrByPicture)
{
    const std::string blanks(56, ' ');
    struct Case {
        const char *what;
        Value lng, lat;
        // 1 reads the values as decimal degrees and ignores the picture; 2 splits the digits into
        // degrees, minutes and seconds by the picture. With 2, 52.0936 is 52 degrees, 9 minutes
        // and 36 seconds, that is 52.16, and missing digits count as zero.
        int format;
        std::string picture;
        Point expected;
    } cases[] = {
        {"decimal texts", Value::character("5.38"), Value::character("52.15"), 1, blanks, {{5.38, 52.15}}},
        {"decimal numbers", Value::number(5.38), Value::number(52.15), 1, "DD-MM-SS", {{5.38, 52.15}}},
        {"west and padded", Value::character(" -3.5 "), Value::character("52.15"), 1, "", {{-3.5, 52.15}}},
        {"picture",
         Value::character("05-23-15.5"),
         Value::character("52-09-00.0"),
         2,
         "DD-MM-SS.S",
         {{5 + 23 / 60.0 + 15.5 / 3600, 52 + 9 / 60.0}}},
        {"lower-case picture",
         Value::character("05-23-15"),
         Value::character("52-09-36"),
         2,
         "dd-mm-ss  ",
         {{5 + 23 / 60.0 + 15 / 3600.0, 52 + 9 / 60.0 + 36 / 3600.0}}},
        {"points of a point-separated picture go into the seconds",
         Value::character("05.23.15"),
         Value::character("52.09.36"),
         2,
         "DD.MM.SS",
         {{5 + 23 / 60.0, 52 + 9 / 60.0}}},
        {"blank picture: DDMMSS without points",
         Value::character("05.2315"),
         Value::character("52.0936"),
         2,
         blanks,
         {{5 + 23 / 60.0 + 15 / 3600.0, 52 + 9 / 60.0 + 36 / 3600.0}}},
        // A number shows the decimals it carries: 52.1 in a 4-decimal field is 52.1000.
        {"numbers with their decimals",
         Value::number(13.1, 10, 4),
         Value::number(52.0936, 10, 4),
         2,
         "",
         {{13 + 10 / 60.0, 52 + 9 / 60.0 + 36 / 3600.0}}},
        {"short values", Value::character("5"), Value::character("52"), 2, "", {{5, 52}}},
        {"empty latitude", Value::character("5.38"), Value::character("   "), 1, "", std::nullopt},
        {"missing longitude", Value(), Value::character("52.15"), 1, "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The tolerance can be this tight because only digits are split and added, with no map
        // projection involved. One empty or missing value is enough to give no point.
        expectPoint(pointOf(core::LONGLATCONVERSION(c.lng, c.lat, c.format, c.picture)), c.expected, 1e-12);
    }
}

TEST(WebConversionPages, NoAnswerShowsTheLoadingMessageWithItsReason)
{
    struct Case {
        const char *what;
        const char *address;
        // Only the beginning is compared, since the client may add more detail to its reason.
        const char *starts; // the alert begins so; the client's reason follows
    } cases[] = {
        {"nobody listens on port 1", "http://127.0.0.1:1/plotwise/.net/",
         "Error code: 7 loading Plotwise: Failed to connect to 127.0.0.1 port 1"},
        {"not https", "http://example.org/plotwise/.net/",
         "Error loading Plotwise: only https addresses are allowed: http://example.org/plotwise/.net/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        platform::WebServiceConfig config;
        config.baseAddress = c.address;
        // Lets the loopback case get past the https rule, so that it fails at the connection
        // itself with an error code. The other address is not loopback, so it is still refused,
        // and its alert carries no code.
        config.allowLoopbackHttp = true;
        core::ScopedPrompt p;
        EXPECT_FALSE(core::XYTOLNGLAT("xytolnglat.aspx?grid=1&zone=31&x=1.00000&y=2.00000", config));
        EXPECT_FALSE(core::LNGLATTOXY("lnglattoxy.aspx?grid=1&lng=5.00000000&lat=52.00000000", config));
        const auto alerts = p.scripted.texts("alert");
        // One alert from each of the two calls; both directions must report the failure with the
        // same wording.
        ASSERT_EQ(alerts.size(), 2u);
        for (const auto &alert : alerts)
            EXPECT_TRUE(alert.starts_with(c.starts)) << alert;
    }
}
