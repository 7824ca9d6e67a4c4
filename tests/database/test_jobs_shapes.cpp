// The record boxes of shapefiles made by GDAL's ogr2ogr from known geometries, the extents
// sheets KLUSJE writes from them, and damaged files refused with the reason.
#include "test_jobs_env.h"

#include "core/prompt.h"
#include "platform/shapefile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace
{

using jobs_test::JobsEnv;

// Writes `features` (GeoJSON geometry objects) as a shapefile `name` in `folder` through
// ogr2ogr; false when GDAL could not make it.
bool makeShapefile(const std::string &folder, const std::string &name,
                   const std::vector<std::string> &geometries)
{
    std::filesystem::create_directories(folder);
    const std::string source = folder + name + ".geojson";
    {
        // The stream closes at the end of this block, so the whole text is on disk before ogr2ogr
        // reads it.
        std::ofstream out(source);
        out << R"({"type":"FeatureCollection","features":[)";
        // The comma goes before each feature except the first, since JSON allows none after the
        // last. The features keep the order of the vector, and the tests rely on that order for
        // the record numbers.
        for (size_t i = 0; i < geometries.size(); ++i)
            out << (i ? "," : "") << R"({"type":"Feature","properties":{"id":)" << i << R"(},"geometry":)"
                << geometries[i] << "}";
        out << "]}";
    }
    const std::string command = "ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:28992 '" + folder + name +
                                ".shp' '" + source + "' >/dev/null 2>&1";
    // The GeoJSON is removed whether or not the conversion worked. An exit status of 0 is not
    // enough for success: the .shp must exist as well.
    const bool made = std::system(command.c_str()) == 0;
    std::filesystem::remove(source);
    return made && std::filesystem::exists(folder + name + ".shp");
}

std::string bytesOf(const std::string &path)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
    // can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class Shapes : public JobsEnv
{
  protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // GDAL reports these tests as skipped, not failed.
        if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ogr2ogr (gdal-bin) is not installed";
        folder = root() + "shapes/";
        ASSERT_TRUE(makeShapefile(
            folder, "vlakken",
            {R"({"type":"Polygon","coordinates":[[[100000,400000],[100000,402000],[101500,402000],[101500,400000],[100000,400000]]]})",
             R"({"type":"MultiPolygon","coordinates":[[[[120000,450000],[120000,451000],[121000,451000],[120000,450000]]],[[[119000.4,452000],[119000.4,453000],[119500,453000],[119000.4,452000]]]]})"}));
        ASSERT_TRUE(makeShapefile(
            folder, "lijnen",
            {R"({"type":"LineString","coordinates":[[150000.4,460000.6],[149000.5,461000]]})"}));
        ASSERT_TRUE(makeShapefile(
            folder, "punten",
            {R"({"type":"Point","coordinates":[5,7]})", R"({"type":"Point","coordinates":[-3.5,12]})"}));
    }
    // Ends in a slash, because file names are appended to it directly.
    std::string folder;
};

TEST_F(Shapes, RecordBoxesOfEveryKind)
{
    struct Box {
        double xmin, ymin, xmax, ymax;
    };
    // The MultiPolygon is one record, so its box spans both parts: xmin 119000.4 and ymax 453000
    // come from the second part, ymin 450000 and xmax 121000 from the first. A point gives a box
    // of zero size.
    const std::vector<std::pair<std::string, std::vector<Box>>> cases = {
        {"vlakken", {{100000, 400000, 101500, 402000}, {119000.4, 450000, 121000, 453000}}},
        {"lijnen", {{149000.5, 460000.6, 150000.4, 461000}}},
        {"punten", {{5, 7, 5, 7}, {-3.5, 12, -3.5, 12}}}};
    for (const auto &[name, boxes] : cases) {
        const platform::ShapeBoxes e = platform::readShapeBoxes(folder + name + ".shp");
        EXPECT_EQ(e.error, "") << name;
        ASSERT_EQ(e.records.size(), boxes.size()) << name;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A record's box can be absent, so it is asserted before it is dereferenced. Record
            // numbers count from 1 while the vector counts from 0.
            ASSERT_TRUE(e.records[i].box) << name << i;
            EXPECT_EQ(e.records[i].number, int(i + 1));
            EXPECT_DOUBLE_EQ(e.records[i].box->xmin, boxes[i].xmin) << name << i;
            EXPECT_DOUBLE_EQ(e.records[i].box->ymin, boxes[i].ymin) << name << i;
            EXPECT_DOUBLE_EQ(e.records[i].box->xmax, boxes[i].xmax) << name << i;
            EXPECT_DOUBLE_EQ(e.records[i].box->ymax, boxes[i].ymax) << name << i;
        }
    }
}

TEST_F(Shapes, DamagedFilesAreRefusedWithTheReason)
{
    const std::string good = bytesOf(folder + "vlakken.shp");
    // The index file is the intact one in each case, so a refusal can only come from the change
    // made to the .shp.
    writeBytes(folder + "bad.shx", bytesOf(folder + "vlakken.shx"));
    auto patched = [&](size_t at, std::string bytes) {
        std::string b = good;
        // Overwrites as many bytes as it inserts, so the size of the file and the offsets behind
        // the patch stay the same.
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // The header is 100 bytes, then record 1 has its content length at 104, its shape type at 108
    // and its box at 112. Lengths are big-endian counts of 16-bit words: 0x34 is 52 words or 104
    // bytes, which stops halfway through the first record header. Type and box are little-endian,
    // and the last patch makes xmin a NaN. The explicit string sizes keep the zero bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {good.substr(0, 60), "short header"},
        {patched(0, std::string("\0\0\0\1", 4)), "not a shapefile (file code)"},
        // A stated file length beyond the bytes there.
        {patched(24, std::string("\0\x10\0\0", 4)), "bad file length"},
        // The first record claims more content than the file holds.
        {patched(104, std::string("\0\x10\0\0", 4)), "record 1: bad record length"},
        {patched(108, std::string("\x07\0\0\0", 4)), "record 1: shape type 7"},
        // A stated length that ends inside the first record.
        {patched(24, std::string("\0\0\0\x34", 4)), "record 1: bad record length"},
        {patched(112, std::string("\0\0\0\0\0\0\xf8\x7f", 8)), "record 1: box is not a number"},
    };
    for (const auto &[bytes, error] : cases) {
        writeBytes(folder + "bad.shp", bytes);
        const auto e = platform::readShapeBoxes(folder + "bad.shp");
        // The expected text is compared as a prefix, so the reader may add detail after it. No
        // records may come back beside an error.
        EXPECT_EQ(e.error.substr(0, error.size()), error) << e.error;
        EXPECT_TRUE(e.records.empty());
    }
}

TEST_F(Shapes, KlusjeWritesTheLeftAndBottomEdgesOfEachShape)
{
    // The text is 101 bytes, just over the header size, so it is refused for its file code and not
    // as a short header.
    writeBytes(folder + "kapot.shp",
               "not a shapefile at all, but long enough to hold a header of one hundred bytes........"
               "................");
    setting(database::kJobKlusje, folder);
    // The folder holds four shapefiles. The damaged one gives an alert and no sheet, and the run
    // still goes on to its closing message.
    EXPECT_EQ(database::KLUSJE(), 3);
    using Cells = std::map<std::string, std::string>;
    // One row per record below the captions, with xmin and ymin rounded to whole units: 119000.4
    // becomes 119000.
    EXPECT_EQ(cells(folder + "vlakken.xlsx"), (Cells{{"A1", "'X'"},
                                                     {"B1", "'Y'"},
                                                     {"A2", "100000"},
                                                     {"B2", "400000"},
                                                     {"A3", "119000"},
                                                     {"B3", "450000"}}));
    // Str(n, 6, 0) rounds half away from zero.
    EXPECT_EQ(cells(folder + "lijnen.xlsx"),
              (Cells{{"A1", "'X'"}, {"B1", "'Y'"}, {"A2", "149001"}, {"B2", "460001"}}));
    // The half in -3.5 goes away from zero to -4, where rounding half up would give -3.
    EXPECT_EQ(cells(folder + "punten.xlsx"),
              (Cells{{"A1", "'X'"}, {"B1", "'Y'"}, {"A2", "5"}, {"B2", "7"}, {"A3", "-4"}, {"B3", "12"}}));
    EXPECT_FALSE(std::filesystem::exists(folder + "kapot.xlsx"));
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{
                  "The shapefile kapot.shp is corrupt: not a shapefile (file code)"});
    EXPECT_EQ(scripted().texts("info"), std::vector<std::string>{"Klaar"});
}

} // namespace
