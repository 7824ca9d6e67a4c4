// ACCESS: where things are and what the user may do. It locates pwdesk.ini and creates it
// on the first run, reads and checks the data folders (asking for them in the folder
// dialog when they are missing), keeps the run marker that tells whether the previous run
// ended normally, holds the user level with the edit right derived from it, and keeps the
// users table and login log that no start-up path reaches (every run is the manager).
//
// Folder values end with "/". Settings written on Windows are read as they stand:
// backslashes become "/", and a drive-letter folder ("C:\PLOTWIN\DATA\") names nothing
// here, so it counts as missing.
//
// The logic never includes a widget header: its dialogs are reached through AccessWindows,
// which the ui library installs at start-up (core/ui/access_dialogs.h).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xbase
{
class DbfTable;
}

namespace core
{

struct DbfEntry;

class ACCESS;

// The folder of the settings file when the command line names none:
// $XDG_CONFIG_HOME/plotdesk/ (an absolute XDG_CONFIG_HOME only), else ~/.config/plotdesk/.
std::string settingsFolder();
// The base folder, where the default folders live: $XDG_DATA_HOME/plotdesk/, else
// ~/.local/share/plotdesk/.
std::string baseFolder();

// One row of the table of pwdesk.ini's sections and keys. Names match without regard to
// case. `key` "*" stands for any key of its section (a database or control name);
// `numbered` > 0 for the keys "1" to that number (the recently-used lists).
struct IniKey {
    enum Default {
        Text,     // `def` as it stands
        Blanks,   // `blanks` blanks
        Computed, // found by its reader when absent; `def` says from what
        None,     // no default: absent means absent
    };
    std::string_view section;
    std::string_view key;
    Default kind = Text;
    std::string_view def;
    int blanks = 0;
    int numbered = 0;
};

// Every section and key the program reads or writes, with its default.
std::span<const IniKey> iniKeys();
// The row of a key (a named row before a "*" row); null for a key the program never uses.
const IniKey *findIniKey(std::string_view section, std::string_view key);
// The default text of a key: "" for computed defaults, keys without one and unknown keys.
std::string iniDefault(std::string_view section, std::string_view key);
// The key's value in `iniFile`, or its default when absent.
std::string readSetting(const std::string &iniFile, std::string_view section, std::string_view key);
// The scrambler's program key and mask: [Scrambler] Key and Mask of the settings file when
// they hold a usable value (a key of letters, a mask from 0 to 255), else the built-in ones.
struct ScramblerSecrets;
ScramblerSecrets programScramblerSecrets();

// The values of the folder dialog, in the order ValidAllDir checks them.
enum DirItem { dirLocal, dirRemote, dirFlora, dirPopup, dirUser, dirMap, dirIdent, dirCount };
using DirValues = std::array<std::string, dirCount>;

// One user of the users table, deciphered.
struct UserRecord {
    std::string cName;
    int nLevel = 1;
    bool lEmbargo = false;
    std::string cDatabase;
};

// The dialogs of ACCESS. Without an installed implementation every dialog is cancelled.
class AccessWindows
{
  public:
    virtual ~AccessWindows() = default;
    // "Define_Directories" over `values`; true on "&Save" once access.ValidDirValues passed.
    virtual bool defineDirectories(ACCESS &access, DirValues &values, bool lMenu) = 0;
    // "CHANGE_TEMP_DIR" showing `folder`; true on "&Save" with the chosen folder in it.
    virtual bool changeTempDir(ACCESS &access, std::string &folder) = 0;
    // "ChangePassword": true on OK with the accepted new password.
    virtual bool changePassword(ACCESS &access, const std::string &cName, std::string &cNew) = 0;
    // "Management_users": the user list with its new, edit and delete buttons.
    virtual void manageUsers(ACCESS &access) = 0;
    // "Edit_user_nonet": true on OK with the edited record.
    virtual bool editUser(ACCESS &access, UserRecord &user, bool lNew, bool lHasEmbargo) = 0;
    // The manager's view of the login log (an MDI child in the main frame).
    virtual void showUserLog(const std::string &table) { (void)table; }
};

// The installed dialogs; never null (a set that cancels everything until one is installed).
AccessWindows &accessWindows();
void setAccessWindows(AccessWindows *windows); // the caller keeps ownership; null restores the default

// Rebuilds the database catalogue after the data folders were changed from the menu; the
// catalogue's owner registers it at start-up.
void setCatalogueRebuild(std::function<void()> rebuild);

class ACCESS
{
  public:
    std::string cIniFile;  // full path of pwdesk.ini
    std::string cUserFile; // users table without extension: cUserDir + "users"
    std::string cLastUser = "manager";
    bool lEmbargo = true;    // may the user see embargoed relevés
    int nLevel = -1;         // 0 manager, 1 full editing, 2 one database, 3 read only, 4 no export
    bool lIsNetwork = false; // central data folder shared by several users
    std::string cUserDbf;    // the database a level-2 user may edit
    std::string cUserDir;    // [Directories] UserDir
    std::string cLocPwDir;   // [Directories] LocalDir, area "P" when networked
    std::string cRemPwDir;   // [Directories] RemoteDir, area "C"; the local folder when not networked
    std::string cOldSelDir;  // [Directories] OldSelDir: saved selections and queries
    std::string cFloraDir;   // [Directories] FloraDir
    std::string cPopUpDir;   // [Directories] PopupDir
    std::string cMapDir;     // [Directories] MapDir
    std::string cIdentDir;   // [Directories] IdentDir
    bool lRebuild = false;   // the run marker was there at start: the last run did not end normally
    long nLogRec = 0;        // this run's record in the login log
    std::string cOwner = "Anonymus";

    // New: `folder` is the first command-line word, naming the folder of the settings file.
    explicit ACCESS(std::string_view folder = {});

    // Reads [User] Last_user, or creates the settings file with its first-run keys.
    void ProcessIniFile();
    // Every run is the manager: sets nLevel to 0.
    bool EnterPassword();
    bool ValidPassword(const std::string &cName, const std::string &cPassword, bool lStore = false,
                       bool lChange = false);
    bool ChangePassword(const std::string &cName);
    // Reads and checks the folders, showing the folder dialog when some are missing. False
    // when the user cancelled that dialog: start-up then ends.
    bool CheckDirs();
    // The folder dialog. False on Cancel; unless called from the menu the caller then ends
    // the program.
    bool DirDialog(bool lMenu = false);
    // Asks for a folder; when one is chosen it replaces `edit`, padded to 160 characters.
    bool GetDirect(std::string &edit) const;
    std::string BaseDir() const { return baseFolder(); }
    // Writes the eight folder keys; false (after telling the user) when they were not stored.
    bool Save2Ini();
    // 0 when every folder is non-empty and exists or was created after asking; otherwise
    // the position (from 1) of the first that is not.
    int ValidAllDir(std::span<const std::string> folders) const;
    // ValidAllDir over the folder dialog's values (the central folder is the local one when
    // not networked); the position is that of the DirValues item, from 1.
    int ValidDirValues(const DirValues &values) const;

    void ManageUsers();
    bool EditUser(const std::string &cName, bool lNew);
    // Asks, then removes the user's record; true when it was removed.
    bool DeleteUser(const std::string &cName);
    bool ValidUser(const std::string &cName);
    // The deciphered user names except the manager's (record 1), sorted.
    std::vector<std::string> UserNames();
    // A new password is accepted when it is not empty and differs from the old one and
    // from the user name; otherwise "New password not correct".
    bool ValidNewPassword(const std::string &cName, const std::string &cOld, const std::string &cNew) const;

    // May relevés of the database `cName` (catalogue name) in area `cArea` be changed.
    bool AllowEdit(std::string_view cName, std::string_view cArea = {}) const;
    // The same for a catalogue entry; without one, for the first open database (none open:
    // the level alone decides).
    bool AllowEdit(const DbfEntry *entry = nullptr) const;
    bool AllowExport() const { return nLevel < 4; }
    static std::string EnCode(std::string_view text);
    static std::string DeCode(std::string_view text);

    // The run marker pwdesk.log in the local data folder.
    void OpenLogin();
    void CloseLogin();
    // The login log, switched off: both return at once.
    void LogIn();
    void LogOut();
    // What LogIn and LogOut would do: the log table log/log.dbf under the base folder.
    bool writeLoginRecord();
    bool writeLogoutRecord();

    // The temporary-folder dialog over `cTempDir` (the program's temporary folder, kept
    // private: the folder chosen is where the private folder is made).
    bool ChangeTempDir(std::string &cTempDir);
    // The private temporary folder made in `folder`; nothing (after "Can not create
    // directory <DIR>") when it cannot be made or used.
    std::optional<std::string> PrivateTempDir(const std::string &folder) const;

  private:
    std::unique_ptr<xbase::DbfTable> openUsers(bool exclusive, bool readOnly, const std::string &failure);
    void applyDefaults(bool onlyEmpty);
    std::string usersPath() const;
    std::string openFailure() const; // "Unable to open <USERS.DBF>"
    std::string iniFolder() const;   // the folder of the settings file
};

} // namespace core
