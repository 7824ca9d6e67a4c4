// Restoring archives: hostile archives refused with nothing written anywhere, the manager
// check before extraction, the per-list questions of a dictionary, overwriting a database
// (stale files go, other content stays), species lists in use, old backups through the
// decompressor, and the recovery of staging folders by the catalogue scan.
#include "database/test_backup_env.h"

#include <sys/stat.h>

#include "platform/ascii.h"
#include "species/flora.h"

namespace
{

using namespace backup_test;

// Each test prepares an archive and queues the user's replies: paths for the open dialog, answers
// for the questions, target forms for the database dialog. It then calls `_RESTORE` directly, or
// `RESTORE` for the menu path, and checks the outcome in three places: the messages logged in
// `said()`, the forms recorded in `targets.shown`, and the folders on disk. A refusal is usually
// proved by comparing `listing()` from before the call with the one after it.
class RestoreTest : public ::testing::Test, public BackupEnv
{
  protected:
    // A database backup of `count` relevés named `name`, written by the program itself.
    std::string databaseBackup(const std::string &name, int count, const std::string &tag,
                               const std::vector<std::string> &extra = {})
    {
        // The prefix keeps the source apart from a target called `name`: for "heath" the tables
        // are made in "source_heath", so a test can have its own "heath" in the data folder.
        const std::string source = makeMemoDb("source_" + name, count, tag, extra);
        const std::string archive = root() + "db_" + name + ".zip";
        // The archive comment carries the kind letter, a colon and the name, as in "D:heath".
        // `EXPECT_TRUE` is used because the fatal `ASSERT` macros cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(database::writeBackup(archive, "D:" + name,
                                          database::backupFiles(database::BackupKind::Database, source)));
        // The source goes once it is packed, so that it is neither catalogued nor counted as a
        // database by the test that follows.
        std::filesystem::remove_all(source);
        return archive;
    }
    std::string archivePath(const std::string &name) { return root() + name; }
};

// ---- hostile archives ----------------------------------------------------------------------

TEST_F(RestoreTest, HostileArchivesAreRefusedWithNothingWritten)
{
    // Entries are written as name=content. These three tables are the smallest set used here for a
    // database; the case "database without its remarks" drops one of them and must be refused.
    const std::vector<std::string> good = {"pwhabita.dbf=h", "pwabund.dbf=a", "remarks.dbf=r"};
    struct Case {
        const char *what;
        std::string comment;
        std::vector<std::string> entries;
    };
    // Appends to a copy of the good set, so the added entry is the one thing wrong with the
    // archive and a refusal cannot be put down to a missing table.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> all = good;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The cases cover entry names that lead out of the target folder, names that differ only in
    // case, a link in place of a table, comments with a wrong kind or path, and sets of files that
    // do not suit the kind. The "link:" prefix asks for a symbolic link pointing at the text after
    // the equals sign.
    const std::vector<Case> cases = {
        {"parent entry", "D:evil", with({"../evil.dbf=x"})},
        {"absolute entry", "D:evil", with({"/abs/x.dbf=x"})},
        {"entry in a subfolder", "D:evil", with({"sub/x.dbf=x"})},
        {"backslash entry", "P:Default dictionary", {"sub\\x.dbf=x"}},
        {"drive entry", "P:Default dictionary", {"C:x.dbf=x"}},
        {"symbolic link", "D:evil", {"pwhabita.dbf=h", "link:pwabund.dbf=/etc/passwd", "remarks.dbf=r"}},
        {"case twins", "D:evil", with({"PWHABITA.DBF=y"})},
        {"case twins of a list", "P:Default dictionary", {"soil.dbf=a", "Soil.dbf=b"}},
        {"comment leaving the list folder", "S:../../x", {"species.dbf=s"}},
        {"foreign comment", "X:abc", good},
        {"empty comment", "", good},
        {"kind without colon", "D", good},
        {"file the kind does not allow", "D:evil", with({"evil.exe=x"})},
        {"index file", "S:Heukels", {"species.dbf=s", "species.cdx=c"}},
        {"database without its remarks", "D:evil", {"pwhabita.dbf=h", "pwabund.dbf=a"}},
        {"no entries", "P:Default dictionary", {}},
        {"hidden file", "P:Default dictionary", {".x.dbf=x"}},
    };
    // One answer serves all the cases because none may reach the form. It is there so that an
    // archive wrongly accepted would have a target to go to and show up in the checks below.
    targets.answers = {targetNamed("evil")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive = archivePath("hostile.zip");
        std::filesystem::remove(archive);
        pythonZip(archive, c.comment, c.entries);
        // The log grows from call to call; without clearing it, the check for exactly one message
        // would fail from the second case on.
        said().log.clear();
        // Taken after the archive is written, so that a difference can come only from the restore.
        const auto before = listing();
        EXPECT_FALSE(database::_RESTORE(archive, false));
        EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"This is not a Plotwise backup file"});
        EXPECT_EQ(said().log.size(), 1u);
        EXPECT_EQ(listing(), before);
        // The refusal has to come before the user is asked for a target.
        EXPECT_TRUE(targets.shown.empty());
    }
}

// `RESTORE` takes its file from the open dialog, which is fed from `said().paths`. It has its own
// wording for a foreign comment, different from the alert that `_RESTORE` gives for the same
// "X:abc" in the test above.
TEST_F(RestoreTest, TheMenuPathRefusesAForeignCommentAndRemembersOnlyAcceptedFolders)
{
    const std::string archive = archivePath("foreign.zip");
    pythonZip(archive, "X:abc", {"pwhabita.dbf=h"});
    said().paths.push_back(archive);
    const auto before = listing();
    database::RESTORE();
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Not a proper Plotwise backup"});
    EXPECT_EQ(said().log.front().kind, "open");
    EXPECT_EQ(said().log.front().title, "Select a Plotwise backup file");
    EXPECT_EQ(listing(), before);
    // A refused file leaves the remembered folder at its starting value, the home folder, although
    // the file was picked in `root()`.
    EXPECT_EQ(database::restoreDir(), env.home());

    // An accepted file stores its folder.
    const std::string good = databaseBackup("heath", 2, "new");
    said().paths.push_back(good);
    targets.answers = {targetNamed("heath")};
    database::RESTORE();
    EXPECT_EQ(database::restoreDir(), root());
    EXPECT_TRUE(database::isDatabaseFolder(data() + "heath/"));
}

TEST_F(RestoreTest, SpeciesListsAndDictionariesNeedTheManagerBeforeAnythingIsExtracted)
{
    // A user at this level is turned away for both kinds. No answers are queued, since the refusal
    // must come before any question.
    access().nLevel = 1;
    const std::string lists = archivePath("list.zip"), dict = archivePath("dict.zip");
    pythonZip(lists, "S:Heukels", {"species.dbf=s"});
    pythonZip(dict, "P:Default dictionary", {"soil.dbf=s"});
    // Both archives exist by now, so the one snapshot serves for the two calls.
    const auto before = listing();
    EXPECT_FALSE(database::_RESTORE(lists, false));
    EXPECT_FALSE(database::_RESTORE(dict, false));
    EXPECT_EQ(said().texts("stop"),
              (std::vector<std::string>{"Sorry, you are not authorised to restore species lists",
                                        "Sorry, you are not authorised to restore popup lists"}));
    EXPECT_EQ(listing(), before);
}

// ---- database --------------------------------------------------------------------------------

TEST_F(RestoreTest, ADatabaseArrivesWholeWithItsMemosAndIsCatalogued)
{
    // The source stays in place here, unlike in `databaseBackup`, because the restored tables are
    // compared with it byte for byte further down.
    const std::string source = makeMemoDb("source", 4, "new");
    const auto original = BackupEnv::read(source + "pwhabita.fpt");
    const std::string archive = root() + "db.zip";
    ASSERT_TRUE(database::writeBackup(archive, "D:heath",
                                      database::backupFiles(database::BackupKind::Database, source)));
    // The form's reply decides the place, not the archive comment: "Heath" in the group "moors"
    // becomes the folder moors/heath/ in lower case, while the catalogue keeps the name as typed.
    // The form itself was offered "heath", taken from the comment "D:heath".
    targets.answers = {targetNamed("Heath", "moors")};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    ASSERT_EQ(targets.shown.size(), 1u);
    EXPECT_EQ(targets.shown[0].caption, "Restore database");
    EXPECT_EQ(targets.shown[0].okCaption, "&Restore");
    EXPECT_EQ(targets.shown[0].name, "heath");
    EXPECT_EQ(targets.shown[0].area, 2);
    const std::string target = data() + "moors/heath/";
    EXPECT_EQ(filesIn(target), (std::vector<std::string>{"pwabund.dbf", "pwdesk.set", "pwhabita.dbf",
                                                         "pwhabita.fpt", "remarks.dbf"}));
    EXPECT_EQ(read(target + "pwhabita.fpt"), original);
    EXPECT_EQ(read(target + "pwhabita.dbf"), read(source + "pwhabita.dbf"));
    // The test never starts a scan itself, so finding the entry shows that the restore brought the
    // catalogue up to date.
    const auto found = std::find_if(g().aDbfNames.begin(), g().aDbfNames.end(),
                                    [](const core::DbfEntryPtr &e) { return e->name == "Heath"; });
    ASSERT_NE(found, g().aDbfNames.end());
    EXPECT_EQ((*found)->path, target);
    // No staging folder is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data() + "moors"), {}), 1);
}

TEST_F(RestoreTest, OverwritingADatabaseRemovesItsStaleFilesAndKeepsOtherContent)
{
    const std::string archive = databaseBackup("heath", 5, "new");
    // The first four extra files belong to the old database's own tables and indexes and must go,
    // even though the archive has nothing to put in their place. "table.dbf" and "table.dbs" are
    // foreign to it and must stay, as must the subfolder made next.
    const std::string target =
        makeMemoDb("heath", 2, "old",
                   {"associa.dbf", "associa.cdx", "pwhabita.cdx", "syndiat.fpt", "table.dbf", "table.dbs"});
    std::filesystem::create_directories(target + "sub");
    write(target + "sub/keep.txt", "keep");
    // "Database heath already exists. Overwrite ?": No keeps the dialog open, Yes goes on.
    targets.answers = {targetNamed("heath"), targetNamed("heath")};
    said().answers = {false, true};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("noyes"),
              (std::vector<std::string>{"Database heath already exists. Overwrite ?",
                                        "Database heath already exists. Overwrite ?"}));
    EXPECT_EQ(filesIn(target),
              (std::vector<std::string>{"pwabund.dbf", "pwdesk.set", "pwhabita.dbf", "pwhabita.fpt",
                                        "remarks.dbf", "table.dbf", "table.dbs"}));
    EXPECT_EQ(read(target + "table.dbf"), "x");
    EXPECT_EQ(read(target + "sub/keep.txt"), "keep");
    // Five records come from the archive; the database that was overwritten had two.
    EXPECT_EQ(xbase::DbfTable::open(target + "pwhabita.dbf", {true, true})->recCount(), 5u);
}

TEST_F(RestoreTest, ADatabaseAnotherInstanceHasOpenIsLeftAlone)
{
    const std::string archive = databaseBackup("heath", 5, "new");
    const std::string target = makeMemoDb("heath", 2, "old");
    // The handle lives until the end of the test, so the table is still open while the restore
    // runs. It plays the part of the other instance.
    auto other = xbase::DbfTable::open(target + "pwabund.dbf", {true, true});
    const auto before = listing();
    targets.answers = {targetNamed("heath")};
    // A Yes is ready for the overwrite question, so the refusal can only be due to the open table.
    said().answers = {true};
    EXPECT_FALSE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("stop"), std::vector<std::string>{"Database currently in use by someone else"});
    EXPECT_EQ(listing(), before);
}

TEST_F(RestoreTest, ADamagedEntryRestoresNothing)
{
    const std::string archive = databaseBackup("heath", 5, "new");
    // Flip a byte inside the compressed data of the first entry: its checksum fails.
    std::string bytes = read(archive);
    // A local header in a zip file takes 30 bytes plus the name, so with a 12-letter name such as
    // "pwhabita.dbf" and no extra field the data starts at offset 42, ahead of byte 60. Since the
    // mask is not zero, the byte is certain to change.
    bytes[60] = char(bytes[60] ^ 0x55);
    write(archive, bytes);
    const std::string target = makeMemoDb("heath", 2, "old");
    const auto before = listing();
    targets.answers = {targetNamed("heath")};
    said().answers = {true};
    EXPECT_FALSE(database::_RESTORE(archive, false));
    // The message is not the one for a file that is no backup: the archive passes the first check
    // and fails while it is unpacked. By then the overwrite has been agreed to, and still the old
    // database must be unchanged.
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Database not successfully restored"});
    EXPECT_EQ(listing(), before);
}

TEST_F(RestoreTest, TooLittleFreeSpaceRefusesTheArchive)
{
    const std::string archive = databaseBackup("heath", 5, "new");
    // The hook replaces the query for free space and holds for the whole program until it is reset
    // with an empty function, so each test that sets it must clear it again.
    database::setFreeDiskSpace([](const std::string &) { return 100LL; });
    targets.answers = {targetNamed("heath")};
    EXPECT_FALSE(database::_RESTORE(archive, false));
    database::setFreeDiskSpace({});
    // Want of space is found in the same early check as a foreign archive and gives the same
    // alert.
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"This is not a Plotwise backup file"});
    EXPECT_FALSE(std::filesystem::exists(data() + "heath"));
}

// Refused for want of space after its folders were made (and, for a list, the user agreed to
// "Create?"): every folder the restore made goes again, the ones that were there stay.
TEST_F(RestoreTest, ARefusalForWantOfSpaceTakesAwayTheFoldersItMade)
{
    const std::string source = makeList("Source");
    const std::string list = root() + "list.zip", dictionary = root() + "dict.zip";
    ASSERT_TRUE(database::writeBackup(list, "S:Flora_nova",
                                      database::backupFiles(database::BackupKind::SpeciesList, source)));
    // 200 bytes of content, so that the table exceeds the 100 bytes reported as free; a one-letter
    // entry would fit.
    pythonZip(dictionary, "P:Vegdict", {"soil.dbf=" + std::string(200, 'v')});
    const std::string database = databaseBackup("heath", 3, "new");
    // `answers` holds the replies to yes/no questions and `targets` those to the database form.
    // The list needs a Yes to "Create?", the database needs a form, and the dictionary needs
    // neither.
    struct Case {
        const char *what;
        std::string archive;
        std::vector<bool> answers;
        std::vector<database::TargetForm> targets;
        std::string made; // the folder the restore makes
    };
    // For the database the folder checked is the outer "group", not "group/sub", so each new level
    // has to be removed and not just the innermost.
    const std::vector<Case> cases = {
        {"species list", list, {true}, {}, access().cFloraDir + "Flora_nova"},
        {"dictionary", dictionary, {}, {}, access().cPopUpDir + "Vegdict"},
        {"database in a new group", database, {}, {targetNamed("heath", "group/sub")}, data() + "group"},
    };
    database::setFreeDiskSpace([](const std::string &) { return 100LL; });
    for (const Case &c : cases) {
        said().answers.assign(c.answers.begin(), c.answers.end());
        targets.answers.assign(c.targets.begin(), c.targets.end());
        const auto before = listing();
        EXPECT_FALSE(database::_RESTORE(c.archive, false)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(c.made)) << c.what;
        EXPECT_EQ(listing(), before) << c.what;
    }
    database::setFreeDiskSpace({});
}

// The free space is asked again when unpacking starts and the running total of what was
// written is held against it: space taken meanwhile refuses the restore part-way.
TEST_F(RestoreTest, UnpackingStopsWhereTheFreeSpaceEnds)
{
    const std::string archive = databaseBackup("heath", 5, "new");
    int asked = 0;
    // The first call reports 2^40 bytes and lets the archive through the early check; later calls
    // report 1000, less than the tables need. The lambda holds `asked` by reference, so the hook
    // must be cleared before this test returns.
    database::setFreeDiskSpace([&](const std::string &) { return ++asked == 1 ? (1LL << 40) : 1000LL; });
    targets.answers = {targetNamed("heath")};
    const auto before = listing();
    EXPECT_FALSE(database::_RESTORE(archive, false));
    database::setFreeDiskSpace({});
    EXPECT_GE(asked, 2);
    // This is the alert for a failed unpacking, which shows that the early check was passed and
    // the restore stopped later.
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Database not successfully restored"});
    EXPECT_EQ(listing(), before);
}

// ---- species lists and dictionaries -----------------------------------------------------------

TEST_F(RestoreTest, ASpeciesListIsReplacedAfterTheQuestionAndItsIndexGoes)
{
    const std::string folder = makeList("Heukels");
    const std::string archive = root() + "list.zip";
    const std::string source = makeList("Source");
    ASSERT_TRUE(database::writeBackup(archive, "S:Heukels",
                                      database::backupFiles(database::BackupKind::SpeciesList, source)));
    const std::string table = read(source + "species.dbf");

    // A No must leave the list as it is. The index is looked at because a successful restore
    // removes it, as the end of this test shows.
    said().answers = {false};
    EXPECT_FALSE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("yesno"),
              std::vector<std::string>{"Species list 'Heukels'already exists!\nOverwrite?"});
    EXPECT_TRUE(std::filesystem::exists(folder + "species.cdx"));

    // Bound to an open database of this program: refused, the list as it was.
    {
        // The list counts as bound when the installed flora has its alias and a database is
        // selected, so both are set up here. `store` lives on the stack: the shared flora has to
        // be installed again before the block ends, or the program would keep a pointer to a
        // destroyed object.
        species::FLORA store;
        store.cAlias = "Heukels";
        core::installFlora(&store);
        g().aDbfSels = {std::make_shared<core::DbfEntry>()};
        // With a Yes waiting, the overwrite question cannot be what stops the restore.
        said().answers = {true};
        const auto before = listing();
        EXPECT_FALSE(database::_RESTORE(archive, false));
        EXPECT_EQ(said().texts("alert").back(),
                  "The species list Heukels is used by an open database. Close the releve database(s) first");
        EXPECT_EQ(listing(), before);
        g().aDbfSels.clear();
        core::installFlora(&flora);
    }

    // Open in another instance: refused, the list as it was.
    auto other = xbase::DbfTable::open(folder + "species.dbf", {true, true});
    said().answers = {true};
    const auto before = listing();
    EXPECT_FALSE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("alert").back(), "The species list Heukels is in use by someone else");
    EXPECT_EQ(listing(), before);
    // The table must be closed before the next attempt, which is the one that has to succeed.
    other->close();

    said().answers = {true};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    // "species.cdx" is missing from the expected files: it was built for the old table and would
    // not match the new one.
    EXPECT_EQ(filesIn(folder),
              (std::vector<std::string>{"ecodbase.dbf", "ecodbase.set", "species.dbf", "species.fpt"}));
    EXPECT_EQ(read(folder + "species.fpt"), read(source + "species.fpt"));
    EXPECT_EQ(read(folder + "species.dbf"), table);

    // A new list's folder is made.
    const std::string fresh = root() + "fresh.zip";
    ASSERT_TRUE(database::writeBackup(fresh, "S:Flora_nova",
                                      database::backupFiles(database::BackupKind::SpeciesList, source)));
    // This Yes answers another question than before: the folder does not exist, so the user is
    // asked whether to create it, not whether to overwrite.
    said().answers = {true};
    ASSERT_TRUE(database::_RESTORE(fresh, false));
    EXPECT_EQ(said().texts("yesno").back(),
              "Directory " + access().cFloraDir + "Flora_nova does not exist. Create?");
    EXPECT_TRUE(std::filesystem::exists(access().cFloraDir + "Flora_nova/species.dbf"));
}

TEST_F(RestoreTest, ADictionaryAsksForEachListThatExists)
{
    const std::string popup = access().cPopUpDir;
    const std::vector<std::string> lists = {"aspect", "exposit", "moisture", "soil", "water"};
    std::vector<std::string> entries;
    for (const std::string &l : lists)
        entries.push_back(l + ".dbf=new " + l);
    const std::string archive = root() + "dict.zip";
    pythonZip(archive, "P:Default dictionary", entries);
    // Two lists exist with table and index, so two questions are expected, in the order of the
    // entries: "exposit", then "soil".
    for (const char *present : {"exposit", "soil"}) {
        write(popup + present + std::string(".dbf"), "old");
        write(popup + present + std::string(".cdx"), "index");
    }
    // An index without its table. It raises no question, as there is no list to overwrite, but it
    // must go when the new "water.dbf" arrives.
    write(popup + "water.cdx", "stale index");

    // Keep "soil", overwrite "exposit".
    said().answers = {true, false};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("yesno"), (std::vector<std::string>{"Popup list 'exposit.dbf' exists!\nOverwrite?",
                                                               "Popup list 'soil.dbf' exists!\nOverwrite?"}));
    // Only "soil" keeps its old content; "exposit" now reads "new exposit", and the three lists
    // that were absent are there too. A No for one list does not hold up the others.
    for (const std::string &l : lists)
        EXPECT_EQ(read(popup + l + ".dbf"), l == "soil" ? "old" : "new " + l) << l;
    EXPECT_EQ(filesIn(popup), (std::vector<std::string>{"aspect.dbf", "exposit.dbf", "moisture.dbf",
                                                        "soil.cdx", "soil.dbf", "water.dbf"}));

    // All overwritten: the last index goes.
    said().answers = {true, true, true, true, true};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    EXPECT_EQ(said().texts("yesno").size(), 7u);
    EXPECT_EQ(read(popup + "soil.dbf"), "new soil");
    EXPECT_FALSE(std::filesystem::exists(popup + "soil.cdx"));

    // A named dictionary goes into its folder below the popup folder.
    const std::string named = root() + "named.zip";
    pythonZip(named, "P:Vegdict", {"soil.dbf=v"});
    ASSERT_TRUE(database::_RESTORE(named, false));
    EXPECT_EQ(read(popup + "Vegdict/soil.dbf"), "v");
}

// ---- old backups -------------------------------------------------------------------------------

TEST_F(RestoreTest, OldBackupsGoThroughTheDecompressorOnlyWhileItIsSet)
{
    EXPECT_EQ(database::restoreFilter(), "Plotwise 2 backup (*.zip) |*.zip|");
    const std::string script = std::string(PLOTDESK_TEST_DIR) + "/database/restore_decompressor.sh";
    const std::string plain = root() + "not_executable";
    write(plain, "#!/bin/sh\n");
    // The file exists but cannot be run, so the old format is still not offered in the open
    // dialog.
    ini("Backup", "Decompressor", plain);
    EXPECT_EQ(database::restoreFilter(), "Plotwise 2 backup (*.zip) |*.zip|");
    ini("Backup", "Decompressor", script);
    EXPECT_EQ(database::restoreFilter(),
              "Plotwise 2 backup (*.zip) |*.zip|Plotwise 1.x backup (*.001)|*.001|");

    // The script copies the tables of the folder named in RESTORE_TEST_TABLES and records its arguments.
    const std::string tables = makeMemoDb("old_source", 3, "old");
    const std::string record = root() + "arguments.txt";
    env.setVar("RESTORE_TEST_TABLES", tables);
    env.setVar("RESTORE_TEST_RECORD", record);
    // An old backup is known by its ending "001". The form is offered the bare file name, "MOORS",
    // and the reply "moors" then names the folder.
    const std::string backup = root() + "MOORS.001";
    write(backup, "old backup");
    said().paths.push_back(backup);
    targets.answers = {targetNamed("moors")};
    database::RESTORE();
    ASSERT_EQ(targets.shown.size(), 1u);
    EXPECT_EQ(targets.shown[0].name, "MOORS");
    const std::string target = data() + "moors/";
    // The decompressor gets two arguments, the backup and a folder to unpack into. That folder
    // lies inside the staging folder, so a decompressor that fails half-way has not touched the
    // target.
    EXPECT_EQ(read(record), backup + "\n" + data() + ".restoring-moors/unpack/\n");
    // The scan at the end bound the database without settings and wrote them.
    EXPECT_EQ(filesIn(target), (std::vector<std::string>{"pwabund.dbf", "pwdesk.set", "pwhabita.dbf",
                                                         "pwhabita.fpt", "remarks.dbf"}));
    EXPECT_EQ(read(target + "pwhabita.fpt"), read(tables + "pwhabita.fpt"));
    EXPECT_EQ(database::restoreDir(), root());
    EXPECT_TRUE(said().texts("alert").empty());

    // A decompressor that fails restores nothing.
    env.setVar("RESTORE_TEST_TABLES", root() + "missing/");
    said().paths.push_back(backup);
    targets.answers = {targetNamed("moors2")};
    database::RESTORE();
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Database not successfully restored"});
    EXPECT_FALSE(std::filesystem::exists(data() + "moors2"));
    EXPECT_FALSE(std::filesystem::exists(data() + ".restoring-moors2"));
}

// ---- staging recovery ----------------------------------------------------------------------------

TEST_F(RestoreTest, TheCatalogueScanFinishesAMarkedStagingFolderAndRemovesAnUnmarkedOne)
{
    const std::string source = makeMemoDb("source", 5, "new");
    // Two stale files are added to the old database, to show that the recovery clears them as a
    // normal restore does.
    const std::string target = makeMemoDb("heath", 2, "old", {"associa.dbf", "pwhabita.cdx"});
    makeMemoDb("moors", 2, "old");
    // As a crash leaves them: one staging folder marked complete, one still unpacking.
    const std::string marked = data() + ".restoring-heath/", unmarked = data() + ".restoring-moors/";
    for (const std::string &folder : {marked, unmarked}) {
        std::filesystem::create_directories(folder);
        // Staged tables carry the prefix "new~" until they are moved into place. "pwdesk.set" is
        // not staged, so the one expected in the target later does not come from here.
        for (const char *file : {"pwhabita.dbf", "pwhabita.fpt", "pwabund.dbf", "remarks.dbf"})
            std::filesystem::copy_file(source + file, folder + "new~" + file);
    }
    // The marker decides what the scan does: with it the restore is finished, without it the
    // staging folder is thrown away. It holds the kind letter and the target's name on a line
    // each.
    write(marked + ".complete", "D\nheath\n");
    // The source would otherwise be catalogued as a third database and upset the count at the end.
    std::filesystem::remove_all(source);

    g().ReadDatabases();
    EXPECT_FALSE(std::filesystem::exists(marked));
    EXPECT_FALSE(std::filesystem::exists(unmarked));
    EXPECT_EQ(xbase::DbfTable::open(target + "pwhabita.dbf", {true, true})->recCount(), 5u);
    EXPECT_EQ(filesIn(target), (std::vector<std::string>{"pwabund.dbf", "pwdesk.set", "pwhabita.dbf",
                                                         "pwhabita.fpt", "remarks.dbf"}));
    // "moors" keeps its two old records although five were staged for it: unpacking may have been
    // cut short, so unmarked tables are not used.
    EXPECT_EQ(xbase::DbfTable::open(data() + "moors/pwhabita.dbf", {true, true})->recCount(), 2u);
    // "heath" and "moors" are listed; the staging folders must not appear as databases.
    EXPECT_EQ(g().aDbfNames.size(), 2u);
}

} // namespace
