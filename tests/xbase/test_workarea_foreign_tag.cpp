// An index file holding a tag this program cannot evaluate (another program's logical key, a
// function or field we do not have): the file opens and its other tags serve; the tag itself
// is refused when selected, and changes to the table are refused before any byte is written,
// since that tag could not be kept up to date.
#include <gtest/gtest.h>

#include "workarea_test_util.h"
#include "xbase/cdx_file.h"
#include "xbase/error.h"

using namespace xbase;

namespace
{

struct ForeignCase {
    const char *name;
    const char *key;
    const char *cond;
};

const ForeignCase kForeign[] = {
    {"logicalKey", "layer > 0", ""},
    {"unknownFunction", "nosuchfn(releve_nr)", ""},
    {"unknownField", "str(no_such_field, 3)", ""},
};

class WorkAreaForeignTag : public ::testing::TestWithParam<ForeignCase>
{
  public:
    void SetUp() override
    {
        watest::makeSpeciesTable(dir.path("t.dbf"), watest::kRows);
        {
            Workspace ws;
            WorkArea &a = ws.open(dir.path("t.dbf"), "t", {false, false});
            ASSERT_TRUE(a.createTag(bag(), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        }
        auto file = CdxFile::open(bag(), false);
        file->addTag({"foreign", GetParam().key, GetParam().cond, 1, KeyType::Character, false, false});
        file->commit();
    }
    std::string bag() const { return dir.path("t.cdx"); }
    dbftest::TempDir dir;
};

TEST_P(WorkAreaForeignTag, OtherTagsServeAndChangesAreRefused)
{
    for (bool shared : {false, true}) {
        Workspace ws;
        WorkArea &a = ws.open(dir.path("t.dbf"), "t", {shared, false});
        ASSERT_NO_THROW(a.addIndex(bag()));
        ASSERT_EQ(a.orderCount(), 2u);
        EXPECT_EQ(a.orderName(2), "FOREIGN");
        try {
            a.setOrder("foreign");
            FAIL() << "an unusable tag was selected";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::Expression);
            EXPECT_NE(std::string(e.what()).find("FOREIGN"), std::string::npos) << e.what();
        }
        EXPECT_THROW(a.setOrder(size_t{2}), Error);

        a.setOrder("releve_nr");
        EXPECT_EQ(watest::walkForward(a), (std::vector<uint32_t>{2, 6, 5, 8, 1, 4}));
        ASSERT_TRUE(a.seek(Value::character("     3")));
        EXPECT_EQ(a.recNo(), 4u);

        // Nothing reaches the table: not a replace, a delete, an append, a pack.
        a.goTo(2);
        if (shared) {
            ASSERT_TRUE(a.lockRecord());
        }
        EXPECT_THROW(a.replace("RELEVE_NR", Value::number(9)), Error);
        EXPECT_THROW(a.deleteRecord(), Error);
        EXPECT_THROW(a.appendBlank(), Error);
        if (!shared) {
            EXPECT_THROW(a.pack(), Error);
        }
        a.unlock();
        EXPECT_EQ(a.table().recCount(), watest::kRows.size());
        a.goTo(2);
        EXPECT_EQ(a.fieldValue(0).num(), 1);
        EXPECT_FALSE(a.deleted());
    }
    Workspace ws;
    WorkArea &a = ws.open(dir.path("t.dbf"), "t", {false, false});
    a.addIndex(bag());
    a.setOrder("releve_nr");
    EXPECT_EQ(watest::walkForward(a), (std::vector<uint32_t>{2, 6, 5, 8, 1, 4}));
}

// Building another tag of the file again (written beside, as an exclusive re-index does)
// carries the unusable tag over with the keys it had: the other program that can use it finds
// it as it was.
TEST_P(WorkAreaForeignTag, ReindexingAnotherTagKeepsTheUnusableOne)
{
    std::vector<std::pair<std::string, uint32_t>> keysBefore;
    {
        auto file = CdxFile::open(bag(), false);
        CdxTag *t = file->findTag("foreign");
        for (uint32_t r : {4u, 1u, 6u})
            t->insert(r == 1 ? "F" : "T", r);
        file->commit();
        for (bool on = t->first(); on; on = t->next())
            keysBefore.emplace_back(t->key(), t->recno());
    }
    {
        Workspace ws;
        WorkArea &a = ws.open(dir.path("t.dbf"), "t", {false, false});
        a.addIndex(bag());
        ASSERT_TRUE(a.createTag(bag(), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        a.setOrder("releve_nr");
        EXPECT_EQ(watest::walkForward(a), (std::vector<uint32_t>{2, 6, 5, 8, 1, 4}));
        EXPECT_THROW(a.setOrder("foreign"), Error);
    }
    auto file = CdxFile::open(bag(), false);
    EXPECT_EQ(file->tagNames(), (std::vector<std::string>{"FOREIGN", "RELEVE_NR"}));
    CdxTag *t = file->findTag("foreign");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->keyExpr(), GetParam().key);
    std::vector<std::pair<std::string, uint32_t>> keysAfter;
    for (bool on = t->first(); on; on = t->next())
        keysAfter.emplace_back(t->key(), t->recno());
    EXPECT_EQ(keysAfter, keysBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkAreaForeignTag, ::testing::ValuesIn(kForeign),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
