// The shapefile export over two databases: points from degrees-minutes-seconds text, the
// attribute columns as outside readers (pyshp, ogrinfo) see them, a projection file only for
// longitude/latitude fields, the count of relevés without coordinates, one row and point per
// matching species, a cancel leaving as many rows as shapes, an old set kept when it cannot
// be replaced, a number too wide for its column left empty and logged, and the edition
// variant's grid-cell polygons.
#include "export_env.h"

#include "database/dict_entries.h"
#include "export/shapefile.h"
#include "species/species.h"
#include "support/command_output.h"
#include "support/shape_bytes.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::ShapefileInfo;
namespace fs = std::filesystem;

namespace
{

// The label becomes the row's description, and the export options name the coordinate fields by
// it: "Km x" picks KM_HOK_X. A label changed here must change in the calls of info() too.
core::DictRow entry(const char *name, char type, int width, int decimals, const char *label)
{
    core::DictRow row = database::EXTENDHABDEF({name, type, width, decimals});
    row[core::kDicDesc] = xbase::Value::character(label);
    return row;
}

// Joins stderr to the output, so that a missing program or a Python traceback shows up in the
// failed comparison.
std::string tool(const std::string &command)
{
    return test_support::runCommand(command + " 2>&1").out;
}

// Reads the set back through pyshp: one line per shape, its record then its point.
std::string pyshp(const std::string &base)
{
    // The shell gets the script in double quotes, so its own strings use single quotes. pyshp
    // lists the deletion flag as the first field, hence the slice from 1.
    return tool("/usr/bin/python3 -c \"import shapefile\n"
                "r = shapefile.Reader('" +
                base +
                "', encoding='cp1252')\n"
                "print([f[0] for f in r.fields[1:]])\n"
                "for s in r.iterShapeRecords(): print(list(s.record), s.shape.points)\"");
}

class ShapefileExport : public ::testing::Test
{
  protected:
    ExportEnv env;
    // Tests choose columns by position in this list, counted from 1. BIG is 6 wide here but 8 in
    // the table, so a stored value can be too long for its exported column.
    std::vector<core::DictRow> fields = {entry("RELEVE_NR", 'N', 6, 0, "Releve number"),
                                         entry("_YEAR_", 'C', 4, 0, "Year"),
                                         entry("KM_HOK_X", 'N', 8, 3, "Km x"),
                                         entry("KM_HOK_Y", 'N', 8, 3, "Km y"),
                                         entry("PLACE", 'C', 10, 0, "Place"),
                                         entry("BIG", 'N', 6, 0, "Big"),
                                         entry("LONGITUDE", 'C', 10, 0, "Longitude"),
                                         entry("LATITUDE", 'C', 10, 0, "Latitude"),
                                         entry("EASTING", 'C', 10, 0, "Easting"),
                                         entry("NORTHING", 'C', 10, 0, "Northing")};

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"},
                         {2, "PHRAAUS", "Phragmites australis"},
                         {3, "SALIREP", "Salix repens"}});
        DbShape shape;
        shape.extraHab = {{"LONGITUDE", 'C', 10, 0}, {"LATITUDE", 'C', 10, 0}, {"KM_HOK_X", 'N', 8, 3},
                          {"KM_HOK_Y", 'N', 8, 3},   {"EASTING", 'C', 10, 0},  {"NORTHING", 'C', 10, 0},
                          {"DATE", 'C', 8, 0},       {"PLACE", 'C', 10, 0},    {"BIG", 'N', 8, 0}};
        // EASTING and NORTHING repeat the kilometre values in metres as text: 155 becomes
        // "155000".
        const auto plot = [](long nr, std::vector<Row> rows, const char *lng, const char *lat, double kmX,
                             double kmY, const char *date, const char *place, double big) {
            return Plot{nr,
                        std::move(rows),
                        {{"LONGITUDE", Value::character(lng)},
                         {"LATITUDE", Value::character(lat)},
                         {"KM_HOK_X", Value::number(kmX, 8, 3)},
                         {"KM_HOK_Y", Value::number(kmY, 8, 3)},
                         {"EASTING", Value::character(xbase::Str(kmX * 1000, 6))},
                         {"NORTHING", Value::character(xbase::Str(kmY * 1000, 6))},
                         {"DATE", Value::character(date)},
                         {"PLACE", Value::character(place)},
                         {"BIG", Value::number(big, 8)}}};
        };
        // Relevé 1 lies at 5 + 30/60 = 5.5 and 52 + 15/60 = 52.25 degrees. Relevé 2 has longitude
        // zero beside a filled latitude and relevé 3 has blank texts: two ways of lacking
        // coordinates. 1234567 has seven digits against the six of the BIG column.
        env.database("Alpha",
                     {plot(1, {{1, "r", 6}, {2, "+", 6}, {3, "r", 1}}, "053000", "521500", 155, 463,
                           "20240517", "Caf\x82", 1234567),
                      plot(2, {{1, "r", 6}}, "000000", "521500", 0, 0, "20230101", "Zero", 1),
                      plot(3, {}, "", "", 0, 0, "20220101", "Empty", 2)},
                     shape);
        env.database("Beta", {plot(4, {{2, "r", 6}}, "060000", "510000", 200, 400, "20210612", "Beta", 3)},
                     shape);
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}, {4, "Beta"}});
        env.global().nFormatLongLat = 2; // degrees, minutes and seconds by position
    }

    ShapefileInfo info(const char *x = "Longitude", const char *y = "Latitude")
    {
        ShapefileInfo i;
        i.e1Folder = env.out();
        i.e8XLabel = x;
        i.e9YLabel = y;
        return i;
    }

    // One flag serves both sides: the meter gets its address to raise it at cancelAt, and the
    // export run watches it. The default -1 is for runs that go to the end.
    bool run(ShapefileInfo i, const std::vector<int> &chosen, long long cancelAt = -1)
    {
        Meter meter;
        bool cancel = false;
        meter.cancelAt = cancelAt;
        meter.cancelFlag = &cancel;
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_SHAPEFILE(r, i, fields, chosen);
    }

    std::string base() { return env.out() + "pwexport"; }
};

TEST_F(ShapefileExport, LongLatPointsWithTheirAttributesAsOutsideReadersSeeThem)
{
    ASSERT_TRUE(run(info(), {1, 2, 3, 5, 6}));
    // Position 3 is KM_HOK_X, yet it comes out as X_COORD with 5.5 rather than 155: the column
    // carries the x of the written point. _YEAR_ loses its leading underscore and is filled from
    // DATE, 20240517 giving 2024.
    EXPECT_EQ(pyshp(base()), "['RELEVE_NR', 'YEAR_', 'X_COORD', 'PLACE', 'BIG']\n"
                             "[1, '2024', 5.5, 'Café', None] [[5.5, 52.25]]\n"
                             "[4, '2021', 6.0, 'Beta', 3] [[6.0, 51.0]]\n");
    const std::string ogr = tool("/usr/bin/ogrinfo -al -q '" + base() + ".shp'");
    EXPECT_NE(ogr.find("PLACE (String) = Café"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POINT (5.5 52.25)"), std::string::npos) << ogr;
    EXPECT_EQ(ExportEnv::slurp(base() + ".prj"), exporting::kWgs84Projection);
    // The shell does not parse quotes in the result of $(cat ...), so those in the projection text
    // reach projinfo intact.
    EXPECT_NE(tool("/usr/bin/projinfo --identify \"$(cat '" + base() + ".prj')\"").find("EPSG:4326"),
              std::string::npos);
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"2 releves have not been exported (empty XY-coordinates)"});
    EXPECT_EQ(env.logLines(), std::vector<std::string>{"BIG 1234567 does not fit its column, left empty"});
    // Only the set itself is left in the folder.
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort before comparing.
    for (const auto &f : fs::directory_iterator(env.out()))
        names.push_back(f.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"pwexport.dbf", "pwexport.prj", "pwexport.shp", "pwexport.shx"}));
}

TEST_F(ShapefileExport, OtherCoordinateFieldsAreReadAsNumbersWithoutProjection)
{
    struct Case {
        const char *x, *y;
        std::string points;
    };
    const std::vector<Case> cases = {
        {"Km x", "Km y", "[155.0, 463.0] [200.0, 400.0]"},
        {"Easting", "Northing", "[155000.0, 463000.0] [200000.0, 400000.0]"},
    };
    for (const Case &c : cases) {
        // This first run puts a .prj in the folder; without it the check below would pass even if
        // the export left old ones behind.
        ASSERT_TRUE(run(info(), {1}));
        ASSERT_TRUE(fs::exists(base() + ".prj"));
        // Drops the alert of the first run, so that the texts compared below belong to the second
        // alone.
        env.scripted().log.clear();
        ASSERT_TRUE(run(info(c.x, c.y), {1}));
        EXPECT_FALSE(fs::exists(base() + ".prj")) << c.x << ": the earlier one goes with its set";
        const std::string read = tool("/usr/bin/python3 -c \"import shapefile\n"
                                      "r = shapefile.Reader('" +
                                      base() + "')\nprint(*[s.points[0] for s in r.shapes()])\"");
        EXPECT_EQ(read, c.points + "\n") << c.x;
        EXPECT_EQ(env.scripted().texts("alert"),
                  std::vector<std::string>{"2 releves have not been exported (empty XY-coordinates)"})
            << c.x;
    }
}

TEST_F(ShapefileExport, OneRowAndPointPerMatchingSpecies)
{
    species::FLORA &flora = env.flora;
    namespace row = species::select_row;
    const auto wanted = [](int nr, int layer, const char *min, const char *max, const char *name) {
        xbase::Array a(row::kSize);
        a[row::kNumber] = Value::number(nr);
        a[row::kLayer] = Value::number(layer);
        a[row::kMin] = Value::character(min);
        a[row::kMax] = Value::character(max);
        a[row::kName] = Value::character(name);
        a[row::kSuffix] = Value::character(layer ? "K" : "");
        return Value::array(a);
    };
    // Species 3 is asked in layer 6 but grows in layer 1; species 2 above its cover.
    flora.aSelectedSpecies = {wanted(1, 0, "0", "100", "Poa annua"), wanted(2, 6, "2", "100", "Phragmites"),
                              wanted(3, 0, "0", "100", "Salix repens")};
    ShapefileInfo i = info();
    i.e6Species = true;
    ASSERT_TRUE(run(i, {1}));
    // All three entries match relevé 1 and share its point. Layer 0 matched rows in layer 6 and in
    // layer 1. Cover code + counts as 2 percent, equal to the minimum of 2, so that bound is
    // inclusive; in relevé 4 the same species has r, 1 percent, and gets no row. The names come
    // from the selection, with the suffix added in NAT_NAME.
    EXPECT_EQ(pyshp(base()), "['RELEVE_NR', 'SCI_NAME', 'NAT_NAME', 'PERC_COVER']\n"
                             "[1, 'Poa annua', 'Poa annua', 1.0] [[5.5, 52.25]]\n"
                             "[1, 'Phragmites', 'Phragmites K', 2.0] [[5.5, 52.25]]\n"
                             "[1, 'Salix repens', 'Salix repens', 1.0] [[5.5, 52.25]]\n");
}

TEST_F(ShapefileExport, ACancelLeavesAsManyRowsAsShapes)
{
    // Relevés 1 and 4 would give two shapes; the cancel leaves one, and the export still returns
    // true.
    ASSERT_TRUE(run(info(), {1}, 2));
    // A shapefile ties row n of the .dbf to shape n of the .shp by position alone, so the two
    // files are counted separately and must agree.
    const platform::ShapeBoxes shapes = platform::readShapeBoxes(base() + ".shp");
    ASSERT_EQ(shapes.error, "");
    EXPECT_EQ(shapes.records.size(), 1u);
    auto table = xbase::DbfTable::open(base() + ".dbf", {true, true});
    EXPECT_EQ(table->recCount(), 1u);
}

TEST_F(ShapefileExport, AnOldSetThatCannotBeReplacedStays)
{
    ASSERT_TRUE(run(info(), {1}));
    const std::string oldShp = ExportEnv::slurp(base() + ".shp");
    fs::rename(base() + ".dbf", base() + ".old");
    // A file cannot replace a directory, and the file inside keeps this one from being removed as
    // empty. Replacing thus fails on the .dbf, not on the .shp or .prj.
    fs::create_directory(base() + ".dbf");
    std::ofstream(base() + ".dbf/held") << "x";
    // Other coordinate fields make a partial replacement visible: the .shp would hold 155, 463 and
    // the .prj would be gone.
    EXPECT_FALSE(run(info("Km x", "Km y"), {1}));
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{"Shapefile 'pwexport' is currently in use!"});
    EXPECT_EQ(ExportEnv::slurp(base() + ".shp"), oldShp);
    EXPECT_TRUE(fs::exists(base() + ".prj"));
    for (const auto &f : fs::directory_iterator(env.out()))
        EXPECT_EQ(f.path().filename().string().find(".part"), std::string::npos) << f.path();
}

TEST(EditionCell, HalfWidthsAndQuadrants)
{
    // (x1, y1) is the lower left corner and (x2, y2) the upper right; quadrant 0 means none was
    // given.
    struct Case {
        const char *country;
        bool hour;
        char quadrant;
        double x1, y1, x2, y2;
        bool known;
    };
    // Full width and height of the NL cell with the hour flag, which reaches half of each from the
    // centre. Without the flag it reaches a whole one, so the sides double.
    const double dx = 0.0730915, dy = 0.0434835;
    // The DK and DU cells reach 1/12 degree sideways and 0.05 degree up and down. A quadrant cuts
    // them at the centre: 1 is upper left, 2 upper right, 3 lower left, 4 lower right. The unknown
    // '7' gives the whole cell with quadrantKnown false.
    const std::vector<Case> cases = {
        {"NL", true, 0, 5 - dx / 2, 52 - dy / 2, 5 + dx / 2, 52 + dy / 2, true},
        {"NL", false, 0, 5 - dx, 52 - dy, 5 + dx, 52 + dy, true},
        {"DK", false, 0, 5 - 1.0 / 12, 51.95, 5 + 1.0 / 12, 52.05, true},
        {"DU", true, '1', 5 - 1.0 / 12, 52, 5, 52.05, true},
        {"DU", true, '2', 5, 52, 5 + 1.0 / 12, 52.05, true},
        {"DU", true, '3', 5 - 1.0 / 12, 51.95, 5, 52, true},
        {"DU", true, '4', 5, 51.95, 5 + 1.0 / 12, 52, true},
        {"DU", true, '7', 5 - 1.0 / 12, 51.95, 5 + 1.0 / 12, 52.05, false},
    };
    for (const Case &c : cases) {
        const auto cell = exporting::editionCell(5, 52, c.country, c.hour, c.quadrant);
        // Clockwise from the lower left, as the shapefile format wants for an outer ring, with the
        // first point repeated to close it: four corners, five points.
        const std::vector<platform::ShapePoint> ring = {
            {c.x1, c.y1}, {c.x1, c.y2}, {c.x2, c.y2}, {c.x2, c.y1}, {c.x1, c.y1}};
        ASSERT_EQ(cell.ring.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(cell.ring[i].x, ring[i].x) << c.country << c.quadrant << i;
            EXPECT_DOUBLE_EQ(cell.ring[i].y, ring[i].y) << c.country << c.quadrant << i;
        }
        EXPECT_EQ(cell.quadrantKnown, c.known) << c.country << c.quadrant;
    }
}

TEST(ProjectionTexts, ProjIdentifiesBoth)
{
    for (const auto &[text, code] : {std::pair{exporting::kWgs84Projection, "EPSG:4326"},
                                     std::pair{exporting::kRdProjection, "EPSG:28992"}}) {
        // Single quotes keep the shell from interpreting the double quotes in the projection text.
        const std::string out = tool("/usr/bin/projinfo --identify '" + std::string(text) + "'");
        EXPECT_NE(out.find(code), std::string::npos) << out;
    }
}

TEST(EditionExport, PolygonOfADutchHourSquareCell)
{
    ExportEnv env;
    DbShape shape;
    // Coordinates are numeric here, unlike the fixture's text fields. UURHOK "j" gives the hour
    // cell, and with GRIDCODE left blank no quadrant is cut out.
    shape.extraHab = {{"LONGITUDE", 'N', 10, 5},
                      {"LATITUDE", 'N', 10, 5},
                      {"COUNTRY", 'C', 2, 0},
                      {"GRIDCODE", 'C', 8, 0},
                      {"UURHOK", 'C', 1, 0}};
    env.database("Alpha",
                 {{7,
                   {{1, "r"}, {1, "+", 6}},
                   {{"LONGITUDE", Value::number(5, 10, 5)},
                    {"LATITUDE", Value::number(52, 10, 5)},
                    {"COUNTRY", Value::character("NL")},
                    {"UURHOK", Value::character("j")}}}},
                 shape);
    env.select({{7, "Alpha"}});
    // Switches EXP_SHAPEFILE to the variant that writes grid-cell polygons with columns of its
    // own, which is why the field list and the choice can be empty below.
    env.global().lCoraliaVersion = true;
    ShapefileInfo info;
    info.e1Folder = env.out();
    Meter meter;
    bool cancel = false;
    exporting::ExportRun r(meter, cancel);
    ASSERT_TRUE(exporting::EXP_SHAPEFILE(r, info, {}, {}));
    const std::string base = env.out() + "pwexport";
    // The NL hour cell around (5, 52): 0.0730915 / 2 = 0.03654575 to each side and 0.0434835 / 2 =
    // 0.02174175 up and down.
    const platform::ShapeBox box{4.96345425, 51.97825825, 5.03654575, 52.02174175};
    const std::vector<platform::ShapePoint> ring = {{box.xmin, box.ymin},
                                                    {box.xmin, box.ymax},
                                                    {box.xmax, box.ymax},
                                                    {box.xmax, box.ymin},
                                                    {box.xmin, box.ymin}};
    const std::string content = test_support::polygonContent(box.xmin, box.ymin, box.xmax, box.ymax, ring);
    const std::string shp = ExportEnv::slurp(base + ".shp");
    // One record: a file header of 100 bytes, a record header of 8, then the content, which
    // therefore starts at byte 108.
    ASSERT_EQ(shp.size(), 100u + 8u + content.size());
    EXPECT_EQ(shp.substr(108), content);
    const platform::ShapeBoxes read = platform::readShapeBoxes(base + ".shp");
    EXPECT_DOUBLE_EQ(read.box.xmin, 4.96345425);
    EXPECT_DOUBLE_EQ(read.box.ymax, 52.02174175);
    EXPECT_EQ(ExportEnv::slurp(base + ".prj"), exporting::kEditionProjection);
    // NR_OF_SPEC is 2 although both stored rows are species 1: rows are counted, not distinct
    // species.
    EXPECT_EQ(pyshp(base),
              "['ID', 'RELEVE_NR', 'NR_OF_SPEC']\n[1, 7, 2] "
              "[(4.96345425, 51.97825825), (4.96345425, 52.02174175), (5.03654575, 52.02174175), "
              "(5.03654575, 51.97825825), (4.96345425, 51.97825825)]\n");
}

} // namespace
