// GLOBAL: creation, the settings it reads, the format and cover-class dialogs, the window
// layout, the temporary folder and its clean-up, the catalogue look-ups by path, and the
// routines that nothing calls.
#include "core/global.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/tempdir.h"
#include "xbase/lock_set.h"
#include "xbase/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>

namespace core
{

namespace
{

// The pointer is stored and handed back without taking ownership, so the installer keeps the
// object alive for as long as it may be used.
DatabasePort *installedDatabase = nullptr;
GlobalWindows defaultWindows;
// Null selects defaultWindows, which lets globalWindows return a reference in either case.
GlobalWindows *installedWindows = nullptr;
std::function<void()> quitHandler;

// Returns an empty name while no ACCESS object exists. Callers take that as "no settings file" and
// skip both reading and writing.
std::string iniFile()
{
    const ACCESS *access = OACCESS();
    return access ? access->cIniFile : std::string();
}

// Windows' profile reader drops the quotes around a value; a blank or tab delimiter is
// written quoted so that the reader's trimming keeps it.
std::string unquoted(std::string value)
{
    // The length test keeps a value that is one single quote character from being taken as an
    // opening and a closing quote at once.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The counterpart of unquoted: a one-blank delimiter goes to the file as a blank between quotes,
// while "," or ";" is written bare.
std::string quotedWhenBlank(const std::string &value)
{
    if (!value.empty() && (platform::isBlank(value.front()) || platform::isBlank(value.back())))
        return '"' + value + '"';
    return value;
}

// The current value doubles as the default, so a missing key or a missing settings file changes
// nothing.
std::string formatSetting(const std::string &key, const std::string &current)
{
    const std::string file = iniFile();
    if (file.empty()) return current;
    return unquoted(platform::getProfileString(file, "Format", key, current));
}

// An unlisted value gives 0, the first choice: a stored delimiter of "|" makes the format dialog
// start at ",".
int position(const auto &list, const std::string &value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return int(i);
    return 0;
}

// std::to_chars gives the shortest text that reads back as the same double, 0.01 as "0.01" and 100
// as "100", with a point in any locale. A decimal comma would break the comma-separated list
// Perc2Ord writes. 64 bytes are ample for this form, hence no error test.
std::string shortestNumber(double value)
{
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

// The link /proc/self/exe leads to the running binary whatever the current folder is. When it
// cannot be read the result is empty, not "/".
std::string programFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return platform::withSlash(exe.parent_path().string());
}

std::string homeFolder()
{
    // A relative HOME is ignored, because the result must stay valid wherever the program is run;
    // "/" replaces it.
    const char *home = std::getenv("HOME");
    return home && *home == '/' ? platform::withSlash(home) : std::string("/");
}

// A work file named "<stem>_<pid>.<ext>" belongs to the instance with that process number.
bool ownedByOtherInstance(const std::string &name)
{
    const auto dot = name.rfind('.');
    const auto bar = name.rfind('_', dot);
    // Also refuses a name with nothing between bar and dot, such as "work_.dbf".
    if (dot == std::string::npos || bar == std::string::npos || bar + 1 >= dot) return false;
    long pid = 0;
    // The digits must fill the whole stretch up to the dot, so "work_12a.dbf" belongs to nobody.
    // Zero and negative numbers are refused because kill() would take them as process groups.
    const auto result = std::from_chars(name.data() + bar + 1, name.data() + dot, pid);
    if (result.ec != std::errc() || result.ptr != name.data() + dot || pid <= 0) return false;
    if (pid == long(getpid())) return false;
    // Signal 0 delivers nothing and just tests whether the process exists. EPERM means it exists
    // under another user, so its file must stay as well.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// Erases a table or index file only when no open anywhere holds it: the exclusive share
// lock is what every open of the engine takes a shared or exclusive lock against.
void eraseUnlessOpen(const std::string &path)
{
    // Opened for writing although nothing is written, since a write lock needs a writable
    // descriptor. A file that cannot be opened this way is left alone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    // Zeroing matters beyond tidiness: the kernel refuses an open-file-description lock request
    // whose l_pid is not 0.
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(xbase::LockLayout::kShareByte);
    fl.l_len = 1;
    // The request does not wait. The lock belongs to this open and not to the process, so it also
    // conflicts with a table this same program holds open elsewhere. The name is removed while the
    // lock is still held; closing the descriptor then releases it.
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) ::unlink(path.c_str());
    ::close(fd);
}

bool endsWithNoCase(const std::string &name, std::string_view ext)
{
    // The name must be longer than the extension, which keeps the substr offset in range and makes
    // a file called just ".dbf" no match.
    return name.size() > ext.size() &&
           platform::equalsNoCase(std::string_view(name).substr(name.size() - ext.size()), ext);
}

} // namespace

DatabasePort *databasePort()
{
    return installedDatabase;
}

void installDatabasePort(DatabasePort *port)
{
    installedDatabase = port;
}

void GlobalWindows::defineSpeciesList(const std::string &, const std::vector<std::string> &,
                                      const std::vector<std::string> &, const std::vector<std::string> &,
                                      Bindings &)
{
}

// Passes the request on to defineSpeciesList and answers true, even if that leaves the bindings as
// they came in.
bool GlobalWindows::redefineSpeciesList(const std::string &title, const std::vector<std::string> &speciesLists,
                                        const std::vector<std::string> &dictionaries,
                                        const std::vector<std::string> &maps, Bindings &chosen)
{
    defineSpeciesList(title, speciesLists, dictionaries, maps, chosen);
    return true;
}

// False stands for a cancelled dialog, on which DefFormat stops before it stores a choice.
bool GlobalWindows::defineFormat(int &, int &)
{
    return false;
}

// False counts as cancelled here too, but Perc2Ord then sets the fixed kPerc2OrdCancel bounds and
// does not keep the present ones.
bool GlobalWindows::percToOrdinal(std::array<double, 10> &)
{
    return false;
}

void GlobalWindows::beep(int) {}

GlobalWindows &globalWindows()
{
    return installedWindows ? *installedWindows : defaultWindows;
}

void setGlobalWindows(GlobalWindows *windows)
{
    installedWindows = windows;
}

// With a handler installed this returns whenever the handler does, so code after a call may still
// run. Without one the process ends here with a failure status.
void quitProgram()
{
    if (quitHandler)
        quitHandler();
    else
        std::exit(EXIT_FAILURE);
}

// An empty function takes the handler out again and brings back the plain exit.
void setQuitHandler(std::function<void()> handler)
{
    quitHandler = std::move(handler);
}

GLOBAL::GLOBAL(int desktopWidth, int desktopHeight)
    : nWinWidth(desktopWidth), nWinHeigth(desktopHeight), cExportDir(homeFolder()), cProgDir(programFolder())
{
    std::error_code ec;
    const auto current = std::filesystem::current_path(ec);
    // On failure cCurDir stays empty; the error_code overload keeps a deleted current folder from
    // throwing out of the constructor.
    if (!ec) cCurDir = platform::withSlash(current.string());
    // Data folders changed from the menu rebuild the catalogue of the installed state.
    setCatalogueRebuild([] {
        // The object is looked up when the callback runs and "this" is not captured, so the
        // callback does not depend on this particular object still being alive.
        if (GLOBAL *global = OGLOBAL()) global->ReadDatabases();
    });
}

// The file is loaded once and every key is then read from that copy. Without a settings file the
// members keep what the constructor gave them.
void GLOBAL::Defaults()
{
    const std::string file = iniFile();
    if (file.empty()) return;
    platform::ProfileFile ini(file);
    try {
        ini.load();
    } catch (const xbase::Error &) {
        // An unreadable settings file leaves every default in place.
    }
    cDelimiter = unquoted(ini.getString("Format", "Delimiter", cDelimiter));
    cDecimal = unquoted(ini.getString("Format", "Decimal", cDecimal));
    // The exact text ".T." is required; any other spelling leaves the beep off.
    lBeep = ini.getString("Format", "Beep", ".F.") == ".T.";
    // The Windows default "c:\" names nothing here: the home folder stands in for it.
    const std::string exportDir = PROPERDIR(ini.getString("directories", "exportdir", "c:\\"));
    cExportDir = exportDir.empty() ? homeFolder() : exportDir;
    nIdentMethod = int(xbase::Val(ini.getString("User", "Identification method", "1")).value);
    nFormatLongLat = int(xbase::Val(ini.getString("User", "Format long/lat", "1")).value);
}

DbfEntryPtr GLOBAL::DbfInfo()
{
    // Cleared before the early returns, so that a failed look-up cannot leave the position of an
    // earlier entry behind.
    nCurrent = 0;
    const xbase::WorkArea *sel = workspace().find("sel");
    const ACCESS *access = OACCESS();
    if (!sel) return nullptr;
    try {
        std::string area;
        // Cut to one letter to compare with "C". Outside a network the area stays empty, which
        // makes the overload below choose the local data folder.
        if (access && access->lIsNetwork) area = sel->get("AREA").str().substr(0, 1);
        return DbfInfo(sel->get("DATABASE").str(), area, sel->get("FOLDER").str());
    } catch (const xbase::Error &) {
        return nullptr;
    }
}

// Rebuilds the path as the catalogue stores it and compares without regard to ASCII case. With
// root "/data/", folder "Group2 " and name "DB" it looks for "/data/group2/db/".
DbfEntryPtr GLOBAL::DbfInfo(std::string_view cName, std::string_view cArea, std::string_view cFolderName)
{
    nCurrent = 0;
    const ACCESS *access = OACCESS();
    std::string path;
    if (access) path = cArea == "C" ? access->cRemPwDir : access->cLocPwDir;
    // A blank folder field means the database lies directly in the area root, so no folder part is
    // added.
    if (!platform::trimBlanks(cFolderName).empty()) {
        std::string folder = platform::fromStored(cFolderName);
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        path += platform::rtrimBlanks(folder);
        path += '/';
    }
    path += platform::fromStored(platform::rtrimBlanks(cName));
    path += '/';
    path = platform::asciiLower(path);
    for (size_t i = 0; i < aDbfNames.size(); ++i)
        if (platform::asciiLower(aDbfNames[i]->path) == path) {
            // Counted from 1, because 0 is kept for "not found".
            nCurrent = int(i + 1);
            return aDbfNames[i];
        }
    return nullptr;
}

// The two results differ in case: for "group2" the caller gets "group2" while cFolder becomes
// "Group2".
std::string GLOBAL::SetFolder(const DbfEntry &entry)
{
    const std::string folder = FolderOf(entry);
    cFolder = folder;
    if (!cFolder.empty()) cFolder[0] = platform::asciiUpper(cFolder[0]);
    return folder;
}

// Takes what lies between area root and database folder. With root "/data/", the path
// "/data/group2/db/" is cut to "group2/db" and gives "group2"; "/data/db/" is cut to "db", has no
// slash left and gives "".
std::string GLOBAL::FolderOf(const DbfEntry &entry) const
{
    const ACCESS *access = OACCESS();
    std::string root;
    if (access) root = platform::asciiLower(entry.area == "C" ? access->cRemPwDir : access->cLocPwDir);
    std::string path = platform::asciiLower(entry.path);
    // The closing slash has to go first, or a database in the area root would leave "db/" and its
    // own name would be returned as the folder.
    if (!path.empty()) path.pop_back();
    if (!root.empty())
        if (const auto at = path.find(root); at != std::string::npos) path.erase(at, root.size());
    const auto slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<std::string> GLOBAL::Folders() const
{
    // Works on a copy, so the catalogue's own list keeps its short blank entry.
    std::vector<std::string> folders = aFolders;
    if (!folders.empty() && platform::trimBlanks(folders.front()).empty())
        folders.front() = std::string(255, ' ');
    return folders;
}

// More than a test: it also shows the alert, so call it when the user has just asked for something
// that needs all databases closed.
bool GLOBAL::Closed() const
{
    if (aDbfSels.empty()) return true;
    prompt().alert("Close database(s) first");
    return false;
}

void GLOBAL::DefFormat()
{
    // Both settings are read again before the dialog opens, so it shows what the file holds now.
    // These values stay in force if the dialog is cancelled.
    cDelimiter = formatSetting("Delimiter", cDelimiter);
    cDecimal = formatSetting("Decimal", cDecimal);
    int delimiter = position(kDelimiters, cDelimiter);
    int decimal = position(kDecimals, cDecimal);
    if (!globalWindows().defineFormat(delimiter, decimal)) return;
    // The dialog's answers index the tables unchecked: the delimiter must be 0 to 3 and the
    // decimal sign 0 or 1.
    cDelimiter = kDelimiters[size_t(delimiter)];
    cDecimal = kDecimals[size_t(decimal)];
    const std::string file = iniFile();
    if (file.empty()) return;
    platform::ProfileFile ini(file);
    try {
        // Loading comes before writing so that the other settings are carried through the save. If
        // it throws, the save is skipped and the file on disk is not touched.
        ini.load();
        ini.writeString("Format", "Delimiter", quotedWhenBlank(cDelimiter));
        ini.writeString("Format", "Decimal", quotedWhenBlank(cDecimal));
        ini.save();
    } catch (const xbase::Error &) {
        // The choice holds for this run; the settings file keeps the old one.
    }
}

void GLOBAL::Perc2Ord()
{
    const std::string file = iniFile();
    const std::string stored =
        file.empty() ? std::string() : platform::getProfileString(file, "Cover", "Perc2Ord");
    if (!platform::trimBlanks(stored).empty()) {
        // Exports read exactly ten bounds; a list of another length is not taken.
        const auto parts = CDADELIMIT(stored, ",");
        if (parts.size() == aPerc2Ord.size())
            for (size_t i = 0; i < parts.size(); ++i)
                aPerc2Ord[i] = xbase::Val(parts[i]).value;
    }
    // The dialog edits a copy, which keeps half-made changes out of aPerc2Ord when it is
    // cancelled.
    std::array<double, 10> bounds = aPerc2Ord;
    if (!globalWindows().percToOrdinal(bounds)) {
        // Cancelling replaces even bounds just read from the file, but does not write to it, so
        // the next call finds the stored list again.
        aPerc2Ord = kPerc2OrdCancel;
        return;
    }
    aPerc2Ord = bounds;
    std::string text;
    // Builds the ten-part list that the reading code above accepts; the start bounds become
    // "0.01,1,2,3,6,12,25,50,75,100".
    for (double bound : aPerc2Ord)
        text.append(text.empty() ? "" : ",").append(shortestNumber(bound));
    if (!file.empty()) platform::writeProfileString(file, "Cover", "Perc2Ord", text);
}

void GLOBAL::DefWindows()
{
    FramePort *frame = OWNDMAIN();
    if (!frame) return;
    const FramePort::Rect rect = frame->frameRect();
    // A frame of 1024 by 768 gives a width of 1016 and a height of 789. The selection window then
    // spans 791 to 1016 across, the header browse 2 to 759 and the species browse 761 to 1016, so
    // the two browses stand side by side.
    const int width = rect.right - rect.left - 8;
    const int height = rect.bottom - rect.top + 21;
    // A window that cannot be moved keeps its place; the others still move.
    auto move = [frame](FramePort::Child child, int top, int left, int w, int h) {
        try {
            frame->moveChild(child, top, left, w, h);
        } catch (...) {
        }
    };
    move(FramePort::Child::Selection, 1, width - 225, 225, height - 125);
    if (OBROWSE()) move(FramePort::Child::HeaderBrowse, 1, 2, width - 259, height - 125);
    move(FramePort::Child::SpeciesBrowse, 40, width - 255, 255, height - 165);
}

void GLOBAL::Beep(int nType)
{
    if (lBeep) globalWindows().beep(nType);
}

bool GLOBAL::GetTempDir()
{
    // The private folder is made where the environment says (TMPDIR), else in the folder of
    // [Directories] Tempdir when that can hold it, else in /tmp; pdalink finds it the same way.
    const std::string file = iniFile();
    const char *env = std::getenv("TMPDIR");
    // A relative TMPDIR is treated as not set.
    const bool fromEnv = env && *env == '/';
    // With TMPDIR in force the setting is not read and stays empty here, which is why the write
    // further down is skipped in that case.
    const std::string configured(platform::rtrimBlanks(
        file.empty() || fromEnv ? std::string() : platform::getProfileString(file, "Directories", "Tempdir")));
    const platform::ProgramTempDir found =
        platform::findProgramTempDir(configured.empty() ? std::string() : PROPERDIR(configured));
    // The key stays there for the user to fill in.
    if (!fromEnv && !found.inConfigured && !file.empty())
        platform::writeProfileString(file, "Directories", "Tempdir", configured);
    // A refused folder is fatal only when no replacement was found. In that case cTempDir is left
    // unchanged and the caller gets false.
    if (!found.refused.empty()) {
        const std::string message = "Can not create directory " + found.refused;
        if (found.folder.empty()) {
            prompt().stop(message);
            return false;
        }
        prompt().alert(message);
    }
    cTempDir = found.folder;
    return true;
}

std::string GLOBAL::TempFolder()
{
    // Static and tolerant of a missing GLOBAL, so it can be called during start-up before
    // GetTempDir has run.
    if (const GLOBAL *global = OGLOBAL(); global && !global->cTempDir.empty()) return global->cTempDir;
    return platform::privateTempDir();
}

void GLOBAL::CleanTempDir()
{
    // Only a private temporary folder is ever cleaned, whichever parent the user chose for it.
    if (cTempDir.empty() || !platform::isPrivateTempDir(cTempDir)) return;
    const std::string privateDir = platform::withSlash(cTempDir);
    DIR *dir = opendir(privateDir.c_str());
    if (!dir) return;
    // The names are collected first, so that files are not erased from a directory while it is
    // being read.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    for (const auto &name : names) {
        const std::string path = privateDir + name;
        struct stat st;
        // lstat looks at the entry itself, so a symbolic link is skipped and not followed; "." and
        // ".." drop out here as directories.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!endsWithNoCase(name, ".dbf") && !endsWithNoCase(name, ".cdx")) continue;
        // Another instance's own work files, and tables any instance has open, stay.
        if (ownedByOtherInstance(name)) continue;
        eraseUnlessOpen(path);
    }
    // These names carry no process number and are not tables, so they are removed without the two
    // checks used above.
    for (const char *name : {"PwGoogleEarth.kmz", "PwGoogleEarth.kml"})
        if (const auto path = platform::findFile(privateDir, name)) ::unlink(path->c_str());
}

std::string GLOBAL::Webserver() const
{
    const std::string file = iniFile();
    if (file.empty()) return {};
    std::string server(
        platform::trimBlanks(platform::getProfileString(file, kWebServerSection, kWebServerKey)));
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    return server.empty() ? std::string() : server + "/plotwise/.net/";
}

void GLOBAL::SearchDatabases()
{
    const ACCESS *access = OACCESS();
    if (!access || access->cLocPwDir.empty()) return;
    // The home folder stands in for the drive of the program folder.
    const std::string root = homeFolder();
    std::vector<std::string> found;
    MSGRUN("Searching drive " + root + " for databases...", {},
           [&] { found = AFINDFILE("pwhabita.dbf", root); });
    for (const auto &table : found) {
        const std::string folder = std::filesystem::path(table).parent_path().string() + "/";
        const auto abund = platform::findFile(folder, "pwabund.dbf");
        const auto remarks = platform::findFile(folder, "remarks.dbf");
        // A folder counts as a database only when all three tables are present.
        if (!abund || !remarks) continue;
        // The folder ends in a slash, so parent_path just drops that slash and filename then gives
        // the database's own folder name.
        const std::string name = std::filesystem::path(folder).parent_path().filename().string();
        if (!prompt().yesNo("Would you like to include the database '" + platform::asciiUpper(name) +
                            "' into the new system?"))
            continue;
        const std::string target = access->cLocPwDir + name + "/";
        if (!VALIDDIR(target, false)) continue;
        const std::vector<std::pair<std::string, std::string>> copies = {{table, target + "pwhabita.dbf"},
                                                                         {*abund, target + "pwabund.dbf"},
                                                                         {*remarks, target + "remarks.dbf"}};
        bool copied = true;
        // After the first failure the remaining copies are skipped, and all three target names are
        // then removed so that no partial database is left.
        for (const auto &[from, to] : copies)
            if (copied) copied = FCOPY(from, to);
        if (!copied)
            for (const auto &copy : copies)
                ::unlink(copy.second.c_str());
    }
}

void GLOBAL::SearchQrnDbfs()
{
    // The edition's old data folder is a Windows drive path ("C:\APPS\PLOTWIN\DATA"), which
    // names nothing on this system: there is never anything to carry over.
}

void GLOBAL::Synchronize()
{
    const ACCESS *access = OACCESS();
    if (access && platform::asciiLower(access->cLocPwDir) == platform::asciiLower(access->cRemPwDir))
        prompt().info("No need to synchronize because the\r\nlocale and remote data directory are the same");
}

void GLOBAL::Abort()
{
    // The first four rows are passed over. For the others the second field names a table, and
    // ".cdx" is added to it as it stands to find the index to erase.
    for (size_t i = 4; i < aFiles.size(); ++i)
        if (aFiles[i].size() > 1 && aFiles[i][1].isString()) {
            const std::filesystem::path table(std::string(platform::rtrimBlanks(aFiles[i][1].str())));
            if (const auto index = platform::findFile(platform::withSlash(table.parent_path().string()),
                                                      table.filename().string() + ".cdx"))
                ::unlink(index->c_str());
        }
    if (workspace().find("mem")) workspace().close("mem");
    const ACCESS *access = OACCESS();
    if (access) {
        // The default dictionary lies in the popup folder itself, a named one in a subfolder of
        // it.
        const std::string dictFolder = access->cPopUpDir + (cDefDict.empty() ? "" : cDefDict + "/");
        // Table and memo file go together, since a memo file is of no use with a table it was not
        // written for.
        for (const char *name : {"hlplists.dbf", "hlplists.fpt"})
            if (const auto path = platform::findFile(dictFolder, name)) ::unlink(path->c_str());
    }
    if (access && access->nLevel == 0)
        prompt().stop(
            "An error occurred while loading the popup lists. Restart Plotwise to reload these lists");
    else
        prompt().stop(
            "An error occurred while loading the popup lists. Ask the Plotwise manager to restart his "
            "or here version of Plotwise");
    // Comes after the message, because it may end the process at once.
    quitProgram();
}

} // namespace core
