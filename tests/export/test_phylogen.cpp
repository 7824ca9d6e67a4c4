// The phylogeny: phylogen.csv and cover.csv of three relevés over a six-node phylogeny (golden
// lines worked out by hand), the questions before replacing them and a cancelled run keeping
// the old files; the mean phylogenetic distance stored in the header table (fields added when
// missing, relevés of one species kept, another user refused, a run killed anywhere leaving
// the old or the new table); and the FLOR table as python3-dbfread reads it.
#include "matrix_env.h"

#include "database/killed_run.h"
#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/phylogen.h"
#include "paused_swap.h"
#include "support/command_output.h"

using namespace export_test;

namespace
{

class Phylogeny : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        auto &scales = env.global().aHelpLst.at(0);
        scales.push_back({Value::character("03"), Value::character("Halves"), Value::character("Halves"),
                          Value::character("a "), Value::number(37.5, 5, 1), Value::character("b "),
                          Value::number(90, 5, 1)});
        scales.push_back({Value::character("98"), Value::character("Numbers"), Value::character("Numbers")});
        // 106 is a synonym of 101; 105 is not on the phylogeny.
        env.speciesList({{101, "SPECAAA", "Species a"},
                         {102, "SPECBBB", "Species b"},
                         {103, "SPECCCC", "Species c"},
                         {104, "SPECDDD", "Species d"},
                         {105, "SPECEEE", "Species e"},
                         {106, "SPECFFF", "Species f", 101}});
        // Six nodes; a species' first row is its path.
        phylogeny({{101, "ABCD"}, {101, "AB"}, {101, "A"}, {102, "ABEF"}, {102, "AB"}, {102, "A"},
                   {103, "AG"}, {103, "A"}, {104, "AGH"}, {104, "AG"}, {104, "A"}});
        percent.Set("00");
    }
    void phylogeny(const std::vector<std::pair<int, std::string>> &rows)
    {
        const std::string path = env.access().cPopUpDir + "PHYLOGEN.DBF"; // found in any case
        xbase::DbfTable::create(path, {{"SPECIES_NR", 'N', 5, 0}, {"PHYLOGEN", 'C', 20, 0}});
        auto t = xbase::DbfTable::open(path, {false, false});
        for (const auto &[nr, node] : rows) {
            t->appendBlank();
            t->put("SPECIES_NR", Value::number(nr, 5));
            t->put("PHYLOGEN", Value::character(node));
        }
        t->close();
    }
    std::string code(double p) { return percent.Num2Code(p); }
    static std::string count1500()
    {
        core::TCOVER numbers;
        numbers.Set("98");
        return numbers.SaveCode("1500");
    }
    // Relevé 1: species 101 in two layers at 50 % (75 %, class 9) and 102 at 68 % (class 8);
    // relevé 2: only 105, off the phylogeny; relevé 3: 103, 104, 105 and the synonym 106.
    std::vector<Plot> plots()
    {
        return {{1, {{101, code(50), 1}, {101, code(50), 2}, {102, code(68), 0}}, {}, "00"},
                {2, {{105, code(5), 0}}, {}, "00"},
                {3, {{103, code(1), 0}, {104, code(3), 0}, {105, ".5", 0}, {106, code(20), 0}}, {}, "00"},
                {4, {}, {}, "00"}};
    }
    ExportEnv env;
    core::TCOVER percent;
    Meter meter;
    bool cancel = false;
};

TEST_F(Phylogeny, NodeStatisticsAndCoverClassesPerReleve)
{
    env.database("Phylo", plots());
    env.select({{1, "Phylo"}, {2, "Phylo"}, {3, "Phylo"}, {4, "Phylo"}});
    exporting::ExportRun run(meter, cancel);
    ASSERT_TRUE(exporting::EXP_PHYLOGEN(run, env.out()));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "phylogen.csv"),
              ExportEnv::crlf({"releve_nr;tot_species_rel;tot_species_phyl;tot_nodes_releve;tot_nodes_pool;"
                               "average;average_pool;stddev;stddev_pool;#_one",
                               "1;2;2;3;6;1.33;0.67;0.577;0.816;2;2;", "2;1;0;0;6;0.00;0.00;0.000;0.000;0;",
                               "3;4;3;5;6;1.60;1.33;0.894;1.033;3;2;3;"}));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "cover.csv"),
              ExportEnv::crlf({"1;0;0;0;0;0;0;0;1;1;", "2;0;0;0;0;1;0;0;0;0;", "3;2;0;1;0;0;0;1;0;0;"}));
    // The four figures again from the node counts of the golden lines, by a python3
    // transcription of the formulas (a division by zero gives 0).
    const auto figures = test_support::runCommand(
        "/usr/bin/python3 -c \"import math\n"
        "def q(a, b): return a / b if b else 0\n"
        "for c in ([1, 2, 1], [], [2, 3, 1, 1, 1]):\n"
        "  n, s, sq, p = len(c), sum(c), sum(x * x for x in c), 6\n"
        "  print('%.2f;%.2f;%.3f;%.3f;' % (q(s, n), q(s, p), math.sqrt(max(0, q(sq - q(s * s, n), n - 1))),"
        " math.sqrt(max(0, q(sq - q(s * s, p), p - 1)))))\"");
    EXPECT_EQ(figures.out, "1.33;0.67;0.577;0.816;\n0.00;0.00;0.000;0.000;\n1.60;1.33;0.894;1.033;\n");
}

// The pieces one by one: the distance of two paths, the classes' bounds, the deviation.
TEST_F(Phylogeny, DistanceClassesAndDeviation)
{
    EXPECT_EQ(exporting::DISTANCE("ABCD", "ABEF"), 5);
    EXPECT_EQ(exporting::DISTANCE("AG", "AGH"), 2);
    const std::pair<double, int> classes[] = {{0, 1},  {1, 1},  {1.01, 2}, {2, 2},  {3, 3},   {4, 4},  {8, 5},
                                              {8.5, 6}, {18, 6}, {38, 7},   {68, 8}, {68.1, 9}, {75, 9}, {100, 9}};
    for (const auto &[p, c] : classes)
        EXPECT_EQ(exporting::TRANSCOVER(p), c) << p;
    EXPECT_NEAR(exporting::STDEV({5, 6, 2}, 13.0 / 3), 2.0816659994661326, 1e-12);
    EXPECT_EQ(exporting::STDEV({7}, 7), 0);
    // Values around 10^9 that differ by little: no digits lost, never NaN.
    EXPECT_NEAR(exporting::STDEV({1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2), 1, 1e-9);
}

// Mode 26: both files are asked about before either is replaced; No keeps both. A cancelled
// run keeps the old files too.
TEST_F(Phylogeny, ExistingFilesAreAskedAboutAndCancelKeepsThem)
{
    env.database("Phylo", plots());
    env.select({{1, "Phylo"}, {2, "Phylo"}, {3, "Phylo"}});
    exporting::registerModeDialog(26, [](exporting::EXPORT &e) { return exporting::Phylogen(e); });
    for (const char *name : {"phylogen.csv", "cover.csv"})
        std::ofstream(env.out() + name) << "old";
    auto &prompt = env.scripted();
    prompt.paths = {env.out()};
    prompt.answers = {true, false};
    exporting::_EXPORT(26);
    EXPECT_EQ(prompt.texts("yesno").size() + prompt.texts("noyes").size(), 2u);
    EXPECT_EQ(ExportEnv::slurp(env.out() + "phylogen.csv"), "old");
    EXPECT_EQ(ExportEnv::slurp(env.out() + "cover.csv"), "old");

    meter.cancelAt = 2;
    meter.cancelFlag = &cancel;
    exporting::ExportRun run(meter, cancel);
    EXPECT_FALSE(exporting::EXP_PHYLOGEN(run, env.out()));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "phylogen.csv"), "old");
    EXPECT_EQ(ExportEnv::slurp(env.out() + "cover.csv"), "old");

    prompt.paths = {env.out()};
    prompt.answers = {true, true};
    exporting::_EXPORT(26);
    EXPECT_EQ(ExportEnv::slurp(env.out() + "cover.csv").substr(0, 4), "1;0;");
}

class MeanDistance : public Phylogeny
{
  protected:
    // Relevé 4 has paths ABCD, AG and AGH: distances 5, 6 and 2.
    std::vector<Plot> distancePlots()
    {
        auto p = plots();
        p[3].rows = {{101, code(5), 0}, {103, code(5), 0}, {104, code(5), 0}};
        return p;
    }
    // {PHYLO_DIST, PHYLO_STDV} by relevé, as stored.
    std::map<long, std::pair<std::string, std::string>> figures()
    {
        std::map<long, std::pair<std::string, std::string>> out;
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
        for (uint32_t r = 1; r <= hab->recCount(); ++r) {
            hab->go(r);
            out[long(hab->get("RELEVE_NR").num())] = {std::string(hab->raw(hab->fieldIndex("PHYLO_DIST"))),
                                                      std::string(hab->raw(hab->fieldIndex("PHYLO_STDV")))};
        }
        return out;
    }
    void open()
    {
        env.global().aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
    }
    std::map<long, std::pair<std::string, std::string>> expected()
    {
        // Relevé 1: ABCD and ABEF; 2: one species; 3: AG and AGH (106 is stored, not on the
        // phylogeny); 4: mean 4.33, deviation 2.08.
        return {{1, {"  5.00", "  0.00"}}, {2, {"  9.99", "  1.00"}}, {3, {"  2.00", "  0.00"}},
                {4, {"  4.33", "  2.08"}}};
    }
    std::string folder;
    core::DbfEntryPtr entry;
};

TEST_F(MeanDistance, StoredPerReleveKeepingThoseOfOneSpecies)
{
    DbShape shape;
    shape.extraHab = {{"PHYLO_DIST", 'N', 6, 2}, {"PHYLO_STDV", 'N', 6, 2}};
    auto p = distancePlots();
    for (Plot &plot : p)
        plot.fields = {{"PHYLO_DIST", Value::number(9.99, 6, 2)}, {"PHYLO_STDV", Value::number(1, 6, 2)}};
    entry = env.database("Phylo", p, shape);
    folder = entry->path;
    open();
    ASSERT_TRUE(exporting::MEANPHYLOGENETICDISTANCE());
    EXPECT_EQ(figures(), expected());
    EXPECT_TRUE(core::workspace().find("hab")->table().shared());
}

// Without the two fields they are added first; relevé 2 keeps empty ones.
TEST_F(MeanDistance, FieldsAddedWhenMissing)
{
    entry = env.database("Phylo", distancePlots());
    folder = entry->path;
    open();
    ASSERT_TRUE(exporting::MEANPHYLOGENETICDISTANCE());
    auto want = expected();
    want[2] = {"      ", "      "};
    EXPECT_EQ(figures(), want);
}

// Another process with the database open: refused, every file as it was.
TEST_F(MeanDistance, AnotherUserIsRefused)
{
    DbShape shape;
    shape.extraHab = {{"PHYLO_DIST", 'N', 6, 2}, {"PHYLO_STDV", 'N', 6, 2}};
    entry = env.database("Phylo", distancePlots(), shape);
    folder = entry->path;
    open();
    database::CLOSEDATABASE(true);
    const auto before = opendb_test::OpenEnv::snapshot(folder);
    open();
    {
        opendb_test::SharedHolder other(folder);
        EXPECT_FALSE(exporting::MEANPHYLOGENETICDISTANCE());
    }
    EXPECT_EQ(env.scripted().texts("stop"), std::vector<std::string>{"Unable to lock the database"});
    database::CLOSEDATABASE(true);
    EXPECT_EQ(opendb_test::OpenEnv::snapshot(folder), before);
}

// Another process held inside its swap: this one cannot open the database meanwhile, and sees
// the new figures once the other has finished.
TEST_F(MeanDistance, AnOpenDuringAnotherRewriteIsRefused)
{
    DbShape shape;
    shape.extraHab = {{"PHYLO_DIST", 'N', 6, 2}, {"PHYLO_STDV", 'N', 6, 2}};
    entry = env.database("Phylo", distancePlots(), shape);
    folder = entry->path;
    open();
    database::CLOSEDATABASE(true);
    bool refused = false;
    const paused_swap::Outcome outcome = paused_swap::run(
        1, commands_test::onOpened(entry, [] { return exporting::MEANPHYLOGENETICDISTANCE(); }),
        [&] { refused = !database::_OPENDATABASE(entry); });
    EXPECT_TRUE(outcome.paused);
    EXPECT_TRUE(outcome.swapped);
    EXPECT_TRUE(refused);
    auto want = expected();
    want[2] = {"      ", "      "};
    EXPECT_EQ(figures(), want);
    open();
}

TEST_F(MeanDistance, KilledAtAnyPointLeavesTheOldOrTheNewTable)
{
    DbShape shape;
    shape.extraHab = {{"PHYLO_DIST", 'N', 6, 2}, {"PHYLO_STDV", 'N', 6, 2}};
    auto p = distancePlots();
    for (Plot &plot : p)
        plot.fields = {{"PHYLO_DIST", Value::number(9.99, 6, 2)}, {"PHYLO_STDV", Value::number(1, 6, 2)}};
    entry = env.database("Phylo", p, shape);
    folder = entry->path;
    open();
    database::CLOSEDATABASE(true);
    const auto pristine = opendb_test::OpenEnv::snapshot(folder);
    const auto old = figures();
    commands_test::expectOldOrNewAfterKills(
        folder, pristine, commands_test::onOpened(entry, [] { return exporting::MEANPHYLOGENETICDISTANCE(); }),
        [&]() -> std::optional<bool> {
            const auto now = figures();
            if (now == old) return false;
            if (now == expected()) return true;
            return std::nullopt;
        },
        2);
}

// FLOR: one record per species row; 37.5 % gives 37.50 and 38; a count too wide for its
// fields leaves them empty and is logged.
TEST_F(Phylogeny, FlorTableAsDbfreadReadsIt)
{
    DbShape shape;
    shape.extraHab = {{"KM_HOK_X", 'N', 7, 3}, {"KM_HOK_Y", 'N', 7, 3}, {"DATE", 'D', 8, 0}, {"IPI", 'C', 3, 0}};
    env.database("Flor",
                 {{1,
                   {{101, "a", 1}, {102, "b", 0}},
                   {{"KM_HOK_X", Value::number(12.345, 7, 3)},
                    {"KM_HOK_Y", Value::number(1.5, 7, 3)},
                    {"DATE", Value::date(xbase::SToD("20010609"))},
                    {"AUTHOR", Value::character("0002")},
                    {"IPI", Value::character("X1")}},
                   "03"},
                  {2, {}, {}, "00"},
                  {3, {{103, count1500(), 0}}, {}, "98"}},
                 shape);
    env.select({{1, "Flor"}, {2, "Flor"}, {3, "Flor"}});
    exporting::ExportRun run(meter, cancel);
    ASSERT_TRUE(exporting::EXP_FLOR(run, env.out() + "flor.txt"));
    EXPECT_FALSE(std::filesystem::exists(env.out() + "flor.txt"));
    // The packed count's bytes stay out of the text; they are compared as stored.
    const auto dump = test_support::runCommand(
        "/usr/bin/python3 -c \"import dbfread\nfor r in dbfread.DBF('" + env.out() +
        "flor.dbf', encoding='cp850'): print('|'.join(str(v) for k, v in r.items() if k != 'COVER_CODE'))\"");
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out, "1|12345|1500|0002|2001|06|09|X1|101|37.5|38\n"
                        "1|12345|1500|0002|2001|06|09|X1|102|90.0|90\n"
                        "3|0|0||||||103|None|None\n");
    auto flor = xbase::DbfTable::open(env.out() + "flor.dbf", {true, true});
    flor->go(3);
    EXPECT_EQ(flor->raw(flor->fieldIndex("COVER_CODE")), count1500());
    EXPECT_EQ(env.logLines().size(), 2u);
}

} // namespace
