// The comparison over real tables: the open database against itself and against a second
// one opened read-only, the browse's order and filter, the year, the side-by-side view, the
// saved text, and the tables left as they were.
#include "compare_env.h"

#include "core/errors.h"

#include <gtest/gtest.h>

using namespace compare_test;
using analysis::SpeciesRow;

namespace
{

// Runs the comparison over small tables whose results can be worked out by hand. SetUp() writes
// and opens dunes(), and heath() serves as the second database. A test builds a TCOMPARE, calls
// OpenIndex() and then Calculate(), and reads the rows, the saved text or the two-relevé view.
// Prompts and windows are replaced by recording objects, so nothing waits for a user. Two relevés
// that both hold this species list are expected to score 1.000.
const std::vector<SpeciesRow> kThree = {{1, 0, "3 "}, {2, 0, "2a"}, {3, 0, "+ "}};

// 1 and 2 are equal but for the date, 3 has no species, and 4 shares just species 2 with them. 5
// uses scale "77", which coverScales() does not contain.
std::vector<Releve> dunes()
{
    return {{1, "19950601", "01", kThree},
            {2, "19950702", "01", kThree},
            {3, "19960101", "01", {}},
            {4, "19950815", "01", {{2, 0, "2a"}, {4, 0, "1 "}}},
            {5, "19950901", "77", {{1, 0, "3 "}}}};
}

// 101 has the species of kThree with other covers, so it equals relevé 1 by presence but not by
// cover. 102 is a true copy from another year, 103 a deleted copy that must not turn up, and 104
// is empty.
std::vector<Releve> heath()
{
    return {{101, "19950601", "01", {{1, 0, "5 "}, {2, 0, "5 "}, {3, 0, "5 "}}},
            {102, "19960601", "01", kThree},
            {103, "19950601", "01", kThree, true},
            {104, "19950601", "01", {}}};
}

// Windows that record what they are shown.
struct Shown : analysis::CompareWindows {
    std::vector<std::pair<analysis::ReleveLines, analysis::ReleveLines>> views;
    void compareReleves(const analysis::ReleveLines &source, const analysis::ReleveLines &target) override
    {
        views.emplace_back(source, target);
    }
};

class CompareTables : public ::testing::Test
{
  protected:
    // The workspace is shared by the whole program, so the deleted setting is put back here in
    // case an earlier test changed it. The tables must be written before they are opened.
    void SetUp() override
    {
        core::workspace().setDeletedHidden(true);
        source = env.database("Dunes", dunes());
        env.open(source);
        analysis::setCompareWindows(&shown);
    }
    // The installed pointer refers to a member of this fixture and is withdrawn before that member
    // is destroyed.
    void TearDown() override { analysis::setCompareWindows(nullptr); }

    // Trailing blanks are trimmed but each slot still ends in "|", so empty slots stay countable:
    // a row with one partner and three empty slots ends in "||||".
    std::vector<std::string> texts(const analysis::TCOMPARE &c)
    {
        std::vector<std::string> out;
        for (const auto &row : c.Rows()) {
            std::string line = row.releve + ":";
            for (const auto &s : row.slot)
                line += std::string(xbase::RTrim(s)) + "|";
            out.push_back(line);
        }
        return out;
    }

    CompareEnv env;
    Shown shown;
    core::DbfEntryPtr source;
};

TEST_F(CompareTables, SameDatabaseSavesItsRowsBestFirst)
{
    core::ERRORS errors;
    core::installErrors(&errors);
    analysis::TCOMPARE compare(source);
    ASSERT_TRUE(compare.OpenIndex());
    std::vector<std::pair<long long, long long>> meter;
    ASSERT_TRUE(compare.Calculate([&](long long d, long long t) { meter.emplace_back(d, t); }));
    EXPECT_FALSE(compare.lDifferent);
    EXPECT_EQ(compare.nPairs, 3); // 1-2, 1-4 and 2-4 share a species; 5 is on no loaded scale
    ASSERT_FALSE(meter.empty());
    // The last call but one reports completion; one more call follows it.
    EXPECT_EQ(meter[meter.size() - 2], (std::pair<long long, long long>{10, 10}));
    // A pair is listed once, under its earlier relevé, so row 2 does not repeat 1. Row 4 has only
    // 5 after it, which cannot be compared. The 0.226 can be checked with ln(percentage + 1) as
    // weights: 1 has 38, 8 and 2 percent, 4 has 8 and 3, they share the 8, and 4.83 / (19.46 +
    // 6.75 - 4.83) = 0.226.
    EXPECT_EQ(texts(compare), (std::vector<std::string>{
                                  "     1:     2 (1.000)|     4 (0.226)|||", "     2:     4 (0.226)||||",
                                  "     3:Not compared||||", "     4:Not compared||||"}));
    const std::string path = env.env.root.path() + "index.txt";
    // Queued before Save(), whose prompt takes its answer from this list.
    env.ui.scripted.paths.push_back(path);
    ASSERT_TRUE(compare.Save());
    const std::string blank(14, ' ');
    // Each of the four slots is 14 characters wide and followed by a blank, also when empty, so
    // the columns line up.
    EXPECT_EQ(fileBytes(path), "     1 ->      2 (1.000)      4 (0.226) " + blank + " " + blank + " \r\n" +
                                   "     2 ->      4 (0.226) " + blank + " " + blank + " " + blank + " \r\n" +
                                   "     3 -> Not compared   " + blank + " " + blank + " " + blank + " \r\n" +
                                   "     4 -> Not compared   " + blank + " " + blank + " " + blank + " \r\n");
    EXPECT_EQ(env.ui.scripted.log.back().kind, "save");
    EXPECT_EQ(env.ui.scripted.log.back().title, "Save index as...");
    // Relevé 5's scale is not loaded: left out, and named in the message log.
    ASSERT_EQ(errors.lineCount(), 1u);
    // The relevé is reported once, not once for each pair it would have been part of.
    EXPECT_EQ(errors.line(1).at(0), "5");
    EXPECT_EQ(errors.line(1).at(1), "Cover scale '77' is not loaded: not compared");
    // errors is local to this test, so the program-wide pointer to it is withdrawn before it goes
    // out of scope.
    core::installErrors(nullptr);
}

TEST_F(CompareTables, OtherDatabaseByYearInTheBrowsesFilter)
{
    const auto target = env.database("Heath", heath());
    // Taken after both databases are written and before the comparison opens the second one; the
    // same files are read again at the end.
    std::map<std::string, std::string> before;
    for (const auto &folder : {source->path, target->path})
        for (const auto &f : std::filesystem::directory_iterator(folder))
            before[f.path().string()] = fileBytes(f.path().string());
    // Set on the browse's own area, which is how relevé 2 drops out of the source rows below.
    core::workspace().area("hab").setFilter("RELEVE_NR <> 2");
    {
        analysis::TCOMPARE compare(target);
        compare.nMethod = 2;
        compare.lYear = true;
        ASSERT_TRUE(compare.OpenIndex());
        ASSERT_TRUE(compare.Calculate());
        EXPECT_TRUE(compare.lDifferent);
        // By presence, the score is shared species over species in either relevé: 5 has one of
        // 101's three (0.333), 4 shares one of four (0.250). Rows follow the score, so 5 comes
        // before 4. Relevé 5 takes part here because presence needs no cover scale, and 102 is
        // kept out by its year.
        EXPECT_EQ(texts(compare),
                  (std::vector<std::string>{"     1:   101 (1.000)||||", "     5:   101 (0.333)||||",
                                            "     4:   101 (0.250)||||", "     3:Not compared||||"}));
        // Quantitative, every year: the copy of 1 in 1996 is found; 5's scale is not loaded.
        compare.nMethod = 1;
        compare.lYear = false;
        // The same object is calculated again, and its rows are replaced rather than added to:
        // there are four once more.
        ASSERT_TRUE(compare.Calculate());
        const auto rows = texts(compare);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0].substr(0, 21), "     1:   102 (1.000)");
        EXPECT_EQ(rows[3], "     5:Not compared||||");

        // Row 0, column 1 is the best match of the first row, relevé 102.
        compare.View2Rel(0, 1);
        ASSERT_EQ(shown.views.size(), 1u);
        EXPECT_EQ(shown.views[0].first.releve, "     1");
        EXPECT_EQ(shown.views[0].second.releve, "   102");
        EXPECT_EQ(
            shown.views[0].second.lines,
            (std::vector<std::string>{"1: code unknown\t3", "2: code unknown\t2a", "3: code unknown\t+"}));
        // Neither column names a target: 1 has two possible partners, 101 and 102, so slot 4 is
        // empty. Both calls must give the notice and open no view.
        for (int column : {0, 4}) {
            compare.View2Rel(0, column);
            EXPECT_EQ(env.ui.scripted.texts("info").back(), analysis::kSelectTarget) << column;
        }
        EXPECT_EQ(shown.views.size(), 1u);
        // Closing must remove both the comparison's work areas and its index files on disk.
        compare.Close();
        EXPECT_EQ(core::workspace().find("_hab"), nullptr);
        EXPECT_EQ(core::workspace().find("index"), nullptr);
        EXPECT_FALSE(std::filesystem::exists(compare.cFile + ".dbf"));
        EXPECT_FALSE(std::filesystem::exists(compare.cFile + ".cdx"));
    }
    for (const auto &[path, bytes] : before)
        EXPECT_EQ(fileBytes(path), bytes) << path;
}

// A relevé whose species rows lie in two places of the species table is read whole.
TEST_F(CompareTables, RowsApartInTheSpeciesTable)
{
    auto entry =
        env.database("Split", {{1, "19950601", "01", {{1, 0, "3 "}}, false, {{2, 0, "2a"}, {3, 0, "+ "}}},
                               {2, "19950601", "01", kThree}});
    // SetUp() already holds "hab" and "abu" for Dunes, and the workspace refuses an alias that is
    // in use.
    core::workspace().closeAll();
    env.open(entry);
    analysis::TCOMPARE compare(entry);
    ASSERT_TRUE(compare.OpenIndex());
    ASSERT_TRUE(compare.Calculate());
    // The species table holds one row of relevé 1, then the three of relevé 2, then the other two
    // of 1. Reading just the first stretch would leave 1 with a single species and a score below
    // 1.000.
    EXPECT_EQ(texts(compare), (std::vector<std::string>{"     1:     2 (1.000)||||"}));
}

TEST_F(CompareTables, RefusalsAreNamed)
{
    auto missing = std::make_shared<core::DbfEntry>();
    missing->name = "Gone";
    missing->path = env.folderOf("Gone");
    analysis::TCOMPARE compare(missing);
    // The index opens although the database folder was never written; the missing database shows
    // up in Calculate().
    ASSERT_TRUE(compare.OpenIndex());
    EXPECT_FALSE(compare.Calculate());
    ASSERT_FALSE(env.ui.scripted.texts("alert").empty());
    EXPECT_TRUE(env.ui.scripted.texts("alert").back().starts_with("Unable to open database Gone\r\n"));

    analysis::TCOMPARE nowhere(source);
    // Replaced after construction, so that the index table is asked for in a folder that does not
    // exist.
    nowhere.cFile = env.env.root.path() + "no/such/folder/index";
    EXPECT_FALSE(nowhere.Dialog());
    EXPECT_EQ(env.ui.scripted.texts("alert").back(), "Unable to open " + nowhere.cFile + ".dbf");

    const std::string bad = env.env.root.path() + "no/such/folder/index.txt";
    // SaveTo() is given the path directly, so no prompt answer is queued.
    EXPECT_FALSE(compare.SaveTo(bad));
    EXPECT_EQ(env.ui.scripted.texts("alert").back(), "Unable to create " + bad);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

} // namespace
