// REBUILD and EXTENDDBF: memos and live records carried over (read back by python3-dbfread),
// values that cannot be stored logged per relevé and left empty, the old table kept when the
// new one cannot be moved in, and a process killed at any moment leaving the old database or
// the new one, complete and in the catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "database/test_rebuild_env.h"
#include "platform/paths.h"
#include "second_appender.h"

namespace
{

using namespace rebuild_test;
using xbase::FieldDef;
namespace fs = std::filesystem;

// The current header structure with `change` applied.
xbase::DbStruct headerWith(std::function<void(xbase::DbStruct &)> change)
{
    auto s = RebuildEnv::memoHeader();
    change(s);
    return s;
}

FieldDef &field(xbase::DbStruct &s, const std::string &name)
{
    for (auto &f : s)
        if (f.name == name) return f;
    throw std::logic_error("no field " + name);
}

class Rebuild : public ::testing::Test
{
  protected:
    core::DbfEntryPtr openAlone(const std::string &name, long n, const std::set<long> &deleted = {})
    {
        auto entry = t.memoDatabase(name, n, deleted);
        EXPECT_TRUE(database::_OPENDATABASE(entry, true));
        return entry;
    }
    RebuildEnv t;
};

TEST_F(Rebuild, MemosStayAndDeletedRecordsGo)
{
    const auto entry = openAlone("memo", 10, {3, 7});
    const auto rows = headerWith([](auto &s) { s.push_back({"EXTRA", 'C', 4, 2}); });
    ASSERT_TRUE(database::REBUILD(entry, 1, rows));
    EXPECT_EQ(core::workspace().find("hab"), nullptr);
    const auto dump = OpenEnv::dump(entry->path + "pwhabita.dbf");
    ASSERT_EQ(dump.size(), 9u);
    // "C" rows get no decimals.
    EXPECT_EQ(OpenEnv::fieldsOf(dump[0]).back(), "EXTRA C 4 0");
    std::vector<std::string> numbers;
    for (size_t i = 1; i < dump.size(); ++i) {
        const long releve = std::stol(OpenEnv::value(dump[i], "RELEVE_NR"));
        numbers.push_back(std::to_string(releve));
        EXPECT_EQ(OpenEnv::value(dump[i], "NOTES"), memoText(releve)) << releve;
        EXPECT_EQ(OpenEnv::value(dump[i], "E37"), releve % 2 ? "v" + std::to_string(releve) : "") << releve;
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "4", "5", "6", "8", "9", "10"}));
    // Deleted records are gone, not carried over as deleted ones.
    EXPECT_EQ(xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true})->recCount(), 8u);
    // The species table the same way.
    auto species = database::abuStruct(true);
    species.push_back({"COVER_PERC", 'N', 5, 1});
    ASSERT_TRUE(database::REBUILD(entry, 2, species));
    EXPECT_EQ(commands_test::numbersOf(entry->path + "pwabund.dbf").size(), 16u);
    database::CLOSEDATABASE();
    // No aside or work table is left, and the rebuilt tables have no index file until the
    // next open builds their tags.
    for (const char *name : {"pwhab.dbf", "pwhab.fpt", "habita.dbf", "habita.fpt", "pwab.dbf", "abund.dbf",
                             "pwhabita.cdx", "pwabund.cdx", "pwhabita.swap", "pwabund.swap"})
        EXPECT_EQ(RebuildEnv::files(entry->path).count(name), 0u) << name;
    EXPECT_TRUE(database::_OPENDATABASE(entry));
}

TEST_F(Rebuild, TextIntoNumberLogsEachReleveThatHadAValue)
{
    const auto entry = openAlone("c2n", 6, {5});
    const auto rows = headerWith([](auto &s) { field(s, "E37") = {"E37", 'N', 5, 0}; });
    ASSERT_TRUE(database::REBUILD(entry, 1, rows));
    // Relevés 1 and 3 had a value (5 is deleted; even relevés had none).
    ASSERT_EQ(t.errors.lineCount(), 2u);
    EXPECT_EQ(t.errors.line(1).at(0), "1");
    EXPECT_EQ(t.errors.line(2).at(0), "3");
    for (const std::string &line : t.log()) {
        EXPECT_TRUE(line.starts_with("Field E37 not copied (")) << line;
        EXPECT_TRUE(line.ends_with(")")) << line;
        EXPECT_NE(line.find("mismatch"), std::string::npos) << line;
    }
    auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
    const int e37 = hab->fieldIndex("E37");
    for (uint32_t r = 1; r <= hab->recCount(); ++r) {
        hab->go(r);
        EXPECT_EQ(hab->raw(e37), "     ") << r;
    }
}

TEST_F(Rebuild, NumberTooWideIsLoggedNotStarred)
{
    const auto entry = openAlone("wide", 102);
    const auto rows = headerWith([](auto &s) { field(s, "E38") = {"E38", 'N', 3, 1}; });
    ASSERT_TRUE(database::REBUILD(entry, 1, rows));
    EXPECT_EQ(t.log(), std::vector<std::string>(3, "Field E38 not copied (value too wide for field E38)"));
    EXPECT_EQ(t.errors.line(1).at(0), "100");
    auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
    const int e38 = hab->fieldIndex("E38");
    for (uint32_t r = 1; r <= hab->recCount(); ++r) {
        hab->go(r);
        EXPECT_EQ(hab->raw(e38), r >= 100 ? "   " : xbase::Str(double(r) / 10, 3, 1)) << r;
    }
}

TEST_F(Rebuild, OldTableStaysWhenTheNewOneCannotMoveIn)
{
    struct Case {
        const char *failing;     // the swap step made to fail ("" none)
        bool staleAside = false; // pwhab.dbf is there already
    };
    const Case cases[] = {{"move habita.dbf"}, {"move habita.fpt"}, {"aside pwhabita.dbf"}, {"", true}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        const auto entry = t.memoDatabase("rollback" + std::to_string(n++), 5, {2});
        const std::string path = entry->path + "pwhabita.dbf";
        if (c.staleAside) xbase::DbfTable::create(entry->path + "pwhab.dbf", {{"OLD", 'C', 1, 0}});
        const std::string old = RebuildEnv::contents(path);
        const auto oldMemo = OpenEnv::snapshot(entry->path)[entry->path + "pwhabita.fpt"];
        ASSERT_TRUE(database::_OPENDATABASE(entry, true));
        core::setTableSwapHook([&](std::string_view step) { return step != c.failing; });
        t.scripted().log.clear();
        EXPECT_FALSE(database::REBUILD(entry, 1, headerWith([](auto &s) { s.push_back({"X", 'C', 1, 0}); })));
        core::setTableSwapHook({});
        EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to modify " + path});
        EXPECT_EQ(RebuildEnv::contents(path), old);
        EXPECT_EQ(OpenEnv::snapshot(entry->path)[entry->path + "pwhabita.fpt"], oldMemo);
        const auto files = RebuildEnv::files(entry->path);
        EXPECT_EQ(files.count("pwhab.dbf"), c.staleAside ? 1u : 0u);
        EXPECT_EQ(files.count("pwhab.fpt"), 0u);
        // The new table is left beside the old one, which stays in use.
        EXPECT_EQ(files.count("habita.dbf"), 1u);
        EXPECT_TRUE(core::swapJournals(entry->path).empty());
        database::CLOSEDATABASE();
        EXPECT_TRUE(database::_OPENDATABASE(entry, true));
        database::CLOSEDATABASE();
    }
}

// A rebuild the user cancels must not move a partial table in.
TEST_F(Rebuild, CancelledRebuildKeepsTheOldTable)
{
    const auto entry = t.memoDatabase("cancelled", 200, {4});
    const std::string old = RebuildEnv::contents(entry->path + "pwhabita.dbf");
    ASSERT_TRUE(database::_OPENDATABASE(entry, true));
    t.scripted().cancelAfterSteps = 2;
    EXPECT_FALSE(database::REBUILD(entry, 1, headerWith([](auto &s) { s.push_back({"X", 'C', 1, 0}); })));
    database::CLOSEDATABASE();
    EXPECT_EQ(RebuildEnv::contents(entry->path + "pwhabita.dbf"), old);
    const auto files = RebuildEnv::files(entry->path);
    EXPECT_EQ(files.count("habita.dbf") + files.count("habita.fpt") + files.count("pwhab.dbf"), 0u);
}

TEST_F(Rebuild, ExtendReopensTheDatabaseInANewBrowse)
{
    const auto entry = t.memoDatabase("extend", 4, {1});
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    t.g().aDbfSels = {entry};
    core::workspace().area("hab").goBottom();
    std::vector<std::string> texts;
    const auto rows = headerWith([](auto &s) { s.push_back({"COMPUTED", 'N', 8, 2}); });
    ASSERT_TRUE(database::EXTENDDBF(nullptr, [&](const std::string &s) { texts.push_back(s); }, rows, entry));
    EXPECT_EQ(texts, std::vector<std::string>{"Extending database..."});
    EXPECT_EQ(t.browseClosed, 1);
    EXPECT_EQ(t.browseOpened, 1);
    ASSERT_EQ(t.g().aDbfSels.size(), 1u);
    xbase::WorkArea &hab = core::workspace().area("hab");
    EXPECT_EQ(hab.fieldIndex("COMPUTED"), int(rows.size()) - 1);
    EXPECT_EQ(hab.recNo(), 1u);
    EXPECT_EQ(hab.recCount(), 3u);
    EXPECT_EQ(hab.get("NOTES").str(), memoText(2));
    // Opened shared: another instance may open it beside us.
    EXPECT_NO_THROW(xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true})->close());
    const auto files = RebuildEnv::files(entry->path);
    EXPECT_EQ(files.count("pwhabit.dbf") + files.count("pwhabit.fpt") + files.count("habita.dbf"), 0u);
}

TEST_F(Rebuild, ExtendRefusedOrRolledBackKeepsTheOldTableOpen)
{
    const auto entry = t.memoDatabase("extendfail", 4);
    const std::string path = entry->path + "pwhabita.dbf";
    const std::string old = RebuildEnv::contents(path);
    const auto rows = headerWith([](auto &s) { s.push_back({"COMPUTED", 'N', 8, 2}); });
    {
        SharedHolder holder(entry->path);
        ASSERT_TRUE(holder.held());
        EXPECT_FALSE(database::EXTENDDBF(nullptr, {}, rows, entry));
    }
    EXPECT_EQ(RebuildEnv::contents(path), old);
    t.scripted().log.clear();
    core::setTableSwapHook([](std::string_view step) { return step != "move habita.dbf"; });
    EXPECT_FALSE(database::EXTENDDBF(nullptr, {}, rows, entry));
    core::setTableSwapHook({});
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to modify the database " + path});
    EXPECT_NE(core::workspace().find("hab"), nullptr);
    EXPECT_EQ(core::workspace().area("hab").fieldIndex("COMPUTED"), -1);
    EXPECT_EQ(t.browseOpened, 2);
    database::CLOSEDATABASE();
    EXPECT_EQ(RebuildEnv::contents(path), old);
    EXPECT_EQ(RebuildEnv::files(entry->path).count("pwhabit.dbf"), 0u);
}

// Another instance tries to append to the header table once the new table is built and before
// it moves in: the table is still held, so the append is refused; one that got through would
// be lost with the old table.
TEST_F(Rebuild, AnotherInstanceCannotAppendBetweenTheCopyAndTheSwap)
{
    struct Case {
        const char *name;
        std::function<bool(const core::DbfEntryPtr &)> run;
    };
    const auto rows = headerWith([](auto &s) { s.push_back({"COMPUTED", 'N', 8, 2}); });
    const Case cases[] = {
        {"rebuild",
         [&](const core::DbfEntryPtr &entry) {
             return database::_OPENDATABASE(entry, true) && database::REBUILD(entry, 1, rows);
         }},
        {"extend",
         [&](const core::DbfEntryPtr &entry) { return database::EXTENDDBF(nullptr, {}, rows, entry); }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = t.memoDatabase(std::string("held") + std::to_string(n++), 4);
        const std::string path = entry->path + "pwhabita.dbf";
        SecondAppender other(path, "RELEVE_NR", 777, 6);
        bool appended = false;
        database::setRebuildHook([&](std::string_view step) {
            if (step == "copied") appended = other.append();
        });
        EXPECT_TRUE(c.run(entry));
        database::setRebuildHook({});
        database::CLOSEDATABASE();
        EXPECT_EQ(other.stop(), 0);
        ASSERT_EQ(other.asked(), 1);
        EXPECT_FALSE(appended);
        auto table = xbase::DbfTable::open(path, {true, true});
        EXPECT_EQ(table->recCount(), 4u + (appended ? 1u : 0u));
        table->close();
    }
}

// ---- a process killed while it rebuilds ------------------------------------------------------

constexpr const char *kKillAt = "PLOTDESK_TEST_KILL_AT";

struct Operation {
    const char *name;
    std::function<bool(const core::DbfEntryPtr &)> run; // on the database, nothing open
};

const Operation kOperations[] = {
    {"rebuild",
     [](const core::DbfEntryPtr &entry) {
         if (!database::_OPENDATABASE(entry, true)) return false;
         // The fields the dictionary fixes stay as they are: opening converts a table that
         // differs from the dictionary there.
         return database::REBUILD(entry, 1, headerWith([](auto &s) { s.push_back({"PLOTCODE", 'C', 8, 0}); }));
     }},
    {"extend",
     [](const core::DbfEntryPtr &entry) {
         return database::EXTENDDBF(nullptr, {}, headerWith([](auto &s) { s.push_back({"COMPUTED", 'N', 8, 2}); }),
                                    entry);
     }},
};

// Kills the process at the step named in the environment.
void killAtChosenStep(std::string_view step)
{
    const char *chosen = std::getenv(kKillAt);
    if (chosen && step == chosen) ::raise(SIGKILL);
}

class Crash : public Rebuild
{
  protected:
    // A copy of the template database under `name`.
    core::DbfEntryPtr copy(const std::string &name)
    {
        const std::string folder = t.access().cLocPwDir + name + "/";
        fs::copy(base->path, folder, fs::copy_options::recursive);
        return t.entry(folder, name);
    }

    // Runs the operation in a child; `started` tells the parent when it begins. The exit
    // status of the child.
    int runChild(const Operation &op, const core::DbfEntryPtr &entry, const std::function<void(pid_t)> &started)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            database::setRebuildHook(killAtChosenStep);
            core::setTableSwapHook([](std::string_view step) {
                killAtChosenStep(step);
                return true;
            });
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            ::_exit(op.run(entry) ? 0 : 1);
        }
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        if (started) started(child);
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }

    // After recovery (by the catalogue scan, or by opening the database) the database is the
    // old one or the new one, complete, listed in the catalogue, and opens.
    void expectOldOrNew(const core::DbfEntryPtr &entry, bool byOpen = false)
    {
        if (byOpen) {
            EXPECT_TRUE(database::_OPENDATABASE(entry));
            database::CLOSEDATABASE();
        }
        t.g().ReadDatabases();
        EXPECT_TRUE(core::swapJournals(entry->path).empty());
        const bool listed = std::any_of(t.g().aDbfNames.begin(), t.g().aDbfNames.end(), [&](const auto &e) {
            return platform::withSlash(e->path) == entry->path;
        });
        EXPECT_TRUE(listed);
        const std::string now = RebuildEnv::database(entry->path);
        EXPECT_TRUE(now == oldState || now == newState) << now.substr(0, 400);

        EXPECT_TRUE(database::_OPENDATABASE(entry));
        database::CLOSEDATABASE();
        if (now == oldState) ++sawOld;
        if (now == newState) ++sawNew;
    }

    void prepare(const Operation &op, long releves)
    {
        base = t.memoDatabase(std::string("base_") + op.name, releves, {2, 9, releves / 2});
        oldState = RebuildEnv::database(base->path);
        // A run to the end gives the new state and the names of the steps.
        const auto reference = copy(std::string("ref_") + op.name);
        steps.clear();
        database::setRebuildHook([&](std::string_view step) { steps.emplace_back(step); });
        core::setTableSwapHook([&](std::string_view step) {
            steps.emplace_back(step);
            return true;
        });
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_TRUE(op.run(reference));
        duration = std::chrono::steady_clock::now() - begin;
        database::setRebuildHook({});
        core::setTableSwapHook({});
        database::CLOSEDATABASE();
        newState = RebuildEnv::database(reference->path);
        ASSERT_NE(oldState, newState);
    }

    core::DbfEntryPtr base;
    std::string oldState, newState;
    std::vector<std::string> steps;
    std::chrono::steady_clock::duration duration{};
    int sawOld = 0, sawNew = 0;
};

TEST_F(Crash, KilledAtEachNamedStep)
{
    for (const Operation &op : kOperations) {
        prepare(op, 40);
        for (const char *step : {"created", "half", "copied", "journal", "aside pwhabita.fpt", "aside pwhabita.dbf",
                                 "move habita.fpt", "move habita.dbf", "done"})
            EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << op.name << " " << step;
        sawOld = sawNew = 0;
        for (size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE(std::string(op.name) + " killed at " + steps[s]);
            const auto entry = copy(std::string("kill_") + op.name + std::to_string(s));
            ::setenv(kKillAt, steps[s].c_str(), 1);
            const int status = runChild(op, entry, {});
            ::unsetenv(kKillAt);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            expectOldOrNew(entry, s % 2 == 1);
        }
        // Before the journal the old table stays, after the new tables moved in the new one does.
        EXPECT_GE(sawOld, 4) << op.name;
        EXPECT_GE(sawNew, 2) << op.name;
    }
}

TEST_F(Crash, KilledAtRandomMoments)
{
    std::mt19937 random(14);
    for (const Operation &op : kOperations) {
        prepare(op, 1500);
        const auto span = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
        std::uniform_int_distribution<long long> moment(0, 2 * span);
        for (int i = 0; i < 12; ++i) {
            const long long at = moment(random);
            SCOPED_TRACE(std::string(op.name) + " killed after " + std::to_string(at) + " us");
            const auto entry = copy(std::string("random_") + op.name + std::to_string(i));
            const int status = runChild(op, entry, [&](pid_t child) {
                std::this_thread::sleep_for(std::chrono::microseconds(at));
                ::kill(child, SIGKILL);
            });
            ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 0));
            expectOldOrNew(entry);
        }
        sawOld = sawNew = 0;
    }
}

} // namespace
