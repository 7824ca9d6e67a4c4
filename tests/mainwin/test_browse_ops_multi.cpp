// Several databases opened together: the check counts each, asks when number ranges may
// overlap, marks a database that will not open, and the summary window follows.
#include "mainwin/test_browse_ops_env.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

#include "mainwin/browse_multi.h"
#include "mainwin/test_icons.h"

using namespace browse_ops_test;

namespace
{

// Both ends are included, so 50 to 150 makes 101 relevés. A `last` below `first` gives an empty
// vector.
std::vector<Releve> range(long first, long last)
{
    std::vector<Releve> out;
    for (long n = first; n <= last; ++n)
        out.push_back({n});
    return out;
}

} // namespace

struct MultiDatabases : ::testing::Test, OpsEnv {
    // Databases "Low" (1-100) and "High" (50-150), both chosen, none open.
    void twoOverlapping()
    {
        // The two share the numbers 50 to 100, which is what makes the check ask its question.
        const auto low = entryOf(makeDb("low", range(1, 100)), "low");
        const auto high = entryOf(makeDb("high", range(50, 150)), "high");
        g().aDbfNames = {low, high};
        g().aDbfSels = {low, high};
    }
    // Runs the check on the chosen databases and returns its rows. The total goes to `lastTotal`,
    // the abort flag to `aborted` when the caller passes one.
    std::vector<mainwin::CheckRow> check(bool *aborted = nullptr)
    {
        std::vector<mainwin::CheckRow> rows;
        long total = 0;
        bool abort = false;
        int shown = 0;
        mainwin::CHECKDATABASES(rows, total, abort, [&](const std::vector<mainwin::CheckRow> &r, long) {
            // `shown` goes up with every progress call, so the list must have grown by exactly one
            // row each time: one call per database, none skipped or repeated.
            EXPECT_EQ(r.size(), size_t(++shown));
        });
        if (aborted) *aborted = abort;
        lastTotal = total;
        return rows;
    }
    long lastTotal = 0;
};

TEST_F(MultiDatabases, OverlappingRangesAskAndYesOpensBoth)
{
    twoOverlapping();
    scripted().answers = {true};
    // Starts with the opposite of the expected value, so the expectation also proves that the flag
    // was written.
    bool aborted = true;
    const auto rows = check(&aborted);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(scripted().texts("yesno"),
              std::vector<std::string>{"Releve numbers of LOW and HIGH are possibly overlapping. Continue ?"});
    EXPECT_EQ(rows, (std::vector<mainwin::CheckRow>{{"Low", "100", "Oke"}, {"High", "101", "Oke"}}));
    // The total is the plain sum 100 + 101. The numbers 50 to 100 occur in both databases and are
    // counted twice.
    EXPECT_EQ(lastTotal, 201);
    EXPECT_FALSE(core::workspace().find("hab")); // each is closed again
    EXPECT_EQ(g().aDbfSels.size(), 2u);
}

// The question comes when the second database is reached. After a No only the first has a row, and
// no work area is left open.
TEST_F(MultiDatabases, NoEndsTheCheck)
{
    twoOverlapping();
    scripted().answers = {false};
    bool aborted = false;
    const auto rows = check(&aborted);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(rows, (std::vector<mainwin::CheckRow>{{"Low", "100", "Oke"}}));
    EXPECT_FALSE(core::workspace().find("hab"));
}

// 1-10 and 11-20 touch without sharing a number, and an empty database has no numbers to overlap
// with. The latter is still listed, with the count 0.
TEST_F(MultiDatabases, SeparateRangesAskNothing)
{
    const auto a = entryOf(makeDb("a", range(1, 10)), "a");
    const auto b = entryOf(makeDb("b", range(11, 20)), "b");
    const auto empty = entryOf(makeDb("c", {}), "c");
    g().aDbfSels = {a, b, empty};
    const auto rows = check();
    EXPECT_TRUE(scripted().texts("yesno").empty());
    EXPECT_EQ(rows, (std::vector<mainwin::CheckRow>{{"A", "10", "Oke"}, {"B", "10", "Oke"}, {"C", "0", "Oke"}}));
}

TEST_F(MultiDatabases, ADatabaseThatWillNotOpenShowsOpenError)
{
    const auto good = entryOf(makeDb("good", range(1, 3)), "good");
    auto missing = std::make_shared<core::DbfEntry>();
    missing->name = "Gone";
    // This folder is never created, so the open must fail. The row then has an empty count, not 0,
    // and the check carries on with the next database.
    missing->path = access().cLocPwDir + "gone/";
    missing->flora = "Floraned";
    g().aDbfSels = {missing, good};
    const auto rows = check();
    EXPECT_EQ(rows, (std::vector<mainwin::CheckRow>{{"Gone", "", "Open error"}, {"Good", "3", "Oke"}}));
}

TEST_F(MultiDatabases, TheSummaryWindowListsTheRows)
{
    twoOverlapping();
    scripted().answers = {true};
    QMdiArea mdi;
    QMdiSubWindow *window = mainwin::OpenMultipleDbfs(&mdi);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "2 databases: 201 releves");
    auto *table = window->findChild<QTableWidget *>("MultiRows");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 2);
    // Row 1 is the second database and column 1 holds the counts.
    EXPECT_EQ(table->item(1, 1)->text(), "101");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Status");
    EXPECT_EQ(icons_test::expectTableIcons(window, "summary"), 2);
    // Closing the summary also clears the selection, so no database stays chosen behind it.
    window->close();
    EXPECT_TRUE(g().aDbfSels.empty());
}

// A No gives a null window. Nothing is added to the MDI area, and the selection is emptied just as
// after closing the summary.
TEST_F(MultiDatabases, AnAbortedCheckClosesEverything)
{
    twoOverlapping();
    scripted().answers = {false};
    QMdiArea mdi;
    EXPECT_FALSE(mainwin::OpenMultipleDbfs(&mdi));
    EXPECT_TRUE(g().aDbfSels.empty());
    EXPECT_TRUE(mdi.subWindowList().empty());
}
