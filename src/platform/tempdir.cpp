// The private temporary folder: created on demand, checked on every call.
#include "platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "xbase/error.h"

namespace platform
{

namespace
{

[[noreturn]] void refuse(const std::string &folder, const std::string &why)
{
    throw xbase::Error(xbase::ErrorKind::Io, "private temporary folder refused: " + why, folder);
}

std::string privateName()
{
    return "plotdesk-" + std::to_string(getuid());
}

std::string absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// A file can be made in the folder (a read-only mount or a full quota fail here).
bool writable(const std::string &folder)
{
    const std::string probe = folder + "pwtest.tmp";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace

std::string privateTempDir()
{
    std::string base = absoluteEnv("TMPDIR");
    return privateTempDir(base.empty() ? std::string("/tmp") : base);
}

std::string privateTempDir(const std::string &given)
{
    std::string base = given;
    if (base.empty() || base[0] != '/') refuse(base, "not an absolute folder");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = (base == "/" ? "" : base) + "/" + privateName();

    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT) refuse(folder, std::strerror(errno));
        // Another instance may create it at the same moment; the checks below apply either way.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) refuse(folder, std::strerror(errno));
        if (lstat(folder.c_str(), &st) != 0) refuse(folder, std::strerror(errno));
    }
    if (S_ISLNK(st.st_mode)) refuse(folder, "it is a symbolic link");
    if (!S_ISDIR(st.st_mode)) refuse(folder, "it is not a folder");
    if (st.st_uid != getuid()) refuse(folder, "it belongs to another user");
    if ((st.st_mode & 07777) != 0700 && chmod(folder.c_str(), 0700) != 0)
        refuse(folder, std::strerror(errno));
    return folder + "/";
}

bool isPrivateTempDir(const std::string &given)
{
    std::string folder = given;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const auto slash = folder.rfind('/');
    if (slash == std::string::npos || folder.substr(slash + 1) != privateName()) return false;
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 07777) == 0700;
}

ProgramTempDir findProgramTempDir(std::string_view configured)
{
    ProgramTempDir found;
    auto attempt = [&found](const std::string &base) {
        try {
            found.folder = privateTempDir(base);
            return true;
        } catch (const xbase::Error &e) {
            found.refused = e.file();
            found.reason = e.what();
            return false;
        }
    };
    const std::string tmpdir = absoluteEnv("TMPDIR");
    if (!tmpdir.empty()) {
        if (attempt(tmpdir)) return found;
    } else {
        if (!configured.empty() && configured[0] == '/') {
            // A configured folder that cannot hold it is passed over without a word, as the
            // settings key stays there for the user to correct.
            try {
                const std::string made = privateTempDir(std::string(configured));
                if (writable(made)) {
                    found.folder = made;
                    found.inConfigured = true;
                    return found;
                }
            } catch (const xbase::Error &) {
            }
        }
        if (attempt("/tmp")) return found;
    }
    // Someone else holds the name, or the parent is unusable: a folder of our own instead.
    std::string cache = absoluteEnv("XDG_CACHE_HOME");
    if (cache.empty()) {
        const std::string home = absoluteEnv("HOME");
        if (!home.empty()) cache = home + "/.cache";
    }
    if (!cache.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(cache, ec);
        try {
            found.folder = privateTempDir(cache);
        } catch (const xbase::Error &) {
            found.folder.clear();
        }
    }
    return found;
}

} // namespace platform
