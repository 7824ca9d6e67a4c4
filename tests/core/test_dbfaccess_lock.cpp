// Locks with retries between two processes (fork): a lock another process holds makes
// NETLOCK try, wait and ask "Retry ?"; No gives false, Yes tries again. Also the record
// locks NETLOCK keeps, and read-only table files, whose read-only bit (the owner's write
// permission) is cleared so the table opens, tried as an ordinary user.
#include "test_dbfaccess_fixture.h"

#include <unistd.h>

#include "xbase/dbf_test_util.h"

using namespace core;
using namespace dbfaccess_test;
using dbftest::Child;

namespace
{

constexpr std::chrono::milliseconds kWait{20};

// Another instance holding a lock on the table until told to let go ('r', answered 'u')
// or to end ('q').
class Holder
{
  public:
    Holder(const std::string &table, const std::function<void(xbase::DbfTable &)> &hold)
        : child_([table, hold](const Child::Channel &ch) {
              auto t = xbase::DbfTable::open(table);
              hold(*t);
              ch.send('h');
              for (char c = ch.receive(); c != 'q' && c != 0; c = ch.receive()) {
                  t->unlockAll();
                  ch.send('u');
              }
              return 0;
          })
    {
        EXPECT_EQ(child_.channel().receive(), 'h');
    }
    void release()
    {
        child_.channel().send('r');
        EXPECT_EQ(child_.channel().receive(), 'u');
    }
    int finish()
    {
        child_.channel().send('q');
        return child_.wait();
    }

  private:
    Child child_;
};

} // namespace

struct LockCase {
    const char *name;
    int kind;
    std::function<void(xbase::DbfTable &)> hold; // what the other instance holds
    const char *question;
};

class NetLock : public DbfAccessTest, public ::testing::WithParamInterface<LockCase>
{
  protected:
    void SetUp() override
    {
        table = makeTable("pwabund.dbf");
        ASSERT_TRUE(OPENDBASE(table, "abu"));
        area = workspace().current();
        area->goTo(1);
        records = area->recCount();
    }
    // What the lock gave this instance, checked after a success.
    void expectObtained()
    {
        switch (GetParam().kind) {
        case kLockRecord:
            EXPECT_EQ(area->table().lockedRecords(), std::vector<uint32_t>{1});
            break;
        case kLockFile:
            EXPECT_TRUE(area->table().fileLocked());
            break;
        default:
            EXPECT_EQ(area->recCount(), records + 1);
            EXPECT_EQ(area->recNo(), records + 1);
            EXPECT_TRUE(area->table().recordLocked(records + 1));
        }
    }
    void expectNothingObtained()
    {
        EXPECT_TRUE(area->table().lockedRecords().empty());
        EXPECT_FALSE(area->table().fileLocked());
        EXPECT_EQ(area->recCount(), records);
    }

    std::string table;
    xbase::WorkArea *area = nullptr;
    uint32_t records = 0;
};

TEST_P(NetLock, NoAfterFiveTriesGivesFalse)
{
    Holder other(table, GetParam().hold);
    ui.answers = {false};
    const auto start = RecordingPrompt::Clock::now();
    EXPECT_FALSE(NETLOCK(GetParam().kind, true, kWait));
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].kind, "yesno");
    EXPECT_EQ(ui.log[0].text, GetParam().question);
    EXPECT_EQ(ui.log[0].title, "Network error");
    // Five tries with a wait after each failure, the window messages running meanwhile.
    EXPECT_GE(ui.questionTimes[0] - start, 4 * kWait);
    EXPECT_GT(ui.eventRuns, 0);
    expectNothingObtained();
    EXPECT_EQ(other.finish(), 0);
}

TEST_P(NetLock, YesTriesFiveTimesMore)
{
    Holder other(table, GetParam().hold);
    ui.answers = {true, false};
    EXPECT_FALSE(NETLOCK(GetParam().kind, true, kWait));
    EXPECT_EQ(ui.texts("yesno"), (std::vector<std::string>{GetParam().question, GetParam().question}));
    ASSERT_EQ(ui.questionTimes.size(), 2u);
    EXPECT_GE(ui.questionTimes[1] - ui.questionTimes[0], 4 * kWait);
    expectNothingObtained();
    EXPECT_EQ(other.finish(), 0);
}

TEST_P(NetLock, YesAfterTheOtherLetGoSucceeds)
{
    Holder other(table, GetParam().hold);
    ui.answers = {true};
    ui.beforeAnswer = [&] { other.release(); };
    EXPECT_TRUE(NETLOCK(GetParam().kind, true, kWait));
    EXPECT_EQ(ui.texts("yesno").size(), 1u);
    expectObtained();
    EXPECT_EQ(other.finish(), 0);
}

TEST_P(NetLock, FreeLockNeedsNoQuestion)
{
    EXPECT_TRUE(NETLOCK(GetParam().kind, true, kWait));
    EXPECT_TRUE(ui.log.empty());
    expectObtained();
}

INSTANTIATE_TEST_SUITE_P(
    DbfAccess, NetLock,
    ::testing::Values(LockCase{"Record", kLockRecord,
                               [](xbase::DbfTable &t) { ASSERT_TRUE(t.lockRecord(1)); },
                               "Can not lock record. Retry ?"},
                      LockCase{"File", kLockFile, [](xbase::DbfTable &t) { ASSERT_TRUE(t.lockRecord(4)); },
                               "Can not lock file. Retry ?"},
                      LockCase{"Append", kAppendRecord, [](xbase::DbfTable &t) { ASSERT_TRUE(t.lockFile()); },
                               "Can not append record. Retry ?"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbfAccessTest, RecordLockKeepsOthersOnlyWhenAsked)
{
    const std::string table = makeTable("pwabund.dbf");
    ASSERT_TRUE(OPENDBASE(table, "abu"));
    xbase::WorkArea &abu = workspace().area("abu");
    abu.goTo(1);
    ASSERT_TRUE(NETLOCK(kLockRecord));
    abu.goTo(2);
    ASSERT_TRUE(NETLOCK(kLockRecord, false));
    EXPECT_EQ(abu.table().lockedRecords(), (std::vector<uint32_t>{1, 2}));

    Child other([&](const Child::Channel &) {
        auto t = xbase::DbfTable::open(table);
        return !t->lockRecord(1) && !t->lockRecord(2) && t->lockRecord(3) ? 0 : 1;
    });
    EXPECT_EQ(other.wait(), 0) << "both records are locked for another instance";

    abu.goTo(3);
    ASSERT_TRUE(NETLOCK(abu, kLockRecord));
    EXPECT_EQ(abu.table().lockedRecords(), std::vector<uint32_t>{3});
    // Appending releases the record locks and locks the new record.
    ASSERT_TRUE(NETLOCK(abu, kAppendRecord, false));
    EXPECT_EQ(abu.table().lockedRecords(), std::vector<uint32_t>{abu.recCount()});
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(DbfAccessTest, NetlockNeedsAnAreaAndAKind)
{
    EXPECT_FALSE(NETLOCK(kLockRecord));
    ASSERT_TRUE(OPENDBASE(makeTable("pwabund.dbf"), "abu"));
    EXPECT_FALSE(NETLOCK(4));
    EXPECT_FALSE(NETLOCK(0));
    EXPECT_TRUE(ui.log.empty());
}

// --- read-only table files ----------------------------------------------------------------

namespace
{

// Runs `body` in another process as an ordinary user when the tests run as root (root
// writes any file, so a read-only file only stops someone else); its exit status.
int asOrdinaryUser(const std::function<int()> &body)
{
    Child c([&](const Child::Channel &) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
        return body();
    });
    return c.wait();
}

bool writableByOwner(const std::string &path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

} // namespace

class ReadOnlyFiles : public DbfAccessTest
{
  protected:
    // A table with its memo and index files, all read-only, owned by the user who opens them
    // (`owner` true) or by root.
    void SetUp() override
    {
        ::chmod(dir.path().c_str(), 0777);
        table = makeTable("pwhabita.dbf");
        ASSERT_TRUE(OPENDBASE(table, "hab", true, true, false, twoTags()));
        workspace().closeAll();
        files = {table, dir / "pwhabita.fpt", dir / "pwhabita.cdx"};
    }
    void makeReadOnly(bool ownedByOpener)
    {
        for (const auto &f : files) {
            if (ownedByOpener && ::getuid() == 0) {
                ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
        }
    }

    std::string table;
    std::vector<std::string> files;
};

TEST_F(ReadOnlyFiles, BitIsClearedAndTheTableOpens)
{
    makeReadOnly(true);
    const int status = asOrdinaryUser([&] {
        RecordingPrompt child;
        setPrompt(&child);
        if (!OPENDBASE(table, "hab", true, true, false, twoTags())) return 1;
        if (!child.log.empty()) return 2;
        xbase::WorkArea &hab = workspace().area("hab");
        hab.goTo(2);
        if (!NETLOCK(kLockRecord)) return 3;
        hab.replace("NAME", xbase::Value::character("Agrostis"));
        hab.unlock();
        return 0;
    });
    EXPECT_EQ(status, 0);
    for (const auto &f : files)
        EXPECT_TRUE(writableByOwner(f)) << f;
}

TEST_F(ReadOnlyFiles, ReadOnlyOpenLeavesTheBit)
{
    makeReadOnly(true);
    const int status = asOrdinaryUser([&] {
        return OPENDBASE(table, "hab", true, true, true, twoTags()) &&
                       workspace().area("hab").orderCount() == 2
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    for (const auto &f : files)
        EXPECT_FALSE(writableByOwner(f)) << f;
}

TEST_F(ReadOnlyFiles, BitThatCannotBeChangedIsReported)
{
    if (::getuid() != 0) GTEST_SKIP() << "needs a file of another owner";
    makeReadOnly(false);
    const std::string expected =
        "Unable to change the file attributes of '" + table + "'\r\nPlease contact the system manager!";
    const int status = asOrdinaryUser([&] {
        RecordingPrompt child;
        setPrompt(&child);
        if (OPENDBASE(table, "hab", true, true, false, twoTags())) return 1;
        if (child.log.size() != 1 || child.log[0].kind != "stop" || child.log[0].text != expected) return 2;
        return workspace().find("hab") ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
}

// After the bit is cleared, a shared open retries while another instance holds the table
// exclusively, and fails when it keeps it.
TEST_F(ReadOnlyFiles, ExclusiveHolderKeepsTheTableClosed)
{
    makeReadOnly(true);
    auto held = xbase::DbfTable::open(table, {.shared = false, .readOnly = true});
    const int status = asOrdinaryUser([&] {
        RecordingPrompt child;
        setPrompt(&child);
        return !_OPENDBASE(table, "hab") && child.log.empty() && child.eventRuns > 0 ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(writableByOwner(table));
}

// A read-only open (the catalogue scan's) of read-only files with an index older than the
// table changes nothing: no rebuild, no permission, shared or exclusive.
TEST_F(ReadOnlyFiles, ReadOnlyOpenNeverRebuildsOrUnlocks)
{
    struct Case {
        const char *what;
        bool shared;
        bool withTags;
    } cases[] = {
        {"shared, age check", true, false},
        {"shared, with tags", true, true},
        {"exclusive, age check", false, false},
        {"exclusive, with tags", false, true},
    };
    makeReadOnly(true);
    // The table newer than its index.
    const timespec older[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "pwhabita.cdx").c_str(), older, 0), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int status = asOrdinaryUser([&] {
            RecordingPrompt child;
            setPrompt(&child);
            if (!OPENDBASE(table, "hab", true, c.shared, true, c.withTags ? twoTags() : std::vector<IndexDefinition>{},
                           true))
                return 1;
            if (c.withTags && workspace().area("hab").orderCount() != 2) return 2;
            return child.log.empty() ? 0 : 3;
        });
        EXPECT_EQ(status, 0);
        for (const auto &f : files) {
            struct stat st {
            };
            ASSERT_EQ(::stat(f.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u) << f;
        }
        struct stat st {
        };
        ASSERT_EQ(::stat((dir / "pwhabita.cdx").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000) << "the index was not rebuilt";
    }
}
