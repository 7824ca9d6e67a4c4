// Writing backup archives: the commands that choose what to back up, the archive writer that
// holds each table's file lock while the archive is built, the backup settings and the mail.
#include "database/backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/zip_archive.h"
#include "species/list_common.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

// The fallback is a plain BackupWindows, whose backup() returns false and whose chooseItem()
// returns an empty string, so BACKUP and _BACKUP stop as after a cancel.
BackupWindows defaultWindows;
// Borrowed and never deleted here: whoever installs an object must keep it alive, or put null back
// before destroying it.
BackupWindows *installedWindows = nullptr;

// BACKUP and _BACKUP cast a plain int to the kind, so the value can lie outside the enumerators;
// the return after the switch covers that.
const char *kindLetter(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Database:
        return "D:";
    case BackupKind::SpeciesList:
        return "S:";
    case BackupKind::Dictionary:
        return "P:";
    }
    return "D:";
}

const char *kindWord(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Database:
        return "database";
    case BackupKind::SpeciesList:
        return "species list";
    case BackupKind::Dictionary:
        return "dictionary";
    }
    return "database";
}

// A table of the folder (any case on disk) with its memo file, under the given entry names.
void addTable(std::vector<BackupFile> &files, const std::string &folder, const std::string &table,
              const std::string &dbfEntry, const std::string &fptEntry)
{
    // The lookup ignores case but the entry gets the caller's spelling, so a table found as
    // "SPECIES.DBF" is archived as "species.dbf". Without the table its memo file is left out too.
    const auto dbf = platform::findFile(folder, table + ".dbf");
    if (!dbf) return;
    files.push_back({dbfEntry, *dbf});
    if (const auto fpt = platform::findFile(folder, table + ".fpt")) files.push_back({fptEntry, *fpt});
}

void addFile(std::vector<BackupFile> &files, const std::string &folder, const std::string &name)
{
    // An absent file is passed over, so an optional settings file does not make the backup fail.
    if (const auto path = platform::findFile(folder, name)) files.push_back({name, *path});
}

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    // Only an absolute HOME is taken; an unset, empty or relative one gives "/", so a default
    // archive path never depends on the working directory.
    return home && *home == '/' ? platform::withSlash(home) : std::string("/");
}

std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

std::string folderSetting(const char *key)
{
    const std::string ini = iniFile();
    // Without an ini file the key is not read at all, and the empty folder leads to the home
    // folder below.
    const std::string folder =
        ini.empty() ? std::string() : core::PROPERDIR(core::readSetting(ini, "Directories", key));
    // With an error code is_directory reports a folder it cannot examine as false instead of
    // throwing, and the home folder is used.
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) ? folder : homeFolder();
}

void saveFolderSetting(const char *key, const std::string &folder)
{
    const std::string ini = iniFile();
    // Without an ini file the choice is silently not remembered.
    if (!ini.empty()) platform::writeProfileString(ini, "Directories", key, platform::withSlash(folder));
}

std::string folderOfFile(const std::string &file)
{
    return platform::withSlash(fs::path(file).parent_path().string());
}

// The species list or dictionary folder of a backup name.
std::string itemFolder(BackupKind kind, const std::string &name)
{
    // An empty result means there is no folder to read: backupFiles then returns no files and
    // _BACKUP reports a failure.
    if (kind == BackupKind::SpeciesList) return species::listFolder(name);
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cPopUpDir.empty()) return {};
    const std::string root = platform::withSlash(access->cPopUpDir);
    // The default dictionary is the root folder itself, the others are folders below it. The
    // closing slash matters, because backupFiles joins folder and file name directly.
    return name == kDefaultDictionary ? root : platform::withSlash(platform::resolveFile(root, name));
}

} // namespace

BackupWindows &backupWindows()
{
    return installedWindows ? *installedWindows : defaultWindows;
}

void setBackupWindows(BackupWindows *windows)
{
    installedWindows = windows;
}

std::string backupComment(BackupKind kind, const std::string &name)
{
    return kindLetter(kind) + name;
}

std::string defaultBackupFile(BackupKind kind, const std::string &name)
{
    const char *stem = kind == BackupKind::Database      ? "PlotwiseDbBackup_"
                       : kind == BackupKind::SpeciesList ? "PlotwiseSlBackup_"
                                                         : "PlotwiseDdBackup_";
    return backupDir() + stem + name + ".zip";
}

std::vector<BackupFile> backupFiles(BackupKind kind, const std::string &folder)
{
    std::vector<BackupFile> files;
    if (folder.empty()) return files;
    switch (kind) {
    case BackupKind::Database:
        // The tables of the database set, in its order, each under its own name.
        for (const std::string &file : setTableNames()) {
            // Cuts a four-character extension, so each name in the set must end in one: "abc.dbf"
            // has 7 characters, 7 - 4 = 3 remain, giving "abc".
            const std::string table = file.substr(0, file.size() - 4);
            addTable(files, folder, table, table + ".dbf", table + ".fpt");
        }
        addFile(files, folder, kSettingsFile);
        break;
    case BackupKind::SpeciesList:
        addTable(files, folder, "species", "species.dbf", "species.fpt");
        addTable(files, folder, "ecodbase", "ecodbase.dbf", "ecodbase.fpt");
        addFile(files, folder, "ecodbase.set");
        break;
    case BackupKind::Dictionary: {
        std::vector<std::string> tables;
        std::error_code ec;
        // A folder that cannot be opened sets the error code and yields no items, so the list
        // stays empty.
        for (const auto &item : fs::directory_iterator(folder, ec)) {
            const std::string name = item.path().filename().string();
            // The length test keeps the substr start from wrapping below zero and skips a file
            // named just ".dbf". For "Names.DBF" the last four of 9 characters, from position 5,
            // are lowered and match.
            if (item.is_regular_file(ec) && name.size() > 4 &&
                platform::asciiLower(name.substr(name.size() - 4)) == ".dbf")
                tables.push_back(name);
        }
        // Directory order is unspecified; sorting gives the same entry order on every run.
        std::sort(tables.begin(), tables.end());
        for (const std::string &name : tables) {
            const std::string stem = name.substr(0, name.size() - 4);
            const auto fpt = platform::findFile(folder, stem + ".fpt");
            // Unlike addTable, the entries here keep the spelling found on disk, for the table as
            // well as its memo file.
            files.push_back({name, folder + name});
            if (fpt) files.push_back({fs::path(*fpt).filename().string(), *fpt});
        }
        break;
    }
    }
    return files;
}

bool writeBackup(const std::string &archive, const std::string &comment, const std::vector<BackupFile> &files)
{
    try {
        // Each table stays open with its file lock until the archive is complete, so that
        // no other instance writes to it while it is read.
        std::vector<std::unique_ptr<xbase::DbfTable>> held;
        // Declared after `held`, so on an early return or an exception the writer is destroyed
        // first and the locked tables last.
        platform::ZipWriter zip(archive, 9);
        for (const BackupFile &file : files) {
            // Only tables are locked. A memo file is covered by its table's lock, because
            // backupFiles lists it directly after that table; keep that order.
            if (platform::asciiLower(fs::path(file.path).extension().string()) == ".dbf") {
                auto table =
                    xbase::DbfTable::open(file.path, {true, false}); // the file lock needs a writable open
                // One table that cannot be locked ends the whole backup, before commit is reached.
                if (!table->lockFile()) return false;
                held.push_back(std::move(table));
            }
            zip.addFile(file.entry, file.path);
        }
        // The comment has to be set before commit, which completes the archive; the tables are
        // closed only after that.
        zip.setComment(comment);
        zip.commit();
        for (auto &table : held)
            table->close();
        return true;
    } catch (const xbase::Error &) {
        // Only xbase::Error becomes false; an exception of another type passes on to the caller.
        return false;
    }
}

std::string backupDir()
{
    return folderSetting("BackupDir");
}

std::string restoreDir()
{
    return folderSetting("RestoreDir");
}

void saveBackupDir(const std::string &folder)
{
    saveFolderSetting("BackupDir", folder);
}

void saveRestoreDir(const std::string &folder)
{
    saveFolderSetting("RestoreDir", folder);
}

std::string decompressor()
{
    const std::string ini = iniFile();
    return ini.empty() ? std::string()
                       : std::string(platform::trimBlanks(core::readSetting(ini, "Backup", "Decompressor")));
}

bool decompressorAvailable()
{
    const std::string program = decompressor();
    struct stat st {
    };
    // The regular-file test is needed because a directory can also pass the X_OK check. The whole
    // setting is taken as one path, so arguments after the program name would make stat fail.
    return !program.empty() && ::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(program.c_str(), X_OK) == 0;
}

void BACKUP(int nKind)
{
    core::GLOBAL *global = core::OGLOBAL();
    // A number other than 1 to 3 matches no case, and nothing happens.
    switch (BackupKind(nKind)) {
    case BackupKind::Database:
        if (global && global->aDbfSels.size() == 1) {
            core::prompt().alert("Close database first");
            return;
        }
        selectForAction(
            "Backup a database",
            [](const core::DbfEntryPtr &entry) {
                // The result of _BACKUP is dropped, since it has already told the user how the
                // archive went.
                _BACKUP(1, entry);
                return false;
            },
            132);
        return;
    case BackupKind::SpeciesList: {
        const core::FloraPort *flora = core::OFLORA();
        const std::vector<std::string> lists = flora ? flora->speciesLists() : std::vector<std::string>{};
        if (lists.empty()) return;
        const std::string name = backupWindows().chooseItem("Select a species list to backup...", lists);
        if (!name.empty()) _BACKUP(2, nullptr, name);
        return;
    }
    case BackupKind::Dictionary: {
        // The default dictionary is always the first item, so front() below is valid; when it is
        // the only one, no list is shown.
        std::vector<std::string> items = {kDefaultDictionary};
        if (global)
            for (const std::string &dict : global->aDictDirs)
                if (!platform::trimBlanks(dict).empty()) items.push_back(dict);
        const std::string name = items.size() > 1
                                     ? backupWindows().chooseItem("Select a dictionary to backup...", items)
                                     : items.front();
        if (!name.empty()) _BACKUP(3, nullptr, name);
        return;
    }
    }
}

// Returns true only once the archive is written. A missing entry and a cancelled dialog give false
// without a message, a failed write gives false after an alert.
bool _BACKUP(int nKind, const core::DbfEntryPtr &entry, const std::string &name)
{
    const auto kind = BackupKind(nKind);
    std::string shown = name, folder;
    if (kind == BackupKind::Database) {
        if (!entry) return false;
        shown = entry->name;
        folder = platform::withSlash(entry->path);
    } else {
        folder = itemFolder(kind, name);
    }
    BackupForm form;
    form.caption = std::string("Backup ") + kindWord(kind) + " '" + shown + "'";
    form.file = defaultBackupFile(kind, shown);
    form.saveTitle = std::string("Save ") + kindWord(kind) + " as pkzip file...";
    // The title is captured by value, so the callback does not depend on the form. ".zip" is added
    // only to a name without an extension: "a" becomes "a.zip", "a.bak" stays.
    form.browse = [title = form.saveTitle](const std::string &) {
        std::string file = core::prompt().saveFile(title, "Pkzip file (*.zip) |*.zip|", backupDir());
        if (!file.empty() && fs::path(file).extension().empty()) file += ".zip";
        return file;
    };
    if (!backupWindows().backup(form)) return false;

    std::string archive(platform::trimBlanks(form.file));
    // A bare name such as "x.zip" goes into the backup folder; anything with a slash, "sub/x.zip"
    // too, is used as typed.
    if (!archive.empty() && archive.find('/') == std::string::npos) archive = backupDir() + archive;
    const std::vector<BackupFile> files = backupFiles(kind, folder);
    bool written = false;
    core::MSGRUN("Creating backup file...", {}, [&] {
        // An empty file name or an empty file list leaves `written` false without calling
        // writeBackup, so no empty archive is made.
        written =
            !archive.empty() && !files.empty() && writeBackup(archive, backupComment(kind, shown), files);
    });
    if (!written) {
        core::prompt().alert("Backup failed");
        return false;
    }
    // Stored only after success, so a folder where writing failed does not become the next
    // default.
    saveBackupDir(folderOfFile(archive));
    core::prompt().info("Backup completed");
    // The mail result is ignored: the archive exists by now, and the backup counts as done even
    // when the mail fails.
    if (form.email) SENDEMAIL(archive);
    return true;
}

bool SENDEMAIL(const std::string &file)
{
    platform::MailMessage mail;
    mail.subject = kBackupMailSubject;
    mail.attachments = {file};
    // The callback lets composeMail have pending interface events handled while it is at work.
    if (platform::composeMail(mail, [] { core::prompt().processEvents(); })) return true;
    core::prompt().alert("Unable to send e-mail");
    return false;
}

} // namespace database
