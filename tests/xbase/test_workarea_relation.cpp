// Relations between work areas: the header table moving the species table along, as the
// relevé database uses them, including relevés without rows, the parent's end, cascades and
// closing a related area.
#include <gtest/gtest.h>

#include "workarea_test_util.h"
#include "xbase/error.h"

using namespace xbase;

namespace
{

// Fixture with hab as the parent and abu as the child. Each gets a tag over its undeleted rows
// whose key starts with the relevé number as a six-character string, so a relation yielding that
// string can seek the child. Tests seek straight away without setOrder, relying on createTag
// leaving the new tag in control.
class WorkAreaRelation : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string habPath = dir.path("pwhabita.dbf");
        DbfTable::create(habPath, {{"RELEVE_NR", 'N', 6, 0}, {"AUTHOR", 'C', 10, 0}});
        hab = &ws.open(habPath, "hab", {false, false});
        // Entered out of key order, so relevé and record number differ: relevé 3 is record 1,
        // relevé 1 is record 2, relevé 2 is record 3.
        for (int nr : {3, 1, 2, 9}) {
            hab->appendBlank();
            hab->replace("RELEVE_NR", Value::number(nr));
            hab->replace("AUTHOR", Value::character(std::string("a").append(std::to_string(nr))));
        }
        ASSERT_TRUE(
            hab->createTag(dir.path("pwhabita.cdx"), {"releve_nr", "str(releve_nr, 6)", "! Deleted()"}));

        watest::makeSpeciesTable(dir.path("pwabund.dbf"), {{2, 300, "1", 1},
                                                           {1, 100, "2", 1},
                                                           {3, 10, "r", 2},
                                                           {2, 100, "3", 1},
                                                           {1, 200, "1", 1, true},
                                                           {1, 50, "+", 0}});
        abu = &ws.open(dir.path("pwabund.dbf"), "abu", {false, false});
        ASSERT_TRUE(
            abu->createTag(dir.path("pwabund.cdx"), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
    }

    // Declared before ws and so destroyed after it: the directory outlasts the tables opened in
    // it.
    dbftest::TempDir dir;
    Workspace ws;
    WorkArea *hab = nullptr;
    WorkArea *abu = nullptr;
};

TEST_F(WorkAreaRelation, MovingTheParentSeeksTheChild)
{
    hab->setRelation(*abu, "Str(hab->releve_nr, 6, 0)");
    struct Case {
        int releve;
        bool childFound;
        uint32_t childRecno; // 7: the child's phantom
    };
    // Relevé 1 lands on record 6 rather than 2 because species 50 sorts before 100. No row has
    // relevé 9, and with six rows the phantom is record 7.
    const std::vector<Case> cases = {{1, true, 6}, {2, true, 4}, {3, true, 3}, {9, false, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.releve);
        const std::string nr = std::to_string(c.releve);
        // The key is padded to the width of str(releve_nr, 6): relevé 9 becomes five blanks and
        // the digit.
        ASSERT_TRUE(hab->seek(Value::character(std::string(6 - nr.size(), ' ') + nr)));
        EXPECT_EQ(abu->found(), c.childFound);
        EXPECT_EQ(abu->eof(), !c.childFound);
        EXPECT_EQ(abu->recNo(), c.childRecno);
    }
    hab->goBottom();
    hab->skip(1);
    EXPECT_TRUE(abu->eof());

    // The relevé's rows: the child scoped to the parent's key, walked in key order.
    hab->goTop();
    abu->setScope(Value::character("     1"));
    // Record 5 also belongs to relevé 1 but is deleted, so the tag's FOR condition keeps it out.
    EXPECT_EQ(watest::walkForward(*abu), (std::vector<uint32_t>{6, 2}));
    abu->clearScope();
}

TEST_F(WorkAreaRelation, HeldRelationsLeaveTheChildUntilReleased)
{
    hab->setRelation(*abu, "Str(hab->releve_nr, 6, 0)");
    ASSERT_TRUE(hab->seek(Value::character("     1")));
    ASSERT_EQ(abu->recNo(), 6u);
    hab->holdRelations(true);
    ASSERT_TRUE(hab->seek(Value::character("     2")));
    // The parent goes from relevé 2 to 3 in tag order; neither held move may reach abu, which
    // stays on relevé 1.
    hab->skip(1);
    EXPECT_EQ(abu->recNo(), 6u);
    hab->holdRelations(false); // relevé 3
    EXPECT_EQ(abu->recNo(), 3u);
    hab->skip(1); // relevé 9: none
    EXPECT_TRUE(abu->eof());
}

TEST_F(WorkAreaRelation, ChildInNaturalOrderFollowsTheRecordNumber)
{
    // Without a controlling tag the relation's value is a record number, so the expression is the
    // plain numeric field and not a str() key.
    abu->setOrder(size_t{0});
    hab->setRelation(*abu, "releve_nr");
    hab->setOrder(size_t{0});
    // The value 1 picks abu's record 1, although that row itself belongs to relevé 2.
    hab->goTo(2); // relevé 1
    EXPECT_EQ(abu->recNo(), 1u);
    hab->goTo(4); // relevé 9: past the child's end
    EXPECT_TRUE(abu->eof());
}

TEST_F(WorkAreaRelation, RelationsCascadeRefuseCirclesAndEndWithTheChild)
{
    const std::string remPath = dir.path("remarks.dbf");
    DbfTable::create(remPath, {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});
    WorkArea &rem = ws.open(remPath, "rem", {false, false});
    rem.appendBlank();
    rem.replace("RELEVE_NR", Value::number(3));
    rem.replace("REMARKS", Value::character("wet"));
    ASSERT_TRUE(rem.createTag(dir.path("remarks.cdx"), {"releve_nr", "str(releve_nr, 6)", "! Deleted()"}));

    hab->setRelation(*abu, "str(releve_nr, 6)");
    abu->setRelation(rem, "str(abu->releve_nr, 6)");
    // The seek moves abu to its record 3, and that move in turn finds the remark for relevé 3.
    // Relevé 2 below has species rows but no remark, so only rem ends on its phantom.
    ASSERT_TRUE(hab->seek(Value::character("     3")));
    EXPECT_EQ(rem.get("REMARKS").str(), "wet                      ");
    ASSERT_TRUE(hab->seek(Value::character("     2")));
    EXPECT_TRUE(rem.eof());

    try {
        // hab already leads to abu and abu to rem, so this link would close the loop.
        rem.setRelation(*hab, "str(releve_nr, 6)");
        FAIL() << "a circle of relations was accepted";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Argument);
    }
    EXPECT_THROW(hab->setRelation(*hab, "str(releve_nr, 6)"), Error);

    // A closed child leaves no relation behind.
    ws.close("abu");
    // A relation left behind would make these moves reach into the closed area.
    hab->goTop();
    hab->skip(1);
    EXPECT_FALSE(hab->eof());
}

TEST_F(WorkAreaRelation, FilterReadsAnotherAreaByAlias)
{
    hab->setRelation(*abu, "str(releve_nr, 6)");
    ASSERT_TRUE(hab->seek(Value::character("     2")));
    // Dictionary rules and queries name fields of other tables this way.
    abu->setOrder(size_t{0});
    abu->setFilter("releve_nr = hab->releve_nr");
    // hab stays on relevé 2 while abu is walked. Natural order gives 1, 4; the tag would give 4,
    // 1, as species 100 sorts before 300.
    EXPECT_EQ(watest::walkForward(*abu), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(abu->filterText(), "releve_nr = hab->releve_nr");
    // An unknown alias is refused when the filter is set, before any row is tested.
    EXPECT_THROW(abu->setFilter("releve_nr = nowhere->releve_nr"), Error);
}

} // namespace
