// Appending another database: the source's relevés numbered on from the target's highest
// number with their species, remarks and provenance rows, the refusals that come before
// anything is written, another process holding the target, and a run killed at any point
// leaving the target as it was or with every appended relevé.
#include "database/db_commands_env.h"
#include "database/killed_run.h"

#include "core/errors.h"
#include "core/table_swap.h"
#include "database/append.h"
#include "database/opendb.h"
#include "xbase/runtime.h"

namespace
{

using namespace commands_test;
namespace fs = std::filesystem;

// Each test starts with the target open as the one selected database and the source closed. The
// target holds relevés 250, 7 and 100 in that record order, so the highest number is not in the
// last record. The source holds 1 to 10, with a remark on 5 and species rows on 3 and 10. An
// append therefore adds 250 to a source number: 3 becomes 253, 5 becomes 255 and 10 becomes 260.
// Tests that touch the target's files directly close it first and call openTarget() again before
// appending.
class Append : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Stops here when the dictionary did not load, because the tables made below take their
        // field layouts from it.
        ASSERT_TRUE(t.loaded);
        targetFolder = t.makeDb("target", {{250}, {7}, {100, "", {"remark of hundred"}}});
        addSpecies(targetFolder, {{7, 1001}, {250, 1002}});
        std::vector<Releve> ten;
        for (long nr = 1; nr <= 10; ++nr)
            ten.push_back(
                {nr, "", nr == 5 ? std::vector<std::string>{"remark of five"} : std::vector<std::string>{}});
        sourceFolder = t.makeDb("source", ten);
        // Relevé 3 gets two rows with another relevé's row between them, so the tests can see that
        // rows are renumbered one by one and keep their record order.
        addSpecies(sourceFolder, {{3, 2003}, {10, 2010}, {3, 2033}});
        target = t.entry(targetFolder, "target");
        source = t.entry(sourceFolder, "source");
        // The first opens make the indexes and the provenance tables.
        for (const auto &e : {source, target}) {
            ASSERT_TRUE(database::_OPENDATABASE(e));
            database::CLOSEDATABASE();
        }
        openTarget();
    }
    void openTarget()
    {
        // The selection is set before the open, just as onOpened() does in the child process of
        // the kill test.
        core::OGLOBAL()->aDbfSels = {target};
        ASSERT_TRUE(database::_OPENDATABASE(target));
    }
    static void addSpecies(const std::string &folder, const std::vector<std::pair<long, long>> &rows)
    {
        // Opened unshared and written without the workspace, so the database must not be open at
        // this moment. Fields not put here stay blank.
        auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        for (const auto &[releve, species] : rows) {
            abu->appendBlank();
            abu->put("RELEVE_NR", Value::number(double(releve), 6));
            abu->put("SPECIES_NR", Value::number(double(species), 5));
        }
        abu->close();
    }
    // Relevé and species numbers of the species table, in record order.
    std::vector<std::pair<long, long>> speciesRows() const
    {
        std::vector<std::pair<long, long>> out;
        // A shared open, so the rows can be read while the program itself has the target open
        // shared.
        auto abu = xbase::DbfTable::open(targetFolder + "pwabund.dbf", {true, true});
        for (uint32_t r = 1; r <= abu->recCount(); ++r) {
            abu->go(r);
            out.emplace_back(long(abu->get("RELEVE_NR").num()), long(abu->get("SPECIES_NR").num()));
        }
        return out;
    }
    std::vector<long> appended() const
    {
        // The target's own records stay first in their old order, and the ten new ones follow as
        // 250 + 1 to 250 + 10.
        std::vector<long> out = {250, 7, 100};
        for (long nr = 251; nr <= 260; ++nr)
            out.push_back(nr);
        return out;
    }

    CommandEnv t;
    std::string targetFolder, sourceFolder;
    core::DbfEntryPtr target, source;
};

TEST_F(Append, RelevesFollowTheHighestNumberWithTheirRows)
{
    // Answers the yes/no warning about renumbering with yes.
    t.scripted().answers = {true};
    // Stands in for the dialog that picks a database: it checks the title and help topic it is
    // given, then hands the source to the command's own action, which must report success.
    database::commandHooks().selectDatabase = [&](const std::string &title, const auto &action, int topic) {
        EXPECT_EQ(title, "append");
        EXPECT_EQ(topic, 131);
        EXPECT_TRUE(action(source));
    };
    database::APPENDDBASE();
    EXPECT_EQ(t.scripted().texts("yesno").front(), "Warning! The releves of the database to be appended will "
                                                   "be renumbered!\r\nDo you want to continue?");
    EXPECT_EQ(t.scripted().texts("info"),
              std::vector<std::string>{"Ready!\r\nThe database has been appended"});
    EXPECT_EQ(numbersOf(targetFolder + "pwhabita.dbf"), appended());
    // The old rows keep their numbers. The source's rows follow in source order with 250 added to
    // the relevé, while the species numbers stay as they were.
    EXPECT_EQ(speciesRows(), (std::vector<std::pair<long, long>>{
                                 {7, 1001}, {250, 1002}, {253, 2003}, {260, 2010}, {253, 2033}}));
    EXPECT_EQ(numbersOf(targetFolder + "remarks.dbf"), (std::vector<long>{100, 255}));
    const std::vector<long> admin = numbersOf(targetFolder + "PwAdmin.dbf"), header = appended();
    // The first three rows are left out of the comparison, so the order in which opening the
    // target wrote its own provenance rows does not matter. From the fourth row on they must run
    // 251 to 260 like the header.
    EXPECT_EQ(std::vector<long>(admin.begin() + 3, admin.end()),
              std::vector<long>(header.begin() + 3, header.end()));
    // The database is open again, shared, its tags built over the new records.
    xbase::WorkArea *hab = core::workspace().find("hab");
    ASSERT_NE(hab, nullptr);
    EXPECT_TRUE(hab->table().shared());
    // The key is the relevé number as text, right-aligned to the field's six characters, hence
    // three blanks before 260.
    EXPECT_TRUE(hab->seek(Value::character("   260")));
    EXPECT_TRUE(core::workspace().area("abu").seek(Value::character("   253")));
    // The source is untouched.
    EXPECT_EQ(numbersOf(sourceFolder + "pwhabita.dbf").back(), 10);
}

TEST_F(Append, DeletedRecordsOfTheTargetAreDropped)
{
    // The record is marked through an unshared open, which needs the program's own hold on the
    // table gone.
    database::CLOSEDATABASE();
    {
        auto hab = xbase::DbfTable::open(targetFolder + "pwhabita.dbf", {false, false});
        hab->go(1); // 250, the highest: the numbering goes on after 100
        hab->setDeleted(true);
        hab->close();
    }
    openTarget();
    ASSERT_TRUE(database::_APPENDDBASE(source));
    // Relevé 250 is missing altogether, so the append also packs the table. Source relevé 1
    // becomes 100 + 1 = 101 and relevé 10 becomes 110.
    std::vector<long> expected = {7, 100};
    for (long nr = 101; nr <= 110; ++nr)
        expected.push_back(nr);
    EXPECT_EQ(numbersOf(targetFolder + "pwhabita.dbf"), expected);
}

// Each refusal is told before anything is written.
TEST_F(Append, RefusalsLeaveEveryFileAsItWas)
{
    const std::string otherList = t.makeDb("otherlist", {{1}}, true, "Otherflora");
    const std::string empty = t.makeDb("empty", {});
    // `chosen` makes the entry to append, `arrange` optionally changes the open target beforehand,
    // and `message` is the one text the user must see.
    struct Case {
        const char *name;
        std::function<core::DbfEntryPtr()> chosen;
        std::function<void()> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"itself",
         [&] { return t.entry(targetFolder, "target"); },
         {},
         "You can not append database Target to it self"},
        {"itself spelt otherwise",
         [&] {
             // The link gives the target's folder a second path, so comparing the path texts would
             // not reveal that both are the same database.
             fs::create_directory_symlink(targetFolder, t.access().cLocPwDir + "alias");
             return t.entry(t.access().cLocPwDir + "alias/", "alias");
         },
         {},
         "You can not append database Alias to it self"},
        {"another species list",
         [&] { return t.entry(otherList, "otherlist"); },
         {},
         "You can not append a database which is connected to a different species list!"},
        {"an empty source",
         [&] { return t.entry(empty, "empty"); },
         {},
         "Nothing to append, the database 'Empty' is empty"},
        {"numbers past 999999", [&] { return source; },
         [&] {
             xbase::WorkArea &hab = core::workspace().area("hab");
             hab.goTop();
             ASSERT_TRUE(hab.lockRecord());
             // With 999995 as the highest number, source relevé 4 would still fit as 999999 but 5
             // would become 1000000. The changed number stays in the target, and no case follows
             // this one.
             hab.replace(hab.fieldIndex("RELEVE_NR"), Value::number(999995, 6));
             hab.unlock();
         },
         "The appended releves would get numbers above 999999: nothing has been appended"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        // Taken after `arrange`, so that a case's own preparation does not count as a change made
        // by the refused append.
        const auto before = OpenEnv::snapshot(targetFolder);
        t.scripted().log.clear();
        const core::DbfEntryPtr chosen = c.chosen();
        EXPECT_FALSE(database::_APPENDDBASE(chosen));
        // Stops and alerts are gathered into one list, so a case need not say which kind its
        // message is, and a second message of either kind fails the comparison.
        std::vector<std::string> told = t.stops();
        for (const std::string &alert : t.alerts())
            told.push_back(alert);
        EXPECT_EQ(told, std::vector<std::string>{c.message});
        // Closed before comparing, so that whatever closing writes is covered too. The next case
        // needs the target open again.
        database::CLOSEDATABASE(true);
        EXPECT_EQ(OpenEnv::snapshot(targetFolder), before);
        openTarget();
    }
}

// Another process with the target open: the command refuses and changes nothing.
TEST_F(Append, AnotherUserOfTheTargetIsRefused)
{
    const auto before = OpenEnv::snapshot(targetFolder);
    {
        // The child holds the three tables shared, which is enough to keep the append from getting
        // the target to itself.
        SharedHolder other(targetFolder);
        EXPECT_FALSE(database::_APPENDDBASE(source));
        EXPECT_EQ(t.stops(), std::vector<std::string>{"Unable to lock the currently opened database"});
        database::CLOSEDATABASE(true);
        // Compared while the other process still has the tables open. It is released at the end of
        // this block.
        EXPECT_EQ(OpenEnv::snapshot(targetFolder), before);
    }
    // The database is usable again once the other has gone.
    openTarget();
    // Drops the refusal logged above before the second attempt.
    t.scripted().log.clear();
    EXPECT_TRUE(database::_APPENDDBASE(source));
    EXPECT_EQ(numbersOf(targetFolder + "pwhabita.dbf"), appended());
}

// Work tables of a run that was cut short go at the next open, unless their writer still holds
// them.
TEST_F(Append, WorkTablesOfARunCutShortGoAtTheNextOpen)
{
    database::CLOSEDATABASE(true);
    const std::string left = targetFolder + "append$pwhabita.dbf", held = targetFolder + "append$pwabund.dbf";
    // Plain copies under the work tables' names look like what a dead run leaves behind: one that
    // nobody holds, and one that the child below opens.
    fs::copy_file(targetFolder + "pwhabita.dbf", left);
    fs::copy_file(targetFolder + "pwabund.dbf", held);
    {
        ChildHold writer([&](xbase::Workspace &ws) {
            // Runs in the child, which keeps the table open unshared. The count is above zero
            // because the copied species table has two rows.
            return ws.open(held, "held", {false, false}).recCount() > 0;
        });
        openTarget();
        EXPECT_FALSE(fs::exists(left));
        EXPECT_TRUE(fs::exists(held));
        database::CLOSEDATABASE(true);
    }
    // The writer has gone with the block above, so this open may remove the table that the
    // previous one had to leave.
    openTarget();
    EXPECT_FALSE(fs::exists(held));
}

// Killed after each pass and before each step of the swap: after recovery the target holds
// its old relevés and rows, or all of them with every appended one.
TEST_F(Append, KilledAtAnyPointLeavesTheOldOrTheNewDatabase)
{
    database::CLOSEDATABASE(true);
    // Every killed run starts from these bytes, so they are taken with the database closed and its
    // tables complete on disk.
    const auto pristine = OpenEnv::snapshot(targetFolder);
    const std::vector<long> oldHeader = numbersOf(targetFolder + "pwhabita.dbf");
    const auto oldSpecies = speciesRows();
    // The child opens the target itself before appending, as nothing is open here. At least six
    // runs must die before one goes through, and both outcomes must turn up among them.
    expectOldOrNewAfterKills(
        targetFolder, pristine, onOpened(target, [&] { return database::_APPENDDBASE(source); }),
        [&]() -> std::optional<bool> {
            const std::vector<long> header = numbersOf(targetFolder + "pwhabita.dbf");
            const size_t species = speciesRows().size(),
                         remarks = numbersOf(targetFolder + "remarks.dbf").size();
            // The provenance table must match the header in either state, 3 rows or 13. A
            // difference means that the swap was recovered for one table and not for the other.
            if (numbersOf(targetFolder + "PwAdmin.dbf").size() != header.size()) return std::nullopt;
            // Old means 3 relevés, 2 species rows and 1 remark; new means 13, 5 and 2. Any mixture
            // falls through to nullopt and fails the run.
            if (header == oldHeader && species == oldSpecies.size() && remarks == 1) return false;
            if (header == appended() && species == oldSpecies.size() + 3 && remarks == 2) return true;
            return std::nullopt;
        },
        6);
}

} // namespace
