// The provenance table TADMIN: creation filled from the header table, read-only opens that
// change nothing, the older layouts brought to the current one (also when a crash cuts the
// swap short, and never while another instance holds the table), the record methods and the
// relation from the header table.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "open_watch.h"
#include "second_appender.h"

#include "core/dbfaccess.h"
#include "core/popup.h"
#include "core/test_global_env.h"
#include "database/foreign_lock.h"
#include "database/tadmin.h"
#include "core/table_swap.h"
#include "database/tadmin_swap.h"
#include "xbase/dbf_test_util.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

namespace fs = std::filesystem;
using xbase::Value;

// Exercises the provenance table at two levels: through the TADMIN object, and through the
// conversion and recovery functions it relies on. Tests prepare table files on disk, open them
// through TADMIN, close it and read the result back with a separate reader, so they check what was
// stored. Where nothing may change, the folder is compared by file name and content before and
// after. Methods that work on a current record need the header area open before TADMIN, because
// the relation from it chooses the record. Other processes are used to hold, append to or break
// off work on the table.
std::map<std::string, std::string> folderBytes(const std::string &folder)
{
    std::map<std::string, std::string> bytes;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        bytes[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
}

// One provenance record as stored, with text trimmed and dates as eight characters, yyyymmdd. An
// empty date stays eight spaces. The quality keeps its Value, since older layouts have it as a
// logical or not at all.
struct AdminRow {
    long releve;
    std::string source, guid, creatUser, creatDate, modUser, modDate;
    Value quality;
    bool deleted;
};

// Reads the records in physical order, without an index, so deleted ones are included and marked
// as such. Tests can therefore rely on the order in which records were appended.
std::vector<AdminRow> readAdmin(const std::string &path)
{
    auto t = xbase::DbfTable::open(path, {true, true});
    std::vector<AdminRow> rows;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        auto s = [&](const char *f) { return xbase::AllTrim(t->get(f).str()); };
        auto d = [&](const char *f) { return xbase::DToS(t->get(f).dateValue()); };
        rows.push_back({long(t->get("RELEVE_NR").num()), s("SOURCE_DB"), s("GUID"), s("CREAT_USER"), d("CREAT_DATE"),
                        s("MOD_USER"), d("MOD_DATE"), t->get("NDFF_QUAL"), t->deleted()});
    }
    return rows;
}

// Sets up a database "Veg" with relevés 17, 3 and 99, of which 3 is deleted. The admin object is
// made anew for each test but not opened, so a test can first put the files in the state it needs.
class Tadmin : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = env.makeDatabase("veg", {{17}, {3, true}, {99}});
        entry = std::make_shared<core::DbfEntry>();
        entry->name = "Veg";
        entry->path = folder;
        env.g().aDbfSels = {entry};
    }
    void TearDown() override
    {
        // The admin object goes while the environment it works in still exists. The installed
        // admin and the swap hook are global and would otherwise reach into the next test with
        // pointers to objects that are gone.
        admin.reset();
        core::installAdmin(nullptr);
        core::setTableSwapHook(nullptr);
    }

    void openHab(bool shared = true)
    {
        // The index leaves out deleted records, so goTop lands on 17 and one skip on 99. Numbers
        // are padded to six characters, which makes text order the same as numeric order.
        ASSERT_TRUE(core::OPENDBASE(folder + "pwhabita.dbf", "hab", true, shared, false,
                                    {{"releve_nr", "str(releve_nr, 6)", {}, "", "! Deleted()"}}));
    }
    xbase::WorkArea &hab() { return core::workspace().area("hab"); }
    // The index is derived: a first writable open makes it current.
    void makeIndex()
    {
        ASSERT_TRUE(core::OPENDBASE(adminFile(), "x", true, false, false,
                                    {{"releve_nr", "Str(field->releve_nr, 6)", {}, "", "! Deleted()"}}));
        core::workspace().close("x");
    }
    std::string adminFile() const { return folder + "PwAdmin.dbf"; }

    // A provenance table in an older layout: the seven first fields, then NDFF_QUAL as a
    // logical, or no NDFF_QUAL at all.
    void makeOldAdmin(bool withLogical)
    {
        // Takes the current structure without its last field, NDFF_QUAL, so the older layouts
        // follow any change in the other fields.
        xbase::DbStruct layout(database::adminStructure().begin(), database::adminStructure().end() - 1);
        if (withLogical) layout.push_back({"NDFF_QUAL", 'L', 1, 0});
        xbase::DbfTable::create(adminFile(), layout);
        auto t = xbase::DbfTable::open(adminFile(), {false, false});
        // The flags differ so that the conversion of both values can be seen; record 2 is deleted
        // below to show that the mark survives.
        const std::vector<std::pair<long, bool>> rows = {{17, true}, {3, false}, {99, false}};
        for (const auto &[nr, flag] : rows) {
            t->appendBlank();
            t->put("RELEVE_NR", Value::number(double(nr), 6));
            t->put("SOURCE_DB", Value::character("Origin"));
            t->put("GUID", Value::character("{GUID-" + std::to_string(nr) + "}"));
            t->put("CREAT_USER", Value::character("ann"));
            t->put("CREAT_DATE", Value::date(xbase::dateFromYmd(2001, 2, 3)));
            if (withLogical) t->put("NDFF_QUAL", Value::logical(flag));
        }
        t->go(2);
        t->setDeleted(true);
        t->close();
    }
    // Checks a finished conversion: the current structure, the three records in their old order
    // with their contents, the deleted mark on the second, and the given qualities. A logical true
    // becomes 3 and false becomes 1, while a table without the field gets 0.
    void expectConverted(const std::vector<long> &qualities)
    {
        auto t = xbase::DbfTable::open(adminFile(), {true, true});
        EXPECT_EQ(t->dbStruct(), database::adminStructure());
        t->close();
        const auto rows = readAdmin(adminFile());
        ASSERT_EQ(rows.size(), 3u);
        const std::vector<long> numbers = {17, 3, 99};
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].releve, numbers[i]);
            EXPECT_EQ(rows[i].source, "Origin");
            EXPECT_EQ(rows[i].guid, "{GUID-" + std::to_string(numbers[i]) + "}");
            EXPECT_EQ(rows[i].creatUser, "ann");
            EXPECT_EQ(rows[i].creatDate, "20010203");
            EXPECT_EQ(rows[i].quality.num(), qualities[i]);
            EXPECT_EQ(rows[i].deleted, i == 1);
        }
        // Neither the old table set aside nor the work table may stay behind.
        EXPECT_FALSE(fs::exists(folder + "PwAdmin_.dbf"));
        EXPECT_FALSE(fs::exists(folder + "PwAdmin$.dbf"));
    }

    global_test::GlobalEnv env;
    std::string folder;
    core::DbfEntryPtr entry;
    std::unique_ptr<database::TADMIN> admin = std::make_unique<database::TADMIN>();
};

TEST_F(Tadmin, NewTakesTheFirstFreeAliasAndTheCoreAsksIt)
{
    EXPECT_EQ(admin->cAlias, "admin01");
    EXPECT_EQ(admin->cTable, "PwAdmin");
    EXPECT_FALSE(admin->lOpen);
    // The first object is open by the time the second is made, so the second has to take the next
    // alias.
    ASSERT_TRUE(admin->Open(entry, true, false));
    database::TADMIN second;
    EXPECT_EQ(second.cAlias, "admin02");
    core::installAdmin(admin.get());
    EXPECT_EQ(core::provenanceNames().cAlias, "admin01");
    EXPECT_EQ(core::provenanceNames().cTable, "PwAdmin");
    EXPECT_EQ(database::oAdmin(), admin.get());
}

TEST_F(Tadmin, UserNameIsTheLoginNameCutTo25)
{
    const std::string name = database::networkUserName();
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), database::kUserNameWidth);
}

TEST_F(Tadmin, OpenWithoutTableCreatesOneRecordPerVisibleReleve)
{
    openHab();
    ASSERT_TRUE(admin->Open(entry, true, false));
    // The header area is open here, and the missing table is made from its visible relevés, 17 and
    // 99.
    EXPECT_EQ(env.scripted().texts("wait"), std::vector<std::string>{"Creating admin table..."});
    admin->Close();
    const auto rows = readAdmin(adminFile());
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> guids;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].releve, i == 0 ? 17 : 99);
        EXPECT_EQ(rows[i].source, "Veg");
        // A GUID is 32 hexadecimal digits and 4 hyphens, with the braces 38 characters.
        EXPECT_EQ(rows[i].guid.size(), 38u);
        EXPECT_EQ(rows[i].guid.front(), '{');
        EXPECT_EQ(rows[i].creatDate, "19000101");
        EXPECT_EQ(rows[i].creatUser, database::networkUserName());
        EXPECT_EQ(rows[i].quality.num(), 0);
        guids.insert(rows[i].guid);
    }
    EXPECT_EQ(guids.size(), 2u);
    // The header area is still on its first record, although the relevés for the new table came
    // from the header table.
    EXPECT_EQ(hab().recNo(), 1u);
}

TEST_F(Tadmin, CreateWithoutHeaderAreaReadsTheFolderTable)
{
    ASSERT_TRUE(admin->CreateTable(folder, true));
    EXPECT_EQ(readAdmin(adminFile()).size(), 2u);
    // A second call replaces the table that is there: without filling, the two records just made
    // are gone.
    ASSERT_TRUE(admin->CreateTable(folder, false));
    EXPECT_TRUE(readAdmin(adminFile()).empty());
}

TEST_F(Tadmin, ReadOnlyOpenChangesNothing)
{
    struct Case {
        const char *what;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"no table", [] {}},
        {"logical flag", [this] { makeOldAdmin(true); }},
        {"no flag", [this] { makeOldAdmin(false); }},
        {"current", [this] { ASSERT_TRUE(admin->CreateTable(folder, true)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &f : fs::directory_iterator(folder))
            if (f.path().filename().string().starts_with("PwAdmin")) fs::remove(f.path());
        c.prepare();
        // The index is made before the snapshot, so a difference afterwards is not just an index
        // being brought up to date. The first case has no table to index.
        if (fs::exists(adminFile())) makeIndex();
        const auto before = folderBytes(folder);
        // A missing table must not be created and an older layout not converted. The quality call
        // asks for a write of 2 and gets 0 back; the GUID call may not fill in anything either.
        admin->Open(entry, true, true);
        EXPECT_EQ(admin->nNDFFQual(2), 0);
        admin->cGuid();
        admin->Close();
        EXPECT_EQ(folderBytes(folder), before);
    }
}

TEST_F(Tadmin, OlderLayoutsAreConvertedOnOpen)
{
    env.access().nLevel = 0;
    makeOldAdmin(true);
    ASSERT_TRUE(admin->Open(entry, true, false));
    EXPECT_EQ(env.scripted().texts("wait"), std::vector<std::string>{"Converting Admin table..."});
    EXPECT_TRUE(admin->lOpen);
    admin->Close();
    // Record 17 had the flag set, so 3; the other two had it unset, so 1.
    expectConverted({3, 1, 1});

    // The second round starts from a table without the field, where there is nothing to translate
    // and all qualities become 0.
    fs::remove(adminFile());
    makeOldAdmin(false);
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->Close();
    expectConverted({0, 0, 0});
}

TEST_F(Tadmin, ConversionRefusedWhileAnotherInstanceHoldsTheTable)
{
    makeOldAdmin(true);
    makeIndex();
    const auto before = folderBytes(folder);
    // The child reports with 'h' once it has the table open, then waits for a sign to leave.
    // Without this exchange the conversion could start before the table is in use.
    dbftest::Child holder([path = adminFile()](const dbftest::Child::Channel &ch) {
        auto t = xbase::DbfTable::open(path, {true, true});
        ch.send('h');
        ch.receive();
        return 0;
    });
    ASSERT_EQ(holder.channel().receive(), 'h');
    EXPECT_FALSE(admin->Open(entry, true, false));
    EXPECT_EQ(env.scripted().texts("stop"), std::vector<std::string>{"Database currently in use by someone else"});
    holder.channel().send('q');
    EXPECT_EQ(holder.wait(), 0);
    // The refusal must come before any work table or journal is written, so the folder is the same
    // to the byte.
    EXPECT_EQ(folderBytes(folder), before);
}

// A conversion killed before each step of its swap: the next open finds the old table or the
// new one, complete, and ends with the new one.
TEST_F(Tadmin, ConversionKilledAtEachStepRecovers)
{
    bool finished = false;
    int stops = 0;
    // Each round kills the child one step later. When stop is beyond the last step the child ends
    // normally, which ends the loop; the limit of 20 keeps a child that never finishes from
    // looping for ever.
    for (int stop = 1; !finished && stop < 20; ++stop, ++stops) {
        SCOPED_TRACE(stop);
        for (const auto &f : fs::directory_iterator(folder))
            if (f.path().filename().string().starts_with("PwAdmin")) fs::remove(f.path());
        makeOldAdmin(true);
        dbftest::Child child([&](const dbftest::Child::Channel &) {
            int steps = 0;
            core::setTableSwapHook([&](std::string_view) {
                // SIGKILL cannot be caught and runs no destructors, so the files are left just as
                // they were before this step.
                if (++steps == stop) ::raise(SIGKILL);
                return true;
            });
            database::convertAdminTable(folder, "PwAdmin", true);
            return 0;
        });
        finished = child.wait() == 0;
        database::TADMIN fresh;
        // Recovery is called by itself first and the table is read before any conversion, so three
        // complete records must be there whether it is the old or the new table. Open then
        // converts if that is still needed.
        ASSERT_TRUE(database::recoverAdminSwap(folder));
        const auto rows = readAdmin(adminFile());
        EXPECT_EQ(rows.size(), 3u);
        for (const auto &row : rows) EXPECT_EQ(row.creatUser, "ann");
        ASSERT_TRUE(fresh.Open(entry, true, false));
        fresh.Close();
        expectConverted({3, 1, 1});
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(stops, 5) << "journal, aside, move, erase and done are each a step";
}

// Another instance appends to the provenance table after its conversion built the copy and
// before the copy moves in: the old table is still held, so the append is refused; one that
// got through would be lost with the old table.
TEST_F(Tadmin, AnotherInstanceCannotAppendBetweenTheCopyAndTheSwap)
{
    makeOldAdmin(true);
    SecondAppender other(adminFile(), "RELEVE_NR", 777, 6);
    bool appended = false;
    {
        OpenWatch files;
        // The append is tried at the moment the conversion has the work table in hand, the point
        // where a record added to the old table would be left out of the copy.
        files.when = writeOpenAfter(adminFile(), folder + database::kAdminBuilding + ".dbf");
        files.opened = [&] { appended = other.append(); };
        EXPECT_TRUE(database::convertAdminTable(folder, "PwAdmin", true));
    }
    EXPECT_EQ(other.stop(), 0);
    // Shows that the append was really tried. Without it, appended would be false also if the
    // watch had never fired.
    ASSERT_EQ(other.asked(), 1);
    EXPECT_FALSE(appended);
    EXPECT_EQ(readAdmin(adminFile()).size(), appended ? 4u : 3u);
}

TEST_F(Tadmin, LeftoversOfABuildOrAnOlderConversionAreRecovered)
{
    // A build cut short: the work table goes, the old table converts.
    makeOldAdmin(true);
    // The old table is still in its place, so the empty work table must not be taken for the
    // result.
    xbase::DbfTable::create(folder + "PwAdmin$.dbf", database::adminStructure());
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->Close();
    expectConverted({3, 1, 1});
    // The old table renamed aside and a partial new one in its place: the old one returns.
    fs::remove(adminFile());
    makeOldAdmin(true);
    fs::rename(adminFile(), folder + "PwAdmin_.dbf");
    // The new table has the right structure but no records. If it were kept, the check below would
    // find 0 records instead of 3.
    xbase::DbfTable::create(adminFile(), database::adminStructure());
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->Close();
    expectConverted({3, 1, 1});
}

TEST_F(Tadmin, StatusAppendsAtEndOfFileAndTheRelationFollows)
{
    openHab();
    // The table starts empty, so each header record is at first without a provenance record.
    ASSERT_TRUE(admin->CreateTable(folder, false));
    ASSERT_TRUE(admin->Open(entry, true, false));
    EXPECT_TRUE(admin->relationSet());
    xbase::WorkArea &a = core::workspace().area(admin->cAlias);
    hab().goTop();
    EXPECT_TRUE(a.eof()) << "a relevé without a record leaves the table at its end";
    EXPECT_EQ(admin->cGuid(), "");
    // The first call finds no record, appends one and returns an empty text; only the next call
    // has something to report.
    EXPECT_EQ(admin->Status(), "");
    EXPECT_FALSE(a.eof());
    const std::string today = xbase::DToC(xbase::Today());
    EXPECT_EQ(admin->Status(), "Created by " + database::networkUserName() + " on " + today);
    hab().skip();
    // The relation moves with the header area: 99 has no record yet, and going back to 17 finds
    // the one just appended.
    EXPECT_TRUE(a.eof());
    hab().goTop();
    EXPECT_FALSE(a.eof());
    EXPECT_EQ(long(a.get("RELEVE_NR").num()), 17);
    EXPECT_FALSE(admin->lChanged());
    // Update fills in the modification fields, after which the status speaks of the last edit
    // instead of the creation.
    admin->Update();
    EXPECT_TRUE(admin->lChanged());
    EXPECT_EQ(admin->Status(), "Last edited by " + database::networkUserName() + " on " + today);
    EXPECT_EQ(admin->GetUser(), database::networkUserName());
    admin->SetUser("bob");
    EXPECT_EQ(admin->cModify_user(), "bob");
    EXPECT_EQ(admin->cModify_date(), today);
    EXPECT_EQ(admin->cSource_Db(), "Veg");
}

TEST_F(Tadmin, GuidIsFilledOnceWhenEmpty)
{
    openHab();
    ASSERT_TRUE(admin->CreateTable(folder, true));
    ASSERT_TRUE(admin->Open(entry, true, false));
    hab().goTop();
    // An empty text as argument does not stay in the field: the next read gives a full GUID and
    // the read after that the same one. A value that is not empty is stored as given.
    admin->cGuid(std::string());
    const std::string first = admin->cGuid();
    EXPECT_EQ(first.size(), 38u);
    EXPECT_EQ(admin->cGuid(), first);
    EXPECT_EQ(admin->cGuid("{X}"), "{X}");
}

TEST_F(Tadmin, QualityFlagWrittenOnlyByTheManager)
{
    openHab();
    ASSERT_TRUE(admin->CreateTable(folder, true));
    ASSERT_TRUE(admin->Open(entry, true, false));
    hab().goTop();
    // Only level 0 may write the quality. At level 1 the call leaves the field alone and returns
    // the stored 0.
    env.access().nLevel = 1;
    EXPECT_EQ(admin->nNDFFQual(2), 0);
    env.access().nLevel = 0;
    EXPECT_EQ(admin->nNDFFQual(2), 2);
    EXPECT_EQ(admin->nNDFFQual(), 2);
    // After Close the getters have no record to read and answer with 0 or an empty text.
    admin->Close();
    EXPECT_EQ(admin->nNDFFQual(), 0);
    EXPECT_EQ(admin->cGuid(), "");
    EXPECT_EQ(admin->Status(), "");
}

// A save holds the provenance table with the header and species tables; the record methods
// it calls between relevés must not let go of that hold, or another user takes the table.
TEST_F(Tadmin, RecordMethodsKeepTheFileLockOfTheirCaller)
{
    openHab();
    ASSERT_TRUE(admin->CreateTable(folder, false));
    ASSERT_TRUE(admin->Open(entry, true, false));
    xbase::WorkArea &a = core::workspace().area(admin->cAlias);
    ASSERT_TRUE(core::NETLOCK(a, core::kLockFile));
    // The calls run in this order under a single file lock taken beforehand. Each may want a lock
    // for its own record, and on leaving must not release the one that the caller holds.
    const std::vector<std::pair<const char *, std::function<void()>>> calls = {
        {"Append", [&] { admin->Append(501); }},
        {"Update", [&] { admin->Update(); }},
        {"SetUser", [&] { admin->SetUser("bob"); }},
        {"Add", [&] { admin->Add("Other", "502", "{B}", "ann", "01/02/2003", "bob", "", "2"); }},
        {"Delete", [&] { admin->Delete(); }},
    };
    hab().goTop();
    for (const auto &[name, call] : calls) {
        call();
        EXPECT_TRUE(a.table().fileLocked()) << name;
        // The area's own state is not enough, since the lock in the file could be gone while the
        // area still counts it as held. So another process tries it as well.
        EXPECT_FALSE(dbfolder_test::ForeignLock(adminFile()).held()) << name << " let another process lock the table";
    }
    a.unlock();
    // With the lock released the other process does get it, which shows that the refusals above
    // came from this lock.
    EXPECT_TRUE(dbfolder_test::ForeignLock(adminFile()).held());
    std::set<long> numbers;
    for (const AdminRow &row : readAdmin(adminFile()))
        numbers.insert(row.releve);
    // Both numbers must be stored, so the methods did write while the lock was held. The reader
    // also returns deleted records, so it does not matter which one Delete marked.
    EXPECT_TRUE(numbers.count(501) && numbers.count(502));
}

TEST_F(Tadmin, AddTakesOverInterchangeRecordsOfNewReleves)
{
    openHab();
    ASSERT_TRUE(admin->CreateTable(folder, false));
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->Add("Other", "17", "{A}", "ann", "01/02/2003", "bob", "", "2");  // 17 is in the header table
    // Relevé 500 is not in the header table, so its record is taken over. The date is day first:
    // 01/02/2003 is stored as 20030201.
    admin->Add("Other", "500", "{B}", "ann", "01/02/2003", "bob", "", "2");
    // Empty texts are accepted: the creation date stays blank and the quality becomes 0.
    admin->Add("Other", "501", "{C}", "ann", "", "", "04/05/2006", "");
    admin->Close();
    const auto rows = readAdmin(adminFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].releve, 500);
    EXPECT_EQ(rows[0].guid, "{B}");
    EXPECT_EQ(rows[0].creatDate, "20030201");
    EXPECT_EQ(rows[0].modUser, "bob");
    EXPECT_EQ(rows[0].quality.num(), 2);
    EXPECT_EQ(rows[1].creatDate, "        ");
    EXPECT_EQ(rows[1].modDate, "20060504");
    EXPECT_EQ(rows[1].quality.num(), 0);
}

TEST_F(Tadmin, DeleteAndPackUnderExclusiveUse)
{
    // Packing rewrites the table, so both it and the header table are opened for exclusive use.
    openHab(false);
    ASSERT_TRUE(admin->CreateTable(folder, true));
    ASSERT_TRUE(admin->Open(entry, false, false));
    // The relation brings the provenance table to relevé 17, so that is the record deleted and
    // then removed by Pack, leaving 99.
    hab().goTop();
    admin->Delete();
    admin->Pack();
    admin->Close();
    const auto rows = readAdmin(adminFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].releve, 99);
    EXPECT_TRUE(env.scripted().texts("alert").empty());
}

TEST_F(Tadmin, PackRefusedOnASharedOpen)
{
    openHab();
    ASSERT_TRUE(admin->CreateTable(folder, true));
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->Pack();
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Unable to pack admin table"});
}

TEST_F(Tadmin, UpdateWithoutRelationIsReported)
{
    ASSERT_TRUE(admin->CreateTable(folder, true));
    ASSERT_TRUE(admin->Open(entry, true, false));
    // No header area is open, so there is no relation and no record that Update could safely count
    // as the current one.
    EXPECT_FALSE(admin->relationSet());
    admin->Update();
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Unable to update Admin table"});
}

TEST_F(Tadmin, UpdateTableNumbersRecordsWithoutNumber)
{
    ASSERT_TRUE(admin->CreateTable(folder, false));
    {
        auto t = xbase::DbfTable::open(adminFile(), {false, false});
        // Each 0 is a record without a number and gets the number of the record before it plus
        // one: after 5 come 6 and 7, and after 9 comes 10.
        for (long n : {5L, 0L, 0L, 9L, 0L}) {
            t->appendBlank();
            t->put("RELEVE_NR", Value::number(double(n), 6));
        }
        t->close();
    }
    openHab();
    ASSERT_TRUE(admin->Open(entry, true, false));
    admin->UpdateTable();
    EXPECT_EQ(env.scripted().texts("info"), std::vector<std::string>{"update table"});
    admin->Close();
    const auto rows = readAdmin(adminFile());
    const std::vector<long> numbers = {5, 6, 7, 9, 10};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].releve, numbers[i]);
        // Only the records that got a number also get the repair account, the date and a GUID; 5
        // and 9 keep their empty fields.
        const bool repaired = i == 1 || i == 2 || i == 4;
        EXPECT_EQ(rows[i].creatUser, repaired ? database::kRepairAccount : "");
        EXPECT_EQ(rows[i].creatDate, repaired ? "19000101" : "        ");
        EXPECT_EQ(rows[i].guid.size(), repaired ? 38u : 0u);
    }
}

TEST_F(Tadmin, ShowDataGivesTheSixRows)
{
    std::vector<database::AdminDataRow> shown;
    // The window function writes into a local list, so it is taken out again after the call.
    database::setAdminDataWindow([&](const std::vector<database::AdminDataRow> &rows) { shown = rows; });
    openHab();
    // There is no provenance table yet. Open creates it, which gives the source "Veg", the
    // creation date of 1 January 1900 and no modification date.
    ASSERT_TRUE(admin->Open(entry, true, false));
    hab().goTop();
    admin->ShowData();
    database::setAdminDataWindow(nullptr);
    ASSERT_EQ(shown.size(), 6u);
    const std::vector<std::string> names = {"GUID",       "Original database",      "Data created",
                                            "Created by", "Data last modification", "Modified by"};
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(shown[i].parameter, names[i]);
    EXPECT_EQ(shown[1].value, "Veg");
    EXPECT_EQ(shown[2].value, "01/01/1900");
    EXPECT_EQ(shown[4].value, "");
}

} // namespace
