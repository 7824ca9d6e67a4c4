// The export driver over real databases: what the scan collects from several databases, the
// pseudo header fields, the walk's order and opens, the stops of an empty or unknown
// selection, the log lines of what cannot be exported, and the restore on every way out.
#include "export_env.h"

#include "database/dbfolder.h"
#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace export_test;
using exporting::EXPORT;

namespace
{

class ExportDriver : public ::testing::Test
{
  protected:
    ExportEnv env;
    std::optional<EXPORT> seen; // the state the mode's dialog was called with

    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::registerModeDialog(2, [this](EXPORT &e) {
            seen.emplace(e);
            return true;
        });
    }
    void TearDown() override
    {
        exporting::registerModeDialog(2, {});
        core::installDatabasePort(nullptr);
    }
    std::string exportDirSetting()
    {
        return platform::getProfileString(env.access().cIniFile, "Directories", "ExportDir", "<none>");
    }
    static std::vector<std::string> names(const xbase::DbStruct &s, size_t from)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < s.size(); ++i)
            out.push_back(s[i].name);
        return out;
    }
    static std::vector<std::string> entryNames(const std::vector<core::DictRow> &rows, size_t from)
    {
        std::vector<std::string> out;
        for (size_t i = from; i < rows.size(); ++i)
            out.push_back(exporting::entryName(rows[i]));
        return out;
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST_F(ExportDriver, ScanCollectsTheStructuresOfEveryDatabase)
{
    DbShape extra;
    extra.extraHab = {{"EXTRA", 'C', 8, 0}};
    extra.extraAbu = {{"A1", 'N', 5, 1}, {"A2", 'N', 5, 1}, {"A3", 'N', 5, 1}, {"A4", 'N', 5, 1}};
    // The open converts a header whose own fields differ from the dictionary, so a third
    // database of the plain layout stands in the scan's later positions.
    DbShape other40;
    env.database("Alpha", {{1}, {3}});
    env.database("Beta", {{2}}, extra);
    env.database("Gamma", {{5}}, other40);
    struct Case {
        const char *name;
        std::vector<std::pair<long, std::string>> selection;
        Names dbs, habFrom36, abuFrom4, comFrom36;
        int width40; // width of the common entry 40
    };
    const std::vector<Case> cases = {
        {"extra fields of the second database",
         {{1, "Alpha"}, {2, "Beta"}},
         {"ALPHA", "BETA"},
         {"E37", "E38", "AUTHOR", "E40", "EXTRA"},
         {"A1", "A2", "A3"},
         {"E37", "E38", "AUTHOR", "E40", "EXTRA"},
         5},
        {"a database alone",
         {{5, "Gamma"}},
         {"GAMMA"},
         {"E37", "E38", "AUTHOR", "E40"},
         {},
         {"E37", "E38", "AUTHOR", "E40"},
         5},
        {"extra species fields stop at seven",
         {{2, "Beta"}, {5, "Gamma"}},
         {"BETA", "GAMMA"},
         {"E37", "E38", "AUTHOR", "E40", "EXTRA"},
         {"A1", "A2", "A3", "A4"},
         {"E37", "E38", "AUTHOR", "E40", "EXTRA"},
         5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.select(c.selection);
        seen.reset();
        EXPORT run(2);
        ASSERT_TRUE(seen);
        Names dbs;
        for (const auto &d : seen->aSelDbfs)
            dbs.push_back(d.name);
        EXPECT_EQ(dbs, c.dbs);
        EXPECT_EQ(names(seen->aCumHabFlds, 36), c.habFrom36);
        EXPECT_EQ(names(seen->aCumAbuFlds, 4), c.abuFrom4);
        EXPECT_EQ(entryNames(seen->aComHabFlds, 36), c.comFrom36);
        ASSERT_GE(seen->aComHabFlds.size(), 40u);
        EXPECT_EQ(exporting::entryWidth(seen->aComHabFlds[39]), c.width40);
        // Entry 39 comes from the dictionary (its label), entry 40 from the table (its name).
        EXPECT_EQ(seen->aComHabFlds[38][core::kDicDesc].str(), "AUTHOR label");
        EXPECT_EQ(seen->aComHabFlds[39][core::kDicDesc].str(), "E40 label");
    }
}

// A header table that differs from the dictionary at position 40 is converted when it opens;
// when the user cancels that conversion the database still opens in its own layout, and the
// common entries are the dictionary's up to 39, then the table's own from 40 on.
TEST_F(ExportDriver, ScanTakesTheTablesOwnEntriesFromADictionaryDifferenceOn)
{
    DbShape other40;
    other40.replaced[40] = {"E40", 'C', 9, 0};
    const core::DbfEntryPtr gamma = env.database("Gamma", {{5}}, other40);
    // The index files are there already, so the only meter of the open is the conversion's.
    for (auto table : {database::DbTable::Header, database::DbTable::Species, database::DbTable::Remarks}) {
        ASSERT_TRUE(database::openTable(gamma->path, table, {}, true, "built"));
        core::workspace().close("built");
    }
    env.select({{5, "Gamma"}});
    env.scripted().log.clear();
    env.scripted().cancelAfterSteps = 0;
    EXPORT run(2);
    env.scripted().cancelAfterSteps = -1;
    ASSERT_TRUE(seen);
    EXPECT_EQ(env.scripted().texts("meter"),
              (Names{"Scanning databases...", "Converting database GAMMA..."}));
    ASSERT_EQ(seen->aComHabFlds.size(), 40u);
    EXPECT_EQ(seen->aComHabFlds[38][core::kDicDesc].str(), "AUTHOR label");
    EXPECT_EQ(exporting::entryName(seen->aComHabFlds[39]), "E40");
    EXPECT_EQ(exporting::entryType(seen->aComHabFlds[39]), 'C');
    EXPECT_EQ(exporting::entryWidth(seen->aComHabFlds[39]), 9);
    EXPECT_NE(seen->aComHabFlds[39][core::kDicDesc].str(), "E40 label");
}

TEST_F(ExportDriver, PseudoFieldsTakeTheirPlaces)
{
    env.database("Alpha", {{1}});
    env.select({{1, "Alpha"}});
    EXPORT run(2);
    ASSERT_TRUE(seen);
    for (bool graph : {false, true}) {
        EXPORT e = *seen;
        const auto before = e.aComHabFlds;
        e.ComHabFlds(graph);
        ASSERT_EQ(e.aComHabFlds.size(), before.size() + (graph ? 3 : 4));
        EXPECT_EQ(entryNames(e.aComHabFlds, 5)[0], exporting::entryName(before[5]));
        const Names from7 = entryNames(e.aComHabFlds, 6);
        EXPECT_EQ(Names(from7.begin(), from7.begin() + 4),
                  (Names{"_YEAR_", "_MONTH_", "_DAY_", exporting::entryName(before[6])}));
        EXPECT_EQ(exporting::entryName(e.aComHabFlds.back()), "NR_OF_SPEC");
        EXPECT_EQ(e.aComHabFlds.back()[core::kDicDesc].str(), "Number of species");
        // With the graph the basic field that stood at 35 is gone.
        EXPECT_EQ(exporting::entryName(e.aComHabFlds[37]), exporting::entryName(before[graph ? 35 : 34]));
    }
}

TEST_F(ExportDriver, WalkFollowsReleveNumbersAndOpensOnEachChange)
{
    env.database("Alpha", {{1}, {3}, {4}});
    env.database("Beta", {{2}, {6}});
    env.select({{6, "Beta"}, {3, "Alpha"}, {1, "Alpha"}, {4, "Alpha"}, {2, "Beta"}, {9, "Alpha"}});
    env.errors.Open();
    Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    exporting::SelectionWalk walk(run, {.progress = true, .openLog = false});
    std::vector<std::string> visited;
    EXPECT_TRUE(
        walk.run([&](exporting::ReleveView &r) { visited.push_back(r.key + " " + r.database->name); }));
    EXPECT_EQ(visited, (Names{"     1 Alpha", "     2 Beta", "     3 Alpha", "     4 Alpha", "     6 Beta"}));
    EXPECT_EQ(walk.opens(), 5); // Alpha, Beta, Alpha, Beta, Alpha (for 9)
    EXPECT_EQ(meter.total, 6);
    EXPECT_EQ(env.logLines(), Names{"Releve not found in database Alpha, not exported"});
}

// A database whose selected relevés the walk meets in one run has its species table read in
// natural order; one whose relevé numbers interleave with another's is read through the
// index. Both give each relevé's rows in species and layer order, and the same header.
TEST_F(ExportDriver, SpeciesRowsAreTheSameReadInNaturalOrderOrThroughTheIndex)
{
    env.database("Alpha", {{1, {{300, "1"}, {100, "2", 2}, {100, "3", 1}}},
                           {2, {{50, "+"}}},
                           {4, {{70, "r", 3}, {20, "5"}, {70, "1", 0}}}});
    env.database("Beta", {{6, {{10, "2"}}}, {3, {{11, "3"}}}});
    const auto walk = [&](const std::vector<std::pair<long, std::string>> &selection, int &sweeps) {
        env.select(selection);
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        exporting::SelectionWalk w(run, {.progress = true, .openLog = false});
        Names seen;
        EXPECT_TRUE(w.run([&](exporting::ReleveView &r) {
            std::string line = r.key + " " + r.database->name + " " + r.coverScale + ":";
            for (const auto &row : r.species())
                line +=
                    " " + std::to_string(row.species) + "/" + std::to_string(row.layer) + "/" + row.coverCode;
            seen.push_back(line);
        }));
        sweeps = w.sweeps();
        return seen;
    };
    const Names alpha = {"     1 Alpha 02: 100/1/3  100/2/2  300/0/1 ", "     2 Alpha 02: 50/0/+ ",
                         "     4 Alpha 02: 20/0/5  70/0/1  70/3/r "};
    int sweeps = 0;
    Names natural = walk({{4, "Alpha"}, {1, "Alpha"}, {2, "Alpha"}, {6, "Beta"}}, sweeps);
    EXPECT_EQ(sweeps, 4); // each table counted, then read in one block
    EXPECT_EQ(natural, (Names{alpha[0], alpha[1], alpha[2], "     6 Beta 02: 10/0/2 "}));
    Names indexed = walk({{4, "Alpha"}, {1, "Alpha"}, {2, "Alpha"}, {3, "Beta"}}, sweeps);
    EXPECT_EQ(sweeps, 0);
    EXPECT_EQ(indexed, (Names{alpha[0], alpha[1], "     3 Beta 02: 11/0/3 ", alpha[2]}));
}

TEST_F(ExportDriver, EmptySelectionStopsWithoutWritingSettings)
{
    env.database("Alpha", {{1}});
    env.select({});
    EXPORT run(2);
    EXPECT_FALSE(seen);
    EXPECT_EQ(env.scripted().texts("stop"), Names{"No releves have been selected"});
    EXPECT_EQ(exportDirSetting(), "<none>");
}

TEST_F(ExportDriver, UnknownDatabasesStopAfterALogLineAndStillRestore)
{
    env.database("Alpha", {{1}});
    env.select({{1, "Nowhere"}, {2, "Nowhere"}});
    env.global().cExportDir = env.out();
    EXPORT run(2);
    EXPECT_FALSE(seen);
    EXPECT_EQ(env.scripted().texts("stop"), Names{"Selected releves not found"});
    EXPECT_EQ(exportDirSetting(), env.out());
    EXPECT_EQ(env.logLines(),
              Names{"Database Nowhere could not be opened: its selected releves are not exported"});
    EXPECT_EQ(core::workspace().area("sel").recNo(), 1u);
}

TEST_F(ExportDriver, ThrowingWriterStillRestoresTheUsersDatabase)
{
    const auto alpha = env.database("Alpha", {{1}, {2}});
    env.select({{1, "Alpha"}});
    ASSERT_TRUE(database::_OPENDATABASE(alpha));
    env.global().aDbfSels = {alpha};
    exporting::registerModeDialog(2, [](EXPORT &) -> bool { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(EXPORT(2), std::runtime_error);
    EXPECT_EQ(env.global().aDbfSels, std::vector<core::DbfEntryPtr>{alpha});
    EXPECT_NE(core::workspace().find("hab"), nullptr);
    EXPECT_EQ(exportDirSetting(), env.global().cExportDir);
}

TEST(ExportModes, TableRowsAndRegistry)
{
    const auto &t = exporting::modeTable();
    for (int m = 0; m < exporting::kModeCount; ++m)
        EXPECT_EQ(t[size_t(m)].mode, m);
    EXPECT_EQ(exporting::modeRow(2).resource, "Dialog_Export_Cornell");
    EXPECT_EQ(exporting::modeRow(2).help, 28);
    EXPECT_EQ(exporting::modeRow(23).gate, exporting::Gate::None);
    EXPECT_EQ(exporting::modeRow(31).caption, "Export to Shape file");
    EXPECT_TRUE(exporting::modeRow(32).emptyAllowed);
    EXPECT_TRUE(exporting::modeRow(21).noScan);
    EXPECT_TRUE(exporting::modeRow(14).nothing);
    int cumulative = 0;
    for (const auto &r : t)
        cumulative += r.cumulative;
    EXPECT_EQ(cumulative, 11);
    EXPECT_THROW(exporting::modeRow(41), std::out_of_range);
    EXPECT_FALSE(exporting::modeAvailable(4));
    exporting::registerModeDialog(4, [](EXPORT &) { return false; });
    EXPECT_TRUE(exporting::modeAvailable(4));
    exporting::registerModeDialog(4, {});
    EXPECT_FALSE(exporting::modeAvailable(4));
}
