// Combining subplots into plots: covers averaged over the subplots or summed, numeric header
// values averaged without the missing-value indicator (0 when every subplot misses it), the
// relevés without a plot or subplot value left out, and an unknown cover scale stopping it all
// before anything is written.
#include "database/db_commands_env.h"
#include "database/killed_run.h"
#include "database/species_rows.h"

#include "core/cover.h"
#include "database/subplots.h"

namespace
{

using namespace commands_test;

// Builds a small database of five relevés, four of them subplots of plot A, combines them and
// reads the new plot back from the tables on disk. The fixture fills the closed database first and
// opens it afterwards; tests that compare whole folders close it again before taking a snapshot.
// The command is reached both directly and through the menu, with a scripted window in place of
// the dialog. Each successful combining appends one relevé with the next free number, so the first
// result is relevé 6.
class Subplots : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.loaded);
        ASSERT_TRUE(percent.Set("00"));
        folder = t.makeDb("plots", {{1}, {2}, {3}, {4}, {5}});
        {
            struct Header {
                const char *plot, *subplot;
                double e38, e40;
            };
            // E38 has two real values, 10 and 20, so its mean is 15 and not a quarter of the sum.
            // E40 is missing in all four subplots. The fifth relevé has no plot value, and its 7s
            // would show up in the figures if it were taken along.
            const std::vector<Header> header = {{"A", "1", 10, -99},
                                                {"A", "2", -99, -99},
                                                {"A", "3", 20, -99},
                                                {"A", "4", -99, -99},
                                                {"", "5", 7, 7}};
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= header.size(); ++r) {
                hab->go(r);
                hab->put("E37", Value::character(header[r - 1].plot));
                hab->put("AUTHOR", Value::character(header[r - 1].subplot));
                hab->put("E38", Value::number(header[r - 1].e38, 5, 1));
                hab->put("E40", Value::number(header[r - 1].e40, 5, 1));
                // The cover scale is written raw, and it matches the scale that percent was set
                // to, so codes made by Num2Code below can be read back with Code2Num.
                hab->putRaw(hab->fieldIndex("COVERSCALE"), "00");
            }
            hab->close();
        }
        // Species 100 is in relevés 1 and 3 with a different third value, yet the tests expect a
        // single row for it in the plot. Relevé 5 brings species 300, which must not appear there.
        database_test::appendSpeciesRows(folder + "pwabund.dbf", {{1, 100, 0, percent.Num2Code(20)},
                                                                  {3, 100, 1, percent.Num2Code(40)},
                                                                  {2, 200, 0, percent.Num2Code(8)},
                                                                  {5, 300, 0, percent.Num2Code(50)}});
        entry = t.entry(folder, "plots");
        core::OGLOBAL()->aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
    }
    // The new relevé: {E37, E38, E40, COVERSCALE}, and its species rows {species, cover}.
    std::pair<std::vector<std::string>, std::vector<std::pair<long, double>>> plot(long number)
    {
        // An unknown number leaves both lists empty, so a plot that was not written fails the
        // comparison instead of stopping the reader. AUTHOR comes fifth in the header, after the
        // fields named above.
        std::vector<std::string> header;
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
        for (uint32_t r = 1; r <= hab->recCount(); ++r) {
            hab->go(r);
            if (long(hab->get("RELEVE_NR").num()) != number) continue;
            header = {xbase::AllTrim(hab->get("E37").str()), xbase::Str(hab->get("E38").num(), 5, 1),
                      xbase::Str(hab->get("E40").num(), 5, 1),
                      std::string(hab->raw(hab->fieldIndex("COVERSCALE"))),
                      xbase::AllTrim(hab->get("AUTHOR").str())};
        }
        std::vector<std::pair<long, double>> species;
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {true, true});
        for (uint32_t r = 1; r <= abu->recCount(); ++r) {
            abu->go(r);
            if (long(abu->get("RELEVE_NR").num()) == number)
                species.emplace_back(long(abu->get("SPECIES_NR").num()),
                                     percent.Code2Num(abu->raw(abu->fieldIndex("COVER_CODE"))));
        }
        return {header, species};
    }
    CommandEnv t;
    core::TCOVER percent;
    std::string folder;
    core::DbfEntryPtr entry;
};

TEST_F(Subplots, AverageAndSum)
{
    struct Case {
        bool sum;
        std::vector<std::pair<long, double>> species;
    };
    // Species 100 in two of four subplots at 20 % and 40 %, species 200 in one at 8 %.
    const Case cases[] = {{false, {{100, 15}, {200, 2}}}, {true, {{100, 60}, {200, 8}}}};
    // Relevés 1 to 5 exist, so the two runs add 6 and 7. Relevé 6 also has plot value A, but an
    // empty subplot field keeps it out of the second run; otherwise species 100 would sum to 75
    // instead of 60.
    long number = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sum);
        ASSERT_TRUE(database::_SUBPLOTS2PLOTS("E37", "AUTHOR", c.sum, -99));
        const auto [header, species] = plot(++number);
        // E38 is (10 + 20) / 2, padded to width 5. The new plot has no subplot value of its own.
        EXPECT_EQ(header, (std::vector<std::string>{"A", " 15.0", "  0.0", "00", ""}));
        EXPECT_EQ(species, c.species);
    }
    // The subplots stay; relevé 5 had no plot value.
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
    // The header area must be in shared use again once the command is done.
    EXPECT_TRUE(core::workspace().find("hab")->table().shared());
}

TEST_F(Subplots, UnknownCoverScaleWritesNothing)
{
    database::CLOSEDATABASE(true);
    {
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        // The bad scale sits in the third subplot, after two good ones, so a command that wrote
        // while it was still checking would leave traces.
        hab->go(3);
        hab->putRaw(hab->fieldIndex("COVERSCALE"), "ZZ");
        hab->close();
    }
    // One open and close before the snapshot lets opening do whatever writing it needs, so a later
    // difference can only come from the combining.
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE(true);
    const auto before = OpenEnv::snapshot(folder);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_FALSE(database::_SUBPLOTS2PLOTS("E37", "AUTHOR", false, -99));
    EXPECT_EQ(t.stops(),
              std::vector<std::string>{"Unkown coverscale in releve_nr 3; operation will be aborted"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
}

// The dialog's choice by field position reaches the combining; refusals come first.
TEST_F(Subplots, TheMenuCommandTakesTheDialogsChoice)
{
    // Stands in for the dialog. It keeps the names it was offered and answers with positions in
    // that list, counted from 0; the missing value is passed as text.
    struct Choose : database::SubplotsWindow {
        std::vector<std::string> names;
        bool show(database::SubplotsForm &form) override
        {
            names = form.names;
            const auto at = [&](const char *name) {
                return int(std::find(form.names.begin(), form.names.end(), name) - form.names.begin());
            };
            form.plot = at("E37");
            form.subplot = at("AUTHOR");
            form.missing = "-99";
            return true;
        }
    } window;
    database::installSubplotsWindow(&window);
    // At this level and area the command stops with a message. The second call, at level 0, goes
    // through to the window.
    t.access().nLevel = 4;
    entry->area = "C";
    database::SUBPLOTS2PLOTS();
    EXPECT_EQ(t.stops(), std::vector<std::string>{"You have NO permission to combine releves"});
    t.access().nLevel = 0;
    database::SUBPLOTS2PLOTS();
    // The window is a local object, so it has to be taken out before the test ends.
    database::installSubplotsWindow(nullptr);
    // Every header field but the first is offered.
    EXPECT_EQ(std::count(window.names.begin(), window.names.end(), "RELEVE_NR"), 0);
    EXPECT_EQ(std::count(window.names.begin(), window.names.end(), "E37"), 1);
    EXPECT_EQ(plot(6).second, (std::vector<std::pair<long, double>>{{100, 15}, {200, 2}}));
}

// Killed at any point: after recovery the plot relevé is there with its species, or neither.
TEST_F(Subplots, KilledAtAnyPointAddsThePlotWholeOrNot)
{
    database::CLOSEDATABASE(true);
    const auto pristine = OpenEnv::snapshot(folder);
    expectOldOrNewAfterKills(
        folder, pristine,
        onOpened(entry, [&] { return database::_SUBPLOTS2PLOTS("E37", "AUTHOR", false, -99); }),
        [&]() -> std::optional<bool> {
            // The whole plot is one header record and two species rows, 5 to 6 and 4 to 6. Any
            // other pair of counts is a half-written plot, reported as neither old nor new.
            const size_t header = numbersOf(folder + "pwhabita.dbf").size();
            const size_t rows = numbersOf(folder + "pwabund.dbf").size();
            if (header == 5 && rows == 4) return false;
            if (header == 6 && rows == 6) return true;
            return std::nullopt;
        },
        3);
}

} // namespace
