// Locks and share modes between processes (fork): record, file and append locks conflict
// as they should and go on unlock, close or process end; exclusive and shared opens
// exclude each other; concurrent appends neither lose nor duplicate records; committed
// changes of one process are seen by the other.
#include <gtest/gtest.h>

#include <set>

#include "dbf_test_util.h"
#include "xbase/dbf_table.h"
#include "xbase/lock_set.h"

using namespace xbase;
using dbftest::Child;
using dbftest::TempDir;

namespace
{

// Sets one open of a table against another, usually in a forked child, and checks which locks,
// opens and writes are refused. Where the order of steps matters, the two sides pass single bytes
// over a channel, and a receive blocks until the other side has got that far, so results don't
// hang on timing. The parent then collects the child's exit status with wait. The tables come from
// makeTable, which numbers SEQ from 1 and closes its exclusive open before handing back the path,
// since that open would shut out the ones that follow.
std::string makeTable(const TempDir &dir, int records)
{
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"WHO", 'N', 2, 0}, {"SEQ", 'N', 6, 0}, {"NOTES", 'M', 10, 0}});
    auto t = DbfTable::open(path, {.shared = false});
    for (int i = 1; i <= records; ++i) {
        t->appendBlank();
        t->put("SEQ", Value::number(i));
    }
    t->close();
    return path;
}

// Child bodies answer through their exit status: 0 when every expectation held,
// otherwise the number of the first that failed.
#define CHILD_EXPECT(n, cond)                                                                                \
    if (!(cond)) return n

// True only when the open throws an Error of the expected kind. An open that succeeds is closed
// again at once and gives false, as does an error of another kind.
bool openFails(const std::string &path, bool shared, ErrorKind kind, bool readOnly = false)
{
    try {
        DbfTable::open(path, {.shared = shared, .readOnly = readOnly});
    } catch (const Error &e) {
        return e.kind() == kind;
    }
    return false;
}

TEST(LockShare, RecordLocksConflictAndGoOnUnlock)
{
    TempDir dir;
    const std::string path = makeTable(dir, 5);
    auto t = DbfTable::open(path);
    ASSERT_TRUE(t->lockRecord(1));
    // By default lockRecord gives up the locks held before; false adds to them, so records 1 and 2
    // are both held when the child starts.
    ASSERT_TRUE(t->lockRecord(2, false)); // keeps 1
    Child child([&](const Child::Channel &ch) {
        // The child needs an open of its own: locks belong to the open file, and a descriptor
        // inherited through fork would share the parent's.
        auto c = DbfTable::open(path);
        CHILD_EXPECT(1, !c->lockRecord(1));
        CHILD_EXPECT(2, !c->lockRecord(2));
        CHILD_EXPECT(3, c->lockRecord(3));
        CHILD_EXPECT(4, !c->lockFile());
        // Record 3 has to be free before the signal, because the parent locks it next.
        c->unlockAll();
        ch.send('a');
        ch.receive(); // the parent moved its lock to record 3
        CHILD_EXPECT(5, c->lockRecord(1));
        CHILD_EXPECT(6, c->lockRecord(2, false));
        // Passing false keeps record 1 locked, which the write to it below depends on.
        CHILD_EXPECT(7, !c->lockRecord(3, false));
        c->go(1);
        c->put("WHO", Value::number(7)); // locked: may write
        c->go(4);
        // Nobody holds record 4, yet the write is refused: a shared open must itself hold the lock
        // on a record it changes.
        bool refused = false;
        try {
            c->put("WHO", Value::number(7)); // not locked
        } catch (const Error &e) {
            refused = e.kind() == ErrorKind::LockConflict;
        }
        CHILD_EXPECT(8, refused);
        ch.send('b');
        // Waiting here keeps the child and its locks alive until the parent has found record 1
        // taken.
        ch.receive();
        return 0; // exit without unlocking: the locks end with the process
    });
    ASSERT_EQ(child.channel().receive(), 'a');
    ASSERT_TRUE(t->lockRecord(3)); // releases 1 and 2
    EXPECT_EQ(t->lockedRecords(), std::vector<uint32_t>{3});
    child.channel().send('x');
    ASSERT_EQ(child.channel().receive(), 'b');
    EXPECT_FALSE(t->lockRecord(1, false));
    child.channel().send('x');
    EXPECT_EQ(child.wait(), 0);
    // Only the child's exit has freed records 1 and 2; the same call for record 1 failed a moment
    // ago.
    EXPECT_TRUE(t->lockRecord(1, false));
    EXPECT_TRUE(t->lockRecord(2, false));
}

TEST(LockShare, FileLockExcludesRecordLocksAndAppends)
{
    TempDir dir;
    const std::string path = makeTable(dir, 5);
    auto t = DbfTable::open(path);
    ASSERT_TRUE(t->lockRecord(2));
    // The table's own lock on record 2 doesn't stand in the way of its file lock.
    ASSERT_TRUE(t->lockFile());
    Child child([&](const Child::Channel &ch) {
        auto c = DbfTable::open(path);
        // The file lock also covers records that don't exist yet, here 6 and 1000. The exit codes
        // become 11, 12, 15, 16 and 10, clear of the other numbers in this child.
        for (uint32_t r : {1u, 2u, 5u, 6u, 1000u})
            CHILD_EXPECT(static_cast<int>(r % 100) + 10, !c->lockRecord(r));
        CHILD_EXPECT(2, !c->lockFile());
        bool refused = false;
        try {
            c->appendBlank();
        } catch (const Error &e) {
            refused = e.kind() == ErrorKind::LockConflict;
        }
        CHILD_EXPECT(3, refused);
        // The refused append must leave the record count in the header unchanged.
        CHILD_EXPECT(4, c->refreshRecCount() == 5);
        ch.send('a');
        ch.receive(); // parent keeps only record 4
        CHILD_EXPECT(5, c->lockRecord(3));
        CHILD_EXPECT(6, c->lockRecord(5, false));
        CHILD_EXPECT(7, !c->lockRecord(4, false));
        CHILD_EXPECT(8, !c->lockFile());
        c->close(); // closing releases
        ch.send('b');
        return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'a');
    // Under its own file lock every record counts as locked, appends included.
    EXPECT_TRUE(t->recordLocked(3));
    const uint32_t added = t->appendBlank();
    EXPECT_EQ(added, 6u);
    EXPECT_TRUE(t->fileLocked()); // the append kept the file lock
    // Record 6 has no lock of its own; the file lock is what permits this write.
    t->put("SEQ", Value::number(6));
    // The file lock must shrink to record 4 before the child is signalled, or its lock on record 3
    // would fail.
    ASSERT_TRUE(t->lockRecord(4)); // release the file lock, keep record 4
    EXPECT_FALSE(t->fileLocked());
    child.channel().send('x');
    ASSERT_EQ(child.channel().receive(), 'b');
    EXPECT_EQ(child.wait(), 0);
    EXPECT_TRUE(t->lockFile());
}

TEST(LockShare, AppendLocksTheNewRecordAndReleasesTheOthers)
{
    TempDir dir;
    const std::string path = makeTable(dir, 2);
    auto t = DbfTable::open(path);
    ASSERT_TRUE(t->lockRecord(1));
    EXPECT_EQ(t->appendBlank(), 3u);
    EXPECT_EQ(t->lockedRecords(), std::vector<uint32_t>{3});
    t->put("SEQ", Value::number(3));
    t->commit();
    // With false the append keeps the earlier lock, so 3 and 4 are both held.
    EXPECT_EQ(t->appendBlank(false), 4u);
    EXPECT_EQ(t->lockedRecords(), (std::vector<uint32_t>{3, 4}));
    Child child([&](const Child::Channel &) {
        auto c = DbfTable::open(path);
        // Record 4 was appended but not committed, and a new open counts it all the same.
        CHILD_EXPECT(1, c->recCount() == 4);
        CHILD_EXPECT(2, !c->lockRecord(3));
        CHILD_EXPECT(3, !c->lockRecord(4));
        CHILD_EXPECT(4, c->lockRecord(1));
        // The parent's locks on 3 and 4 don't block an append by someone else.
        CHILD_EXPECT(5, c->appendBlank() == 5);
        CHILD_EXPECT(6, c->lockedRecords() == std::vector<uint32_t>{5});
        c->go(3);
        CHILD_EXPECT(7, c->number(1) == 3); // committed before the child opened
        return 0;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(t->refreshRecCount(), 5u);
}

TEST(LockShare, ExclusiveAndSharedOpensExcludeEachOther)
{
    TempDir dir;
    const std::string path = makeTable(dir, 1);
    // Read-only opens hold a descriptor that cannot take an exclusive lock; their share
    // modes exclude the others all the same.
    struct Case {
        // childOpens is true exactly where both sides are shared; read-only on either side changes
        // nothing.
        bool parentShared, parentReadOnly;
        bool childShared, childReadOnly;
        bool childOpens;
    } cases[] = {
        {true, false, true, false, true},    {true, false, false, false, false},
        {false, false, true, false, false},  {false, false, false, false, false},
        {true, false, true, true, true},     {true, true, true, false, true},
        {false, true, true, false, false},   {false, true, true, true, false},
        {false, true, false, false, false},  {false, true, false, true, false},
        {true, true, false, true, false},    {true, false, false, true, false},
        {false, false, false, true, false},  {false, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parentShared ? "shared" : "exclusive") + (c.parentReadOnly ? " read-only" : "") +
                     " against " + (c.childShared ? "shared" : "exclusive") + (c.childReadOnly ? " read-only" : ""));
        auto t = DbfTable::open(path, {.shared = c.parentShared, .readOnly = c.parentReadOnly});
        Child child([&](const Child::Channel &ch) {
            if (c.childOpens) {
                // The opened table is a temporary that closes at the end of this statement, so it
                // can't block the exclusive open further down.
                CHILD_EXPECT(1, DbfTable::open(path, {.shared = c.childShared, .readOnly = c.childReadOnly}) !=
                                    nullptr);
            } else {
                CHILD_EXPECT(2, openFails(path, c.childShared, ErrorKind::ShareConflict, c.childReadOnly));
            }
            ch.send('a');
            ch.receive(); // the parent closed
            // An exclusive open tolerates no other holder, so its success shows that the parent's
            // close gave up its share.
            CHILD_EXPECT(3, DbfTable::open(path, {.shared = false, .readOnly = c.childReadOnly}) != nullptr);
            return 0;
        });
        ASSERT_EQ(child.channel().receive(), 'a');
        t->close();
        child.channel().send('x');
        EXPECT_EQ(child.wait(), 0);
    }
    // Within one process two opens are two holders as well.
    auto shared = DbfTable::open(path);
    EXPECT_TRUE(openFails(path, false, ErrorKind::ShareConflict));
    EXPECT_THROW(DbfTable::create(path, {{"A", 'C', 1, 0}}), Error); // no replacing an open table
    // The shared open has to go first, or the exclusive one below would be refused.
    shared.reset();
    auto exclusive = DbfTable::open(path, {.shared = false});
    EXPECT_TRUE(openFails(path, true, ErrorKind::ShareConflict));
    EXPECT_TRUE(openFails(path, false, ErrorKind::ShareConflict));
}

TEST(LockShare, ConcurrentAppendsLoseAndDuplicateNothing)
{
    TempDir dir;
    const std::string path = makeTable(dir, 0);
    constexpr int kPerProcess = 1500;
    auto appender = [&](int who) {
        // who is copied because the parameter is gone by the time the child runs this body; path
        // outlives both children and is captured by reference.
        return [&, who](const Child::Channel &ch) {
            auto t = DbfTable::open(path);
            ch.receive(); // start together
            for (int i = 1; i <= kPerProcess; ++i) {
                t->appendBlank();
                t->put("WHO", Value::number(who));
                t->put("SEQ", Value::number(i));
                // Every tenth record also gets a memo, so the two processes compete for space in
                // the memo file as well.
                if (i % 10 == 0) t->put("NOTES", Value::memo(std::to_string(who) + "/" + std::to_string(i)));
                // Committing before unlocking means the record is written out while it is still
                // locked.
                t->commit();
                t->unlockAll();
            }
            return 0;
        };
    };
    Child a(appender(1)), b(appender(2));
    // Both children exist before either gets its byte, which lets their appends overlap.
    a.channel().send('g');
    b.channel().send('g');
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
    auto t = DbfTable::open(path);
    // Two processes with 1500 appends each must give 3000 records; a smaller count means one
    // append overwrote another.
    ASSERT_EQ(t->recCount(), 2u * kPerProcess);
    std::set<std::pair<int, int>> seen;
    for (t->go(1); !t->phantom(); t->go(t->recNo() + 1)) {
        const int who = static_cast<int>(t->number(0)), seq = static_cast<int>(t->number(1));
        // insert reports false for a pair already in the set, which exposes a duplicated record.
        EXPECT_TRUE(seen.insert({who, seq}).second) << who << "/" << seq;
        if (seq % 10 == 0) {
            EXPECT_EQ(t->get("NOTES").str(), std::to_string(who) + "/" + std::to_string(seq));
        }
    }
    EXPECT_EQ(seen.size(), 2u * kPerProcess);
}

TEST(LockShare, CommittedChangesOfAnotherProcessAreSeen)
{
    TempDir dir;
    const std::string path = makeTable(dir, 3);
    auto t = DbfTable::open(path);
    t->go(1);
    t->go(2); // read ahead over the table
    Child child([&](const Child::Channel &ch) {
        auto c = DbfTable::open(path);
        CHILD_EXPECT(1, c->lockRecord(2));
        c->go(2);
        c->put("WHO", Value::number(42));
        c->put("NOTES", Value::memo("changed by the child"));
        // The append moves to record 4 and by default drops the lock on record 2; the changes just
        // made to record 2 must survive that, as the parent checks later.
        c->appendBlank();
        c->put("SEQ", Value::number(4));
        c->commit();
        c->unlockAll();
        ch.send('a');
        return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'a');
    EXPECT_EQ(child.wait(), 0);
    // recCount answers with the count this open last saw, still 3 although the child has added a
    // fourth record.
    EXPECT_EQ(t->recCount(), 3u);
    t->go(4); // past the count as last seen: the header is read again
    EXPECT_FALSE(t->phantom());
    EXPECT_EQ(t->number(1), 4);
    t->go(2); // a jump reads the record as it is now
    EXPECT_EQ(t->number(0), 42);
    EXPECT_EQ(t->get("NOTES").str(), "changed by the child");
}

TEST(LockShare, LockSetKeepsRecordAndFileLocksApart)
{
    TempDir dir;
    const std::string path = dir.path("raw.bin");
    auto &fs = FileSystem::real();
    fs.open(path, OpenMode::Create);
    auto a = fs.open(path, OpenMode::ReadWrite);
    auto b = fs.open(path, OpenMode::ReadWrite);
    LockSet la(*a), lb(*b);
    // The argument asks for an exclusive share when true; with false both sets can hold theirs
    // together.
    la.acquireShare(false);
    lb.acquireShare(false);
    ASSERT_TRUE(la.lockFile());
    ASSERT_TRUE(la.lockRecord(500, true)); // keeps only record 500 of the file range
    EXPECT_TRUE(lb.lockRecord(499));
    EXPECT_TRUE(lb.lockRecord(501, false));
    EXPECT_FALSE(lb.lockRecord(500, false));
    // The append lock is separate from the record locks, so it is free although la holds record
    // 500. A wait of zero means one try.
    EXPECT_TRUE(lb.lockAppend(std::chrono::milliseconds(0)));
    // When the wait runs out the call returns false instead of throwing.
    EXPECT_FALSE(la.lockAppend(std::chrono::milliseconds(20)));
    lb.unlockAll();
    EXPECT_TRUE(la.lockAppend(std::chrono::milliseconds(0)));
    // Record numbers start at 1. A number out of range throws, while false is kept for a lock
    // someone else holds.
    EXPECT_THROW(la.lockRecord(0), Error);
    EXPECT_THROW(la.lockRecord(LockLayout::kMaxLockableRecord + 1), Error);
    EXPECT_TRUE(la.lockRecord(LockLayout::kMaxLockableRecord, false));
    EXPECT_FALSE(lb.lockFile()); // the last record slot is inside the file range
    // la still holds its shared share, so lb can't have an exclusive one; unlike a refused record
    // lock, this is thrown.
    EXPECT_THROW(lb.acquireShare(true), Error);
}

} // namespace
