// Read-ahead of a shared open for a read-only walk: off (the default), a record reached by a
// jump is read as another process last committed it; on, records come from the block read
// ahead until a lock, a write, a refresh or turning it off, and then as they are now. A
// record is always seen whole, in one version or the other.
#include <gtest/gtest.h>

#include "dbf_test_util.h"
#include "xbase/dbf_table.h"

using namespace xbase;
using dbftest::Child;
using dbftest::TempDir;

namespace
{

constexpr int kRecords = 50;
constexpr uint32_t kChanged = 30;

std::string makeTable(const TempDir &dir)
{
    const std::string path = dir.path("t.dbf");
    DbfTable::create(path, {{"A", 'N', 6, 0}, {"B", 'N', 6, 0}, {"NAME", 'C', 20, 0}});
    auto t = DbfTable::open(path, {.shared = false});
    for (int i = 1; i <= kRecords; ++i) {
        t->appendBlank();
        t->put("A", Value::number(i));
        t->put("B", Value::number(i));
    }
    t->close();
    return path;
}

// A second process changes every field of record kChanged to `value` in one commit.
void changeInOtherProcess(const std::string &path, int value)
{
    Child child([&](const Child::Channel &ch) {
        auto c = DbfTable::open(path);
        if (!c->lockRecord(kChanged)) return 1;
        c->go(kChanged);
        c->put("A", Value::number(value));
        c->put("B", Value::number(value));
        c->put("NAME", Value::character("changed"));
        c->commit();
        c->unlockAll();
        ch.send('c');
        return 0;
    });
    ASSERT_EQ(child.channel().receive(), 'c');
    ASSERT_EQ(child.wait(), 0);
}

enum class After { Nothing, Refresh, LockRecord, LockFile, TurnOff, WriteOther, Append };

struct Case {
    const char *name;
    bool readAhead;
    After after;
    bool seesChange; // at the jump to the changed record after `after`
};

const Case kCases[] = {
    {"OffSeesAtOnce", false, After::Nothing, true},
    {"OnKeepsTheBlock", true, After::Nothing, false},
    {"OnRefresh", true, After::Refresh, true},
    {"OnLockRecord", true, After::LockRecord, true},
    {"OnLockFile", true, After::LockFile, true},
    {"OnTurnedOff", true, After::TurnOff, true},
    {"OnWriteToAnotherRecord", true, After::WriteOther, true},
    {"OnAppend", true, After::Append, true},
};

class ReadAhead : public ::testing::TestWithParam<Case>
{
};

TEST_P(ReadAhead, AnotherProcessesCommitIsSeenWhenItShould)
{
    const Case &c = GetParam();
    TempDir dir;
    const std::string path = makeTable(dir);
    auto t = DbfTable::open(path);
    EXPECT_FALSE(t->readAhead());
    t->setReadAhead(c.readAhead);
    if (c.after == After::WriteOther) {
        ASSERT_TRUE(t->lockRecord(3));
    }
    // A walk in index order: jumps forward over the table, each past the last one.
    t->go(3);
    t->go(5);
    t->go(7);
    changeInOtherProcess(path, 900);
    switch (c.after) {
    case After::Nothing:
        break;
    case After::Refresh:
        t->refresh();
        break;
    case After::LockRecord:
        ASSERT_TRUE(t->lockRecord(2));
        break;
    case After::LockFile:
        ASSERT_TRUE(t->lockFile());
        break;
    case After::TurnOff:
        t->setReadAhead(false);
        break;
    case After::WriteOther: {
        // The record was locked before the walk read its block; the write ends the block.
        t->go(3);
        t->put("NAME", Value::character("mine"));
        t->commit();
        t->unlockAll();
        break;
    }
    case After::Append:
        t->appendBlank();
        t->commit();
        t->unlockAll();
        break;
    }
    t->go(kChanged);
    const double a = t->number(0), b = t->number(1);
    EXPECT_EQ(a, b) << "a record seen half old, half new";
    EXPECT_EQ(a, c.seesChange ? 900 : double(kChanged));
    EXPECT_EQ(t->get("NAME").str().substr(0, 7), c.seesChange ? "changed" : "       ");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAhead, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A walk with read-ahead serves every record as the file held it when its block was read,
// whole, and moves on to a fresh block where the old one ends.
TEST(ReadAheadWalk, ForwardJumpsServeWholeRecordsOfOneVersion)
{
    TempDir dir;
    const std::string path = makeTable(dir);
    auto t = DbfTable::open(path, {.shared = true, .readOnly = true});
    t->setReadAhead(true);
    t->go(1);
    changeInOtherProcess(path, 777);
    for (uint32_t r = 2; r <= kRecords; r += 3) {
        t->go(r);
        EXPECT_EQ(t->number(0), t->number(1)) << "record " << r;
        EXPECT_EQ(t->number(0), double(r)) << "record " << r << " not from the block read at record 1";
    }
    t->refresh();
    t->go(kChanged);
    EXPECT_EQ(t->number(0), 777);
    EXPECT_EQ(t->number(1), 777);
}

} // namespace
