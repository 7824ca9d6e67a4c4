// ACCESS: the settings file's place and first run, the user level and edit right, the run
// marker and the temporary-folder choice. Folders are in access_dirs.cpp, the users table
// and login log in access_users.cpp, the key table in access_keys.cpp.
#include "core/access.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files.h"
#include "core/prompt.h"
#include "core/scrambler.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/tempdir.h"
#include "xbase/error.h"

namespace core
{

namespace
{

std::string homeFolder()
{
    if (const char *h = std::getenv("HOME"); h && h[0] == '/') return h;
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path (the XDG rule: a
// relative one is ignored), else the fallback under the home folder.
std::string xdgFolder(const char *variable, const char *fallback)
{
    const char *v = std::getenv(variable);
    const std::string base =
        (v && v[0] == '/') ? std::string(v) : platform::withSlash(homeFolder()) + fallback;
    return platform::withSlash(base) + "plotdesk/";
}

// Nothing before ProcessIniFile may depend on the dialogs, so the default cancels them all.
class NoWindows : public AccessWindows
{
  public:
    bool defineDirectories(ACCESS &, DirValues &, bool) override { return false; }
    bool changeTempDir(ACCESS &, std::string &) override { return false; }
    bool changePassword(ACCESS &, const std::string &, std::string &) override { return false; }
    void manageUsers(ACCESS &) override {}
    bool editUser(ACCESS &, UserRecord &, bool, bool) override { return false; }
};

NoWindows noWindows;
AccessWindows *installedWindows = &noWindows;

// The name of the private folder inside its base, "/"-terminated.
std::string privateName()
{
    return "plotdesk-" + std::to_string(getuid()) + "/";
}

} // namespace

std::string settingsFolder()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string baseFolder()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

AccessWindows &accessWindows()
{
    return *installedWindows;
}

void setAccessWindows(AccessWindows *windows)
{
    installedWindows = windows ? windows : &noWindows;
}

ACCESS::ACCESS(std::string_view folder)
{
    // A drive-letter folder from an old shortcut names nothing here: use the default place.
    std::string dir;
    if (!platform::trimBlanks(folder).empty()) dir = PROPERDIR(folder);
    // A networked set-up keeps its settings per user, which the default place already is.
    if (dir.empty()) dir = settingsFolder();
    cIniFile = platform::resolveFile(dir, "pwdesk.ini");
}

void ACCESS::ProcessIniFile()
{
    struct stat st;
    if (stat(cIniFile.c_str(), &st) == 0) {
        cLastUser = platform::getProfileString(cIniFile, "User", "Last_user", "manager");
        return;
    }
    // The program's own settings folder may not exist yet; a folder named on the command
    // line is the user's to provide.
    const std::string dir = iniFolder();
    if (dir == settingsFolder()) VALIDDIR(dir, false);
    platform::ProfileFile ini(cIniFile);
    ini.writeString("User", "Last_user", "manager");
    ini.writeString("Forms", "Global_Form", "");
    for (const char *key :
         {"UserDir", "RemoteDir", "LocalDir", "FloraDir", "PopupDir", "MapDir", "IdentDir", "OldSelDir"})
        ini.writeString("Directories", key, "");
    // A file that cannot be created is reported once the folders are stored (Save2Ini).
    try {
        ini.save();
    } catch (const xbase::Error &) {
    }
}

std::string ACCESS::iniFolder() const
{
    const auto slash = cIniFile.rfind('/');
    return slash == std::string::npos ? std::string() : cIniFile.substr(0, slash + 1);
}

bool ACCESS::EnterPassword()
{
    nLevel = 0;
    return true;
}

bool ACCESS::AllowEdit(std::string_view cName, std::string_view cArea) const
{
    const std::string name = platform::asciiUpper(platform::trimBlanks(cName));
    const std::string userDbf = platform::asciiUpper(platform::trimBlanks(cUserDbf));
    if (lIsNetwork) {
        if (cArea == "P") return true;
        return nLevel <= 1 || (nLevel == 2 && !userDbf.empty() && userDbf == name);
    }
    return nLevel <= 1 || (nLevel == 2 && userDbf == name);
}

std::string ACCESS::EnCode(std::string_view text)
{
    const ScramblerSecrets secrets = programScramblerSecrets();
    return CDENCODE(text, secrets.key, secrets.mask);
}

std::string ACCESS::DeCode(std::string_view text)
{
    const ScramblerSecrets secrets = programScramblerSecrets();
    return CDDECODE(text, secrets.key, secrets.mask);
}

void ACCESS::OpenLogin()
{
    if (cLocPwDir.empty()) return;
    const std::string marker = platform::resolveFile(cLocPwDir, "pwdesk.log");
    struct stat st;
    if (lstat(marker.c_str(), &st) == 0) lRebuild = true;
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

void ACCESS::CloseLogin()
{
    if (!cLocPwDir.empty()) _FERASE(platform::resolveFile(cLocPwDir, "pwdesk.log"));
}

bool ACCESS::ChangeTempDir(std::string &cTempDir)
{
    // The temporary folder stays private: the dialog chooses where the private folder is
    // made, so it shows the folder that holds the current one.
    std::string folder = cTempDir;
    const std::string own = privateName();
    if (folder.size() > own.size() && folder.ends_with(own) && folder[folder.size() - own.size() - 1] == '/')
        folder.resize(folder.size() - own.size());
    if (!accessWindows().changeTempDir(*this, folder)) return false;
    folder = platform::withSlash(platform::fromStored(platform::rtrimBlanks(folder)));
    const auto made = PrivateTempDir(folder);
    if (!made) return false;
    cTempDir = *made;
    platform::writeProfileString(cIniFile, "Directories", "Tempdir", folder);
    return true;
}

std::optional<std::string> ACCESS::PrivateTempDir(const std::string &folder) const
{
    const std::string base = platform::withSlash(platform::fromStored(platform::rtrimBlanks(folder)));
    try {
        return platform::privateTempDir(base);
    } catch (const xbase::Error &) {
        const std::string shown = base + privateName();
        prompt().alert("Can not create directory " + shown.substr(0, shown.size() - 1));
        return std::nullopt;
    }
}

} // namespace core
