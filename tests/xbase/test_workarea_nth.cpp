// Going to the n-th key of the controlling order within its scope: the inverse of keyNo, over
// every order and scope of the small species table and over a tag of many leaf pages while
// keys are added, changed and removed.
#include <gtest/gtest.h>

#include <random>

#include "workarea_test_util.h"
#include "xbase/cdx_tag.h"

using namespace xbase;

namespace
{

class WorkAreaNth : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        watest::makeSpeciesTable(dir.path("pwabund.dbf"), watest::kRows);
        area = &ws.open(dir.path("pwabund.dbf"), "abu", {false, false});
        const std::string bag = dir.path("pwabund.cdx");
        ASSERT_TRUE(area->createTag(bag, {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        ASSERT_TRUE(area->createTag(bag, {"species", "str(species_nr, 5)", ""}));
        ASSERT_TRUE(area->createTag(
            bag, {"combined", "releve_nr * 10000 + species_nr * 10 + layer", "", false, true}));
        // Every key is reached, so the walk sees the records of deleted rows as well.
        ws.setDeletedHidden(false);
    }

    // goToKeyNo(n) for every n lands where the walk puts its n-th record, with keyNo() == n;
    // 0 and one past the count end on the phantom.
    void expectInverseOfWalk(const std::string &what)
    {
        const std::vector<uint32_t> walk = watest::walkForward(*area);
        ASSERT_EQ(area->keyCount(), walk.size()) << what;
        for (size_t n = 1; n <= walk.size(); ++n) {
            ASSERT_TRUE(area->goToKeyNo(n)) << what << " n=" << n;
            EXPECT_EQ(area->recNo(), walk[n - 1]) << what << " n=" << n;
            EXPECT_FALSE(area->eof());
            EXPECT_EQ(area->keyNo(), n) << what;
        }
        for (uint64_t n : {uint64_t{0}, uint64_t(walk.size() + 1)}) {
            EXPECT_FALSE(area->goToKeyNo(n)) << what << " n=" << n;
            EXPECT_TRUE(area->eof()) << what;
        }
        // Skipping on from a key reached by position follows the order.
        if (walk.size() >= 2) {
            area->goToKeyNo(walk.size() - 1);
            area->skip(1);
            EXPECT_EQ(area->recNo(), walk.back()) << what;
            area->skip(1);
            EXPECT_TRUE(area->eof()) << what;
        }
    }

    dbftest::TempDir dir;
    Workspace ws;
    WorkArea *area = nullptr;
};

struct NthCase {
    const char *name;
    const char *order; // "" natural
    std::optional<Value> scopeTop, scopeBottom;
};

TEST_F(WorkAreaNth, InverseOfKeyNoInEveryOrderAndScope)
{
    auto c = [](const char *s) { return Value::character(s); };
    const std::vector<NthCase> cases = {
        {"natural", "", {}, {}},
        {"tag with FOR", "releve_nr", {}, {}},
        {"scope on one releve", "releve_nr", c("     2"), c("     2")},
        {"scope top only", "releve_nr", c("     2"), {}},
        {"scope bottom only", "releve_nr", {}, c("     1")},
        {"scope between keys", "releve_nr", c("     1  150"), c("     2  200")},
        {"empty scope", "releve_nr", c("     9"), c("     9")},
        {"tag without FOR", "species", {}, {}},
        {"descending tag", "combined", {}, {}},
        {"descending tag with scope", "combined", Value::number(30000), Value::number(10000)},
    };
    for (const NthCase &k : cases) {
        if (*k.order)
            area->setOrder(std::string_view(k.order));
        else
            area->setOrder(size_t{0});
        area->clearScope();
        if (k.scopeTop) area->setScopeTop(*k.scopeTop);
        if (k.scopeBottom) area->setScopeBottom(*k.scopeBottom);
        expectInverseOfWalk(k.name);
    }
}

TEST_F(WorkAreaNth, ManyLeafPagesFollowKeyUpkeep)
{
    // Enough keys for several levels of pages; then changes that split and merge them.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i) {
        area->appendBlank();
        watest::putRow(*area, {int(random() % 5000), int(random() % 90000), "1", int(random() % 9)});
    }
    area->setOrder("species");
    expectInverseOfWalk("after appends");

    for (int i = 0; i < 1500; ++i) {
        area->goTo(1 + random() % area->recCount());
        area->replace("SPECIES_NR", Value::number(double(random() % 90000)));
    }
    area->commit();
    expectInverseOfWalk("after changed keys");

    area->setOrder("releve_nr"); // FOR ! Deleted(): deleting removes keys
    for (int i = 0; i < 2000; ++i) {
        area->goTo(1 + random() % area->recCount());
        area->deleteRecord();
    }
    area->commit();
    expectInverseOfWalk("after deletions");
    area->setScope(Value::character("  1000"));
    expectInverseOfWalk("one releve of many");
}

} // namespace
