// The mapping files: the five layouts from the degree texts "28-30-15" and "283015" against
// lines typed from the layouts, a database lacking a field alerted once per run, the QuickMap
// table read by dbfread, the UTM square codes, and no data leaving no file.
#include "export_env.h"

#include "export/map_file.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::MapInfo;
namespace fs = std::filesystem;

namespace
{

// Writes the mapping files in five layouts from two databases, one of which has almost none of the
// fields needed. SetUp prepares relevés with different spellings and gaps, and run() calls EXP_MAP
// for one layout, with the file name as an option. The text layouts are compared line by line, the
// table through dbfread, and TRANSFORMUTM is also checked on its own. Alerts collect in the
// environment's prompt, so a test with several runs clears the log between them.
class MapFile : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}});
        DbShape shape;
        shape.extraHab = {{"LATITUDE", 'C', 10, 0}, {"LONGITUDE", 'C', 10, 0}, {"GRIDREF_SQ", 'C', 2, 0},
                          {"GRID_EAST", 'N', 3, 0}, {"GRID_NORTH", 'C', 3, 0}, {"SYNTAXON", 'C', 20, 0}};
        const auto plot = [](long nr, const char *lat, const char *lon, const char *square, double east,
                             const char *north, const char *syntaxon, const char *utm) {
            return Plot{nr,
                        {},
                        {{"LATITUDE", Value::character(lat)},
                         {"LONGITUDE", Value::character(lon)},
                         {"GRIDREF_SQ", Value::character(square)},
                         {"GRID_EAST", Value::number(east, 3)},
                         {"GRID_NORTH", Value::character(north)},
                         {"SYNTAXON", Value::character(syntaxon)},
                         {"UTM", Value::character(utm)}}};
        };
        // Relevés 1 and 3 hold the same position in two spellings and have to give equal
        // coordinates. Relevé 5 has no latitude, so it drops out of the degree layouts but still
        // serves the grid and UTM ones.
        env.database("Alpha",
                     {plot(1, "28-30-15", "24-45-30", "7", 12, "345", "Fynbos \x82", "30SVK1234"),
                      plot(3, "283015", "244530", "SU", 0, "9", "", "30svk1234567890"),
                      plot(5, "", "244530", "1", 5, "6", "", "29SPE5678")},
                     shape);
        // Beta has none of the layouts' fields but UTM (every database has it); the walk comes
        // to it twice.
        env.database("Beta", {{2}, {4}});
        // The selection alternates between the databases, so Beta is entered a second time and a
        // repeated alert would show.
        env.select({{1, "Alpha"}, {2, "Beta"}, {3, "Alpha"}, {4, "Beta"}, {5, "Alpha"}});
    }

    bool run(int layout, const char *file = "pwexport.map")
    {
        MapInfo info;
        info.e1Folder = env.out();
        info.e2File = file;
        info.e3Layout = layout;
        Meter meter;
        bool cancel = false;
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_MAP(r, info);
    }
};

TEST_F(MapFile, TextLayouts)
{
    struct Case {
        int layout;
        const char *missing;
        std::vector<std::string> lines;
    };
    // Degrees, minutes and seconds are converted as 28 + 30/60 + 15/3600 = 28.504167. Layout 2
    // writes the latitude as negative and layout 3 as positive, while layout 4 keeps the three
    // parts and puts -1 before and after the lines. Layout 1 pads the numbers with zeros, 7 to
    // "07" and 12 to "012".
    const std::vector<Case> cases = {
        {1, "GRIDREF_SQ", {"07 012 345 0", "01 005 006 0"}},
        {2, "LATITUDE", {"1\t24.758333\t-28.504167\t\"Fynbos \xe9\"", "3\t24.758333\t-28.504167\t\"\""}},
        {3, "LATITUDE", {"1\t24.758333\t28.504167\t\"Fynbos \xe9\"", "3\t24.758333\t28.504167\t\"\""}},
        {4, "LATITUDE", {"-1", "28;30;15+24;45;30", "28;30;15+24;45;30", "-1"}},
    };
    for (const Case &c : cases) {
        // Without this, the alert of the previous layout would still be in the log and the
        // comparison with a single alert would fail.
        env.scripted().log.clear();
        ASSERT_TRUE(run(c.layout)) << c.layout;
        EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.map"), ExportEnv::crlf(c.lines)) << c.layout;
        const std::string alert = "Field '" + std::string(c.missing) + "' not found in database BETA";
        // Beta lacks several of the fields, but the alert names the first one and comes once for a
        // run.
        EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{alert}) << c.layout;
    }
}

TEST_F(MapFile, QuickMapTableReadByDbfread)
{
    ASSERT_TRUE(run(5, "pwexport.dbf"));
    const auto read =
        test_support::runCommand("/usr/bin/python3 -c \"import dbfread\n"
                                 "for r in dbfread.DBF('" +
                                 env.out() +
                                 "pwexport.dbf'):\n"
                                 "    print(r['DATA_TYPE'], r['MN_LETDES'], r['MN_ZONE'], r['MN_EAST'], "
                                 "r['MN_NORTH'], r['SYM_LN_TYP'], "
                                 "r['SIZE_THICK'], r['SYM_SIZEQV'], r['DATA_COLOR'], r['LBL_ANGLE'])\" 2>&1");
    // The rows are relevés 1, 3 and 5, the second from a code in lower case. Beta does have the
    // UTM field, but empty, so it adds no row and no alert.
    EXPECT_EQ(read.out, "S S 30 412000.0 4434000.0 13 10 500 3223016 None\n"
                        "S S 30 412000.0 4467000.0 13 10 500 3223016 None\n"
                        "S S 29 656000.0 4478000.0 13 10 500 3223016 None\n");
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{});
}

TEST(TransformUtm, SquareCodes)
{
    struct Case {
        const char *utm;
        const char *letter;
        int zone;
        double east, north;
    };
    // In zone 30, V stands for 400000 east and K for 4400000 north; the digits 1234 add 12 and 34
    // km, giving 412000 and 4434000. With ten digits, 12345 and 67890 are cut to 12 and 67 km.
    // Letters that name no square give 0 for both coordinates, though zone and letter are still
    // returned.
    for (const Case &c : std::vector<Case>{{"30SVK1234", "S", 30, 412000, 4434000},
                                           {"29SPE5678", "S", 29, 656000, 4478000},
                                           {"30SDK1234", "S", 30, 1012000, 4434000},
                                           {"30SVK1234567890", "S", 30, 412000, 4467000},
                                           {"30SZZ1234", "S", 30, 0, 0}}) {
        const auto s = exporting::TRANSFORMUTM(c.utm);
        EXPECT_EQ(s.letter, c.letter) << c.utm;
        EXPECT_EQ(s.zone, c.zone) << c.utm;
        EXPECT_DOUBLE_EQ(s.east, c.east) << c.utm;
        EXPECT_DOUBLE_EQ(s.north, c.north) << c.utm;
    }
}

TEST_F(MapFile, NoDataLeavesNoFile)
{
    // Beta has no latitude field and Alpha's relevé 5 an empty one, so two different causes leave
    // the run without a line.
    env.select({{2, "Beta"}, {5, "Alpha"}});
    EXPECT_FALSE(run(2));
    EXPECT_FALSE(fs::exists(env.out() + "pwexport.map"));
    EXPECT_EQ(env.scripted().texts("alert"),
              (std::vector<std::string>{"Field 'LATITUDE' not found in database BETA",
                                        "No distribution data found"}));
    // The missing field goes to the log as well as to the alert, whereas the message about no data
    // is an alert alone.
    EXPECT_EQ(env.logLines(), std::vector<std::string>{"Field 'LATITUDE' not found in database BETA"});
}

} // namespace
