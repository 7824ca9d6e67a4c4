// Two processes on one table and its index file through work areas: concurrent appends with
// key upkeep lose and duplicate nothing, and a key one process changes is seen by the other
// after the commit; the try-once locks that NETLOCK builds on.
#include <gtest/gtest.h>

#include <set>

#include "workarea_test_util.h"
#include "xbase/error.h"

using namespace xbase;
using dbftest::Child;

namespace
{

class WorkAreaShared : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        watest::makeSpeciesTable(table(), rows);
        Workspace ws;
        WorkArea &a = ws.open(table(), "abu", {false, false});
        ASSERT_TRUE(a.createTag(bag(), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
    }
    std::string table() const { return dir.path("pwabund.dbf"); }
    std::string bag() const { return dir.path("pwabund.cdx"); }
    // Tables are opened after the fork: each process needs its own open files for its locks.
    WorkArea &openShared(Workspace &ws) const
    {
        WorkArea &a = ws.open(table(), "abu");
        a.addIndex(bag());
        a.setOrder("releve_nr");
        return a;
    }

    dbftest::TempDir dir;
    std::vector<watest::Row> rows = {{2, 300, "1", 1}, {1, 100, "2", 1}, {3, 10, "r", 2}};
};

// Appends `count` rows of relevé `releve` the way a program does: append (locked), fill,
// commit, unlock.
void appendRows(WorkArea &a, int releve, int count)
{
    for (int i = 1; i <= count; ++i) {
        while (!a.tryAppend()) {
        }
        watest::putRow(a, {releve, i, "x", 0});
        a.commit();
        a.unlock();
    }
}

// Empty when every row of both appenders is in the tag once, on its own record.
std::string checkAll(WorkArea &a, int count)
{
    std::set<std::pair<int, int>> keys;
    std::set<uint32_t> recnos;
    for (a.goTop(); !a.eof(); a.skip()) {
        keys.emplace(static_cast<int>(a.get("RELEVE_NR").num()), static_cast<int>(a.get("SPECIES_NR").num()));
        recnos.insert(a.recNo());
    }
    const size_t want = 3 + 2 * static_cast<size_t>(count);
    if (keys.size() != want) return "keys: " + std::to_string(keys.size());
    if (recnos.size() != want || *recnos.rbegin() != want) return "records: " + std::to_string(recnos.size());
    if (a.keyCount() != want) return "key count: " + std::to_string(a.keyCount());
    if (a.recCount() != want) return "record count: " + std::to_string(a.recCount());
    return {};
}

TEST_F(WorkAreaShared, AppendsFromTwoProcessesKeepEveryRecordAndKey)
{
    constexpr int kCount = 2000;
    Child child([&](const Child::Channel &ch) {
        Workspace ws;
        WorkArea &a = openShared(ws);
        if (ch.receive() != 'g') return 2;
        appendRows(a, 11, kCount);
        ch.send('d');
        if (ch.receive() != 'v') return 3;
        return checkAll(a, kCount).empty() ? 0 : 1;
    });
    Workspace ws;
    WorkArea &a = openShared(ws);
    child.channel().send('g');
    appendRows(a, 10, kCount);
    ASSERT_EQ(child.channel().receive(), 'd');
    child.channel().send('v');
    EXPECT_EQ(checkAll(a, kCount), "");
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(WorkAreaShared, KeyChangesAndAppendsAreSeenAfterTheOtherCommits)
{
    Child child([&](const Child::Channel &ch) {
        Workspace ws;
        WorkArea &a = openShared(ws);
        if (ch.receive() != 'g') return 2;
        a.goTo(1);
        if (!a.lockRecord()) return 3;
        a.replace("RELEVE_NR", Value::number(7));
        a.commit();
        a.unlock();
        if (!a.tryAppend()) return 4;
        watest::putRow(a, {5, 5, "5", 5});
        a.commit();
        a.unlock();
        ch.send('c');
        return ch.receive() == 'q' ? 0 : 5;
    });
    Workspace ws;
    WorkArea &a = openShared(ws);
    ASSERT_TRUE(a.seek(Value::character("     2  3001"))); // the pages are in our cache now
    EXPECT_EQ(a.recNo(), 1u);
    child.channel().send('g');
    ASSERT_EQ(child.channel().receive(), 'c');

    EXPECT_FALSE(a.seek(Value::character("     2  3001")));
    ASSERT_TRUE(a.seek(Value::character("     7")));
    EXPECT_EQ(a.recNo(), 1u);
    EXPECT_EQ(a.get("RELEVE_NR").num(), 7);
    ASSERT_TRUE(a.seek(Value::character("     5    55")));
    EXPECT_EQ(a.recNo(), 4u);
    EXPECT_EQ(a.keyCount(), 4u);
    a.setOrder(size_t{0});
    a.goBottom();
    EXPECT_EQ(a.recNo(), 4u);
    child.channel().send('q');
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(WorkAreaShared, LocksAreTriedOnceAndReportConflicts)
{
    Child child([&](const Child::Channel &ch) {
        Workspace ws;
        WorkArea &a = openShared(ws);
        a.goTo(1);
        if (!a.lockRecord()) return 2;
        a.goTo(2);
        if (!a.lockRecord(false)) return 3; // keeps record 1
        ch.send('l');
        if (ch.receive() != 'u') return 4;
        a.unlock();
        ch.send('f');
        return ch.receive() == 'q' ? 0 : 5;
    });
    Workspace ws;
    WorkArea &a = openShared(ws);
    ASSERT_EQ(child.channel().receive(), 'l');
    EXPECT_FALSE(a.lockRecord(1, true));
    EXPECT_FALSE(a.lockRecord(2, true));
    EXPECT_TRUE(a.lockRecord(3, true));
    EXPECT_FALSE(a.lockFile());
    EXPECT_TRUE(a.tryAppend()); // appending meets no record lock of the others
    a.unlock();
    a.goTo(1);
    try {
        a.replace("COVER_CODE", Value::character("9")); // not locked
        FAIL() << "an unlocked record was written";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::LockConflict);
    }
    child.channel().send('u');
    ASSERT_EQ(child.channel().receive(), 'f');
    EXPECT_TRUE(a.lockFile());
    child.channel().send('q');
    EXPECT_EQ(child.wait(), 0);
}

} // namespace
