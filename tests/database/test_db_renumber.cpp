// Renumbering a database: numbers from the start in record order, deleted records leaving a
// gap, every related table following (and no row joining a relevé it was not part of), the
// old number kept where asked, the refusals that come before anything is written, and a
// renumbering killed at any point leaving the old numbering or the new one.
#include "database/db_commands_env.h"
#include "database/killed_run.h"

#include "core/table_swap.h"
#include "database/remarks.h"
#include "xbase/runtime.h"

#include <set>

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
    // Species rows whose relevé numbers no header record has.
    void addOrphans(const std::vector<long> &numbers)
    {
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        for (long nr : numbers) {
            abu->appendBlank();
            abu->put("RELEVE_NR", Value::number(double(nr), 6));
            abu->put("SPECIES_NR", Value::number(1, 5));
        }
        abu->close();
    }
    // For every row of the related tables, the header records (by record number, deleted ones
    // included) whose relevé it is part of.
    std::map<std::string, std::vector<std::set<uint32_t>>> owners() const
    {
        const std::vector<long> header = numbersOf(folder + "pwhabita.dbf");
        std::map<std::string, std::vector<std::set<uint32_t>>> all;
        for (const char *table : {"pwabund.dbf", "remarks.dbf", "associa.dbf", "syndiat.dbf", "PwAdmin.dbf"})
            for (long nr : numbersOf(folder + table)) {
                std::set<uint32_t> records;
                for (size_t r = 0; r < header.size(); ++r)
                    if (header[r] == nr) records.insert(uint32_t(r + 1));
                all[table].push_back(records);
            }
        return all;
    }
    // No work copy or swap journal is left beside the tables.
    void expectNoLeftovers() const
    {
        EXPECT_TRUE(core::swapJournals(folder).empty());
        for (const auto &f : fs::directory_iterator(folder))
            EXPECT_EQ(f.path().filename().string().find('$'), std::string::npos) << f.path();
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

// Whatever the deleted relevés and the rows of no relevé, each row stays with the relevés it
// was part of: a deleted relevé whose number is among the new ones takes its own place in the
// new numbering, one outside keeps its number, and rows of no relevé that would fall on a new
// number get 0.
TEST_F(Renumber, NoRowJoinsAnotherReleve)
{
    struct Case {
        const char *name;
        std::string start;
        std::vector<uint32_t> deleted;
        std::vector<long> orphans;
        std::vector<long> header;
    };
    const Case cases[] = {
        {"deleted relevé's number among the new ones", "1", {2}, {}, {1, 2, 3, 4, 5}},
        {"deleted relevé's number outside the new ones", "100", {2}, {}, {100, 3, 102, 103, 104}},
        {"two deleted relevés", "1", {2, 5}, {}, {1, 2, 3, 4, 5}},
        {"rows of no relevé", "1", {}, {2, 1000}, {1, 2, 3, 4, 5}},
        {"rows of no relevé beside kept numbers", "97", {}, {100, 98, 6}, {97, 98, 99, 100, 101}},
    };
    const auto pristine = OpenEnv::snapshot(folder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &f : fs::directory_iterator(folder))
            fs::remove(f.path());
        for (const auto &[path, bytes] : pristine)
            std::ofstream(path, std::ios::binary) << bytes;
        for (uint32_t recno : c.deleted)
            deleteHeaderRecord(recno);
        addOrphans(c.orphans);
        const auto before = owners();
        t.windowsOf.renumbers = {form(c.start)};
        ASSERT_TRUE(database::_RENUM(entry));
        EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), c.header);
        EXPECT_EQ(owners(), before);
        expectNoLeftovers();
    }
}

// A renumbering killed after each of its passes and before each step of its swap: after
// recovery the header table has the old numbering or the new one, and every row is still
// part of the relevés it was part of.
TEST_F(Renumber, KilledAtAnyPointLeavesTheOldOrTheNewNumbering)
{
    deleteHeaderRecord(2);
    addOrphans({2});
    const auto pristine = OpenEnv::snapshot(folder);
    const std::vector<long> oldHeader = numbersOf(folder + "pwhabita.dbf"), newHeader = {1, 2, 3, 4, 5};
    const auto before = owners();
    t.windowsOf.renumbers = {form("1")};
    int oldSeen = 0, newSeen = 0, killed = 0;
    for (int at = 0; at < 40; ++at) {
        SCOPED_TRACE(at);
        const bool wasKilled = runKilledAt(at, folder, pristine, [&] { return database::_RENUM(entry); });
        const std::vector<long> header = numbersOf(folder + "pwhabita.dbf");
        EXPECT_TRUE(header == oldHeader || header == newHeader);
        (header == oldHeader ? oldSeen : newSeen)++;
        EXPECT_EQ(owners(), before);
        if (!wasKilled) break;
        ++killed;
    }
    EXPECT_GE(killed, 8) << "six passes and the steps of the swap";
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

} // namespace
