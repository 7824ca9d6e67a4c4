// The coordinate fillers on a real header table: every visible record gets its grid reference
// under the file lock, a deleted one is left alone, and the current relevé alone is filled
// under a record lock; a lock another instance holds refuses the whole run.
#include <gtest/gtest.h>

#include "core/dbfaccess.h"
#include "core/geo.h"
#include "core/test_global_env.h"
#include "database/header_records.h"
#include "xbase/dbf_test_util.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

using xbase::Value;

// A record as SetUp writes it. The deleted flag defaults to false, so just the row that needs the
// mark gives it.
struct Row {
    long releve;
    double x, y;
    std::string utm;
    bool deleted = false;
};

// SetUp writes the table through one handle, closes it, and opens it again as work area "hab",
// which the runs then work on. The results are read back through a separate handle, so a test sees
// what reached the file.
class HeaderRecordsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        path = env.access().cLocPwDir + "pwhabita.dbf";
        xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0},
                                       {"KM_HOK_X", 'N', 7, 3},
                                       {"KM_HOK_Y", 'N', 7, 3},
                                       {"UTM", 'C', 15, 0}});
        auto t = xbase::DbfTable::open(path, {false, false});
        // The relevé numbers fall as the record numbers rise, so record order and index order
        // differ. Relevé 4 has no coordinates, and relevé 3 has those of relevé 5 but is deleted,
        // so a text there could only come from a run that ignored the mark.
        const std::vector<Row> rows = {{5, 155, 463, "old"}, {4, 0, 0, "kept"}, {3, 155, 463, "gone", true},
                                       {2, 150, 250, "stale"}};
        for (const Row &r : rows) {
            t->appendBlank();
            t->put(0, Value::number(double(r.releve), 6));
            t->put(1, Value::number(r.x, 7, 3));
            t->put(2, Value::number(r.y, 7, 3));
            t->put(3, Value::character(r.utm));
            t->setDeleted(r.deleted);
        }
        t->close();
        // The tag's key is a six-character text, and its condition keeps deleted records out of
        // the index.
        ASSERT_TRUE(core::OPENDBASE(path, "hab", true, true, false,
                                    {{"releve_nr", "str(releve_nr, 6)", {}, "", "! Deleted()"}}));
    }
    // Lists the stored column in record order, relevés 5, 4, 3 and 2, with the deleted record
    // included. Trimming turns a blank field into "".
    std::vector<std::string> utm()
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            out.push_back(xbase::RTrim(t->get("UTM").str()));
        }
        return out;
    }

    global_test::GlobalEnv env;
    std::string path;
};

TEST_F(HeaderRecordsTest, EveryVisibleRecordUnderTheFileLock)
{
    xbase::WorkArea &hab = core::workspace().area("hab");
    // Stand on the last record before the run, so that the check on recNo afterwards shows the
    // position was put back.
    hab.goBottom();
    const uint32_t at = hab.recNo();
    database::HabRecords header;
    core::CONVERT2UTM(header);
    // Relevé 4 keeps its text because its coordinates are 0, while relevé 2 loses "stale" because
    // its square yields no reference.
    EXPECT_EQ(utm(), (std::vector<std::string>{"31UFT6339881194", "kept", "gone", ""}));
    EXPECT_EQ(env.scripted().texts("info"), std::vector<std::string>{"Ready"});
    EXPECT_EQ(hab.recNo(), at);
    EXPECT_EQ(hab.orderName(hab.order()), "RELEVE_NR");
    EXPECT_FALSE(hab.table().fileLocked());
}

TEST_F(HeaderRecordsTest, CurrentReleveAloneUnderARecordLock)
{
    xbase::WorkArea &hab = core::workspace().area("hab");
    // The key must be padded to the full six characters of str(releve_nr, 6): five spaces and the
    // digit.
    ASSERT_TRUE(hab.seek(Value::character("     5")));
    database::HabRecords header;
    core::CONVERTCURRENTRELEVE2UTM(header);
    // "stale" survives here, though the full run blanks it: the other records are not visited.
    EXPECT_EQ(utm(), (std::vector<std::string>{"31UFT6339881194", "kept", "gone", "stale"}));
    EXPECT_FALSE(hab.table().recordLocked(hab.recNo()));
    // Field names are found whatever their case, as the table has UTM.
    EXPECT_TRUE(header.hasField("utm"));
    EXPECT_FALSE(header.hasField("UTM_X"));
    EXPECT_EQ(header.number("KM_HOK_X"), 155);
    // Val reads the leading digits and stops at the first letter, so "31UFT6339881194" gives 31.
    EXPECT_EQ(header.number("UTM"), 31) << "character fields read with Val";
}

TEST_F(HeaderRecordsTest, LockHeldElsewhereRefusesTheRun)
{
    // The child takes the file lock, reports with 'h', and keeps its handle open until a byte
    // comes back. The path is captured by value for use inside the child.
    dbftest::Child holder([p = path](const dbftest::Child::Channel &ch) {
        auto t = xbase::DbfTable::open(p, {true, false});
        t->lockFile();
        ch.send('h');
        ch.receive();
        return 0;
    });
    // Wait for the report, or the run could start before the lock is held.
    ASSERT_EQ(holder.channel().receive(), 'h');
    env.scripted().answers = {false};
    database::HabRecords header;
    core::CONVERT2UTM(header);
    // Let the child go before reading the table; its exit code 0 shows that it got through the
    // locking without an error.
    holder.channel().send('q');
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(utm(), (std::vector<std::string>{"old", "kept", "gone", "stale"}));
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Unable to lock the database"});
}

} // namespace
