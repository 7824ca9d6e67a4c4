// Merging selected relevés into one: covers weighted by the plot areas (equal weights when an
// area is missing, with its message once), the 0.1 % floor, layers kept apart or taken
// together, codes in the first relevé's scale, number scales kept to themselves, the refusals,
// and another process: one whose relevé appended meanwhile is numbered past, one holding a lock.
#include "database/db_commands_env.h"
#include "database/foreign_lock.h"
#include "database/species_rows.h"
#include "child_hold.h"
#include "support/selection_table.h"

#include "core/cover.h"
#include "database/merge.h"

namespace
{

using namespace commands_test;

struct Cover {
    int species, layer;
    double percent;
};
struct Plot {
    long nr;
    double area;
    std::string scale = "00";
    std::vector<Cover> covers = {};
};

class Merge : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A numeric plot-area field in place of a plain header field, and a number scale.
        t.dictionary.dic[12] = {2, "SURF_AREA", 'N', 7, 1};
        t.dictionary.lists[1].rows.push_back({Value::character("98"), Value::character("Numbers"),
                                              Value::character("Numbers"), Value(), Value(), Value(), Value()});
        t.dictionary.write(t.popup());
        ASSERT_TRUE(t.load());
        ASSERT_TRUE(percent.Set("00"));
    }
    // The database of `plots`, open, with `selected` in the selection.
    void make(const std::vector<Plot> &plots, const std::vector<long> &selected)
    {
        std::vector<Releve> numbers;
        for (const Plot &p : plots)
            numbers.push_back({p.nr});
        folder = t.makeDb("merge", numbers);
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= plots.size(); ++r) {
                hab->go(r);
                hab->put("SURF_AREA", Value::number(plots[r - 1].area, 7, 1));
                hab->put("COVERSCALE", Value::character(plots[r - 1].scale));
                hab->put("E37", Value::character("plot " + std::to_string(plots[r - 1].nr)));
            }
            hab->close();
        }
        std::vector<database_test::SpeciesRow> rows;
        for (const Plot &p : plots) {
            core::TCOVER cover;
            EXPECT_TRUE(cover.Set(p.scale));
            for (const Cover &c : p.covers) {
                const std::string code = cover.Num2Code(c.percent);
                rows.push_back({p.nr, c.species, c.layer, cover.lNumb ? cover.SaveCode(code) : code});
            }
        }
        database_test::appendSpeciesRows(folder + "pwabund.dbf", rows);
        entry = t.entry(folder, "Merge");
        core::OGLOBAL()->aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        std::vector<std::pair<long, std::string>> entries;
        for (long nr : selected)
            entries.emplace_back(nr, "Merge");
        ASSERT_TRUE(test_support::openSelection(t.access().cLocPwDir, entries));
    }
    // The merged relevé: {COVERSCALE, SURF_AREA, E37} and its rows {species, layer, percent}.
    struct Merged {
        std::vector<std::string> header;
        std::vector<std::tuple<long, long, double>> rows;
    };
    Merged merged(long number)
    {
        Merged m;
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
        for (uint32_t r = 1; r <= hab->recCount(); ++r) {
            hab->go(r);
            if (long(hab->get("RELEVE_NR").num()) == number)
                m.header = {hab->get("COVERSCALE").str(), xbase::Str(hab->get("SURF_AREA").num(), 7, 1),
                            xbase::AllTrim(hab->get("E37").str())};
        }
        core::TCOVER cover;
        cover.Set(m.header.empty() ? "00" : m.header[0]);
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {true, true});
        for (uint32_t r = 1; r <= abu->recCount(); ++r) {
            abu->go(r);
            if (long(abu->get("RELEVE_NR").num()) == number)
                m.rows.emplace_back(long(abu->get("SPECIES_NR").num()), long(abu->get("LAYER").num()),
                                    cover.Code2Num(abu->raw(abu->fieldIndex("COVER_CODE"))));
        }
        return m;
    }
    double stored(double p) { return percent.Code2Num(percent.Num2Code(p)); }

    CommandEnv t;
    core::TCOVER percent;
    std::string folder;
    core::DbfEntryPtr entry;
};

TEST_F(Merge, CoversAreWeightedByPlotArea)
{
    struct Case {
        const char *name;
        std::vector<Plot> plots;
        bool preserve;
        std::string area;
        std::vector<std::tuple<long, long, double>> rows;
        std::vector<std::string> alerts;
    };
    const std::string noArea = "Unable to calculate the plot area\r\nbecause of missing values in one or more releves";
    const std::vector<Case> cases = {
        // (0.5 x 4 + 0.1 x 12) x 100 / 16 = 20 %; 5 % on 12 of 16 m2.
        {"areas", {{1, 4, "00", {{100, 0, 50}}}, {2, 12, "00", {{100, 0, 10}, {200, 0, 5}}}}, false, "   16.0",
         {{100, 0, 20}, {200, 0, 3.75}}, {}},
        // One area missing: every relevé weighs 1, told once.
        {"no area", {{1, 4, "00", {{100, 0, 50}}}, {2, 0, "00", {{100, 0, 10}}}, {3, 0, "00", {}}}, false,
         "    3.0", {{100, 0, 20}}, {noArea}},
        // 0.1 % over 1 of 1000 m2 stays 0.1 %.
        {"floor", {{1, 1, "00", {{100, 0, 0.1}}}, {2, 999, "00", {{200, 0, 10}}}}, false, " 1000.0",
         {{100, 0, 0.1}, {200, 0, 9.99}}, {}},
        // Two layers of one species: together (75 %) or apart.
        {"layers together", {{1, 1, "00", {{100, 1, 50}, {100, 2, 50}}}, {2, 1, "00", {}}}, false, "    2.0",
         {{100, 0, 37.5}}, {}},
        {"layers apart", {{1, 1, "00", {{100, 1, 50}, {100, 2, 50}}}, {2, 1, "00", {}}}, true, "    2.0",
         {{100, 1, 25}, {100, 2, 25}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.scripted().log.clear();
        make(c.plots, {1, 2, 3});
        const long number = long(c.plots.size()) + 1;
        EXPECT_EQ(database::_MERGERELEVES({1, 2, 3}, c.preserve), number);
        const Merged m = merged(number);
        EXPECT_EQ(m.header, (std::vector<std::string>{"00", c.area, "plot 1"}));
        ASSERT_EQ(m.rows.size(), c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(std::get<0>(m.rows[i]), std::get<0>(c.rows[i]));
            EXPECT_EQ(std::get<1>(m.rows[i]), std::get<1>(c.rows[i]));
            EXPECT_DOUBLE_EQ(std::get<2>(m.rows[i]), stored(std::get<2>(c.rows[i])));
        }
        EXPECT_EQ(t.alerts(), c.alerts);
        EXPECT_EQ(t.stops(), std::vector<std::string>{});
        database::CLOSEDATABASE();
        std::filesystem::remove_all(folder);
    }
}

// Relevés of different scales: the codes are made in the first relevé's scale, named by its
// COVERSCALE. A number scale is not weighed against another.
TEST_F(Merge, ScalesOfTheRelevesMerged)
{
    make({{1, 1, "02", {{100, 0, 2}}}, {2, 1, "00", {{100, 0, 10}}}}, {1, 2});
    EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 3);
    core::TCOVER bb;
    ASSERT_TRUE(bb.Set("02"));
    const Merged m = merged(3);
    EXPECT_EQ(m.header[0], "02");
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(std::get<2>(m.rows[0]), bb.Code2Num(bb.Num2Code(6)));
    database::CLOSEDATABASE();
    std::filesystem::remove_all(folder);

    make({{1, 1, "98", {{100, 0, 12}}}, {2, 1, "00", {{100, 0, 10}}}}, {1, 2});
    const auto before = OpenEnv::snapshot(folder);
    EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 0);
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Releves of a number scale can only be combined with releves of "
                                                   "the same scale: nothing has been combined"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
    std::filesystem::remove_all(folder);

    // Counts of one number scale: the weighted mean count, stored packed.
    make({{1, 1, "98", {{100, 0, 12}}}, {2, 3, "98", {{100, 0, 4}}}}, {1, 2});
    EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 3);
    EXPECT_EQ(merged(3).rows, (std::vector<std::tuple<long, long, double>>{{100, 0, 6}}));
}

// The menu command: permission, the selection of this database, the dialog's caption and
// answer, and the messages before anything is written.
TEST_F(Merge, TheMenuCommandAsksThenCombines)
{
    struct Window : database::MergeWindow {
        std::vector<std::string> captions;
        bool answer = true;
        bool show(const std::string &caption, bool &preserve) override
        {
            captions.push_back(caption);
            preserve = true;
            return answer;
        }
    } window;
    database::installMergeWindow(&window);
    make({{1, 1, "00", {{100, 1, 50}}}, {2, 1, "00", {{100, 2, 50}}}, {3, 1}}, {1});
    // Another database's relevés in the selection do not count.
    ASSERT_TRUE(test_support::openSelection(t.access().cLocPwDir, {{1, "Merge"}, {2, "Other"}}));
    database::MERGERELEVES();
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"For combining select more than one releve first"});
    t.access().nLevel = 4;
    entry->area = "C";
    database::MERGERELEVES();
    EXPECT_EQ(t.stops(), std::vector<std::string>{"You have NO permission to merge releves"});
    t.access().nLevel = 0;
    entry->area = "";
    ASSERT_TRUE(test_support::openSelection(t.access().cLocPwDir, {{1, "Merge"}, {2, "Merge"}, {3, "Other"}}));
    window.answer = false;
    database::MERGERELEVES();
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{1, 2, 3}));
    window.answer = true;
    database::MERGERELEVES();
    database::installMergeWindow(nullptr);
    EXPECT_EQ(window.captions, std::vector<std::string>(2, "Combine 2 selected releves into one"));
    EXPECT_EQ(merged(4).rows, (std::vector<std::tuple<long, long, double>>{{100, 1, 25}, {100, 2, 25}}));
}

// No species in the selected relevés: nothing is written.
TEST_F(Merge, NoSpeciesWritesNothing)
{
    make({{1, 1}, {2, 1}}, {1, 2});
    database::CLOSEDATABASE(true);
    const auto before = OpenEnv::snapshot(folder);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 0);
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"No species found in the selected releves"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
}

// Another process: a relevé it appended meanwhile stays and the merged one is numbered past
// it; while it holds the species table's lock the merge is refused and writes nothing.
TEST_F(Merge, AnotherProcessOnTheTables)
{
    make({{1, 1, "00", {{100, 0, 50}}}, {2, 1, "00", {{100, 0, 10}}}}, {1, 2});
    {
        // The other instance keeps the header table open, with its tags, after its append.
        ChildHold other([&](xbase::Workspace &ws) {
            xbase::WorkArea &hab = ws.open(folder + "pwhabita.dbf", "other", {true, false});
            hab.addIndex(database::dbFile(folder, "pwhabita.cdx"));
            hab.appendBlank();
            hab.replace("RELEVE_NR", Value::number(900, 6));
            hab.unlock();
            return true;
        });
        ASSERT_TRUE(other.held());
        EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 901);
    }
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{1, 2, 900, 901}));
    EXPECT_EQ(merged(901).rows, (std::vector<std::tuple<long, long, double>>{{100, 0, stored(30)}}));

    database::CLOSEDATABASE(true);
    const auto before = OpenEnv::snapshot(folder);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    {
        dbfolder_test::ForeignLock lock(folder + "pwabund.dbf");
        t.scripted().answers = {false}; // "Can not lock file. Retry ?": No
        EXPECT_EQ(database::_MERGERELEVES({1, 2}, false), 0);
    }
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to lock the database"});
    EXPECT_EQ(t.scripted().texts("yesno"), std::vector<std::string>{"Can not lock file. Retry ?"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
}

} // namespace
