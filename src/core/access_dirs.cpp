// The data folders of ACCESS: reading and checking them, the defaults under the base
// folder, the folder dialog's before and after, storing them in pwdesk.ini, and on the first
// run the shipped default dictionary in the popup folder.
#include "core/access.h"

#include <sys/stat.h>

#include "core/dictionary.h"
#include "core/files.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/error.h"

namespace core
{

namespace
{

std::function<void()> catalogueRebuild;

bool isFolder(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A folder key as stored; a drive-letter value from Windows counts as missing.
std::string readFolder(const platform::ProfileFile &ini, const char *key)
{
    std::string value(platform::rtrimBlanks(ini.getString("Directories", key)));
    return platform::isDriveLetterPath(platform::trimBlanks(value)) ? std::string() : value;
}

// A default folder under `base`, in the spelling it already has on disk.
std::string defaultFolder(const std::string &base, const char *name)
{
    return platform::withSlash(platform::resolveFile(base, name));
}

// The saved-selections folder beside the local data folder; a data folder that sits
// directly under the root keeps it inside, as the root is no place for it.
std::string oldSelsBeside(const std::string &local)
{
    std::string folder = local;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const auto slash = folder.rfind('/');
    std::string parent;
    if (slash == std::string::npos)
        parent = "";
    else if (slash == 0)
        parent = platform::withSlash(folder);
    else
        parent = folder.substr(0, slash + 1);
    return platform::withSlash(platform::resolveFile(parent, "OLD_SELS"));
}

// What an installation ships beside the folders, made on the run that settles them: the
// identification folder the settings now name, the default dictionary, without which
// start-up cannot load a dictionary, and the example species list, without which it cannot
// go on. A popup or species folder that already holds its data is left alone.
void completeFirstRun(const std::string &identDir, const std::string &popupDir, const std::string &floraDir)
{
    VALIDDIR(identDir, false);
    installDefaultDictionary(popupDir);
    installSpeciesLists(floraDir);
}

} // namespace

void setCatalogueRebuild(std::function<void()> rebuild)
{
    catalogueRebuild = std::move(rebuild);
}

void ACCESS::applyDefaults(bool onlyEmpty)
{
    const std::string base = BaseDir();
    auto set = [&](std::string &value, const char *name) {
        if (!onlyEmpty || platform::trimBlanks(value).empty()) value = defaultFolder(base, name);
    };
    set(cUserDir, "USERS");
    set(cLocPwDir, "DATA");
    set(cRemPwDir, "DATA");
    set(cFloraDir, "SPECIES");
    set(cMapDir, "MAPS");
    set(cIdentDir, "IDENTIFY");
    set(cPopUpDir, "POPUP");
    if (!onlyEmpty) cOldSelDir = defaultFolder(base, "OLD_SELS");
}

bool ACCESS::CheckDirs()
{
    platform::ProfileFile ini(cIniFile);
    try {
        ini.load();
    } catch (const xbase::Error &) {
        // Unreadable settings: every folder is missing, as on a first run.
    }
    cUserDir = readFolder(ini, "UserDir");
    cRemPwDir = readFolder(ini, "RemoteDir");
    cLocPwDir = readFolder(ini, "LocalDir");
    cFloraDir = readFolder(ini, "FloraDir");
    cPopUpDir = readFolder(ini, "PopupDir");
    cMapDir = readFolder(ini, "MapDir");
    cIdentDir = readFolder(ini, "IdentDir");
    cOldSelDir = readFolder(ini, "OldSelDir");

    const std::string base = BaseDir();
    if (cUserDir.empty() && platform::findFile(base, "USERS/USERS.DBF")) {
        cUserDir = defaultFolder(base, "USERS");
        if (!cLocPwDir.empty()) platform::writeProfileString(cIniFile, "Directories", "UserDir", cUserDir);
    }

    const bool firstRun =
        cRemPwDir.empty() || cLocPwDir.empty() || cFloraDir.empty() || cMapDir.empty() || cIdentDir.empty();
    if (firstRun) {
        if (!lIsNetwork) {
            // A new installation: no base folder yet. Its folders are made as an installer
            // would make them, so the run takes them without asking.
            if (!isFolder(base)) {
                for (const char *name : {"USERS", "DATA", "SPECIES", "MAPS", "POPUP"})
                    VALIDDIR(defaultFolder(base, name), false);
            }
            applyDefaults(false);
            if (isFolder(cUserDir) && isFolder(cLocPwDir) && isFolder(cFloraDir) && isFolder(cMapDir) &&
                isFolder(cPopUpDir)) {
                // Saved selections go there; nothing else creates it on this path.
                VALIDDIR(cOldSelDir, false);
                Save2Ini();
            } else if (!DirDialog()) {
                return false;
            }
        } else if (!DirDialog()) {
            return false;
        }
    } else {
        // Made proper first, so a variable is created where it points, not under its name.
        VALIDDIR(PROPERDIR(cLocPwDir), false);
        VALIDDIR(PROPERDIR(cOldSelDir), false);
    }

    for (std::string *folder :
         {&cUserDir, &cRemPwDir, &cLocPwDir, &cFloraDir, &cPopUpDir, &cMapDir, &cIdentDir, &cOldSelDir})
        *folder = PROPERDIR(*folder);
    cUserFile = cUserDir + "users";
    if (firstRun) completeFirstRun(cIdentDir, cPopUpDir, cFloraDir);
    return true;
}

bool ACCESS::DirDialog(bool lMenu)
{
    applyDefaults(true);
    DirValues values;
    values[dirLocal] = cLocPwDir;
    values[dirRemote] = cRemPwDir;
    values[dirFlora] = cFloraDir;
    values[dirPopup] = cPopUpDir;
    values[dirUser] = cUserDir;
    values[dirMap] = cMapDir;
    values[dirIdent] = cIdentDir;
    if (!accessWindows().defineDirectories(*this, values, lMenu)) return false;

    // Folder names keep the case they have: on this system it is part of the name.
    for (auto &value : values)
        value = platform::withSlash(platform::fromStored(platform::rtrimBlanks(value)));
    cLocPwDir = values[dirLocal];
    cRemPwDir = lIsNetwork ? values[dirRemote] : values[dirLocal];
    cFloraDir = values[dirFlora];
    cPopUpDir = values[dirPopup];
    cUserDir = values[dirUser];
    cMapDir = values[dirMap];
    cIdentDir = values[dirIdent];
    cOldSelDir = oldSelsBeside(cLocPwDir);
    VALIDDIR(cOldSelDir, false);
    Save2Ini();
    if (lMenu && catalogueRebuild) catalogueRebuild();
    return true;
}

bool ACCESS::GetDirect(std::string &edit) const
{
    std::string folder = GETDIR("Select a directory");
    if (folder.empty()) return false;
    // Padded like the edit it came from, but never cut: a cut path names another folder.
    if (folder.size() < 160) folder.resize(160, ' ');
    edit = folder;
    return true;
}

bool ACCESS::Save2Ini()
{
    bool stored = false;
    try {
        platform::ProfileFile ini(cIniFile);
        ini.load();
        stored = true;
        const std::pair<const char *, const std::string *> keys[] = {
            {"UserDir", &cUserDir},   {"RemoteDir", &cRemPwDir}, {"LocalDir", &cLocPwDir},
            {"FloraDir", &cFloraDir}, {"MapDir", &cMapDir},      {"IdentDir", &cIdentDir},
            {"PopupDir", &cPopUpDir}, {"OldSelDir", &cOldSelDir}};
        for (const auto &[key, value] : keys)
            stored = ini.writeString("Directories", key, *value) && stored;
        if (stored) ini.save();
        stored = stored && isFile(cIniFile);
    } catch (const xbase::Error &) {
        stored = false;
    }
    if (!stored)
        prompt().alert(
            "Unable to store the file 'PWDESK.INI'.\nMake sure you have create and write permission in "
            "the folder '" +
            iniFolder() + "'");
    return stored;
}

int ACCESS::ValidAllDir(std::span<const std::string> folders) const
{
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string folder(platform::rtrimBlanks(folders[i]));
        if (platform::trimBlanks(folder).empty() || !VALIDDIR(folder, true)) return int(i) + 1;
    }
    return 0;
}

int ACCESS::ValidDirValues(const DirValues &values) const
{
    DirValues checked = values;
    // Not networked, the central folder is the local one: its own value is not used.
    if (!lIsNetwork) checked[dirRemote] = checked[dirLocal];
    return ValidAllDir(checked);
}

} // namespace core
