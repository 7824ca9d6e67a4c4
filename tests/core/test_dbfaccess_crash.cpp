// Tables and their index and memo files after crashes and full disks, as OPENDBASE finds them:
// a scripted workload crashed at each of its writes in turn (that write and every later one
// lost) and failed with a full disk at each write in turn, a real writer killed at random
// moments, a rebuild killed part-way, and index files whose tags are not the defined ones.
// After each, OPENDBASE opens the table with its index, and three rules hold: no committed row
// is lost or torn (memo text included), every tag lists each of its records once in key order,
// and no walk goes on for ever.
#include "test_dbfaccess_fixture.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "xbase/cdx_file.h"
#include "xbase/dbf_test_util.h"
#include "xbase/index_agreement.h"

namespace dbfaccess_test
{
namespace
{

using core::OPENDBASE;
using core::workspace;
namespace fs = std::filesystem;

const std::vector<std::string> kRebuildTexts = {"Creating index  (1)...", "Creating index  (2)..."};

// The process ending at a write: thrown by the crashing write and by every later one.
struct Crash {
};

// Counts the changes to files (writes, truncations, files created, removed or renamed). At
// change number `at` it either crashes (that change and all later ones are lost) or fails once
// with a full disk.
struct CrashingFileSystem : dbftest::WatchedFileSystem {
    enum class Mode { Count, Crash, FullDisk };
    Mode mode = Mode::Count;
    int64_t at = -1;
    int64_t writes = 0;
    bool crashed = false;

    CrashingFileSystem()
    {
        onChange = [this](const std::string &, uint64_t) {
            const int64_t n = writes++;
            if (crashed) throw Crash{};
            if (n != at) return;
            if (mode == Mode::Crash) {
                crashed = true;
                throw Crash{};
            }
            if (mode == Mode::FullDisk)
                throw xbase::Error(xbase::ErrorKind::Io, "write failed: No space left on device");
        };
    }
};

// A record as the checks compare it: number, name, memo text, deleted flag.
using Fields = std::array<std::string, 4>;

Fields fieldsOf(xbase::WorkArea &a)
{
    std::string name = a.get("NAME").str();
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return {std::to_string(static_cast<long>(a.get("RELEVE_NR").num())), name, a.get("NOTES").str(),
            a.deleted() ? "*" : " "};
}

// What each record may hold after a crash: per field, its value at the last commit and every
// value given to it since. Records past the committed count may also still be blank.
class Model
{
  public:
    explicit Model(xbase::WorkArea &a)
    {
        for (uint32_t r = 1; r <= a.recCount(); ++r) {
            a.goTo(r);
            const Fields f = fieldsOf(a);
            rows_.push_back({{{f[0]}, {f[1]}, {f[2]}, {f[3]}}});
            current_.push_back(f);
        }
        committed_ = static_cast<uint32_t>(rows_.size());
    }
    void appended()
    {
        const Fields blank{"0", "", "", " "};
        rows_.push_back({{{blank[0]}, {blank[1]}, {blank[2]}, {blank[3]}}});
        current_.push_back(blank);
    }
    void set(uint32_t recno, size_t field, const std::string &value)
    {
        rows_[recno - 1][field].insert(value);
        current_[recno - 1][field] = value;
    }
    void committed()
    {
        for (size_t i = 0; i < rows_.size(); ++i)
            for (size_t f = 0; f < 4; ++f)
                rows_[i][f] = {current_[i][f]};
        committed_ = static_cast<uint32_t>(rows_.size());
    }
    // "" when the area's table keeps every committed row whole.
    std::string check(xbase::WorkArea &a) const
    {
        const uint32_t count = a.recCount();
        if (count < committed_)
            return "the table counts " + std::to_string(count) + " records, " + std::to_string(committed_) +
                   " were committed";
        if (count > rows_.size()) return "the table counts records nobody appended";
        static const char *names[] = {"number", "name", "notes", "deleted flag"};
        for (uint32_t r = 1; r <= count; ++r) {
            a.goTo(r);
            Fields f;
            try {
                f = fieldsOf(a);
            } catch (const xbase::Error &e) {
                return "record " + std::to_string(r) + ": " + e.what();
            }
            for (size_t i = 0; i < 4; ++i)
                if (!rows_[r - 1][i].count(f[i]))
                    return "record " + std::to_string(r) + " has the " + names[i] + " \"" + f[i].substr(0, 40) +
                           "\"";
        }
        return {};
    }

  private:
    std::vector<std::array<std::set<std::string>, 4>> rows_;
    std::vector<Fields> current_;
    uint32_t committed_ = 0;
};

class DbfAccessCrash : public DbfAccessTest
{
  protected:
    void SetUp() override
    {
        table = makeTable("pwhabita.dbf");
        ASSERT_TRUE(OPENDBASE(table, "hab", true, false, false, twoTags()));
        core::resetWorkspace();
        index = dir / "pwhabita.cdx";
        memo = dir / "pwhabita.fpt";
        for (const std::string &p : {table, memo, index})
            pristine.push_back(dbftest::readFile(p));
    }
    void restore()
    {
        // The table first: its index file is then not older than it.
        const std::string paths[] = {table, memo, index};
        for (size_t i = 0; i < 3; ++i)
            std::ofstream(paths[i], std::ios::binary | std::ios::trunc) << pristine[i];
    }

    // The workload: appends, replaces of key fields and memo texts, deletes and recalls, a
    // commit every few changes, as the program makes them (locks first when shared). Stops at
    // the first error or at the crash.
    void workload(bool shared, Model *&model, std::unique_ptr<Model> &holder)
    {
        if (!OPENDBASE(table, "hab", true, shared, false, twoTags())) return;
        xbase::WorkArea &a = workspace().area("hab");
        holder = std::make_unique<Model>(a);
        model = holder.get();
        Model &m = *model;
        auto append = [&](int number, const std::string &name, const std::string &notes) {
            m.appended();
            ASSERT_TRUE(a.tryAppend());
            const uint32_t r = a.recNo();
            m.set(r, 0, std::to_string(number));
            a.replace("RELEVE_NR", xbase::Value::number(number));
            m.set(r, 1, name);
            a.replace("NAME", xbase::Value::character(name));
            m.set(r, 2, notes);
            a.replace("NOTES", xbase::Value::memo(notes));
        };
        auto change = [&](uint32_t r, size_t field, const std::string &value) {
            a.goTo(r);
            ASSERT_TRUE(a.lockRecord(false));
            m.set(r, field, value);
            switch (field) {
            case 0:
                a.replace("RELEVE_NR", xbase::Value::number(std::stod(value)));
                break;
            case 1:
                a.replace("NAME", xbase::Value::character(value));
                break;
            case 2:
                a.replace("NOTES", xbase::Value::memo(value));
                break;
            default:
                value == "*" ? a.deleteRecord() : a.recall();
            }
        };
        auto commit = [&] {
            a.commit();
            a.unlock();
            m.committed();
        };
        append(60, "Festuca", "first note");
        append(70, "Galium", std::string(200, 'g'));
        commit();
        change(2, 1, "Agrostis");
        change(2, 2, "rewritten");
        change(4, 3, "*");
        commit();
        append(80, "Holcus", "");
        change(1, 0, "35");
        change(1, 2, std::string(100, 'x'));
        commit();
        change(3, 3, " ");
        change(6, 2, "short");
        change(7, 1, "Zostera");
        commit();
        append(90, "Juncus", "last");
        commit();
    }

    // Reopens through OPENDBASE, alone, and checks the three rules.
    std::string afterwards(const Model *model)
    {
        ui.log.clear();
        if (!OPENDBASE(table, "chk", true, false, false, twoTags())) return "OPENDBASE failed";
        xbase::WorkArea &a = workspace().area("chk");
        std::string problem = model ? model->check(a) : std::string();
        if (problem.empty()) problem = idxcheck::disagreement(a);
        core::resetWorkspace();
        return problem;
    }

    std::string table, index, memo;
    std::vector<std::string> pristine;
};

TEST_F(DbfAccessCrash, CrashOrFullDiskAtEveryWriteKeepsTheFilesInStep)
{
    for (bool shared : {false, true}) {
        CrashingFileSystem counting;
        {
            dbftest::UseFileSystem use(counting);
            restore();
            Model *model = nullptr;
            std::unique_ptr<Model> holder;
            workload(shared, model, holder);
            core::resetWorkspace();
            ASSERT_NE(model, nullptr);
        }
        ASSERT_GT(counting.writes, 20);
        for (auto mode : {CrashingFileSystem::Mode::Crash, CrashingFileSystem::Mode::FullDisk}) {
            for (int64_t at = 0; at < counting.writes; ++at) {
                const std::string what = std::string(shared ? "shared, " : "exclusive, ") +
                                         (mode == CrashingFileSystem::Mode::Crash ? "crash" : "full disk") +
                                         " at write " + std::to_string(at);
                SCOPED_TRACE(what);
                CrashingFileSystem crashing;
                crashing.mode = mode;
                crashing.at = at;
                restore();
                Model *model = nullptr;
                std::unique_ptr<Model> holder;
                {
                    dbftest::UseFileSystem use(crashing);
                    try {
                        workload(shared, model, holder);
                    } catch (const Crash &) {
                    } catch (const xbase::Error &) {
                    }
                    try {
                        core::resetWorkspace();
                    } catch (...) {
                    }
                }
                const std::string problem = afterwards(model);
                ASSERT_EQ(problem, "") << what;
            }
        }
    }
}

// A real writer killed (SIGKILL) at random moments of its appends, replaces, memo rewrites
// and commits, shared or alone; each time the next OPENDBASE finds the files in step. Rows are
// self-describing: record r at version v holds NAME "r<r>v<v>", RELEVE_NR v and a memo text
// naming both, so a row that is torn or points at another row's memo text shows.
TEST_F(DbfAccessCrash, SigkillAtRandomMomentsKeepsTheFilesInStep)
{
    auto notes = [](uint32_t r, long v) {
        return std::string("notes of record ")
            .append(std::to_string(r))
            .append(" version ")
            .append(std::to_string(v))
            .append((r * 7 + static_cast<uint32_t>(v) * 13) % 150, '.');
    };
    auto nameOf = [](uint32_t r, long v) {
        return std::string("r").append(std::to_string(r)).append("v").append(std::to_string(v));
    };
    auto child = [&](bool shared, int writeFd, unsigned seed) {
        xbase::Workspace ws;
        xbase::WorkArea &a = ws.open(table, "hab", {shared, false});
        try {
            a.addIndex(index);
        } catch (const xbase::Error &) {
            ::_exit(3);
        }
        std::mt19937 rng(seed);
        auto fill = [&](uint32_t r, long v) {
            a.replace("RELEVE_NR", xbase::Value::number(static_cast<double>(v)));
            a.replace("NAME", xbase::Value::character(nameOf(r, v)));
            a.replace("NOTES", xbase::Value::memo(notes(r, v)));
        };
        for (long step = 0;; ++step) {
            if (rng() % 3 == 0 && a.recCount() > 0) {
                const uint32_t r = 1 + rng() % a.recCount();
                a.goTo(r);
                if (!a.lockRecord(false)) continue;
                if (rng() % 4 == 0) {
                    a.deleted() ? a.recall() : a.deleteRecord();
                } else {
                    fill(r, static_cast<long>(a.get("RELEVE_NR").num()) + 1);
                }
            } else {
                if (!a.tryAppend()) continue;
                fill(a.recNo(), 0);
            }
            if (step % 3 == 2) {
                a.commit();
                a.unlock();
                const uint32_t count = a.recCount();
                if (::write(writeFd, &count, sizeof count) != sizeof count) ::_exit(4);
            }
        }
    };
    // The sample rows of the fixture are not self-describing: start from an empty table.
    xbase::DbfTable::create(table, {{"RELEVE_NR", 'N', 6, 0}, {"NAME", 'C', 10, 0}, {"NOTES", 'M', 10, 0}});
    fs::remove(index);
    ASSERT_TRUE(OPENDBASE(table, "hab", true, false, false, twoTags()));
    core::resetWorkspace();

    std::mt19937 rng(2024);
    int exitedEarly = 0;
    for (int kill = 0; kill < 30; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const bool shared = kill % 2 == 0;
        const unsigned seed = rng();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeFds[0]);
            try {
                child(shared, pipeFds[1], seed);
            } catch (...) {
                ::_exit(5);
            }
            ::_exit(6);
        }
        ::close(pipeFds[1]);
        ::usleep(1000 + rng() % 20000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) ++exitedEarly;
        uint32_t committed = 0, count;
        while (::read(pipeFds[0], &count, sizeof count) == sizeof count)
            committed = count;
        ::close(pipeFds[0]);

        ui.log.clear();
        ASSERT_TRUE(OPENDBASE(table, "chk", true, false, false, twoTags()));
        xbase::WorkArea &a = workspace().area("chk");
        workspace().setDeletedHidden(false);
        EXPECT_GE(a.recCount(), committed);
        for (uint32_t r = 1; r <= a.recCount(); ++r) {
            a.goTo(r);
            const Fields f = fieldsOf(a);
            if (f[0] == "0" && f[1].empty() && f[2].empty()) continue; // appended, not filled yet
            const long v = std::stol(f[0]);
            EXPECT_EQ(f[1], nameOf(r, v)) << "record " << r;
            EXPECT_EQ(f[2], notes(r, v)) << "record " << r;
        }
        EXPECT_EQ(idxcheck::disagreement(a), "");
        workspace().setDeletedHidden(true);
        core::resetWorkspace();
    }
    EXPECT_LT(exitedEarly, 5); // the kills met writers at work
}

// A rebuild killed part-way leaves the old index file where it was, untouched; the next open
// rebuilds it with every tag.
TEST_F(DbfAccessCrash, ARebuildKilledPartWayLeavesTheOldIndexFile)
{
    for (int dieAt : {1, 2, 4, 6, 9}) {
        SCOPED_TRACE(dieAt);
        restore();
        setMtime(index, mtimeOf(table) - 60); // older than its table: to be rebuilt
        const std::string before = dbftest::readFile(index);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Dies at its n-th change to an index file (or the work file of one).
            int left = dieAt;
            dbftest::WatchedFileSystem dying;
            dying.onChange = [&](const std::string &path, uint64_t) {
                if (path.find(".cdx") != std::string::npos && --left == 0) ::_exit(0);
            };
            dbftest::UseFileSystem use(dying);
            OPENDBASE(table, "hab", true, true, false, twoTags());
            ::_exit(7);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the rebuild was over before write " << dieAt;
        EXPECT_EQ(dbftest::readFile(index), before);
        ui.log.clear();
        ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
        EXPECT_EQ(ui.texts("meter"), kRebuildTexts);
        xbase::WorkArea &a = workspace().area("hab");
        EXPECT_EQ(a.orderCount(), 2u);
        EXPECT_EQ(idxcheck::disagreement(a), "");
        core::resetWorkspace();
    }
}

// Two users saving into one table: the second writer made the last commit, then the first
// dies part-way through its change. The second writer's next change is refused instead of
// clearing the dead writer's mark, and the next OPENDBASE rebuilds the index.
TEST_F(DbfAccessCrash, AnotherWritersNextChangeKeepsADeadWritersMark)
{
    struct Case {
        const char *name;
        bool afterTableWrite; // else: dies after the mark, before its table write
    } cases[] = {{"dies after the mark", false}, {"dies after the table write", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
        xbase::WorkArea &a = workspace().area("hab");
        a.goTo(1);
        ASSERT_TRUE(a.lockRecord());
        a.replace("NAME", xbase::Value::character("Poa"));
        a.commit();
        a.unlock();
        dbftest::Child first([&](const dbftest::Child::Channel &) {
            dbftest::DyingWriterFileSystem dying;
            dying.afterTableWrite = c.afterTableWrite;
            dbftest::UseFileSystem use(dying);
            // Another alias: the workspace copied from the parent still names "hab".
            if (!OPENDBASE(table, "w1", true, true, false, twoTags())) return 2;
            xbase::WorkArea &w = workspace().area("w1");
            w.goTo(2);
            if (!w.lockRecord()) return 3;
            dying.armed = true;
            w.replace("RELEVE_NR", xbase::Value::number(99));
            w.commit();
            return 1;
        });
        ASSERT_EQ(first.wait(), 0);
        // A new relevé row, without positioning in the index first.
        ASSERT_TRUE(a.tryAppend());
        a.replace("RELEVE_NR", xbase::Value::number(98));
        try {
            a.commit();
            ADD_FAILURE() << "the change went over the dead writer's mark";
        } catch (const xbase::Error &e) {
            EXPECT_EQ(e.kind(), xbase::ErrorKind::CorruptFile) << e.what();
        }
        core::resetWorkspace();
        EXPECT_EQ(afterwards(nullptr), "");
        EXPECT_EQ(ui.texts("meter"), kRebuildTexts);
    }
}

// An index file that lacks a defined tag, or holds it with another key or FOR condition, is
// rebuilt; texts that differ only in case and blanks are the same.
TEST_F(DbfAccessCrash, AnIndexFileUnlikeItsDefinitionsIsRebuilt)
{
    using Defs = std::vector<core::IndexDefinition>;
    struct Case {
        const char *name;
        Defs inFile;
        bool rebuilt;
    } cases[] = {
        {"a tag missing", {twoTags()[0]}, true},
        {"another key", {{"releve_nr", "str(releve_nr, 7)", {}, "", "! Deleted()"}, twoTags()[1]}, true},
        {"no FOR condition", {{"releve_nr", "str(releve_nr, 6)", {}, ""}, twoTags()[1]}, true},
        {"another FOR condition", {{"releve_nr", "str(releve_nr, 6)", {}, "", "Deleted()"}, twoTags()[1]}, true},
        {"case and blanks only",
         {{"releve_nr", "STR( RELEVE_NR,6 )", {}, "", "!DELETED()"}, {"name", "Upper(Name)", {}, ""}},
         false},
        {"tags in another order", {twoTags()[1], twoTags()[0]}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(index);
        ASSERT_TRUE(OPENDBASE(table, "hab", true, false, false, c.inFile));
        core::resetWorkspace();
        ui.log.clear();
        ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
        EXPECT_EQ(ui.texts("meter").empty(), !c.rebuilt);
        xbase::WorkArea &a = workspace().area("hab");
        for (const core::IndexDefinition &d : twoTags())
            EXPECT_NE(a.orderPosition(d.tag), 0u) << d.tag;
        EXPECT_EQ(idxcheck::disagreement(a), "");
        core::resetWorkspace();
    }
}

// While another user has the table, an unlike index file is not rebuilt and the open fails.
TEST_F(DbfAccessCrash, AnUnlikeIndexFileUnderAnotherUserFailsTheOpen)
{
    fs::remove(index);
    ASSERT_TRUE(OPENDBASE(table, "hab", true, false, false, {twoTags()[0]}));
    core::resetWorkspace();
    xbase::Workspace other;
    other.open(table, "other", {true, false});
    const std::string before = dbftest::readFile(index);
    EXPECT_FALSE(OPENDBASE(table, "hab", true, true, false, twoTags()));
    EXPECT_EQ(workspace().find("hab"), nullptr);
    EXPECT_EQ(dbftest::readFile(index), before);
}

} // namespace
} // namespace dbfaccess_test

namespace dbfaccess_test
{
namespace
{

// A read-only open meets an index file unlike its definitions: on a table it may not change
// it fails at once (the files and their modes as they were); on a writable table the index is
// built anew, since that changes no permission.
TEST_F(DbfAccessCrash, AReadOnlyOpenOfAnUnlikeIndexFileNeverGoesRound)
{
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable);
        fs::remove(index);
        fs::permissions(table, fs::perms::owner_write, fs::perm_options::add);
        ASSERT_TRUE(OPENDBASE(table, "hab", true, false, false, {twoTags()[0]}));
        core::resetWorkspace();
        if (!writable) fs::permissions(table, fs::perms::owner_write, fs::perm_options::remove);
        const std::string before = dbftest::readFile(index);
        const fs::perms modes = fs::status(table).permissions();
        const bool opened = OPENDBASE(table, "hab", true, true, true, twoTags());
        EXPECT_EQ(opened, writable);
        EXPECT_EQ(fs::status(table).permissions(), modes);
        if (opened) {
            EXPECT_NE(workspace().area("hab").orderPosition(twoTags()[1].tag), 0u);
        } else {
            EXPECT_EQ(dbftest::readFile(index), before);
        }
        core::resetWorkspace();
    }
    fs::permissions(table, fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace dbfaccess_test
