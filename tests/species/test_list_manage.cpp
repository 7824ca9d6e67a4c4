// Creating, deleting, re-indexing, renaming, decrypting and encrypting species lists through
// the scripted prompt: the messages, the refusals while another instance holds the list,
// and the store's current list left as it was.
#include <gtest/gtest.h>

#include "core/arrayfile.h"
#include "core/global.h"
#include "second_appender.h"
#include "species/list_manage.h"
#include "test_list_env.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

using namespace species;
namespace fs = std::filesystem;

namespace
{

// Reads the table directly, past the store, so ABBREVIAT comes back exactly as it is on disk: in a
// protected list that is the encoded text, where GetSpeciesName would give the readable name. The
// record is the physical record number, counted from 1.
std::string storedName(const std::string &table, int record)
{
    auto t = xbase::DbfTable::open(table, {true, true});
    t->go(static_cast<uint32_t>(record));
    return t->get("ABBREVIAT").str();
}

TEST(ListCreate, MakesTheSevenFieldsAndRefusesEmptyOrTakenNames)
{
    ListEnv env;
    // A name of blanks counts as empty, and trailing blanks are cut before the folder is made:
    // "Alpine  " ends up in the folder "Alpine".
    EXPECT_FALSE(CreateList(env.flora, "  "));
    EXPECT_TRUE(CreateList(env.flora, "Alpine  "));
    auto t = xbase::DbfTable::open(env.table("Alpine"), {true, true});
    const xbase::DbStruct expected = {{"SPECIES_NR", 'N', 5, 0}, {"LETTERCODE", 'C', 7, 0},
                                      {"SHORTNAME", 'C', 22, 0}, {"ABBREVIAT", 'C', 56, 0},
                                      {"NATIVENAME", 'C', 56, 0}, {"AUTHOR", 'M', 10, 0},
                                      {"SYNONYM", 'L', 1, 0}};
    EXPECT_EQ(t->dbStruct(), expected);
    t.reset();
    env.makeList("Full", sampleRows());
    // The bytes are compared as well as the return value, so a refusal that had already emptied or
    // rewritten part of the list would show.
    const auto before = folderBytes(env.folder("Full"));
    EXPECT_FALSE(CreateList(env.flora, "Full")); // never a new table over a list
    EXPECT_EQ(folderBytes(env.folder("Full")), before);
    EXPECT_EQ(env.logged(), (std::vector<std::string>{"alert:Empty argument for name",
                                                      "alert:Name species list already in use"}));
}

TEST(ListDelete, AsksRefusesWhileInUseAndErasesTheFolder)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.makeList("Beta", sampleRows());
    env.flora.Scan();
    // The in-use case below needs Alpha to be the current list, and Scan is what makes it so here.
    ASSERT_EQ(env.flora.cAlias, "Alpha");
    const auto before = folderBytes(env.speciesDir());

    // Answering no gives false with the question alone in the log, whereas the two refusals
    // further down add an alert after the question.
    env.prompt.scripted.answers = {false};
    EXPECT_FALSE(DeleteList(env.flora, "Beta"));

    // The current list while a database is open.
    core::GLOBAL &global = env.env.newGlobal();
    // An entry with nothing filled in is enough to count as an open database. It is cleared again
    // so that the steps on Beta run with no database open.
    global.aDbfSels.push_back(std::make_shared<core::DbfEntry>());
    env.prompt.scripted.answers = {true};
    EXPECT_FALSE(DeleteList(env.flora, "Alpha"));
    global.aDbfSels.clear();

    {
        // The child process has the table open until this block ends. The delete that succeeds
        // below depends on that, so it has to stay outside the block.
        ChildHolder other(env.table("Beta"));
        ASSERT_TRUE(other.opened());
        env.prompt.scripted.answers = {true};
        EXPECT_FALSE(DeleteList(env.flora, "Beta"));
    }
    // One comparison covers the answer no and both refusals: a delete that failed halfway would
    // have left files missing from either list.
    EXPECT_EQ(folderBytes(env.speciesDir()), before);

    env.prompt.scripted.answers = {true};
    EXPECT_TRUE(DeleteList(env.flora, "Beta"));
    EXPECT_FALSE(fs::exists(env.folder("Beta")));
    EXPECT_EQ(env.logged(), (std::vector<std::string>{
                                "yesno:Do you really want to delete the species list BETA?",
                                "yesno:Do you really want to delete the species list ALPHA?",
                                "alert:The species list Alpha is currently in use. Close the releve database(s)) first!",
                                "yesno:Do you really want to delete the species list BETA?",
                                "alert:Unable to delete the species list Beta (Dos error 32)",
                                "yesno:Do you really want to delete the species list BETA?"}));
}

TEST(ListReindex, RebuildsTheIndexAndRefusesWhileInUse)
{
    ListEnv env;
    env.makeList("Alpha", sampleRows());
    env.makeList("Beta", sampleRows(), {.isProtected = true});
    env.flora.Scan();
    // Making Beta current means Alpha is re-indexed from outside the current list, so the checks
    // at the end can tell whether the work left Beta selected and usable.
    ASSERT_TRUE(env.flora.Set("Beta"));
    EXPECT_TRUE(env.flora.lIsProtected());
    {
        ChildHolder other(env.table("Alpha"));
        const std::string index = env.folder("Alpha") + "species.cdx";
        const auto before = folderBytes(env.folder("Alpha"));
        // A refused re-index still returns true. What tells it from a finished one is the alert
        // and the untouched files, so both are checked.
        EXPECT_TRUE(ReindexList(env.flora, "Alpha"));
        EXPECT_EQ(folderBytes(env.folder("Alpha")), before);
    }
    EXPECT_EQ(env.logged().back(),
              "alert:Unable to re-index the species list Alpha\nMake sure that all releve databases are closed");
    // With the old index gone, finding the file afterwards proves that it was built anew and is
    // not a leftover.
    fs::remove(env.folder("Alpha") + "species.cdx");
    EXPECT_TRUE(ReindexList(env.flora, "Alpha"));
    EXPECT_TRUE(fs::exists(env.folder("Alpha") + "species.cdx"));
    // The current (protected) list still reads its names.
    EXPECT_EQ(env.flora.cAlias, "Beta");
    EXPECT_TRUE(env.flora.lIsProtected());
    EXPECT_EQ(env.flora.GetSpeciesName(2), "Phragmites australis");
    xbase::WorkArea *area = env.flora.area();
    ASSERT_NE(area, nullptr);
    // Seeking by a named tag uses the current list's index as well as its records, so an index
    // lost during the other list's rebuild would fail here.
    area->setOrder("combinatio");
    EXPECT_TRUE(area->seek(xbase::Value::character("PHRAUS")));
}

TEST(ListRename, MovesTheFilesAndRebindsTheDatabases)
{
    ListEnv env;
    env.makeList("Old", sampleRows());
    env.flora.Scan();
    core::GLOBAL &global = env.env.newGlobal();
    // Two databases bound to the old name (any case), one to another list.
    std::vector<std::string> sets;
    for (const char *list : {"Old", "OLD", "Other"}) {
        auto entry = std::make_shared<core::DbfEntry>();
        // The folder number is taken before the push below, giving db0, db1 and db2. That keeps
        // sets[i], global.aDbfNames[i] and the folder db<i> on the same database, which the loop
        // after the rename relies on.
        entry->path = env.env.root.path() + "db" + std::to_string(sets.size()) + "/";
        entry->flora = list;
        fs::create_directories(entry->path);
        // The list name is element 0 and is the part a rename has to change. Element 3 ("map") is
        // read back later to show that the other settings survive the rewrite.
        const xbase::Value settings = xbase::Value::array(xbase::Array
            {xbase::Value::character(list), xbase::Value::array(xbase::Array{xbase::Value::number(1), xbase::Value::number(9)}),
             xbase::Value::array(xbase::Array{}), xbase::Value::character("map"), xbase::Value::character("")});
        ASSERT_TRUE(core::CDASAVE(entry->path + "pwdesk.set", settings));
        sets.push_back(entry->path + "pwdesk.set");
        global.aDbfNames.push_back(entry);
    }
    const auto files = folderBytes(env.folder("Old"));
    const std::string otherBefore = folderBytes(env.env.root.path() + "db2/").at("pwdesk.set");

    env.prompt.scripted.answers = {false};
    // Answering no also returns true, so the result does not say whether the list moved; the old
    // table still being there does.
    EXPECT_TRUE(RenameList(env.flora, "Old", "New"));
    EXPECT_TRUE(fs::exists(env.table("Old")));

    env.prompt.scripted.answers = {true};
    EXPECT_TRUE(RenameList(env.flora, "Old", "New"));
    EXPECT_FALSE(fs::exists(env.folder("Old")));
    // The snapshot's keys are paths relative to the list's folder, so the two maps can be equal
    // although the folder's name changed.
    EXPECT_EQ(folderBytes(env.folder("New")), files);
    // The first two databases were bound to "Old" and "OLD", so both must now say "New", on disk
    // and in memory. The third is bound to "Other" and is compared byte for byte below; it is also
    // why the question counts 2 databases and not 3.
    for (size_t i = 0; i < 2; ++i) {
        const xbase::Value v = core::CDARESTORE(sets[i]);
        ASSERT_TRUE(v.isArray());
        EXPECT_EQ(v.arr()[0].str(), "New");
        EXPECT_EQ(v.arr()[3].str(), "map");
        EXPECT_EQ(global.aDbfNames[i]->flora, "New");
    }
    EXPECT_EQ(folderBytes(env.env.root.path() + "db2/").at("pwdesk.set"), otherBefore);
    const std::string question =
        "yesno:Are you sure? 2 database(s) bound to the species list OLD will be bound to NEW.";
    EXPECT_EQ(env.logged(), (std::vector<std::string>{question, question}));

    env.makeList("Taken", sampleRows());
    EXPECT_FALSE(RenameList(env.flora, "New", "Taken"));
    EXPECT_EQ(env.logged().back(), "alert:Species list TAKEN already in use");
}

// Names a list may not take by renaming: the program's work areas, and a list already there
// in any spelling. Nothing moves.
TEST(ListRename, RefusesNamesInUse)
{
    struct Case {
        const char *name;
        const char *message;
    };
    // The two messages show which check refused: the first is for work area names, the second for
    // an existing list. Both ignore case, as "Hab" and "taken" show, and the second prints the
    // name in capitals however it was typed.
    for (const Case &c : std::vector<Case>{{"sel", "alert:Name species list already in use"},
                                           {"Hab", "alert:Name species list already in use"},
                                           {"__ECO", "alert:Name species list already in use"},
                                           {"TAKEN", "alert:Species list TAKEN already in use"},
                                           {"taken", "alert:Species list TAKEN already in use"}}) {
        SCOPED_TRACE(c.name);
        ListEnv env;
        env.makeList("Old", sampleRows());
        env.makeList("Taken", sampleRows());
        env.flora.Scan();
        const auto files = [&] {
            std::vector<std::string> names;
            for (const auto &[name, bytes] : folderBytes(env.speciesDir()))
                names.push_back(name);
            return names;
        };
        const auto before = files();
        env.prompt.scripted.answers = {true};
        EXPECT_FALSE(RenameList(env.flora, "Old", c.name));
        // The alert is the sole entry although a yes is waiting, so the refusal comes before the
        // user is asked.
        EXPECT_EQ(env.logged(), std::vector<std::string>{c.message});
        EXPECT_EQ(files(), before);
        // For "TAKEN" and "taken" this needs a file system that tells case apart; elsewhere the
        // existing "Taken" folder would be found.
        EXPECT_FALSE(fs::exists(env.folder(c.name)));
    }
}

// Folders that differ only in case are two lists, each named as on disk, and deleting one
// leaves the other.
TEST(ListDelete, FoldersDifferingInCaseAreTwoLists)
{
    ListEnv env;
    env.makeList("FLORA", sampleRows());
    env.makeList("Flora", sampleRows());
    env.makeList("heath", sampleRows());
    env.flora.Scan();
    // While both spellings exist, each is listed as its folder is written. A name without such a
    // twin is shown capitalised: "heath" as "Heath", and "FLORA" as "Flora" once the other folder
    // is deleted. The last check therefore expects "Flora" although the folder left is FLORA.
    ASSERT_EQ(env.flora.aFloras, (std::vector<std::string>{"FLORA", "Flora", "Heath"}));
    const auto kept = folderBytes(env.folder("FLORA"));
    env.prompt.scripted.answers = {true};
    EXPECT_TRUE(DeleteList(env.flora, env.flora.aFloras[1]));
    EXPECT_FALSE(fs::exists(env.folder("Flora")));
    EXPECT_EQ(folderBytes(env.folder("FLORA")), kept);
    env.flora.Scan();
    EXPECT_EQ(env.flora.aFloras, (std::vector<std::string>{"Flora", "Heath"}));
}

TEST(ListEnDecrypt, EncryptsAndDecryptsThroughTheSwapAndKeepsTheCurrentList)
{
    ListEnv env;
    env.makeList("Current", sampleRows(), {.isProtected = true});
    env.makeList("Other", sampleRows());
    env.flora.Scan();
    // Current holds the same rows as Other but is protected, so its stored names serve as the
    // reference for what encrypting Other must produce.
    ASSERT_TRUE(env.flora.Set("Current"));
    const std::string plain = storedName(env.table("Other"), 2);

    // Mode 1 decrypts and mode 2 encrypts. Asking for the state the list is already in succeeds
    // with an info message and no rewrite.
    EXPECT_TRUE(EnDecryptList(env.flora, 1, "Other"));
    EXPECT_EQ(env.logged().back(), "info:Species list already decrypted");
    EXPECT_TRUE(EnDecryptList(env.flora, 2, "Other"));
    EXPECT_NE(storedName(env.table("Other"), 2), plain);
    EXPECT_EQ(storedName(env.table("Other"), 2), storedName(env.table("Current"), 2));
    EXPECT_TRUE(fs::exists(env.folder("Other") + "species.cdx"));
    EXPECT_TRUE(EnDecryptList(env.flora, 2, "Other"));
    EXPECT_EQ(env.logged().back(), "info:Species list already encrypted");
    EXPECT_TRUE(EnDecryptList(env.flora, 1, "Other"));
    EXPECT_EQ(storedName(env.table("Other"), 2), plain);
    // Four calls but two wait messages: the calls that found nothing to do did not announce any
    // work.
    EXPECT_EQ(env.prompt.scripted.texts("wait"),
              (std::vector<std::string>{"Encrypting species list...", "Decrypting species list..."}));
    // The current list is protected throughout and still answers.
    EXPECT_EQ(env.flora.cAlias, "Current");
    EXPECT_TRUE(env.flora.lIsProtected());
    EXPECT_EQ(env.flora.GetSpeciesName(3), "Calluna vulgaris");
    // The working copy's name starts with "__" (the next test watches for "__species.dbf"), so a
    // name containing it here would be a leftover of the swap.
    for (const auto &e : fs::directory_iterator(env.folder("Other")))
        EXPECT_EQ(e.path().filename().string().find("__"), std::string::npos);
}

// Another instance appends to the list while its copy is rewritten: the list is still held,
// so the append is refused; an append that got through would be lost with the old table.
TEST(ListEnDecrypt, AnotherInstanceCannotAppendWhileTheListIsRewritten)
{
    for (const int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        ListEnv env;
        // The list starts in the opposite state to the one asked for: plain for mode 2, protected
        // for mode 1. Otherwise the call would end at "already encrypted" or "already decrypted"
        // and the copy would not be opened.
        env.makeList("Other", sampleRows(), {.isProtected = mode == 1});
        const std::string table = env.table("Other");
        SecondAppender other(table, "SPECIES_NR", 77777, 5);
        bool appended = false;
        {
            // The rewritten copy's first open comes between reading the list and the swap.
            OpenWatch files;
            files.when = [](const std::string &path, xbase::OpenMode) {
                return path.ends_with("__species.dbf");
            };
            files.opened = [&] { appended = other.append(); };
            EXPECT_TRUE(EnDecryptList(env.flora, mode, "Other"));
        }
        EXPECT_EQ(other.stop(), 0);
        // Without this check, a false result could simply mean that the append was never tried.
        ASSERT_EQ(other.asked(), 1);
        EXPECT_FALSE(appended);
        auto list = xbase::DbfTable::open(table, {true, true});
        uint32_t found = 0;
        for (uint32_t r = 1; r <= list->recCount(); ++r) {
            list->go(r);
            found += list->number(list->fieldIndex("SPECIES_NR")) == 77777;
        }
        // If the append did get through, the expectation above has failed but the test goes on,
        // and this count then tells whether the row was kept or lost with the old table.
        EXPECT_EQ(found, appended ? 1u : 0u);
        EXPECT_EQ(list->recCount(), sampleRows().size() + found);
    }
}

} // namespace
