// Backup and restore of a relevé database, a species list or a dictionary as one ZIP archive
// whose comment says what it holds ("D:", "S:" or "P:" + name), the restore of old single-file
// backups through an outside decompressor, and sending a backup as a mail attachment.
//
// An archive is written beside its target and renamed over it only when complete. Every table
// goes in with its memo file, read under a shared open with its file lock held.
//
// A restore treats the archive as outside input (it may have come by mail): it is opened
// read-only and checked whole before anything is written (restore.h). The files are unpacked
// into a staging folder beside the target, checked, marked complete and only then moved in;
// whoever finds a staging folder later (the catalogue scan, the next restore) rolls a marked
// one forward and removes an unmarked one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"

namespace database
{

enum class BackupKind { Database = 1, SpeciesList = 2, Dictionary = 3 };

inline constexpr const char *kDefaultDictionary = "Default dictionary";

// What "Backup32" shows and collects.
struct BackupForm {
    std::string caption;
    std::string file;      // 1003: the destination archive
    std::string saveTitle; // of the save dialog behind button 110
    bool email = false;    // 105
    // Button 110: the save dialog; "" when cancelled.
    std::function<std::string(const std::string &current)> browse;
};

// The dialogs of the backup commands; the ui library installs them, without them every
// dialog is cancelled.
class BackupWindows
{
  public:
    virtual ~BackupWindows() = default;
    // "Backup32": true on OK with the form filled in.
    virtual bool backup(BackupForm &) { return false; }
    // The list dialogs "Select a species list to backup..." and "Select a dictionary to
    // backup..." (button "&Select"): the chosen item, "" when none.
    virtual std::string chooseItem(const std::string & /*title*/, const std::vector<std::string> & /*items*/)
    {
        return {};
    }
};
BackupWindows &backupWindows();
void setBackupWindows(BackupWindows *windows); // the caller keeps ownership; null: the default

// One file of a backup: its entry name in the archive and the file on disk.
struct BackupFile {
    std::string entry;
    std::string path;
};

// The archive comment of a backup: "D:", "S:" or "P:" followed by the name.
std::string backupComment(BackupKind kind, const std::string &name);
// The default archive: BackupDir + "PlotwiseDbBackup_" / "PlotwiseSlBackup_" /
// "PlotwiseDdBackup_" + name + ".zip".
std::string defaultBackupFile(BackupKind kind, const std::string &name);
// The files of a backup of `folder` that exist, each table followed by its memo file:
// the relevé set and pwdesk.set; species.dbf/.fpt and ecodbase.dbf/.fpt/.set; every .dbf
// of a dictionary folder (not of its subfolders). Index files never.
std::vector<BackupFile> backupFiles(BackupKind kind, const std::string &folder);
// Writes the archive: entries deflated at level 9 under `comment`, every table read under a
// shared open with its file lock held. False when anything failed; an existing archive
// then stays as it was.
bool writeBackup(const std::string &archive, const std::string &comment,
                 const std::vector<BackupFile> &files);

// [Directories] BackupDir and RestoreDir ("/"-terminated; the home folder when unset or
// naming nothing here), and storing a new value.
std::string backupDir();
std::string restoreDir();
void saveBackupDir(const std::string &folder);
void saveRestoreDir(const std::string &folder);
// [Backup] Decompressor: the program that unpacks old ".001" backups ("" when unset).
std::string decompressor();
// True while the setting names an executable file.
bool decompressorAvailable();

// BACKUP: kind 1 the database chosen in the catalogue, 2 a species list, 3 a dictionary.
void BACKUP(int nKind);
// _BACKUP: the dialog and the archive. `entry` for kind 1, `name` for kinds 2 and 3.
bool _BACKUP(int nKind, const core::DbfEntryPtr &entry, const std::string &name = {});

// SENDEMAIL: a new mail with the subject "Plotwise for Windows backup", an empty body and
// `file` as its attachment, in the user's mail program. False after "Unable to send e-mail".
bool SENDEMAIL(const std::string &file);

inline constexpr const char *kBackupMailSubject = "Plotwise for Windows backup";

} // namespace database
