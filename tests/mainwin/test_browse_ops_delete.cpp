// Deleting relevés: the dialog's count, PACKDATABASE on the database held exclusively, and the
// command's way back to a shared open after Delete, Cancel and a refused exclusive open.
#include "mainwin/test_browse_ops_env.h"

#include "database/catalogue.h"
#include "mainwin/browse_delete.h"
#include "platform/paths.h"

using namespace browse_ops_test;

namespace
{

// The dialog: answers with the range and list it is given, or cancels.
struct FakeDeleteWindow : mainwin::DeleteWindow {
    // While this is empty the dialog counts as cancelled. Otherwise the same range and list are
    // handed over on every run.
    std::optional<std::pair<core::ReleveRange, std::vector<long>>> answer;
    // Gets one entry per run, even a cancelled one, so its size tells how often the dialog was
    // shown and an empty vector means it never came up.
    std::vector<long> shownMarked;
    bool run(mainwin::DeleteForm &form) override
    {
        shownMarked.push_back(form.marked);
        if (!answer) return false;
        form.range = answer->first;
        form.list = answer->second;
        return true;
    }
};

// Counts the requests to close and show the header browse. Closing also closes the database for
// real, so the command under test must open it again itself.
struct FakeOpener : database::HeaderBrowseOpener {
    int opened = 0, closed = 0;
    void openHeaderBrowse(bool) override { ++opened; }
    void openMultiBrowse() override {}
    void closeHeaderBrowse() override
    {
        ++closed;
        database::CLOSEDATABASE();
    }
};

// Gives every relevé one remarks piece, so that the remarks table, like the header table, has a
// record to lose for each number.
std::vector<Releve> numbered(std::initializer_list<long> numbers)
{
    std::vector<Releve> out;
    for (long n : numbers)
        out.push_back({n, "", {"piece of " + std::to_string(n)}});
    return out;
}

// Two rows per relevé make a deletion that stops after the first matching species row visible: the
// number would still turn up in the table.
std::vector<SpeciesRow> twoEach(std::initializer_list<long> numbers)
{
    std::vector<SpeciesRow> out;
    for (long n : numbers) {
        out.push_back({n, 10, "1 ", 1});
        out.push_back({n, 11, "2 ", 2});
    }
    return out;
}

} // namespace

struct DeleteReleves : ::testing::Test, OpsEnv {
    DeleteReleves()
    {
        // The installed pointers refer to members of this fixture. The destructor's body takes
        // them out again before those members are destroyed.
        mainwin::installDeleteWindow(&window);
        database::installHeaderBrowseOpener(&opener);
    }
    ~DeleteReleves() override
    {
        database::installHeaderBrowseOpener(nullptr);
        mainwin::installDeleteWindow(nullptr);
    }
    // Returns the distinct relevé numbers among a table's live records, in ascending order. The
    // sort has to come first because std::unique drops only neighbouring duplicates; the two
    // species rows of a relevé thus become one number.
    std::vector<long> numbersIn(const std::string &file)
    {
        std::vector<long> out;
        for (const std::string &line : records(file))
            out.push_back(std::stol(value(line, "RELEVE_NR")));
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }
    FakeDeleteWindow window;
    FakeOpener opener;
};

TEST_F(DeleteReleves, TheDialogCountsMarksRangeAndList)
{
    // The count is the plain sum of marks, range and list: 2 marks, range 5-10 (6 numbers) and a
    // list of 2 give 10. A range starting at 0 counts from 1, so 0-10 gives 10 and 0-0 gives
    // nothing, while a 0 in the list does count. A reversed range such as 10-5 counts as empty,
    // not as a negative number.
    struct Case {
        long marked;
        core::ReleveRange range;
        std::vector<long> list;
        long count;
        std::string text;
    } cases[] = {
        {3, {0, 0}, {}, 3, "3 releves are"},
        {0, {5, 10}, {}, 6, "6 releves are"},
        {0, {0, 10}, {}, 10, "10 releves are"},
        {0, {0, 0}, {}, 0, "0 releves are"},
        {0, {7, 7}, {}, 1, "1 releve is"},
        {2, {5, 10}, {1, 2}, 10, "10 releves are"},
        {0, {10, 5}, {}, 0, "0 releves are"},
        {0, {0, 0}, {0}, 1, "1 releve is"},
    };
    for (const Case &c : cases) {
        const mainwin::DeleteForm form{c.marked, c.range, c.list};
        EXPECT_EQ(form.count(), c.count) << c.text;
        EXPECT_EQ(form.countText(), c.text);
    }
    EXPECT_EQ(mainwin::deleteQuestion(6), "Do you really want to delete 6 releve(s)?");
}

TEST_F(DeleteReleves, PackingLeavesNoDeletedRecordAndNoIndexFile)
{
    open(numbered({0, 1, 4, 5, 10, 11, 12}), twoEach({0, 1, 4, 5, 10, 11, 12}));
    // Packing needs the tables exclusively, so the shared open is closed first and the entry
    // opened again with the exclusive flag.
    database::CLOSEDATABASE(true);
    ASSERT_TRUE(database::_OPENDATABASE(entry, true));
    // The mark takes 12 and the range takes 1, 4, 5 and 10, which makes five. Relevé 0 stays
    // although the range starts at 0, and 11 was never chosen.
    EXPECT_EQ(mainwin::PACKDATABASE({12}, {0, 10}, {}), 5);
    database::CLOSEDATABASE(true);
    // Database and administration table are both closed before a separate Python process reads the
    // files from disk.
    admin.Close();
    for (const char *file : {"pwhabita", "pwabund", "remarks"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(platform::findFile(folder, std::string(file) + ".cdx"));
        EXPECT_EQ(deletedCount(std::string(file) + ".dbf"), 0);
        EXPECT_EQ(numbersIn(std::string(file) + ".dbf"), (std::vector<long>{0, 11}));
    }
    EXPECT_EQ(deletedCount("PwAdmin.dbf"), 0);
}

// On a shared open the call returns 0 and leaves the marked relevé in place; it does not fall back
// to deleting without packing.
TEST_F(DeleteReleves, PackingRefusesASharedOpen)
{
    open(numbered({1, 2}), {});
    EXPECT_EQ(mainwin::PACKDATABASE({1}, {}, {}), 0);
    database::CLOSEDATABASE(true);
    admin.Close();
    EXPECT_EQ(numbersIn("pwhabita.dbf"), (std::vector<long>{1, 2}));
}

TEST_F(DeleteReleves, DeleteRemovesWhatWasCountedAndShowsTheDatabaseAgain)
{
    struct Case {
        std::vector<long> marks;
        core::ReleveRange range;
        std::vector<long> list;
        // The numbers that must remain, the same in all three tables. In the last case the marks 4
        // and 12 and the listed 1 go, which leaves 0, 5, 10 and 11.
        std::vector<long> left;
    } cases[] = {
        {{}, {5, 10}, {}, {0, 1, 4, 11, 12}},
        {{}, {0, 10}, {}, {0, 11, 12}},
        {{4, 12}, {}, {1}, {0, 5, 10, 11}},
    };
    for (const Case &c : cases) {
        open(numbered({0, 1, 4, 5, 10, 11, 12}), twoEach({0, 1, 4, 5, 10, 11, 12}));
        FakeHost host;
        host.marks = c.marks;
        window.answer = std::make_pair(c.range, c.list);
        mainwin::DELRELEVES(host);
        EXPECT_EQ(window.shownMarked.back(), long(c.marks.size()));
        // The browse is closed once for the exclusive work and shown once afterwards, when "hab"
        // must be open shared again.
        EXPECT_EQ(opener.closed, 1);
        EXPECT_EQ(opener.opened, 1);
        ASSERT_EQ(g().aDbfSels.size(), 1u);
        xbase::WorkArea *hab = core::workspace().find("hab");
        ASSERT_TRUE(hab);
        EXPECT_TRUE(hab->table().shared());
        database::CLOSEDATABASE(true);
        admin.Close();
        EXPECT_EQ(numbersIn("pwhabita.dbf"), c.left);
        EXPECT_EQ(numbersIn("pwabund.dbf"), c.left);
        EXPECT_EQ(numbersIn("remarks.dbf"), c.left);
        EXPECT_EQ(deletedCount("pwabund.dbf"), 0);
        EXPECT_TRUE(tablesFree(folder, false));
        // Every case builds its database under the same default name, so the folder is removed and
        // the opener's counters are set back to zero before the next round.
        std::filesystem::remove_all(folder);
        opener = {};
    }
}

// No answer is set, so the dialog cancels. The header browse is never closed on this path; the
// host is asked for its default order and a view reset instead.
TEST_F(DeleteReleves, CancelOpensTheDatabaseSharedAgain)
{
    open(numbered({1, 2}), twoEach({1, 2}));
    FakeHost host;
    mainwin::DELRELEVES(host);
    EXPECT_EQ(window.shownMarked.size(), 1u);
    EXPECT_EQ(host.defOrder, 1);
    EXPECT_GE(host.resets, 1);
    EXPECT_EQ(opener.closed, 0);
    xbase::WorkArea *hab = core::workspace().find("hab");
    ASSERT_TRUE(hab);
    EXPECT_TRUE(hab->table().shared());
    EXPECT_TRUE(tablesFree(folder, false));
    EXPECT_EQ(numbersIn("pwhabita.dbf"), (std::vector<long>{1, 2}));
}

TEST_F(DeleteReleves, AnotherUserKeepsTheDatabaseWhole)
{
    open(numbered({1, 2}), {});
    // The other holder must be in place before the command starts. The exclusive open then fails
    // before the dialog is reached, so nothing is shown although an answer is ready, and the
    // database is open again at the end.
    SharedHolder other(folder);
    ASSERT_TRUE(other.held());
    FakeHost host;
    window.answer = std::make_pair(core::ReleveRange{1, 2}, std::vector<long>{});
    mainwin::DELRELEVES(host);
    EXPECT_EQ(scripted().texts("stop"), std::vector<std::string>{"Unable to open the database in EXCLUSIVE mode"});
    EXPECT_TRUE(window.shownMarked.empty());
    EXPECT_TRUE(core::workspace().find("hab"));
    EXPECT_EQ(numbersIn("pwhabita.dbf"), (std::vector<long>{1, 2}));
}
