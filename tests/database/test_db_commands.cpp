// The database commands on real folders: the checks of the dialogs, creating (also over an
// existing database), deleting, renaming and moving, copying in and out, the header form,
// re-indexing, searching, and the refusals while another instance holds the database.
#include "database/db_commands_env.h"

#include "core/dbfaccess.h"
#include "core/files.h"
#include "database/opendb.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace commands_test;
namespace fs = std::filesystem;

// Drives the database commands against a real data folder and checks what they leave on disk. A
// test queues the dialog forms in t.windowsOf and the answers and chosen paths in t.scripted(),
// then runs a command. It then compares the result, the logged messages and the files below
// root(). Messages pile up in the log, so a test that looks at the alerts of several runs clears
// it in between. GoogleTest builds a new fixture object for each test, but hooks and ports set
// through global functions outlive it and are put back by hand.
class DbCommands : public ::testing::Test
{
  protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on a loaded
    // environment.
    void SetUp() override { ASSERT_TRUE(t.loaded); }
    // Callers append names directly, as in root() + "escape", so the value has to end with a
    // separator.
    std::string root() { return t.access().cLocPwDir; }
    // Gives a form whose range, 1 to 1000, passes the range check. A test that wants a refusal
    // spoils one field, for example by setting max to 0.
    database::CreateForm createForm(const std::string &name, const std::string &folder = "")
    {
        database::CreateForm f;
        f.name = name;
        f.folder = folder;
        f.flora = "Floraned";
        f.min = 1;
        f.max = 1000;
        f.headerExtended = true;
        return f;
    }
    CommandEnv t;
};

TEST_F(DbCommands, RangeChecks)
{
    // A null message means the range is accepted. The rows also fix the order of the checks: 0-0
    // and 1-0 both get the "Define a range" text, so a zero maximum is reported before a zero
    // minimum or a maximum below the minimum.
    struct Case {
        long min, max;
        const char *message;
    } cases[] = {
        {1, 0, "Define a range (min/max) for releve numbers"},
        {0, 0, "Define a range (min/max) for releve numbers"},
        {9, 5, "Max. releve number must be > then min. releve number"},
        {0, 5, "Min. releve number must be > than 0"},
        {1, 5, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + "-" + std::to_string(c.max));
        // Without this, the alert of an earlier row would still be in the list compared below.
        t.scripted().log.clear();
        EXPECT_EQ(database::RANGEOKE(c.min, c.max), c.message == nullptr);
        EXPECT_EQ(t.alerts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(DbCommands, FolderTextStaysInsideTheArea)
{
    const std::string outside = t.env.root.path() + "outside";
    fs::create_directories(outside);
    // Two links with plain names tell a check of the text from a check of the place it leads to:
    // "escape" points out of the data folder and must be refused, "alias" points to a folder
    // inside it and must pass.
    fs::create_symlink(outside, root() + "escape");
    fs::create_directories(root() + "inner");
    fs::create_symlink(root() + "inner", root() + "alias");
    struct Case {
        const char *text;
        bool accepted;
        bool ourMessage; // the refusal is ours (VALIDDBFNAME shows its own)
    } cases[] = {
        {"..", false, false}, {"a/b", false, false}, {"/abs", false, false}, {".", false, false},
        {"escape", false, true}, {"plain", true, false}, {"", true, false}, {"alias", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        t.scripted().log.clear();
        EXPECT_EQ(database::validFolderText(root(), c.text), c.accepted);
        // Acceptance has to be silent and a refusal has to say something, whichever function shows
        // the message.
        EXPECT_EQ(t.scripted().log.empty(), c.accepted);
        if (c.ourMessage) {
            EXPECT_EQ(t.alerts(), std::vector<std::string>{database::folderOutsideMessage(c.text)});
        }
    }
}

TEST_F(DbCommands, CreateMakesTheFolderTablesAndSettings)
{
    t.windowsOf.creates = {createForm("Nieuw", "Group")};
    ASSERT_TRUE(database::NEWDATABASE());
    // The typed names "Group" and "Nieuw" become lower-case folders, while the selected entry
    // keeps the name as typed.
    const std::string folder = root() + "group/nieuw/";
    EXPECT_TRUE(database::isDatabaseFolder(folder));
    // Tables opened with both flags true are only read in this test, here to compare the structure
    // on disk with the one the program defines.
    auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {true, true});
    EXPECT_EQ(hab->dbStruct(), database::habStruct(true));
    hab->close();
    auto admin = xbase::DbfTable::open(folder + "PwAdmin.dbf", {true, true});
    EXPECT_EQ(admin->dbStruct(), database::adminStructure());
    EXPECT_EQ(admin->recCount(), 0u);
    admin->close();
    const auto settings = database::readDbSettings(folder);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->flora, "Floraned");
    EXPECT_EQ(settings->allowed, (core::ReleveRange{1, 1000}));
    // A new database holds no relevés yet, so the range found is 0-0 while the allowed range comes
    // from the form.
    EXPECT_EQ(settings->found, (core::ReleveRange{0, 0}));
    ASSERT_EQ(t.g().aDbfSels.size(), 1u);
    EXPECT_EQ(t.g().aDbfSels.front()->name, "Nieuw");
    EXPECT_EQ(t.browseOpened, 1);
    EXPECT_EQ(t.windowsOf.createShown.dicts.front(), "Default dictionary");
}

TEST_F(DbCommands, CreateRefusalsKeepTheDialogOpen)
{
    t.makeDb("taken", {{1}});
    auto maxZero = createForm("Fresh");
    maxZero.max = 0;
    t.scripted().answers = {false}; // "Overwrite ?" No
    // The three forms fail for different reasons: the first at the overwrite question, the second
    // on its range, the third on its name. The command returns false only after the queue has run
    // out, which shows that a refusal leads back to the dialog.
    t.windowsOf.creates = {createForm("Taken"), maxZero, createForm("bad/name")};
    EXPECT_FALSE(database::NEWDATABASE());
    EXPECT_EQ(t.windowsOf.refusals, 3);
    EXPECT_EQ(t.scripted().texts("noyes"), std::vector<std::string>{"Database Taken already exists. Overwrite ?"});
    // The overwrite question is logged as "noyes" and not as an alert, so the first alert belongs
    // to the second form.
    EXPECT_EQ(t.alerts().front(), "Define a range (min/max) for releve numbers");
    EXPECT_FALSE(fs::exists(root() + "fresh"));
}

TEST_F(DbCommands, CreateAsksWhenAnyFileOfTheSetIsThere)
{
    fs::create_directories(root() + "half");
    // One settings file, without any table, is enough to make the command ask. After Yes the
    // folder has to end up as a complete database.
    std::ofstream(root() + "half/pwdesk.set") << "x";
    t.scripted().answers = {true};
    t.windowsOf.creates = {createForm("Half")};
    ASSERT_TRUE(database::NEWDATABASE());
    EXPECT_EQ(t.scripted().texts("noyes"), std::vector<std::string>{"Database Half already exists. Overwrite ?"});
    EXPECT_TRUE(database::isDatabaseFolder(root() + "half/"));
}

// Another instance holding the database open shared makes every command that erases,
// renames, packs, renumbers or overwrites refuse, with every file as it was.
TEST_F(DbCommands, InUseBySomeoneElseRefusesAndChangesNothing)
{
    const std::string folder = t.makeDb("busy", {{1}, {2}});
    const auto entry = t.entry(folder, "busy");
    // Opening once makes the files that a first open adds, so they are already part of the
    // snapshot. Otherwise a command that merely opened the database would seem to have changed it.
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE();
    const auto before = OpenEnv::snapshot(folder);
    // The holder stays alive until the end of the test, so all the cases run against the same held
    // database.
    SharedHolder holder(folder);
    ASSERT_TRUE(holder.held());
    struct Case {
        const char *what;
        std::function<void()> run;
        const char *message;
    };
    // The commands word their refusals differently, so each row carries its own text. Exactly one
    // stop message is expected per command.
    const std::vector<Case> cases = {
        {"create over",
         [&] {
             // Yes to the overwrite question is needed to get as far as the check for other users.
             t.scripted().answers = {true};
             t.windowsOf.creates = {createForm("Busy")};
             EXPECT_FALSE(database::NEWDATABASE());
         },
         "Database currently in use by someone else"},
        {"delete",
         [&] {
             t.scripted().answers = {true};
             EXPECT_FALSE(database::_DELDATABASE(entry));
         },
         "The database is currently in use by someone else"},
        {"rename",
         [&] {
             database::TargetForm f;
             f.name = "Elsewhere";
             t.windowsOf.targets = {f};
             EXPECT_FALSE(database::_RENAMEDATABASE(entry));
         },
         "Database currently in use by someone else"},
        {"re-index", [&] { EXPECT_FALSE(database::_REINDEX(entry)); },
         "Unable to re-index database; maybe it is currently in use by someone else"},
        {"renumber", [&] { EXPECT_FALSE(database::_RENUM(entry)); }, "Database also in use by someone else"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t.scripted().log.clear();
        c.run();
        EXPECT_EQ(t.stops(), std::vector<std::string>{c.message});
        EXPECT_EQ(OpenEnv::snapshot(folder), before);
        // Rename has to refuse before it makes its target folder; an empty "elsewhere" would
        // already be a change.
        EXPECT_FALSE(fs::exists(root() + "elsewhere"));
    }
}

TEST_F(DbCommands, DeleteErasesTheSetThenTheFolders)
{
    const std::string folder = t.makeDb("group/gone", {{1}});
    // The form list is stored under the database's name in the "Forms" section, outside the
    // database folder, so deleting the folder alone would leave it behind.
    ASSERT_TRUE(platform::writeProfileString(t.access().cIniFile, "Forms", "Gone", "6,2"));
    // A table being typed and the one written last go with the set, the table's index too.
    for (const char *name : {"table.dbf", "table.cdx", "table.dbs"})
        std::ofstream(folder + name) << "table";
    t.scripted().answers = {true};
    EXPECT_TRUE(database::_DELDATABASE(t.entry(folder, "gone")));
    EXPECT_EQ(t.scripted().texts("yesno"), std::vector<std::string>{"Are you sure you want to delete the database 'Gone'"});
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(root() + "group")) << "the emptied grouping folder goes";
    // The default passed is "?", yet an empty text is expected: the delete blanks the stored
    // value, and the default does not come back.
    EXPECT_EQ(platform::getProfileString(t.access().cIniFile, "Forms", "Gone", "?"), "");
    EXPECT_EQ(t.recentCleared, 1);

    const std::string kept = t.makeDb("kept", {{1}});
    // Files that do not belong to the database must survive its deletion. The command still
    // returns true, because the database itself is gone, and reports the folder it could not
    // remove.
    std::ofstream(kept + "notes.txt") << "mine";
    std::ofstream(kept + "extra.doc") << "mine";
    t.scripted().answers = {true};
    EXPECT_TRUE(database::_DELDATABASE(t.entry(kept, "kept")));
    // The message shows the folder without its trailing slash. It lists the remaining files by
    // name, so 'extra.doc' comes first although it was written second.
    const std::string dir = kept.substr(0, kept.size() - 1);
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to remove database '" + dir +
                                                   "' completely.\r\nDirectory: " + dir +
                                                   "\r\nRemaining files are 'extra.doc', 'notes.txt'"});
    EXPECT_TRUE(fs::exists(kept + "notes.txt"));
    EXPECT_FALSE(fs::exists(kept + "pwhabita.dbf"));
}

TEST_F(DbCommands, DeleteAnsweredNoKeepsEverything)
{
    const std::string folder = t.makeDb("stay", {{1}});
    const auto before = OpenEnv::snapshot(folder);
    t.scripted().answers = {false};
    EXPECT_FALSE(database::_DELDATABASE(t.entry(folder, "stay")));
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
}

TEST_F(DbCommands, RenameMovesEveryFile)
{
    const std::string folder = t.makeDb("old", {{1}, {2}});
    // A memo file beside the header table has to travel with it, or the table would lose its long
    // texts.
    std::ofstream(folder + "pwhabita.fpt") << "memo";
    const auto before = OpenEnv::snapshot(folder);
    database::TargetForm f;
    f.name = "New";
    f.folder = "Grp";
    t.windowsOf.targets = {f};
    ASSERT_TRUE(database::_RENAMEDATABASE(t.entry(folder, "old")));
    EXPECT_FALSE(fs::exists(folder));
    for (const auto &[path, bytes] : before) {
        // The snapshot is keyed by full path, so each old path is turned into its place in the new
        // folder: old/pwhabita.fpt is looked up as grp/new/pwhabita.fpt. The at() call throws if a
        // file did not arrive, which fails the test too.
        const std::string moved = root() + "grp/new/" + fs::path(path).filename().string();
        EXPECT_EQ(OpenEnv::snapshot(root() + "grp/new/").at(moved), bytes) << moved;
    }
    EXPECT_EQ(t.recentCleared, 1);
    EXPECT_EQ(t.windowsOf.targetShown.caption, "Rename database Old");
}

TEST_F(DbCommands, AttributeListsLeaveTheCurrentFolder)
{
    // One database lies directly in the data folder and two lie in grouping folders, so building
    // the lists has to visit folders other than the one of the open database.
    for (const char *name : {"delta", "grp/beta", "other/gamma"})
        t.makeDb(name, {{1}});
    t.g().ReadDatabases();
    const auto open = *std::find_if(t.g().aDbfNames.begin(), t.g().aDbfNames.end(),
                                    [](const auto &e) { return e->name == "Beta"; });
    ASSERT_TRUE(database::_OPENDATABASE(open));
    t.g().aDbfSels = {open};
    // Opening Beta made "Grp" the current folder. This is the value that MODIATTR must leave as it
    // was.
    ASSERT_EQ(t.g().cFolder, "Grp");
    const std::vector<std::string> folders = {"", "Grp", "Other"};
    // Sorting takes the order of the rows out of the comparison. The lambda is generic because the
    // attribute rows and the ranges are different lists that both have a folder.
    const auto sorted = [](const auto &rows) {
        std::vector<std::string> out;
        for (const auto &row : rows)
            out.push_back(row.folder);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const bool viewAll : {false, true}) {
        SCOPED_TRACE(viewAll ? "view all" : "modify");
        t.windowsOf.pressViewAll = viewAll;
        t.windowsOf.ranges.clear();
        database::MODIATTR(0);
        EXPECT_EQ(sorted(t.windowsOf.attributeRows), folders);
        // Ranges are filled only when "view all" is pressed; in the plain modify run the list has
        // to stay empty.
        EXPECT_EQ(sorted(t.windowsOf.ranges), viewAll ? folders : std::vector<std::string>{});
        EXPECT_EQ(t.g().cFolder, "Grp");
    }
}

TEST_F(DbCommands, RenamingTheOpenDatabaseReopensItUnderTheNewName)
{
    struct Case {
        const char *old, *name, *folder; // the database and the rename form
        const char *path, *cFolder;      // where it is open afterwards
    };
    // The rows cover a move into a grouping folder, a move out of one, and a target that lies
    // inside the old folder.
    const std::vector<Case> cases = {
        {"old", "New", "Grp", "grp/new/", "Grp"},
        {"grp2/deep", "Flat", "", "flat/", ""},
        {"own", "Own", "Own", "own/own/", "Own"}, // the old folder stays as the grouping folder
    };
    database::installDatabaseRoutines();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.old);
        t.scripted().log.clear();
        const auto entry = t.entry(t.makeDb(c.old, {{1}, {2}}), c.old);
        ASSERT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        // The hook takes the place of the user's choice and runs the action at once on this pass's
        // entry. It refers to that local variable, so it is set again on every pass.
        database::commandHooks().selectDatabase = [&](const std::string &, const auto &action, int) {
            action(entry);
        };
        database::TargetForm f;
        f.name = c.name;
        f.folder = c.folder;
        t.windowsOf.targets = {f};
        database::RENAMEDATABASE();
        EXPECT_EQ(t.alerts(), std::vector<std::string>{});
        ASSERT_EQ(t.g().aDbfSels.size(), 1u);
        EXPECT_EQ(t.g().aDbfSels.front()->name, c.name);
        EXPECT_EQ(t.g().aDbfSels.front()->path, root() + c.path);
        ASSERT_TRUE(core::workspace().find("hab"));
        // Finding both records through the "hab" area shows that the renamed table is really open,
        // not just that the entry has new texts.
        EXPECT_EQ(core::workspace().area("hab").recCount(), 2u);
        EXPECT_EQ(t.g().cFolder, c.cFolder);
        // Closing here lets the next row start with no database open.
        database::CLOSEDATABASE();
    }
    // The port is global, so it is cleared for the tests that run after this one in the same
    // process.
    core::installDatabasePort(nullptr);
}

TEST_F(DbCommands, RenameIntoAFolderOfItsOwnNameKeepsTheOldFolder)
{
    const std::string folder = t.makeDb("x", {{1}});
    database::TargetForm f;
    f.name = "X";
    f.folder = "X";
    t.windowsOf.targets = {f};
    ASSERT_TRUE(database::_RENAMEDATABASE(t.entry(folder, "x")));
    // The target x/x/ lies inside the source folder x/. The files move down one level and the old
    // folder has to stay, since it now holds the new one. That must not be reported as an
    // incomplete removal.
    EXPECT_TRUE(database::isDatabaseFolder(root() + "x/x/"));
    EXPECT_FALSE(fs::exists(root() + "x/pwhabita.dbf"));
    EXPECT_TRUE(t.alerts().empty());
}

TEST_F(DbCommands, RenameTargetMustBeEmptyOrAnAgreedDatabase)
{
    const std::string folder = t.makeDb("src", {{1}});
    fs::create_directories(root() + "full");
    std::ofstream(root() + "full/letter.txt") << "keep";
    const std::string other = t.makeDb("other", {{7}});
    std::ofstream(other + "own.txt") << "keep";
    // "Full" is no database but has a file in it; "Other" is a database with a file that is not
    // its own. Both are refused with the same message, so that a rename cannot erase someone's
    // other files.
    database::TargetForm full, same, over;
    full.name = "Full";
    same.name = "Src";
    over.name = "Other";
    t.windowsOf.targets = {full, over};
    EXPECT_FALSE(database::_RENAMEDATABASE(t.entry(folder, "src")));
    EXPECT_EQ(t.windowsOf.refusals, 2);
    EXPECT_EQ(t.alerts(), (std::vector<std::string>{database::targetNotEmptyMessage(root() + "full/"),
                                                    database::targetNotEmptyMessage(other)}));
    t.windowsOf.targets = {same};
    t.scripted().log.clear();
    EXPECT_FALSE(database::_RENAMEDATABASE(t.entry(folder, "src")));
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Source and target are the same"});
    EXPECT_TRUE(fs::exists(root() + "full/letter.txt"));
    EXPECT_TRUE(database::isDatabaseFolder(folder));
}

TEST_F(DbCommands, RenameOverAnAgreedDatabaseErasesOnlyItsFiles)
{
    const std::string folder = t.makeDb("src", {{1}});
    const std::string other = t.makeDb("other", {{7}, {8}});
    fs::create_directories(other + "sub");
    database::TargetForm over;
    over.name = "Other";
    t.windowsOf.targets = {over};
    // A subfolder counts as foreign content even when it is empty. Once it is removed, the same
    // target is accepted after a Yes.
    EXPECT_FALSE(database::_RENAMEDATABASE(t.entry(folder, "src"))) << "a subfolder is not the database's";
    fs::remove(other + "sub");
    t.windowsOf.targets = {over};
    t.scripted().answers = {true};
    ASSERT_TRUE(database::_RENAMEDATABASE(t.entry(folder, "src")));
    // The target held 7 and 8 and now holds only 1: the old database is replaced, not merged.
    EXPECT_EQ(numbersOf(other + "pwhabita.dbf"), std::vector<long>{1});
}

TEST_F(DbCommands, MoveAcrossFileSystemsCopiesChecksThenErases)
{
    const std::string folder = t.makeDb("from", {{1}, {2}});
    const auto before = OpenEnv::snapshot(folder);
    const std::string target = root() + "to/";
    fs::create_directories(target);
    // Both folders lie below the same root, so the last argument is what makes moveFiles take the
    // copying way here. The target folder has to be there already.
    ASSERT_TRUE(database::moveFiles(folder, target, true));
    for (const auto &[path, bytes] : before)
        EXPECT_EQ(OpenEnv::snapshot(target).at(target + fs::path(path).filename().string()), bytes);
    EXPECT_TRUE(fs::is_empty(folder));

    // A copy whose table does not open leaves the source whole.
    const std::string bad = t.makeDb("bad", {{1}});
    // The move is all or nothing. One table that fails to open after copying keeps the source
    // complete and also has the copies already made taken out of the target.
    std::ofstream(bad + "broken.dbf") << "not a table";
    const auto kept = OpenEnv::snapshot(bad);
    fs::create_directories(root() + "to2");
    EXPECT_FALSE(database::moveFiles(bad, root() + "to2/", true));
    EXPECT_EQ(OpenEnv::snapshot(bad), kept);
    EXPECT_TRUE(fs::is_empty(root() + "to2"));
}

// Copied across, every file keeps its times and an index stays current with its table, so
// the next open does not rebuild it.
TEST_F(DbCommands, MoveAcrossFileSystemsKeepsTheFileTimes)
{
    const std::string folder = t.makeDb("timed", {{1}, {2}});
    std::ofstream(folder + "pwhabita.cdx") << "index";
    std::ofstream(folder + "pwabund.cdx") << "index";
    // Tables written a year ago, their indexes a minute after them.
    const auto stamp = [](const std::string &path, time_t when) {
        // The first element is the access time and the second the modification time. Both are set
        // to whole seconds, so comparing tv_sec later is exact.
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    // A time far in the past shows up a copy that was given the current time; with fresh files the
    // two could fall in the same second.
    const time_t then = ::time(nullptr) - 365 * 24 * 3600;
    std::map<std::string, time_t> times;
    for (const auto &e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        // For example, pwhabita.dbf gets the base time and pwhabita.cdx 60 seconds more, so the
        // index is newer than its table.
        times[name] = then + (name.ends_with(".cdx") ? 60 : 0);
        stamp(e.path().string(), times[name]);
    }
    const std::string target = root() + "timed_to/";
    fs::create_directories(target);
    ASSERT_TRUE(database::moveFiles(folder, target, true));
    for (const auto &[name, when] : times) {
        struct stat st;
        ASSERT_EQ(::stat((target + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mtim.tv_sec, when) << name;
    }
    // RECENTER has to say that the table is not newer than its index. If copies took the time of
    // copying, the order in which files were copied could turn this round.
    for (const char *table : {"pwhabita", "pwabund"})
        EXPECT_FALSE(core::RECENTER(target + table + ".dbf", target + table + ".cdx")) << table;
}

// A rename onto another file system without room for the database is refused, and the folders
// it made for the target go again. The other file system is the tmpfs of /dev/shm, reached
// through a link below the data folder.
TEST_F(DbCommands, ARenameToAFullFileSystemTakesAwayTheFoldersItMade)
{
    struct stat shm, here;
    // The test needs two different devices, since on one device a plain rename would do and the
    // free space would not matter. It is skipped where /dev/shm is missing, not writable or on the
    // device of the data folder.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string other = "/dev/shm/plotdesk-move-XXXXXX";
    // mkdtemp replaces the X characters in place, so afterwards the string holds the name of the
    // folder really made.
    ASSERT_NE(::mkdtemp(other.data()), nullptr);
    // The folder lies outside the test's own data, so a destructor removes it even when an
    // assertion leaves the test early. The error_code overload keeps the destructor from throwing.
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{other};
    fs::create_directory_symlink(other, root() + "elsewhere");
    const std::string folder = t.makeDb("big", {{1}, {2}});
    const auto before = OpenEnv::snapshot(folder);
    database::TargetForm f;
    f.name = "Big";
    f.folder = "Elsewhere";
    t.windowsOf.targets = {f};
    // Reports 100 bytes free for any path, less than the database needs, so there is no need to
    // fill the file system. The function is global and has to be reset right after the call.
    database::setFreeDiskSpace([](const std::string &) { return 100LL; });
    EXPECT_FALSE(database::_RENAMEDATABASE(t.entry(folder, "big")));
    database::setFreeDiskSpace({});
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to move the database to " + root() + "elsewhere/big/"});
    EXPECT_TRUE(fs::is_empty(other)) << "the folders made for the target are gone";
    EXPECT_EQ(OpenEnv::snapshot(folder), before);
}

TEST_F(DbCommands, CopyInAndOutCarryTheProvenanceAndMemoFiles)
{
    const std::string outside = t.env.root.path() + "carried/";
    fs::create_directories(outside);
    const std::string folder = t.makeDb("orig", {{1}, {2}});
    database::TADMIN maker;
    // The database has not been opened yet, so its provenance table is made by hand; the copies
    // have to include it.
    ASSERT_TRUE(maker.CreateTable(folder, true));
    std::ofstream(folder + "pwhabita.fpt") << "memo";
    t.scripted().paths = {outside};
    // The return value is false even though the copy succeeds. Success shows in the message and in
    // the files, not in the result.
    EXPECT_FALSE(database::_COPYTO(t.entry(folder, "orig")));
    EXPECT_EQ(t.scripted().texts("info"), std::vector<std::string>{"Copy process completed!"});
    for (const char *f : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "pwhabita.fpt"})
        EXPECT_TRUE(fs::exists(outside + f)) << f;

    database::TargetForm in;
    in.name = "Back";
    t.windowsOf.targets = {in};
    ASSERT_TRUE(database::_COPYFROM(outside));
    for (const char *f : {"pwhabita.dbf", "PwAdmin.dbf", "pwhabita.fpt"})
        EXPECT_TRUE(fs::exists(root() + "back/" + f)) << f;
    // Both provenance records survive the way out and back in, so the table is carried over and
    // not made anew and empty.
    EXPECT_EQ(numbersOf(root() + "back/PwAdmin.dbf"), (std::vector<long>{1, 2}));
    EXPECT_EQ(t.windowsOf.targetShown.caption, "Copy database from " + outside + " to...");
}

TEST_F(DbCommands, CopyOutAsksBeforeOverwriting)
{
    const std::string folder = t.makeDb("orig", {{1}});
    const std::string there = t.makeDb("there", {{5}});
    const auto before = OpenEnv::snapshot(there);
    // The chosen folder is itself a database. After a No its files must be the same byte for byte.
    t.scripted().paths = {there};
    t.scripted().answers = {false};
    EXPECT_FALSE(database::_COPYTO(t.entry(folder, "orig")));
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{"A Plotwise database already exists in the target directory. Overwrite?"});
    EXPECT_EQ(OpenEnv::snapshot(there), before);
}

TEST_F(DbCommands, HeaderFormComposedDefaultedOrKept)
{
    const std::string folder = t.makeDb("formed", {{1}});
    const auto entry = t.entry(folder, "formed");
    t.g().aDbfSels = {entry};
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    t.windowsOf.multiAnswer = std::vector<std::string>{"F2 label", "F5 label"};
    ASSERT_TRUE(database::DEFINEFORM());
    EXPECT_EQ(t.windowsOf.multiTitle, "Compose header data form and table");
    EXPECT_EQ(t.windowsOf.multiAvailable.size(), t.g().aDictHab.size() - 2) << "all but fields 1 and 6";
    // Field 6 is not offered in the list but is put first by the command, so choosing fields 2 and
    // 5 gives 6, 2, 5 both in memory and in the profile file.
    EXPECT_EQ(entry->form, (std::vector<int>{6, 2, 5}));
    EXPECT_EQ(platform::getProfileString(t.access().cIniFile, "Forms", "Formed", ""), "6,2,5");
    EXPECT_EQ(t.browseOpened, 1);

    // An empty choice is a refusal: the call returns false and the earlier form stays. The dialog
    // opened with fields 2 and 5 already selected, without the fixed field 6.
    t.windowsOf.multiAnswer = std::vector<std::string>{};
    EXPECT_FALSE(database::DEFINEFORM());
    EXPECT_EQ(t.windowsOf.multiSelected, (std::vector<std::string>{"F2 label", "F5 label"}));
    EXPECT_EQ(entry->form, (std::vector<int>{6, 2, 5}));

    // No value at all is different from an empty list. It counts as success and goes back to the
    // default form by clearing both the entry and the stored text.
    t.windowsOf.multiAnswer = std::nullopt;
    ASSERT_TRUE(database::DEFINEFORM());
    EXPECT_TRUE(entry->form.empty());
    EXPECT_EQ(platform::getProfileString(t.access().cIniFile, "Forms", "Formed", "?"), "");

    t.g().aDbfSels.clear();
    EXPECT_FALSE(database::DEFINEFORM());
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Open database first"});
}

TEST_F(DbCommands, ReindexBuildsTheTagsAgainAndPacks)
{
    const std::string folder = t.makeDb("idx", {{1}, {2}, {3}});
    const auto entry = t.entry(folder, "idx");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE();
    {
        // Opened with both flags false because the record is changed. The block closes the table
        // before the re-index, which refuses when the database is held elsewhere.
        auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        hab->go(2);
        hab->setDeleted(true);
        hab->close();
    }
    // False is returned here as well as in the failing run below, so the stop messages tell the
    // two apart.
    EXPECT_FALSE(database::_REINDEX(entry));
    EXPECT_TRUE(t.stops().empty());
    EXPECT_EQ(t.scripted().texts("wait").back(), "Packing database...");
    // Packing drops the record marked as deleted, and the others keep their numbers: 1, 2, 3
    // becomes 1, 3.
    EXPECT_EQ(numbersOf(folder + "pwhabita.dbf"), (std::vector<long>{1, 3}));
    for (const char *cdx : {"pwhabita.cdx", "pwabund.cdx", "remarks.cdx", "PwAdmin.cdx"})
        EXPECT_TRUE(platform::findFile(folder, cdx)) << cdx;

    // A missing index file ends in the same message as a database in use.
    fs::remove(folder + "remarks.cdx");
    EXPECT_FALSE(database::_REINDEX(entry));
    EXPECT_EQ(t.stops(), std::vector<std::string>{"Unable to re-index database; maybe it is currently in use by someone else"});
}

TEST_F(DbCommands, SearchByNumberAcrossTheCatalogue)
{
    const std::string folder = t.makeDb("here", {{100}, {200}});
    const auto entry = t.entry(folder, "here");
    entry->found = {100, 200};
    t.g().aDbfNames = {entry};
    t.g().aDbfSels = {entry};
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_TRUE(database::SEARCH(200));
    EXPECT_EQ(long(core::workspace().area("hab").get("RELEVE_NR").num()), 200);
    // The range is widened to take in 500, although no such record exists. The search therefore
    // picks this database by its range and fails only when it looks in the table.
    entry->found = {1, 900};
    EXPECT_FALSE(database::SEARCH(500));
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Releve 500 not found"});
    EXPECT_EQ(t.browseClosed, 0) << "the open database is the one that covers 500";

    database::SearchForm byField = t.windowsOf.searchShown;
    t.windowsOf.searches = {};
    byField.field = 1;
    byField.value = "nope";
    t.windowsOf.searches = {byField};
    t.scripted().log.clear();
    // Called without a number, the command takes the field and value from the dialog. The text
    // typed there appears unchanged in the message.
    EXPECT_FALSE(database::SEARCH());
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Releve nope not found"});
    EXPECT_EQ(t.windowsOf.searchShown.labels.size(), t.g().aDictHab.size());
}

TEST_F(DbCommands, AttributesSavedAfterTheirChecks)
{
    const std::string folder = t.makeDb("attr", {{1}});
    const auto entry = t.entry(folder, "attr");
    entry->found = {1, 1};
    // Min and max are passed as text, so an empty field differs from 0. One empty field is
    // refused, while two empty fields lead to a question whose answer decides whether the settings
    // are saved.
    struct Case {
        const char *min, *max;
        std::vector<bool> answers;
        bool saved;
        const char *message;
    } cases[] = {
        {"9", "5", {}, false, "Max. releve number must be > than min. releve number"},
        {"", "5", {}, false, "Empty value for Min. and/or Max."},
        {"", "", {false}, false, nullptr},
        {"", "", {true}, true, nullptr},
        {"10", "500", {}, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.min) + "-" + c.max);
        t.scripted().log.clear();
        t.scripted().answers = {c.answers.begin(), c.answers.end()};
        EXPECT_EQ(database::SAVEATTR(entry, "Heukels", "", "map1", c.min, c.max), c.saved);
        if (c.message) {
            EXPECT_EQ(t.alerts(), std::vector<std::string>{c.message});
        }
    }
    const auto settings = database::readDbSettings(folder);
    ASSERT_TRUE(settings);
    // The last accepted row, 10-500, overwrote the one before it. The range found stays 1-1,
    // because it comes from the entry and not from the typed limits.
    EXPECT_EQ(*settings, (core::DbSettings{"Heukels", {10, 500}, {1, 1}, "map1", ""}));
    // The entry in memory has to follow the file, or the program would go on using the old flora
    // until the databases are read again.
    EXPECT_EQ(entry->flora, "Heukels");
}

} // namespace
