// Renumbering a database: numbers from the start in record order, deleted records leaving a
// gap, every related table following, the old number kept where asked, and the refusals that
// come before anything is written.
#include "database/db_commands_env.h"

#include "database/remarks.h"
#include "xbase/runtime.h"

namespace
{

using namespace commands_test;
namespace fs = std::filesystem;

class Renumber : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.loaded);
        folder = t.makeDb("renum", {{17, std::string(56, 'r'), {"tail of seventeen"}}, {3}, {99}, {4}, {5}});
        {
            auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
            for (long nr : {99L, 17L, 3L, 17L}) {
                abu->appendBlank();
                abu->put("RELEVE_NR", Value::number(double(nr), 6));
                abu->put("SPECIES_NR", Value::number(double(nr + 1000), 5));
            }
            abu->close();
        }
        for (const char *name : {"associa.dbf", "syndiat.dbf"}) {
            xbase::DbfTable::create(folder + name, {{"RELEVE_NR", 'N', 6, 0}, {"RESULT", 'C', 10, 0}});
            auto table = xbase::DbfTable::open(folder + name, {false, false});
            for (long nr : {5L, 99L}) {
                table->appendBlank();
                table->put("RELEVE_NR", Value::number(double(nr), 6));
            }
            table->close();
        }
        entry = t.entry(folder, "renum");
        entry->area = "P";
        // The first open makes the indexes and the provenance table, one record per relevé.
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        database::CLOSEDATABASE();
    }
    database::RenumberForm form(const std::string &start, int field = -1)
    {
        database::RenumberForm f;
        f.start = start;
        f.saveOld = field >= 0;
        f.field = field < 0 ? 0 : field;
        return f;
    }
    void deleteHeaderRecord(uint32_t recno)
    {
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        hab->go(recno);
        hab->setDeleted(true);
        hab->close();
    }

    CommandEnv t;
    std::string folder;
    core::DbfEntryPtr entry;
};

TEST_F(Renumber, RelevesAndEveryRelatedTableFollow)
{
    t.windowsOf.renumbers = {form("1")};
    ASSERT_TRUE(database::_RENUM(entry));
    EXPECT_EQ(t.windowsOf.renumberShown.caption, "Renumber RENUM");
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbersOf(folder + "pwabund.dbf"), (std::vector<long>{3, 1, 2, 1}));
    EXPECT_EQ(numbersOf(folder + "remarks.dbf"), (std::vector<long>{1}));
    // The provenance table was filled in the header table's index order: 3, 4, 5, 17, 99.
    EXPECT_EQ(numbersOf(folder + "PwAdmin.dbf"), (std::vector<long>{2, 4, 5, 1, 3}));
    EXPECT_EQ(numbersOf(folder + "associa.dbf"), (std::vector<long>{5, 3}));
    EXPECT_EQ(numbersOf(folder + "syndiat.dbf"), (std::vector<long>{5, 3}));
    const std::vector<std::string> meters = t.scripted().texts("meter");
    for (const char *text : {"Renumbering Pwhabita.dbf...", "Renumbering Pwabund.dbf...", "Renumbering Remarks.dbf...",
                             "Renumbering Associa.dbf...", "Renumbering Syndiat.dbf...", "Renumbering PwAdmin.dbf..."})
        EXPECT_NE(std::find(meters.begin(), meters.end(), text), meters.end()) << text;
    // The tags were built again: the database opens and finds the new numbers.
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_TRUE(core::workspace().area("hab").seek(Value::character("     5")));
    EXPECT_TRUE(core::workspace().area("abu").seek(Value::character("     3")));
}

TEST_F(Renumber, DeletedRecordLeavesAGap)
{
    deleteHeaderRecord(2);
    t.windowsOf.renumbers = {form("100")};
    ASSERT_TRUE(database::_RENUM(entry));
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{100, 3, 102, 103, 104}));
}

TEST_F(Renumber, RefusalsComeBeforeAnyWrite)
{
    const auto before = OpenEnv::snapshot(folder);
    t.windowsOf.renumbers = {form(""), form("999996")};
    EXPECT_FALSE(database::_RENUM(entry));
    EXPECT_EQ(t.windowsOf.refusals, 2);
    EXPECT_EQ(t.alerts(), (std::vector<std::string>{"Starting number must be > 0", database::kRenumberOverflow}));
    EXPECT_EQ(OpenEnv::snapshot(folder), before);

    // The last number that fits.
    t.windowsOf.renumbers = {form("999995")};
    ASSERT_TRUE(database::_RENUM(entry));
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf").back(), 999999);
}

TEST_F(Renumber, OldNumberKeptInTheRemarksOrAField)
{
    t.windowsOf.renumbers = {form("1", 0)};
    ASSERT_TRUE(database::_RENUM(entry));
    EXPECT_EQ(t.windowsOf.renumberShown.fields.front(), "REMARKS label");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    xbase::WorkArea &hab = core::workspace().area("hab");
    ASSERT_TRUE(hab.seek(Value::character("     1")));
    EXPECT_EQ(database::GETREMARKS(), std::string(56, 'r') + "tail of seventeen /Orig. number=17");
    ASSERT_TRUE(hab.seek(Value::character("     2")));
    EXPECT_EQ(database::GETREMARKS(), "/Orig. number=3");
    database::CLOSEDATABASE();

    const auto &fields = t.windowsOf.renumberShown.fields;
    const int e37 = int(std::find(fields.begin(), fields.end(), "E37 label") - fields.begin());
    ASSERT_LT(size_t(e37), fields.size());
    t.windowsOf.renumbers = {form("50", e37)};
    ASSERT_TRUE(database::_RENUM(entry));
    auto table = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
    table->go(3);
    EXPECT_EQ(xbase::RTrim(table->get("E37").str()), "3");
    EXPECT_EQ(long(table->get("RELEVE_NR").num()), 52);
}

TEST_F(Renumber, OnlyTheManagerOrAPrivateDatabase)
{
    entry->area = "C";
    t.access().nLevel = 1;
    EXPECT_FALSE(database::_RENUM(entry));
    EXPECT_EQ(t.stops(), std::vector<std::string>{"You have NO permission to renumber the database RENUM"});
}

} // namespace
