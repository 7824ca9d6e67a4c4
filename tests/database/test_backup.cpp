// Backup archives read back by unzip and zipinfo: every entry deflated, memo files in and
// index files out, the comment exactly the kind and name; a failed backup keeps the previous
// archive; the mail of a backup through the recording launcher.
#include "database/test_backup_env.h"

#include "platform/recording_launcher.h"

#include <sstream>

namespace
{

using namespace backup_test;

// The entry lines of `zipinfo -1`-style listing: {method, name} per entry from `zipinfo`.
std::vector<std::pair<std::string, std::string>> zipinfoEntries(const std::string &archive)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(toolOutput("/usr/bin/zipinfo '" + archive + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        // An entry line has at least nine words: permissions, version, system, size, type, method,
        // date, time and name. The method is thus word 5 counted from 0 and the name the last one.
        // The archive's heading and the totals start with other characters and are skipped. The
        // size is tested first, so an empty line never reaches w[0].
        if (w.size() >= 9 && (w[0].front() == '-' || w[0].front() == 'l')) rows.emplace_back(w[5], w.back());
    }
    return rows;
}

// What one kind of backup must produce. `kind` both selects the branch of prepare() and is passed
// to _BACKUP.
struct KindCase {
    int kind;
    std::string name;
    std::string comment;
    std::string file;                  // default archive name
    std::vector<std::string> expected; // entries, in order
    std::string caption;
};

// The tests lay out a database, a species list or a dictionary with prepare(), run the backup
// against recording windows, and then look at the archive on disk, the messages and the arguments
// the windows were shown with. The archive lands in the home folder unless a test picks another
// file or has set the backup folder.
class BackupTest : public ::testing::Test, public BackupEnv
{
  protected:
    // Makes the thing to back up and returns the database entry (kind 1) or nothing.
    core::DbfEntryPtr prepare(int kind)
    {
        if (kind == 1) {
            // The index files and the two files named `table` are there to be left out: the
            // expected entries of kind 1 do not list them.
            makeMemoDb("heath", 3, "old", {"pwhabita.cdx", "pwabund.cdx", "table.dbf", "table.dbs"});
            makeTable(data() + "heath/PwAdmin.dbf", {{"PARAMETER", 'C', 20, 0}});
            // The entry comes from the program's own scan of the data folder, so the files must
            // exist before this call. Without a database found the result is null.
            g().ReadDatabases();
            return g().aDbfNames.empty() ? nullptr : g().aDbfNames.front();
        }
        if (kind == 2) makeList("Heukels");
        if (kind == 3) {
            const std::string popup = access().cPopUpDir;
            makeTable(popup + "exposit.dbf", {{"CODE", 'C', 3, 0}});
            // The memo field gives this table a .fpt file beside it, which must go into the
            // archive, while the .cdx written next must not.
            xbase::DbfTable::create(popup + "soil.dbf", {{"CODE", 'C', 3, 0}, {"NOTE", 'M', 10, 0}});
            write(popup + "soil.cdx", "index");
            // A table in a subfolder: the archive of the default dictionary must hold the tables
            // of its top folder and not this one.
            std::filesystem::create_directories(popup + "other");
            makeTable(popup + "other/inner.dbf", {{"CODE", 'C', 3, 0}});
        }
        return nullptr;
    }
};

TEST_F(BackupTest, ArchivesHoldTheTablesWithMemosDeflatedUnderTheKindsComment)
{
    const std::vector<KindCase> cases = {
        {1,
         "Heath",
         "D:Heath",
         "PlotwiseDbBackup_Heath.zip",
         {"pwhabita.dbf", "pwhabita.fpt", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf", "pwdesk.set"},
         "Backup database 'Heath'"},
        {2,
         "Heukels",
         "S:Heukels",
         "PlotwiseSlBackup_Heukels.zip",
         {"species.dbf", "species.fpt", "ecodbase.dbf", "ecodbase.set"},
         "Backup species list 'Heukels'"},
        {3,
         "Default dictionary",
         "P:Default dictionary",
         "PlotwiseDdBackup_Default dictionary.zip",
         {"exposit.dbf", "soil.dbf", "soil.fpt"},
         "Backup dictionary 'Default dictionary'"},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.comment);
        const core::DbfEntryPtr entry = prepare(c.kind);
        // The record is emptied on each pass, so the size check below counts this backup's dialog
        // alone.
        backupWindows.shown.clear();
        // A database is named by its entry and gets an empty name; the other two kinds have a null
        // entry and are named by text.
        ASSERT_TRUE(database::_BACKUP(c.kind, entry, c.kind == 1 ? std::string() : c.name));
        ASSERT_EQ(backupWindows.shown.size(), 1u);
        EXPECT_EQ(backupWindows.shown[0].caption, c.caption);
        // Nothing set yet: the home folder.
        const std::string archive = env.home() + c.file;
        EXPECT_EQ(backupWindows.shown[0].file, archive);
        ASSERT_TRUE(std::filesystem::exists(archive));

        // Lets unzip unpack each entry and check its CRC, so the archive is verified by a reader
        // other than the program.
        EXPECT_NE(toolOutput("/usr/bin/unzip -t '" + archive + "'").find("No errors detected"),
                  std::string::npos);
        // The whole output is compared, so extra text before or after the comment would fail as
        // well.
        EXPECT_EQ(toolOutput("/usr/bin/unzip -z '" + archive + "'"),
                  "Archive:  " + archive + "\n" + c.comment + "\n");
        const auto rows = zipinfoEntries(archive);
        std::vector<std::string> names;
        for (const auto &[method, name] : rows) {
            // In zipinfo's notation `def` is deflate and `X` its maximum compression; a stored
            // entry would read `stor`.
            EXPECT_EQ(method, "defX") << name;
            names.push_back(name);
        }
        EXPECT_EQ(names, c.expected);
        // The log runs on over the three kinds, so the latest message is the one belonging to this
        // backup.
        EXPECT_EQ(said().texts("info").back(), "Backup completed");
        EXPECT_EQ(database::backupDir(), env.home());
    }
    // Covers all three backups, as the log is not emptied between them.
    EXPECT_TRUE(said().texts("alert").empty());
}

TEST_F(BackupTest, ThePickedFolderBecomesTheBackupFolderAndTheSaveDialogProposesZip)
{
    const core::DbfEntryPtr entry = prepare(1);
    const std::string elsewhere = root() + "usb/";
    std::filesystem::create_directories(elsewhere);
    // The path the backup dialog answers with, instead of the proposed one in the home folder.
    backupWindows.file = elsewhere + "mine.zip";
    ASSERT_TRUE(database::_BACKUP(1, entry));
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "mine.zip"));
    EXPECT_EQ(database::backupDir(), elsewhere);
    // The remembered folder feeds the next proposal, while the file name is again built from the
    // kind and the name.
    EXPECT_EQ(database::defaultBackupFile(database::BackupKind::Database, "x"),
              elsewhere + "PlotwiseDbBackup_x.zip");

    // Button 110: the save dialog, starting in the backup folder; a name without extension gets ".zip".
    said().paths.push_back(elsewhere + "picked");
    // The dialog has already ended; its recorded browse action is called directly and takes the
    // path queued above as the user's choice.
    EXPECT_EQ(backupWindows.shown.back().browse(""), elsewhere + "picked.zip");
    EXPECT_EQ(said().log.back().kind, "save");
    EXPECT_EQ(said().log.back().title, "Save database as pkzip file...");
}

TEST_F(BackupTest, AFailedBackupKeepsThePreviousArchive)
{
    const core::DbfEntryPtr entry = prepare(1);
    ASSERT_TRUE(database::_BACKUP(1, entry));
    const std::string archive = env.home() + "PlotwiseDbBackup_Heath.zip";
    // The first backup's bytes are kept to show that the failing second one, aimed at the same
    // file, does not touch them.
    const std::string before = read(archive);
    // Another instance holds the header table exclusively: it cannot be read under a shared open.
    auto other = xbase::DbfTable::open(data() + "heath/pwhabita.dbf", {false, true});
    EXPECT_FALSE(database::_BACKUP(1, entry));
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Backup failed"});
    EXPECT_EQ(read(archive), before);
    other->close();
    // The archive must be the sole file in the folder, so a failed run may not leave a partly
    // written one beside it.
    const auto left = filesIn(env.home());
    EXPECT_EQ(left, std::vector<std::string>{"PlotwiseDbBackup_Heath.zip"});
}

TEST_F(BackupTest, AFileLockHeldElsewhereRefusesTheBackup)
{
    const core::DbfEntryPtr entry = prepare(1);
    // Opened shared, so unlike in the test above the table could still be opened by the backup; it
    // is the file lock that must make it refuse.
    auto writer = xbase::DbfTable::open(data() + "heath/pwabund.dbf", {true, false});
    ASSERT_TRUE(writer->lockFile());
    EXPECT_FALSE(database::_BACKUP(1, entry));
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Backup failed"});
    // No earlier backup was made here, so a refusal must leave no archive at all.
    EXPECT_FALSE(std::filesystem::exists(env.home() + "PlotwiseDbBackup_Heath.zip"));
}

TEST_F(BackupTest, TheCommandsChooseWhatToBackUp)
{
    // One database open: it must be closed first.
    const core::DbfEntryPtr entry = prepare(1);
    // A selected database counts as open for the command, which then stops before showing any
    // dialog.
    g().aDbfSels = {entry};
    database::BACKUP(1);
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Close database first"});
    g().aDbfSels.clear();

    // A species list from the list dialog; none chosen ends the command.
    flora.lists = {"Floraned", "Heukels"};
    database::BACKUP(2);
    ASSERT_EQ(backupWindows.lists.size(), 1u);
    EXPECT_EQ(backupWindows.lists[0].first, "Select a species list to backup...");
    EXPECT_EQ(backupWindows.lists[0].second, flora.lists);
    // The list dialog was shown but nothing was chosen, so the command must end without reaching
    // the backup dialog.
    EXPECT_TRUE(backupWindows.shown.empty());
    // The list's files are made only now, since the call above ended before it needed them.
    prepare(2);
    backupWindows.chosen = "Heukels";
    database::BACKUP(2);
    ASSERT_EQ(backupWindows.shown.size(), 1u);
    EXPECT_EQ(backupWindows.shown[0].caption, "Backup species list 'Heukels'");

    // Only the default dictionary: no list dialog.
    backupWindows.lists.clear();
    // With a single dictionary there is nothing to choose, so the command goes straight to the
    // backup dialog. With two, below, it has to ask.
    g().aDictDirs = {""};
    database::BACKUP(3);
    EXPECT_TRUE(backupWindows.lists.empty());
    EXPECT_EQ(backupWindows.shown.back().caption, "Backup dictionary 'Default dictionary'");
    g().aDictDirs = {"", "Vegdict"};
    // The earlier choice is cleared, so the command ends after the list dialog; the test needs
    // just the names offered there.
    backupWindows.chosen = "";
    database::BACKUP(3);
    ASSERT_EQ(backupWindows.lists.size(), 1u);
    EXPECT_EQ(backupWindows.lists[0].first, "Select a dictionary to backup...");
    EXPECT_EQ(backupWindows.lists[0].second, (std::vector<std::string>{"Default dictionary", "Vegdict"}));
}

TEST_F(BackupTest, TheBackupIsMailedAsAnAttachment)
{
    const core::DbfEntryPtr entry = prepare(1);
    RecordingLauncher launcher;
    backupWindows.email = true;
    ASSERT_TRUE(database::_BACKUP(1, entry));
    const std::string archive = env.home() + "PlotwiseDbBackup_Heath.zip";
    ASSERT_EQ(launcher.commands.size(), 1u);
    // The command is recorded as separate arguments, so the archive's path is one argument of its
    // own and needs no quoting.
    EXPECT_EQ(launcher.commands[0],
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Plotwise for Windows backup",
                                        "--attach", archive}));
    EXPECT_TRUE(said().texts("alert").empty());

    // Any result other than success would do here: the mail program's exit code 3 must turn into
    // false and one alert, which is the first in the log as the check above shows.
    launcher.answer.exitCode = 3;
    EXPECT_FALSE(database::SENDEMAIL(archive));
    EXPECT_EQ(said().texts("alert"), std::vector<std::string>{"Unable to send e-mail"});
}

TEST_F(BackupTest, BothFoldersStartAtHomeUntilSet)
{
    EXPECT_EQ(database::backupDir(), env.home());
    EXPECT_EQ(database::restoreDir(), env.home());
    // A Windows drive path in the settings is not taken as the backup folder, and the home folder
    // is used in its place.
    ini("Directories", "BackupDir", "C:\\");
    EXPECT_EQ(database::backupDir(), env.home());
    database::saveRestoreDir(root());
    EXPECT_EQ(database::restoreDir(), root());
    // The two folders are stored apart: saving the restore folder leaves the backup folder at
    // home.
    EXPECT_EQ(database::backupDir(), env.home());
}

} // namespace
