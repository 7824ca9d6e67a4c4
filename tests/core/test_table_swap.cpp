// The table swap: the new tables replace the old ones with their memo files; a refused or
// failed swap changes nothing; a process killed at any step leaves, after recovery, the old
// tables or the new ones, complete; journals that are not ours are refused.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "paused_swap.h"

#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/scratch.h"
#include "xbase/dbf_table.h"
#include "xbase/workspace.h"

using namespace core;
namespace fs = std::filesystem;

namespace
{

// Writes a table with `n` records whose character field and memo carry `tag`.
void makeTable(const std::string &path, const std::string &tag, int n, bool memo)
{
    xbase::DbStruct st = {{"SPECIES_NR", 'N', 5, 0}, {"NAME", 'C', 20, 0}};
    if (memo) st.push_back({"AUTHOR", 'M', 10, 0});
    xbase::DbfTable::create(path, st);
    xbase::Workspace ws;
    auto &area = ws.open(path, "t", {.shared = false});
    for (int i = 1; i <= n; ++i) {
        area.appendBlank();
        area.replace("SPECIES_NR", xbase::Value::number(i, 5));
        area.replace("NAME", xbase::Value::character(tag + " " + std::to_string(i)));
        if (memo) area.replace("AUTHOR", xbase::Value::memo(tag + " memo text of record " + std::to_string(i)));
    }
    area.close();
}

std::string upper(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const ScratchDir &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir.path()))
        files[e.path().filename().string()] = dir.read(e.path().filename().string());
    return files;
}

// The bytes of one table's .dbf and .fpt, as a folder snapshot holds them.
std::map<std::string, std::string> tableBytes(const std::map<std::string, std::string> &files,
                                              const std::string &dbf, const std::string &as)
{
    std::map<std::string, std::string> t;
    const std::string stem = dbf.substr(0, dbf.size() - 4), asStem = as.substr(0, as.size() - 4);
    for (const char *ext : {".dbf", ".fpt"})
        if (auto it = files.find(stem + ext); it != files.end()) t[asStem + ext] = it->second;
    return t;
}

// Reads every record's name and memo through the engine: the memo file must fit the table.
std::string contents(const std::string &path)
{
    xbase::Workspace ws;
    auto &area = ws.open(path, "c", {.shared = true, .readOnly = true});
    std::string all;
    for (area.goTop(); !area.eof(); area.skip()) {
        std::string name = area.get("NAME").str();
        name.erase(name.find_last_not_of(' ') + 1);
        all += name + "|";
        if (area.fieldIndex("AUTHOR") >= 0) all += area.get("AUTHOR").str();
        all += "\n";
    }
    return all;
}

struct Layout {
    bool oldTable, oldMemo, newMemo;
};

class TableSwapTest : public ::testing::Test
{
  protected:
    void TearDown() override { setTableSwapHook(nullptr); }

    // The old table "species" and the new "__species", with an old index file.
    void prepare(const Layout &l)
    {
        if (l.oldTable) {
            makeTable(dir / "species.dbf", "old", 3, l.oldMemo);
            dir.write("species.cdx", "stale index");
        }
        makeTable(dir / "__species.dbf", "new", 5, l.newMemo);
        before = snapshot(dir);
        oldBytes = tableBytes(before, "species.dbf", "species.dbf");
        newBytes = tableBytes(before, "__species.dbf", "species.dbf");
    }

    ScratchDir dir;
    ScopedPrompt prompt;
    std::map<std::string, std::string> before, oldBytes, newBytes;
};

TEST_F(TableSwapTest, NewTableTakesThePlaceWithItsMemosAndNothingElseRemains)
{
    const Layout layouts[] = {{true, true, true},  {true, false, true}, {true, true, false},
                              {true, false, false}, {false, false, true}};
    for (const Layout &l : layouts) {
        SCOPED_TRACE(::testing::Message() << l.oldTable << l.oldMemo << l.newMemo);
        for (const auto &e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        prepare(l);
        const std::string expected = contents(dir / "__species.dbf");
        ASSERT_TRUE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
        const auto after = snapshot(dir);
        EXPECT_EQ(after, newBytes); // no aside copy, index, journal or work table is left
        EXPECT_EQ(contents(dir / "species.dbf"), expected);
        EXPECT_TRUE(prompt.scripted.log.empty());
    }
}

TEST_F(TableSwapTest, TableInUseElsewhereIsRefusedAndNothingMoves)
{
    prepare({true, true, true});
    for (const char *held : {"species.dbf", "__species.dbf"}) {
        SCOPED_TRACE(held);
        xbase::Workspace other; // another open file description, as another instance has
        other.open(dir / held, "h", {.shared = true, .readOnly = true});
        EXPECT_FALSE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
        EXPECT_EQ(prompt.scripted.texts("alert").back(),
                  "Unable to replace the table " + upper(dir / "species.dbf") + ": the file is in use by someone else");
        EXPECT_EQ(snapshot(dir), before);
    }
}

// A failure at any step: up to the last move-in the old table stays; after it the new one
// is in place and the swap counts as done.
TEST_F(TableSwapTest, FailedStepLeavesTheOldTableOrFinishes)
{
    prepare({true, true, true});
    std::vector<std::string> steps;
    setTableSwapHook([&](std::string_view s) {
        steps.emplace_back(s);
        return true;
    });
    ASSERT_TRUE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
    const std::vector<std::string> expected = {
        "journal",           "aside species.fpt",       "aside species.dbf", "move __species.fpt",
        "move __species.dbf", "erase species.aside.dbf", "erase species.aside.fpt",
        "erase species.cdx",  "done"};
    EXPECT_EQ(steps, expected);

    for (size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k]);
        for (const auto &e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        setTableSwapHook(nullptr);
        prepare({true, true, true});
        size_t n = 0;
        setTableSwapHook([&](std::string_view) { return n++ != k; });
        const bool ok = swapTables(dir / "species.dbf", dir / "__species.dbf");
        setTableSwapHook(nullptr);
        const bool moved = k >= 5;
        EXPECT_EQ(ok, moved);
        const auto after = snapshot(dir);
        if (!moved) {
            EXPECT_EQ(after, before); // byte-identical, the work table included
        } else {
            EXPECT_EQ(tableBytes(after, "species.dbf", "species.dbf"), newBytes);
            EXPECT_TRUE(recoverTableSwaps(dir.path()));
            EXPECT_EQ(snapshot(dir), newBytes);
        }
    }
}

// A child swapping two tables at once is killed before each step in turn; recovery leaves
// both old tables or both new ones, each readable with its memos.
TEST_F(TableSwapTest, KilledAtEachStepLeavesOldOrNewTablesAfterRecovery)
{
    auto setUp = [&] {
        for (const auto &e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        makeTable(dir / "pwhabita.dbf", "old habita", 3, true);
        makeTable(dir / "pwabund.dbf", "old abund", 4, true);
        dir.write("pwhabita.cdx", "stale");
        makeTable(dir / "habita.dbf", "new habita", 6, true);
        makeTable(dir / "abund.dbf", "new abund", 2, false);
    };
    setUp();
    const std::string oldHab = contents(dir / "pwhabita.dbf"), oldAbu = contents(dir / "pwabund.dbf");
    const std::string newHab = contents(dir / "habita.dbf"), newAbu = contents(dir / "abund.dbf");

    int oldSeen = 0, newSeen = 0;
    for (int k = 0;; ++k) {
        SCOPED_TRACE(k);
        setUp();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int n = 0;
            setTableSwapHook([&](std::string_view) {
                if (n++ == k) ::kill(::getpid(), SIGKILL);
                return true;
            });
            const bool ok = swapTables({{dir / "pwhabita.dbf", dir / "habita.dbf"},
                                        {dir / "pwabund.dbf", dir / "abund.dbf"}});
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            ASSERT_GT(k, 8);
            break;
        }
        ASSERT_TRUE(recoverTableSwaps(dir.path()));
        EXPECT_TRUE(swapJournals(dir.path()).empty());
        const std::string hab = contents(dir / "pwhabita.dbf"), abu = contents(dir / "pwabund.dbf");
        if (hab == oldHab) {
            EXPECT_EQ(abu, oldAbu);
            ++oldSeen;
        } else {
            EXPECT_EQ(hab, newHab);
            EXPECT_EQ(abu, newAbu);
            EXPECT_FALSE(fs::exists(dir / "pwabund.fpt")); // the old memo file went with its table
            EXPECT_FALSE(fs::exists(dir / "pwhabita.cdx"));  // the stale index went too
            ++newSeen;
        }
        for (const auto &e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".aside"), std::string::npos);
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

TEST_F(TableSwapTest, JournalsThatAreNotOursAreLeftAloneWithAMessage)
{
    const std::pair<const char *, const char *> cases[] = {
        {"garbage.swap", "not a journal\n"},
        {"outside.swap", "plotdesk table swap 1\ntable\tspecies.dbf\tspecies.fpt\t../x.dbf\t\t\t\n"},
        {"empty.swap", "plotdesk table swap 1\n"},
    };
    makeTable(dir / "species.dbf", "old", 2, true);
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        dir.write(name, text);
        const auto before = snapshot(dir);
        EXPECT_FALSE(recoverTableSwap(dir / name));
        EXPECT_EQ(snapshot(dir), before);
        EXPECT_EQ(prompt.scripted.texts("alert").back(),
                  "Unable to read the journal " + upper(dir / name) + " of an unfinished table replacement");
        fs::remove(dir / name);
    }
}

TEST_F(TableSwapTest, UnfinishedSwapBlocksTheNextUntilRecovered)
{
    prepare({true, true, true});
    setTableSwapHook([](std::string_view s) { return s != "done"; });
    ASSERT_TRUE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
    setTableSwapHook(nullptr);
    ASSERT_EQ(swapJournals(dir.path()).size(), 1u);
    makeTable(dir / "__species.dbf", "newer", 1, false);
    EXPECT_FALSE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
    EXPECT_TRUE(recoverTableSwaps(dir.path()));
    EXPECT_TRUE(swapTables(dir / "species.dbf", dir / "__species.dbf"));
    EXPECT_EQ(contents(dir / "species.dbf"), "newer 1|\n");
}

} // namespace

namespace
{

// A journal whose new table has gone (say, erased by hand) cannot be finished: recovery
// moves the old table back from aside.
TEST_F(TableSwapTest, RecoveryWithoutTheNewTableMovesTheOldOneBack)
{
    prepare({true, true, true});
    const std::string old = contents(dir / "species.dbf");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setTableSwapHook([](std::string_view s) {
            if (s == "move __species.dbf") ::kill(::getpid(), SIGKILL);
            return true;
        });
        _exit(swapTables(dir / "species.dbf", dir / "__species.dbf") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_FALSE(fs::exists(dir / "species.dbf"));
    fs::remove(dir / "__species.dbf");
    EXPECT_TRUE(recoverTableSwaps(dir.path()));
    EXPECT_EQ(contents(dir / "species.dbf"), old);
    EXPECT_EQ(tableBytes(snapshot(dir), "species.dbf", "species.dbf"), oldBytes);
    EXPECT_TRUE(swapJournals(dir.path()).empty());
}

} // namespace

namespace
{

// Another instance's swap held before each step while this one recovers the folder: the
// recovery leaves the running swap alone, which then ends with the new tables exactly when
// it says so, the old ones otherwise, complete either way.
TEST_F(TableSwapTest, RecoveryLeavesASwapInProgressAlone)
{
    const auto clear = [&] {
        for (const auto &e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
    };
    std::string oldHab, newHab;
    const int steps = paused_swap::eachStep(
        [&] {
            clear();
            prepare({true, true, true});
            oldHab = contents(dir / "species.dbf");
            newHab = contents(dir / "__species.dbf");
        },
        [&] { return swapTables(dir / "species.dbf", dir / "__species.dbf"); },
        [&] { EXPECT_TRUE(recoverTableSwaps(dir.path())); },
        [&](bool swapped) {
            EXPECT_EQ(contents(dir / "species.dbf"), swapped ? newHab : oldHab);
            EXPECT_TRUE(snapshot(dir) == (swapped ? newBytes : before)) << "files beside the table";
        });
    EXPECT_EQ(steps, 9);
}

} // namespace
