// Folder normalisation and creation, the overwrite check, the small file functions and
// their DOS-style error texts.
#include "core/files.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/prompt.h"
#include "core/textfile.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "core/global.h"

namespace core
{

namespace
{

bool isFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link counts as an existing name and the fallback in
// _FRENAME will not replace it.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string parentOf(const std::string &path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

// TEMP and TMP are answered with the program's own folder, whatever the environment says. A
// failure there gives an empty value, which PROPERDIR treats like a variable that is not set.
std::string envValue(const std::string &name)
{
    if (platform::equalsNoCase(name, "TEMP") || platform::equalsNoCase(name, "TMP")) {
        try {
            return GLOBAL::TempFolder();
        } catch (const std::exception &) {
            return {};
        }
    }
    const char *v = std::getenv(name.c_str());
    return v ? v : "";
}

// Right-trimmed, backslashes as "/", without its trailing "/" (but the root).
std::string plainFolder(std::string_view folder)
{
    std::string f = platform::fromStored(platform::rtrimBlanks(folder));
    if (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

bool tmFromFile(const std::string &file, std::tm &tm)
{
    struct stat st;
    if (stat(file.c_str(), &st) != 0) return false;
    time_t t = st.st_mtime;
    return localtime_r(&t, &tm) != nullptr;
}

} // namespace

int dosErrorCode(int err, const std::string &path)
{
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
        // ENOENT does not say which part is missing, so the parent is checked: a missing folder is
        // 3, a missing file in an existing folder is 2, and an empty path is 2 as well.
        return !path.empty() && !isFolder(parentOf(path)) ? 3 : 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: // DOS refuses a rename onto an existing name as access denied
    case ENOTEMPTY:
        return 5;
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case ENXIO:
    case ENODEV:
    case EXDEV:
        return 15;
    case EROFS:
        return 19;
    case ENOMEDIUM:
        return 21;
    case EIO:
        return 30;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 29;
    case EBUSY:
    case ETXTBSY:
        return 32;
    case EAGAIN:
    case EDEADLK:
        return 33;
    default:
        return 1; // "??": no text of its own
    }
}

std::string CDDOSMSG(int code)
{
    switch (code) {
    case 0:
        return "Successful";
    case 2:
        return "File not found";
    case 3:
        return "Path not found";
    case 4:
        return "Too many files open";
    case 5:
        return "Access denied";
    case 6:
        return "Invalid handle";
    case 8:
        return "Insufficient memory";
    case 15:
        return "Invalid drive specified";
    case 19:
        return "Attempted to write to a write-protected disk";
    case 21:
        return "Drive not ready";
    case 23:
        return "Data CRC error";
    case 29:
        return "Write fault";
    case 30:
        return "Read fault";
    case 32:
        return "Sharing violation";
    case 33:
        return "Lock Violation";
    default:
        return "??";
    }
}

std::string PROPERDIR(std::string_view folder)
{
    std::string f(platform::rtrimBlanks(folder));
    // Empty stays empty, which FILEEXISTS uses as the current folder.
    if (f.empty()) return f;
    // "^TEMP^" is accepted as another spelling of "%TEMP%".
    for (auto &c : f)
        if (c == '^') c = '%';
    f = platform::fromStored(f);
    if (f.back() != '/') f += '/';

    // The variable is replaced where it stands, so text before it survives.
    if (auto open = f.find('%'); open != std::string::npos) {
        // Only the first pair is replaced, and "%%" with nothing between is left alone. With TEMP
        // as "/tmp/u", "%TEMP%/x/" becomes "/tmp/u//x/", and the loop at the end removes the
        // doubled slash. An unset variable leaves the text as it was.
        if (auto close = f.find('%', open + 1); close != std::string::npos && close > open + 1) {
            std::string value = envValue(f.substr(open + 1, close - open - 1));
            if (!value.empty())
                f = f.substr(0, open) + platform::fromStored(value) + "/" + f.substr(close + 1);
        }
    }
    // Tested after the replacement, since the variable's value may bring in a drive letter.
    // FILEEXISTS tells this empty result from an empty folder name.
    if (platform::isDriveLetterPath(f)) return {};

    std::string out;
    // Runs of slashes shrink to one, but a pair at the very start is kept: "//srv//a/" gives
    // "//srv/a/".
    for (size_t i = 0; i < f.size(); ++i)
        if (!(f[i] == '/' && !out.empty() && out.back() == '/' && i > 1)) out += f[i];
    return out;
}

bool VALIDDIR(std::string_view folder, bool ask)
{
    std::string dir = plainFolder(folder);
    const std::string &shown = dir;
    if (platform::isDriveLetterPath(dir)) {
        if (ask) prompt().alert("Can not create directory " + shown);
        return false;
    }
    if (dir.empty() || isFolder(dir)) return true;
    if (ask && !prompt().yesNo("Directory " + shown + " does not exist. Create?")) return false;

    bool ok = false;
    // Creates one level after another: for "a/b/c" it looks at "a", "a/b" and "a/b/c". The search
    // starts at 1 to pass over a leading slash, and the break comes before npos could be
    // increased.
    for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
        std::string level = dir.substr(0, pos);
        if (!level.empty() && !isFolder(level))
            ok = ::mkdir(level.c_str(), 0777) == 0;
        else
            ok = true;
        if (pos == std::string::npos) break;
    }
    // ok tells only about the last level, so the whole path is checked once more.
    ok = ok && isFolder(dir);
    if (!ok && ask) prompt().alert("Can not create directory " + shown);
    return ok;
}

bool overwriteAgreed(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
    return prompt().yesNo("File '" + path + "' exists. Overwrite ?");
}

// Prepares for writing a file: an existing one is deleted after consent, then a probe file shows
// whether the folder accepts new files. True means the probe passed, and leaves the error code at
// 0.
bool FILEEXISTS(std::string_view name, std::string_view folder, bool refuseEmpty)
{
    const std::string n(platform::rtrimBlanks(name));
    const std::string dir = folder.empty() ? std::string() : PROPERDIR(folder);
    const std::string path = dir + n;
    // A folder given that names nothing here (a drive letter) must not become the current one.
    const bool noFolder = dir.empty() && !platform::rtrimBlanks(folder).empty();

    // Only a file can be overwritten; an empty name leaves the folder itself, which is not.
    struct stat st;
    if (!noFolder && !n.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (!overwriteAgreed(path)) return false;
        if (_FERASE(path) != 0) return false;
    } else if (refuseEmpty && n.empty()) {
        prompt().alert("Empty file name");
        return false;
    }

    const std::string probe = dir + "temp.$$$";
    // With O_EXCL the open succeeds only for a new file, so the one removed again below was made
    // here.
    int fd = noFolder ? -1 : ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    int code = 0;
    if (noFolder) {
        code = 3;
    } else if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
    } else if (errno != EEXIST) { // a leftover probe is someone's file: leave it and judge by access
        code = dosErrorCode(errno, probe);
    } else if (::access((dir.empty() ? "." : dir).c_str(), W_OK) != 0) {
        code = dosErrorCode(errno, probe);
    }
    setFerror(code);
    if (code != 0) {
        const std::string shown = noFolder ? platform::fromStored(platform::rtrimBlanks(folder)) + n : path;
        prompt().alert("Unable to create file '" + shown + " (Error code: " + std::to_string(code) + ")");
        return false;
    }
    return true;
}

bool MEMOWRITE(const std::string &file, std::string_view text)
{
    int h = _FCREATE(file);
    if (h < 0) return false;
    bool whole = FWRITE(h, text) == static_cast<long long>(text.size());
    // Read before _FCLOSE, which may set a code of its own, and put back when the write was what
    // failed.
    int writeError = FERROR();
    bool closed = _FCLOSE(h);
    if (!whole) setFerror(writeError);
    return whole && closed;
}

int _FRENAME(const std::string &oldName, const std::string &newName)
{
    // The kernel refuses an existing target in the same step with EEXIST, which dosErrorCode turns
    // into 5.
    int rc = ::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: check, then rename.
        if (exists(newName))
            errno = EEXIST;
        else
            rc = ::rename(oldName.c_str(), newName.c_str());
    }
    if (rc == 0) {
        setFerror(0);
        return 0;
    }
    // If the old name is still there, the new one is judged instead: renaming into a missing
    // folder then gives 3 and not 2.
    int code = dosErrorCode(errno, exists(oldName) ? newName : oldName);
    setFerror(code);
    if (code > 0)
        prompt().alert("Unable to rename the file " + oldName + "\r\nError description: " + CDDOSMSG(code));
    return -1;
}

// A missing file is reported to the user too, as code 2, so callers for whom that is no error have
// to test first.
int _FERASE(const std::string &file)
{
    if (::unlink(file.c_str()) == 0) {
        setFerror(0);
        return 0;
    }
    int code = dosErrorCode(errno, file);
    setFerror(code);
    if (code > 0)
        prompt().alert("Unable to delete the file " + file + "\r\nError description: " + CDDOSMSG(code));
    return -1;
}

// Removes empty folders only; one with contents gives code 5. Unlike _FERASE it shows no message,
// so telling the user is left to the caller.
bool LRMDIR(const std::string &folder)
{
    std::string dir = plainFolder(folder);
    if (::rmdir(dir.c_str()) == 0) {
        setFerror(0);
        return true;
    }
    setFerror(dosErrorCode(errno, dir));
    return false;
}

long long FILESIZE(const std::string &file)
{
    struct stat st;
    // A missing file and a folder give 0, the same as an empty file.
    if (stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return static_cast<long long>(st.st_size);
}

xbase::Date FILEDATE(const std::string &file)
{
    std::tm tm{};
    if (!tmFromFile(file, tm)) return {};
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0: 15 March 2024 arrives as 124, 2 and 15. That is
    // 19,797 days after 1970-01-01, so the Julian day below is 2,460,385.
    const sys_days day{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                       std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    // Julian day numbers: 1970-01-01 is day 2,440,588.
    return xbase::Date{static_cast<int32_t>(day.time_since_epoch().count() + 2440588)};
}

// Local 24-hour time of the last change, zero-padded as in "09:05:07"; empty when the file cannot
// be examined.
std::string FILETIME(const std::string &file)
{
    std::tm tm{};
    if (!tmFromFile(file, tm)) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

} // namespace core
