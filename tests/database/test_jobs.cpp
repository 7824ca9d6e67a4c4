// The one-off jobs on small made tables: the presence sheets, degree texts, the species-number
// conversion with and without recall, the completion of a species list, and the longitude
// and latitude of kilometre squares.
#include "test_jobs_env.h"

#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

#include <gtest/gtest.h>

namespace
{

using jobs_test::JobsEnv;
using xbase::Value;

Value num(double v)
{
    return Value::number(v);
}
Value chr(const std::string &s)
{
    return Value::character(s);
}

// The sheet is ten cells wide and filled row by row: the row is (nr - 1) / 10 + 1 and the column
// (nr - 1) % 10 + 1. Number 25 gives row 3, column 5, and 10 still closes row 1. The last cell is
// 1100 in row 110; numbers beyond it or below 1 have no cell.
TEST(GridCell, RowsAndColumnsOfTheSheet)
{
    struct Case {
        long nr;
        std::optional<database::GridCell> cell;
    };
    const std::vector<Case> cases = {
        {1, {{1, 1}}},      {9, {{1, 9}}},       {10, {{1, 10}}},      {11, {{2, 1}}},    {25, {{3, 5}}},
        {1099, {{110, 9}}}, {1100, {{110, 10}}}, {1101, std::nullopt}, {0, std::nullopt}, {-3, std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(database::gridCell(c.nr), c.cell) << c.nr;
}

// database() makes and opens a store of relevés and sets the output folder; the job then writes
// workbooks there, which the tests read back cell by cell.
class GridSheets : public JobsEnv
{
  protected:
    // Relevés with their species numbers.
    std::string database(const std::vector<std::pair<long, std::vector<int>>> &releves)
    {
        std::vector<dbfolder_test::Releve> heads;
        for (const auto &r : releves)
            heads.push_back({r.first});
        const std::string folder = makeDb("grid", heads);
        // The rows go in before the tables are opened for the job, through a handle that is closed
        // again first.
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        for (const auto &[nr, species] : releves)
            for (int s : species) {
                abu->appendBlank();
                abu->put("RELEVE_NR", num(double(nr)));
                abu->put("SPECIES_NR", num(s));
            }
        abu->close();
        EXPECT_TRUE(openTables(folder));
        // Set for each database, so a test that wants no folder has to clear the setting after
        // this call.
        setting(database::kJobGridSheets, sheets());
        return folder;
    }
    std::string sheets() { return root() + "sheets/"; }
    // Stands in for the species list. One name holds a space and one a slash, so both have to be
    // made fit for a file name, and the other numbers have no name.
    static std::optional<std::string> names(int nr)
    {
        if (nr == 100) return "Achillea millef";
        if (nr == 300) return "Carex/nigra";
        return std::nullopt;
    }
};

TEST_F(GridSheets, OneSheetPerSpeciesWithTheCellsOfItsRelevesAndNothingPastTheGrid)
{
    // Relevé 10 is cell J1, 1100 is J110 and 5 is E1; 1101 falls outside the grid.
    database({{10, {100}}, {1100, {100, 200}}, {1101, {100}}, {5, {200, 300}}});
    // The result counts the sheets, one for each of the species 100, 200 and 300.
    EXPECT_EQ(database::SPECIESGRIDSHEETS(names), 3);

    using Cells = std::map<std::string, std::string>;
    EXPECT_EQ(cells(sheets() + "Achillea_millef.xlsx"), (Cells{{"J1", "'X'"}, {"J110", "'X'"}}));
    EXPECT_EQ(cells(sheets() + "200.xlsx"), (Cells{{"E1", "'X'"}, {"J110", "'X'"}}));
    // A name never leads out of the folder.
    EXPECT_EQ(cells(sheets() + "Carex_nigra.xlsx"), (Cells{{"E1", "'X'"}}));
    // Raised for species 200, which has no name and gets its number as file name.
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"not f"});
    EXPECT_EQ(scripted().texts("info"), std::vector<std::string>{"klaar"});
    // Relevé 1101 leaves one line in the log and no mark on the sheet, and the job goes on with
    // the rest.
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_EQ(errors.line(1).at(0), "1101");
    EXPECT_NE(logLines()[0].find("1 to 1100"), std::string::npos);
}

// The tenth relevé must land in J1; a division that starts from 0 instead of 1 would move it to
// the second row.
TEST_F(GridSheets, TenRelevesFillTheFirstRow)
{
    std::vector<std::pair<long, std::vector<int>>> releves;
    for (long n = 1; n <= 10; ++n)
        releves.push_back({n, {100}});
    database(releves);
    EXPECT_EQ(database::SPECIESGRIDSHEETS(names), 1);
    std::map<std::string, std::string> expected;
    for (const char *column : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"})
        expected[std::string(column) + "1"] = "'X'";
    EXPECT_EQ(cells(sheets() + "Achillea_millef.xlsx"), expected);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(GridSheets, WithoutAFolderSettingNothingIsWritten)
{
    database({{1, {100}}});
    // Clears the folder that database() has just set.
    setting(database::kJobGridSheets, "");
    // No sheet is made, and the folder is not created either.
    EXPECT_EQ(database::SPECIESGRIDSHEETS(names), 0);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"Set [Data jobs] SpeciesGridSheets in the settings file first"});
    EXPECT_FALSE(std::filesystem::exists(sheets()));
}

TEST_F(GridSheets, NamesComeFromTheSpeciesListOfTheStore)
{
    // The directory must be set before the list is opened by name below.
    access().cFloraDir = root() + "flora/";
    table(root() + "flora/Floraned/species.dbf",
          {{"SPECIES_NR", 'N', 5, 0},
           {"LETTERCODE", 'C', 7, 0},
           {"SHORTNAME", 'C', 22, 0},
           {"ABBREVIAT", 'C', 56, 0},
           {"SYNONYM", 'L', 1, 0}},
          {{num(300), chr("CARENIG"), chr("Carex nigra"), chr("Carex nigra"), Value::logical(false)},
           {num(100), chr("ACHIMIL"), chr("Achillea millefolium"), chr("Achillea millefolium"),
            Value::logical(false)}});
    species::FLORA store;
    // A store of this test's own takes the place of the fixture's for the duration, since the job
    // looks up names in the installed one.
    core::installFlora(&store);
    ASSERT_TRUE(store.Set("Floraned"));
    database({{12, {100, 200}}});
    // Called without a lookup function, so the names come from the installed list. It has no
    // species 200, which falls back to its number.
    EXPECT_EQ(database::SPECIESGRIDSHEETS(), 2);
    EXPECT_EQ(cells(sheets() + "Achillea_millefolium.xlsx"),
              (std::map<std::string, std::string>{{"B2", "'X'"}}));
    EXPECT_TRUE(std::filesystem::exists(sheets() + "200.xlsx"));
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"not f"});
    // The list keeps its order.
    EXPECT_EQ(store.area()->order(), 1u);
    store.Close();
    // Put the fixture's store back, because the local one is destroyed when the test returns.
    core::installFlora(&flora);
}

// Minutes count for 1/60 and seconds for 1/3600: "05:07:30" is 5 + 7/60 + 30/3600 = 5.125. The
// colons may be left out, as in "523036", and so may the minutes and seconds. An empty text gives
// 0.
TEST(DegreesText, DegreesMinutesSeconds)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"52:30:36", 52.51}, {"33:55:00", 33 + 55.0 / 60},
        {"05:07:30", 5.125}, {"523036", 52.51},
        {"12", 12},          {"", 0}};
    for (const auto &[text, degrees] : cases)
        EXPECT_NEAR(database::degreesOfText(text), degrees, 1e-12) << text;
}

class Rsa : public JobsEnv
{
};

// A record without a longitude is passed over whole: the second keeps 0 in both fields although it
// has a latitude, and it is not in the count of 2.
TEST_F(Rsa, LongitudeAndNegatedLatitudeOfEveryRecordWithALongitude)
{
    const std::string file = root() + "rsa/Kaap.dbf";
    table(
        file,
        {{"LONGITUDE", 'C', 12, 0}, {"LATITUDE", 'C', 12, 0}, {"__LNG", 'N', 12, 6}, {"__LAT", 'N', 12, 6}},
        {{chr("52:30:36"), chr("33:55:00")}, {chr(""), chr("10:00:00")}, {chr("18:25:12"), chr("34:21:00")}});
    setting(database::kJobRsa, file);
    EXPECT_EQ(database::RSA(), 2);
    // The latitudes are stored negative: 33:55:00 is 33.916667 degrees and becomes -33.916667.
    EXPECT_EQ(records(file, {"__LNG", "__LAT"}),
              (std::vector<std::string>{"52.51|-33.916667", "0|0", "18.42|-34.35"}));
    // The job closes the table it opened.
    EXPECT_EQ(core::workspace().find("rsa"), nullptr);
}

// A missing field is found before the first record is changed, so even __LNG, which does exist, is
// not filled. The result -1 tells a refusal from a run that converted nothing, which would be 0.
TEST_F(Rsa, ATableWithoutTheFieldsIsRefusedUntouched)
{
    const std::string file = root() + "rsa/Kaap.dbf";
    table(file, {{"LONGITUDE", 'C', 12, 0}, {"LATITUDE", 'C', 12, 0}, {"__LNG", 'N', 12, 6}},
          {{chr("52:30:36"), chr("33:55:00")}});
    const auto before = snapshot(root() + "rsa/");
    setting(database::kJobRsa, file);
    EXPECT_EQ(database::RSA(), -1);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"The table " + file + " has no field __LAT"});
    EXPECT_EQ(snapshot(root() + "rsa/"), before);
}

// SetUp makes the species rows and the conversion table. Each row of the latter covers one case,
// and species() and tagged() show the outcome in the table and in its index.
class ConvertSpecies : public JobsEnv
{
  protected:
    void SetUp() override
    {
        // The last argument of table() lists the rows to mark as deleted, counted from 0, so {2}
        // is the third row, and {4} in the conversion table is the one for species 50. A new
        // number of -1 deletes the species and 0 leaves it alone.
        folder = makeDb("conv", {{1}, {2}, {3}});
        // Species rows: relevé, species; the third is deleted.
        table(folder + "pwabund.dbf", database::abuStruct(true),
              {{num(1), num(10)},
               {num(1), num(20)},
               {num(2), num(10)},
               {num(2), num(30)},
               {num(3), num(40)},
               {num(3), num(50)}},
              {2});
        access().cFloraDir = root() + "flora/";
        // Found whatever the spelling of the folder and file on disk.
        table(root() + "flora/FloraNld/CONVERT.DBF",
              {{"OLD_NR", 'N', 5, 0}, {"NEW_NR", 'N', 5, 0}, {"RECALL", 'L', 1, 0}},
              {{num(10), num(11), Value::logical(true)},
               {num(20), num(-1), Value::logical(false)},
               {num(30), num(0), Value::logical(true)},
               {num(40), num(41), Value::logical(false)},
               {num(50), num(51), Value::logical(true)},
               {num(0), num(99), Value::logical(true)}},
              {4});
        ASSERT_TRUE(openTables(folder));
    }
    // Lists the rows in record order, deleted ones included, with a "*" before those.
    std::vector<std::string> species()
    {
        return records(folder + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR"});
    }
    // The species numbers the species_nr tag lists, in its order.
    std::vector<int> tagged()
    {
        xbase::WorkArea &abu = core::workspace().area("abu");
        // The order is put back at the end, so that a look at the tag does not disturb the
        // position of the index in use, which the tests check.
        const size_t before = abu.order();
        abu.setOrder("species_nr");
        std::vector<int> out;
        // Walks the index and not the records, so a replaced number that was not moved to its new
        // place in the tag would show up.
        for (abu.goTop(); !abu.eof(); abu.skip())
            out.push_back(int(abu.get("SPECIES_NR").num()));
        abu.setOrder(before);
        return out;
    }
    std::string folder;
};

// Three rows change: 10 becomes 11 in relevé 1, 20 is deleted, and 40 becomes 41. The occurrence
// of 10 in relevé 2 was already deleted and keeps its old number. Species 50 stays because its
// conversion row is itself deleted.
TEST_F(ConvertSpecies, ReplacesAndDeletesVisibleOccurrences)
{
    EXPECT_EQ(database::CONVERTSPECIES(false), 3);
    EXPECT_EQ(species(), (std::vector<std::string>{"1|11", "*1|20", "*2|10", "2|30", "3|41", "3|50"}));
    xbase::WorkArea &abu = core::workspace().area("abu");
    EXPECT_EQ(abu.orderName(abu.order()), "RELEVE_NR");
    EXPECT_EQ(tagged(), (std::vector<int>{11, 30, 41, 50}));
    EXPECT_TRUE(core::workspace().deletedHidden());
    // The conversion table is closed again, while the database stays open in its former order.
    EXPECT_EQ(core::workspace().find("conv"), nullptr);
}

// Conversion rows without the mark are skipped, so 20 and 40 stay as they are. Species 10 is
// replaced in both relevés, and the deleted occurrence in relevé 2 loses its mark, which makes 2.
// Species 30 is marked, but its new number 0 leaves it alone.
TEST_F(ConvertSpecies, RecallConvertsOnlyMarkedRowsAndBringsDeletedOccurrencesBack)
{
    EXPECT_EQ(database::CONVERTSPECIES(true), 2);
    EXPECT_EQ(species(), (std::vector<std::string>{"1|11", "1|20", "2|11", "2|30", "3|40", "3|50"}));
    xbase::WorkArea &abu = core::workspace().area("abu");
    // The run leaves the two orders of the table and no extra one. Deleted records must also be
    // hidden again, since they have to be visible while it works.
    EXPECT_EQ(abu.orderCount(), 2u);
    EXPECT_EQ(abu.orderName(abu.order()), "RELEVE_NR");
    EXPECT_EQ(tagged(), (std::vector<int>{11, 11, 20, 30, 40, 50}));
    EXPECT_TRUE(core::workspace().deletedHidden());
}

// Both refusals give -1: first the conversion table is missing while the database is open, then no
// database is open at all.
TEST_F(ConvertSpecies, WithoutAnOpenDatabaseOrTableNothingChanges)
{
    access().cFloraDir = root() + "elsewhere/";
    const auto before = snapshot(folder);
    EXPECT_EQ(database::CONVERTSPECIES(false), -1);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"Unable to open " + root() + "elsewhere/floranld/convert.dbf"});
    core::workspace().closeAll();
    EXPECT_EQ(database::CONVERTSPECIES(false), -1);
    // The message of the first refusal is still in the list, so the last one is taken.
    EXPECT_EQ(scripted().texts("stop").back(), "No database is open");
    EXPECT_EQ(snapshot(folder), before);
}

// NEW_NR is wider than SPECIES_NR here, so it can hold a number that the species rows cannot. The
// usable row for species 10 comes first, yet it is not applied either: all new numbers are checked
// before the first is written. The table has no RECALL field, which a run without recall does not
// need.
TEST_F(ConvertSpecies, ANewNumberTheFieldCannotHoldIsRefusedBeforeAnyChange)
{
    table(root() + "flora/FloraNld/CONVERT.DBF", {{"OLD_NR", 'N', 5, 0}, {"NEW_NR", 'N', 7, 0}},
          {{num(10), num(11)}, {num(40), num(123456)}});
    const auto before = species();
    EXPECT_EQ(database::CONVERTSPECIES(false), -1);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"The new number 123456 of species 40 does not fit SPECIES_NR"});
    EXPECT_EQ(species(), before);
}

// The job ends the program when it succeeds, so a handler takes the place of the real exit, counts
// the calls and notes what is open at that moment.
class Drenthe : public JobsEnv
{
  protected:
    void SetUp() override
    {
        access().cFloraDir = root() + "flora/";
        const xbase::DbStruct list = {
            {"SPECIES_NR", 'N', 5, 0}, {"SHORTNAME", 'C', 20, 0}, {"LETTERCODE", 'C', 7, 0}};
        // Species 2 is in both lists under different names, 95000 lies above the limit for
        // copying, and 4 is deleted.
        table(root() + "flora/Heukels/species.dbf", list,
              {{num(1), chr("Aa"), chr("AA")},
               {num(2), chr("Bb"), chr("BB")},
               {num(3), chr("Cc"), chr("CC")},
               {num(95000), chr("Xx"), chr("XX")},
               {num(4), chr("Dd"), chr("DD")}},
              {4});
        table(root() + "flora/Drenthe/species.dbf", list, {{num(2), chr("Bee"), chr("B2")}});
        // A file in the place of the index; the stream is a temporary, so the text is on disk when
        // the statement ends.
        std::ofstream(root() + "flora/Drenthe/species.cdx") << "stale";
        core::setQuitHandler([this] {
            ++ended;
            openAtEnd = core::workspace().aliases();
        });
    }
    int ended = 0;
    // Starts out filled, so a check for an empty list can pass only after the handler has run.
    std::vector<std::string> openAtEnd{"<not ended>"};
};

// Records are added at the end in the order of the first list. Species 2 keeps "Bee" instead of
// taking "Bb", and neither 95000 nor the deleted 4 is copied.
TEST_F(Drenthe, AppendsTheMissingSpeciesBelow90000ThenEndsTheProgram)
{
    // The list to copy from comes first and the one to complete second; the space after the comma
    // does no harm.
    setting(database::kJobDrenthe, "Heukels, Drenthe");
    EXPECT_TRUE(database::DRENTHE());
    EXPECT_EQ(records(root() + "flora/Drenthe/species.dbf", {"SPECIES_NR", "SHORTNAME", "LETTERCODE"}),
              (std::vector<std::string>{"2|Bee|B2", "1|Aa|AA", "3|Cc|CC"}));
    EXPECT_EQ(ended, 1);
    // The tables are closed before the program ends.
    EXPECT_TRUE(openAtEnd.empty());
    // Its index no longer matches: the next open builds it.
    EXPECT_FALSE(std::filesystem::exists(root() + "flora/Drenthe/species.cdx"));
}

// The first list opens and the second does not, and the first must then be closed again, as the
// final check on the aliases shows. A setting with a single name is refused in the same way,
// without ending the program.
TEST_F(Drenthe, AListThatWillNotOpenLeavesTheProgramRunning)
{
    setting(database::kJobDrenthe, "Heukels,Missing");
    EXPECT_FALSE(database::DRENTHE());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"Unable to open " + root() + "flora/Missing/species.dbf"});
    setting(database::kJobDrenthe, "Heukels");
    EXPECT_FALSE(database::DRENTHE());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(core::workspace().aliases().empty());
}

class KmSquares : public JobsEnv
{
};

// The fields differ in type, LONGITUDE being text and LATITUDE a number, and both are filled.
// Relevé 2 has no X, so it is skipped and reads back as an empty text and 0.
TEST_F(KmSquares, LongitudeAndLatitudeOfTheSquareCorner)
{
    const std::string file = root() + "db/pwhabita.dbf";
    table(file,
          {{"RELEVE_NR", 'N', 6, 0},
           {"KM_HOK_X", 'N', 3, 0},
           {"KM_HOK_Y", 'N', 3, 0},
           {"LONGITUDE", 'C', 12, 0},
           {"LATITUDE", 'N', 10, 6}},
          {{num(1), num(155), num(463)}, {num(2), num(0), num(463)}, {num(3), num(121), num(487)}});
    ASSERT_TRUE(core::OPENDBASE(file, "hab"));
    EXPECT_EQ(database::KMSQUARE2LONGLAT(), 2);
    const auto rows = records(file, {"RELEVE_NR", "LONGITUDE", "LATITUDE"});
    ASSERT_EQ(rows.size(), 3u);
    // Amersfoort, the origin of the national grid, and a square in Amsterdam (PROJ's cs2cs).
    auto near = [](const std::string &row, double lng, double lat) {
        const auto parts = core::CDADELIMIT(row, "|");
        EXPECT_NEAR(xbase::Val(parts.at(1)).value, lng, 2e-5) << row;
        EXPECT_NEAR(xbase::Val(parts.at(2)).value, lat, 2e-5) << row;
    };
    // Square 155, 463 has its corner at 155000, 463000 metres, where the national grid has its
    // origin.
    near(rows[0], 5.387204, 52.155172);
    EXPECT_EQ(rows[1], "2||0");
    near(rows[2], 4.887971, 52.369826);
    // After the run the area stands on the first record and not at the end of the table.
    EXPECT_EQ(core::workspace().area("hab").recNo(), 1u);
}

} // namespace
