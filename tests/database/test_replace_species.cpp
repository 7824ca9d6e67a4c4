// Replacing species numbers: the rows of a conversion table in table order (deleting, moving
// a layer, chains), the rows that change nothing or are out of range, a single change within a
// range of relevés, the checks of a conversion file, another process holding the database,
// and a run killed at any point leaving the old rows or the new ones.
#include "database/db_commands_env.h"
#include "database/killed_run.h"
#include "database/species_rows.h"

#include "database/opendb.h"
#include "database/replace_species.h"
#include "species/flora.h"

#include <tuple>

namespace
{

using namespace commands_test;
using Row = std::tuple<long, long, long>; // relevé, species, layer

// Turns the short tuples into species rows and appends them to the folder's table in the given
// order, which speciesRows later relies on. Both fixtures call it before the database is opened.
void addRows(const std::string &folder, const std::vector<Row> &rows)
{
    std::vector<database_test::SpeciesRow> stored;
    for (const auto &[releve, species, layer] : rows)
        stored.push_back({releve, int(species), int(layer), ""});
    database_test::appendSpeciesRows(folder + "pwabund.dbf", stored);
}

// Three relevés with nine species rows and a conversion file with nine rows. Tests run
// _REPLACESPECIES and compare the whole table with `before` or `after`, so a row changed by
// mistake shows up as well as one that was missed.
class ReplaceSpecies : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.loaded);
        folder = t.makeDb("replace", {{1}, {2}, {3}});
        addRows(folder, before);
        entry = t.entry(folder, "replace");
        core::OGLOBAL()->aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        conversion = t.access().cLocPwDir + "conv.dbf";
        xbase::DbfTable::create(conversion, {{"OLD_NR", 'N', 6, 0},
                                             {"NEW_NR", 'N', 6, 0},
                                             {"OLD_LAYER", 'C', 2, 0},
                                             {"NEW_LAYER", 'C', 2, 0}});
        auto conv = xbase::DbfTable::open(conversion, {false, false});
        for (const auto &[oldNr, newNr, oldLayer, newLayer] : rows) {
            conv->appendBlank();
            conv->put("OLD_NR", Value::number(double(oldNr), 6));
            conv->put("NEW_NR", Value::number(double(newNr), 6));
            conv->put("OLD_LAYER", Value::character(oldLayer));
            conv->put("NEW_LAYER", Value::character(newLayer));
        }
        // Closed here so that the file is complete before _REPLACESPECIES and PROPERCONVFILE read
        // it.
        conv->close();
    }
    // Reads the table through its own read handle in record order, so it works whether the
    // database is open or closed. It does not look at deletion marks, so the expected lists take
    // deleted rows to be gone from the file.
    std::vector<Row> speciesRows() const
    {
        std::vector<Row> out;
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {true, true});
        for (uint32_t r = 1; r <= abu->recCount(); ++r) {
            abu->go(r);
            out.emplace_back(long(abu->get("RELEVE_NR").num()), long(abu->get("SPECIES_NR").num()),
                             long(abu->get("LAYER").num()));
        }
        return out;
    }

    const std::vector<Row> before = {{1, 123, 0}, {1, 123, 3}, {2, 124, 0}, {2, 124, 4}, {1, 100, 0},
                                     {2, 200, 1}, {3, 160, 0}, {3, 150, 0}, {3, 170, 0}};
    // An empty old layer means every layer when the new layer is empty too, and the row then keeps
    // its layer: {2, 200, 1} becomes {2, 300, 1}. Once a new layer is given, an empty old layer
    // means layer 0 only, so 124 in layer 4 stays.
    const std::vector<std::tuple<long, long, std::string, std::string>> rows = {
        {123, -1, "", ""},     // deletes in every layer
        {124, 124, "", "6"},   // layer 0 moves to 6
        {100, 200, "", ""},    // a chain: every former 100 ends as 300
        {200, 300, "", ""},    //
        {0, 5, "", ""},        // old not above 0: nothing
        {150, 0, "", ""},      // new 0: nothing
        {160, 160, "", ""},    // would find itself forever: nothing
        {170, 100000, "", ""}, // out of range: logged
        {170, 5, "12", ""},    // layer out of range: logged
    };
    // The seven rows left after the two of species 123 are deleted, still in their former order.
    const std::vector<Row> after = {{2, 124, 6}, {2, 124, 4}, {1, 300, 0}, {2, 300, 1},
                                    {3, 160, 0}, {3, 150, 0}, {3, 170, 0}};
    CommandEnv t;
    std::string folder, conversion;
    core::DbfEntryPtr entry;
};

TEST_F(ReplaceSpecies, ConversionRowsApplyInTableOrder)
{
    // Six counts changes, not rows: two deletions of 123, one layer move of 124, one 100 to 200,
    // then two 200 to 300. The row that began as 100 counts twice because the second conversion
    // row finds the result of the first.
    EXPECT_EQ(database::_REPLACESPECIES(true, 1, 3, {}, conversion), 6);
    EXPECT_EQ(speciesRows(), after);
    EXPECT_EQ(t.errors.lineCount(), 2u);
    // The database is open again, shared, with tags over the new rows.
    xbase::WorkArea *abu = core::workspace().find("abu");
    ASSERT_NE(abu, nullptr);
    EXPECT_TRUE(abu->table().shared());
}

TEST_F(ReplaceSpecies, SingleChangeKeepsToTheRange)
{
    // With an empty file name the single change is used. Relevé 1 has no species 124, so the first
    // call changes nothing; in relevés 2-3 only the row in layer 4 matches, and 124 in layer 0
    // stays.
    database::SpeciesChange change{124, 125, "4", "5"};
    EXPECT_EQ(database::_REPLACESPECIES(true, 1, 1, change, ""), 0);
    EXPECT_EQ(speciesRows(), before);
    EXPECT_EQ(database::_REPLACESPECIES(true, 2, 3, change, ""), 1);
    std::vector<Row> expected = before;
    expected[3] = {2, 125, 5};
    EXPECT_EQ(speciesRows(), expected);
}

TEST_F(ReplaceSpecies, ImproperConversionFilesAreTold)
{
    const std::string lacking = t.access().cLocPwDir + "lacking.dbf";
    xbase::DbfTable::create(lacking, {{"OLD_NR", 'N', 6, 0}});
    // An empty name is refused silently; only the missing file and the one without NEW_NR give a
    // message, so four calls leave two alerts.
    EXPECT_FALSE(database::PROPERCONVFILE(""));
    EXPECT_FALSE(database::PROPERCONVFILE(folder + "missing.dbf"));
    EXPECT_FALSE(database::PROPERCONVFILE(lacking));
    EXPECT_TRUE(database::PROPERCONVFILE(conversion));
    EXPECT_EQ(t.alerts(), (std::vector<std::string>{
                              folder + "missing.dbf is not a proper file!",
                              "Both field names 'NEW_NR' and 'OLD_NR' are not present in the dbase file!"}));
}

TEST_F(ReplaceSpecies, AnotherUserOfTheDatabaseIsRefused)
{
    // The files are compared while the database is closed, both here and at the end, so the
    // snapshots hold the files at rest.
    database::CLOSEDATABASE(true);
    const auto files = OpenEnv::snapshot(folder);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    // Has the database open as a second user for the rest of the test, so the replacement cannot
    // get it for itself alone and returns 0.
    SharedHolder other(folder);
    EXPECT_EQ(database::_REPLACESPECIES(true, 1, 3, {}, conversion), 0);
    EXPECT_EQ(t.stops(), std::vector<std::string>{"Unable to lock the database REPLACE"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(OpenEnv::snapshot(folder), files);
}

TEST_F(ReplaceSpecies, KilledAtAnyPointLeavesTheOldOrTheNewRows)
{
    database::CLOSEDATABASE(true);
    const auto pristine = OpenEnv::snapshot(folder);
    // The run counts as complete only when it reports all 6 changes. The second function judges
    // the rows found on disk: false for the old rows, true for the new ones, and no value for a
    // mixture, which is neither of the permitted outcomes.
    expectOldOrNewAfterKills(
        folder, pristine,
        onOpened(entry, [&] { return database::_REPLACESPECIES(true, 1, 3, {}, conversion) == 6; }),
        [&]() -> std::optional<bool> {
            const std::vector<Row> now = speciesRows();
            if (now == before) return false;
            if (now == after) return true;
            return std::nullopt;
        },
        4);
}

// A species list where 101 is a synonym of 100.
class ReplaceSynonyms : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.loaded);
        // The species directory must be set and its list written before Scan looks for lists and
        // Set chooses one by its folder name.
        t.access().cFloraDir = t.access().cLocPwDir + "species/";
        const std::string list = t.access().cFloraDir + "Floraned/";
        std::filesystem::create_directories(list);
        xbase::DbfTable::create(list + "species.dbf", {{"SPECIES_NR", 'N', 5, 0},
                                                       {"LETTERCODE", 'C', 7, 0},
                                                       {"SHORTNAME", 'C', 22, 0},
                                                       {"ABBREVIAT", 'C', 56, 0},
                                                       {"SYNONYM", 'L', 1, 0},
                                                       {"VALID_NR", 'N', 5, 0}});
        {
            auto species = xbase::DbfTable::open(list + "species.dbf", {false, false});
            for (const auto &[nr, valid] :
                 std::vector<std::pair<long, long>>{{100, 100}, {101, 100}, {200, 200}}) {
                species->appendBlank();
                species->put("SPECIES_NR", Value::number(double(nr), 5));
                species->put("SHORTNAME", Value::character("Species " + std::to_string(nr)));
                // A number is marked as a synonym when its valid number differs from itself, so
                // only 101 is.
                species->put("SYNONYM", Value::logical(nr != valid));
                species->put("VALID_NR", Value::number(double(valid), 5));
            }
            species->close();
        }
        core::installFlora(&flora);
        flora.Scan();
        ASSERT_TRUE(flora.Set("Floraned"));
        folder = t.makeDb("synonyms", {{1}, {2}, {3}});
        // Relevé 1 holds both the synonym and its accepted name in layer 0, so the replacement
        // makes a duplicate there; 101 in relevé 2 has no such partner.
        addRows(folder, {{1, 101, 0}, {1, 100, 0}, {2, 101, 1}, {3, 200, 0}});
        entry = t.entry(folder, "synonyms");
        core::OGLOBAL()->aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
    }
    void TearDown() override
    {
        database::CLOSEDATABASE();
        // The flora is a member of the fixture, so the installed pointer is cleared before the
        // object is destroyed.
        core::installFlora(nullptr);
    }
    CommandEnv t;
    species::FLORA flora;
    std::string folder;
    core::DbfEntryPtr entry;
};

TEST_F(ReplaceSynonyms, AcceptedNamesReplaceSynonymsAndDuplicatesAreLogged)
{
    // The first call is declined and must leave the rows and the messages alone; the second is
    // confirmed and does the work.
    t.scripted().answers = {false, true};
    database::REPLACESYNONYMS();
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{
                  "Are you sure you want to replace all synonyms?\r\nConsider to make a backup first!"});
    EXPECT_EQ(numbersOf(folder + "pwabund.dbf"), (std::vector<long>{1, 1, 2, 3}));
    EXPECT_TRUE(t.scripted().texts("info").empty());

    database::REPLACESYNONYMS();
    EXPECT_EQ(t.scripted().texts("info"), std::vector<std::string>{"2 species records have been replaced"});
    auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {true, true});
    std::vector<long> species;
    for (uint32_t r = 1; r <= abu->recCount(); ++r) {
        abu->go(r);
        species.push_back(long(abu->get("SPECIES_NR").num()));
    }
    // Both rows of 101 became 100, which gives the 2 in the message. The duplicate in relevé 1 is
    // logged but not removed, so there are still four rows.
    EXPECT_EQ(species, (std::vector<long>{100, 100, 100, 200}));
    // Relevé 1 now holds species 100 twice in layer 0.
    ASSERT_EQ(t.errors.lineCount(), 1u);
    EXPECT_EQ(t.errors.line(1).at(0), "1");
}

TEST_F(ReplaceSynonyms, OnlyWithEditRights)
{
    // The entry is the same object the list of selected databases holds, so the changed area
    // reaches the command. No answer is scripted, as the refusal comes as a stop message.
    entry->area = "C";
    t.access().nLevel = 4;
    database::REPLACESYNONYMS();
    EXPECT_EQ(t.stops(),
              std::vector<std::string>{"You have NO permission to replace species in the database SYNONYMS"});
}

} // namespace
