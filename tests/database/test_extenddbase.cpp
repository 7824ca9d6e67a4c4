// EXTENDDBASE: fields added to the header or the species table of the open database, and a
// database another process holds open: "No" leaves the table as it was, "Yes" goes on with
// the database open shared in a new header browse, as the importers need it.
#include <gtest/gtest.h>

#include "database/test_rebuild_env.h"

namespace
{

using namespace rebuild_test;

class ExtendDbase : public ::testing::Test
{
  protected:
    RebuildEnv t;
};

TEST_F(ExtendDbase, AddsFieldsToEitherTableAndReopensShared)
{
    struct Case {
        int which;
        const char *table;
        const char *alias;
        xbase::DbStruct structure;
        uint32_t records;
    };
    auto header = RebuildEnv::memoHeader();
    header.push_back({"PLOTCODE", 'C', 12, 0});
    auto species = database::abuStruct(true);
    species.push_back({"SAMPLE_EST", 'N', 5, 1});
    const Case cases[] = {{1, "pwhabita.dbf", "hab", header, 5}, {2, "pwabund.dbf", "abu", species, 10}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // n gives each round a database folder of its own, so the second case does not start from
        // a table the first one has extended.
        const auto entry = t.memoDatabase("extend" + std::to_string(n++), 5);
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        // browseOpened counts over the whole life of t, so the single new browse is measured as a
        // difference.
        const int opened = t.browseOpened;
        EXPECT_TRUE(database::EXTENDDBASE(entry, c.structure, c.which));
        EXPECT_TRUE(t.alerts().empty());
        EXPECT_TRUE(t.stops().empty());
        EXPECT_EQ(t.browseOpened, opened + 1);
        ASSERT_EQ(t.g().aDbfSels.size(), 1u);
        EXPECT_EQ(t.g().aDbfSels[0], entry);
        xbase::WorkArea &area = core::workspace().area(c.alias);
        // The new field has to be the last one; fieldIndex counts from 0, so its index is the
        // structure's size less one.
        EXPECT_EQ(area.fieldIndex(c.structure.back().name), int(c.structure.size()) - 1);
        EXPECT_EQ(area.recCount(), c.records);
        EXPECT_TRUE(area.table().shared());
        // The old rows came along.
        if (c.which == 1) {
            EXPECT_EQ(core::workspace().area("hab").get("NOTES").str(), memoText(1));
        }
        database::CLOSEDATABASE();
    }
}

TEST_F(ExtendDbase, HeldByAnotherProcess)
{
    auto rows = RebuildEnv::memoHeader();
    rows.push_back({"PLOTCODE", 'C', 12, 0});
    for (const bool go : {false, true}) {
        SCOPED_TRACE(go ? "Yes" : "No");
        const auto entry = t.memoDatabase(go ? "heldyes" : "heldno", 3);
        const std::string path = entry->path + "pwhabita.dbf";
        // The table is captured twice, as the contents read by RebuildEnv and as raw bytes, so
        // that a rewrite with equal rows would still be noticed.
        const std::string before = RebuildEnv::contents(path);
        const std::vector<char> bytes = [&] {
            std::ifstream in(path, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), {});
        }();
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        // The log is emptied so that the comparison of the yesno texts below sees only the
        // question asked by EXTENDDBASE.
        t.scripted().log.clear();
        {
            // The holder lives only to the end of this block, so it is gone before the database is
            // closed and its file is read again below.
            SharedHolder holder(entry->path);
            ASSERT_TRUE(holder.held());
            t.scripted().answers = {go};
            const int opened = t.browseOpened;
            // The return value is the answer itself: true after Yes means that the caller may go
            // on, not that the field was added, as the PLOTCODE check shows.
            EXPECT_EQ(database::EXTENDDBASE(entry, rows, 1), go);
            EXPECT_EQ(t.scripted().texts("yesno"),
                      std::vector<std::string>{
                          "Unable to add fields to the database\r\nDatabase is probably in use by someone else. "
                          "Continue ?"});
            // Either way the database is open shared again, in a new browse.
            EXPECT_EQ(t.browseOpened, opened + 1);
            ASSERT_NE(core::workspace().find("hab"), nullptr);
            EXPECT_TRUE(core::workspace().area("hab").table().shared());
            EXPECT_NE(core::workspace().find("abu"), nullptr);
            EXPECT_NE(core::workspace().find("rem"), nullptr);
            EXPECT_EQ(core::workspace().area("hab").fieldIndex("PLOTCODE"), -1);
            ASSERT_EQ(t.g().aDbfSels.size(), 1u);
        }
        database::CLOSEDATABASE();
        // The bytes are read after CLOSEDATABASE, so that anything written on closing would show
        // as well.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(in), {}), bytes);
        EXPECT_EQ(RebuildEnv::contents(path), before);
    }
}

} // namespace
