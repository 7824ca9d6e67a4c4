// The private temporary folder: created on demand, checked on every call.
#include "platform/tempdir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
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

} // namespace

std::string privateTempDir()
{
    std::string base = "/tmp";
    if (const char *t = std::getenv("TMPDIR"); t && t[0] == '/') base = t;
    return privateTempDir(base);
}

std::string privateTempDir(const std::string &given)
{
    std::string base = given;
    if (base.empty() || base[0] != '/') refuse(base, "not an absolute folder");
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = (base == "/" ? "" : base) + "/plotdesk-" + std::to_string(getuid());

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

} // namespace platform
