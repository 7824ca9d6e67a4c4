// Atomic replacement of a file: temporary beside the target, fsync, rename, fsync folder.
#include "platform/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "xbase/error.h"

namespace platform
{

namespace
{

// Builds a file's new contents in a hidden temporary and swaps them in by rename. The constructor
// settles the real target, creates the temporary and gives it the old file's permissions; write
// and writeAt fill it, and commit flushes, closes and renames it. fd_ carries the state: it is
// open while contents are being written and -1 after commit or abandon, when further writes throw
// and the destructor has nothing left to remove. fail turns an errno value into an exception, so
// code that cleans up first saves errno, which close and unlink can change.
[[noreturn]] void fail(const std::string &file, const std::string &what, int err)
{
    throw xbase::Error(xbase::ErrorKind::Io, what + ": " + std::strerror(err), file);
}

// "a.xml" gives ".", "/a.xml" gives "/" and "/d/a.xml" gives "/d", so the result can always be
// opened as a folder.
std::string folderOf(const std::string &path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string &path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link is replaced through what it points to; a dangling link or a plain path stays.
std::string resolveTarget(const std::string &path)
{
    struct stat st;
    // lstat looks at the link itself; stat would follow it and never report a link.
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (realpath(path.c_str(), buf)) return buf;
    }
    return path;
}

std::string randomSuffix()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 gen{std::random_device{}()};
    // The array has 37 bytes with its closing NUL, so the last index picked is 35, the "9".
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
    std::string s(6, 'x');
    for (auto &c : s)
        c = alphabet[pick(gen)];
    return s;
}

} // namespace

AtomicFile::AtomicFile(const std::string &path) : target_(resolveTarget(path))
{
    const std::string folder = folderOf(target_);
    const std::string base = nameOf(target_);
    struct stat old;
    // Only a regular file passes on its permissions.
    const bool hadOld = stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // For "/d/a.xml" the name looks like "/d/.a.xml.k3x9q0.tmp". O_EXCL below refuses a name
        // already in use, and only that failure leads to another attempt.
        temp_ = folder + "/." + base + "." + randomSuffix() + ".tmp";
        // 0666 so the umask applies as it would to a plainly created file.
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) fail(target_, "cannot create a temporary file beside it", errno);
    }
    if (fd_ < 0) fail(target_, "cannot create a temporary file beside it", EEXIST);
    // Set explicitly because the umask has already trimmed the mode given to open. The destructor
    // does not run when a constructor throws, hence the abandon here.
    if (hadOld && fchmod(fd_, old.st_mode & 07777) != 0) {
        int err = errno;
        abandon();
        fail(target_, "cannot copy the permissions", err);
    }
}

AtomicFile::~AtomicFile()
{
    abandon();
}

void AtomicFile::abandon()
{
    // Makes a second call, or the destructor after a commit, do nothing.
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
}

void AtomicFile::write(const void *data, size_t n)
{
    if (fd_ < 0) throw xbase::Error(xbase::ErrorKind::Io, "write after commit or abandon", target_);
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped; an
        // interrupted call is simply repeated.
        ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fail(target_, "cannot write the new contents", w < 0 ? errno : ENOSPC);
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void AtomicFile::writeAt(uint64_t offset, std::string_view bytes)
{
    if (fd_ < 0) throw xbase::Error(xbase::ErrorKind::Io, "write after commit or abandon", target_);
    const char *p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        // pwrite leaves the descriptor's own position alone, which is why a later write still
        // appends.
        ssize_t w = ::pwrite(fd_, p, n, off_t(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) fail(target_, "cannot write the new contents", w < 0 ? errno : ENOSPC);
        p += w;
        n -= static_cast<size_t>(w);
        offset += uint64_t(w);
    }
}

void AtomicFile::commit()
{
    if (fd_ < 0) throw xbase::Error(xbase::ErrorKind::Io, "commit after commit or abandon", target_);
    // Must precede the rename, or a crash could leave the target's name on contents that never
    // reached the disk.
    if (::fsync(fd_) != 0) {
        int err = errno;
        abandon();
        fail(target_, "cannot flush the new contents", err);
    }
    if (::close(fd_) != 0) {
        int err = errno;
        // A descriptor must not be closed again after a failed close, so abandon is not used here.
        fd_ = -1;
        ::unlink(temp_.c_str());
        fail(target_, "cannot close the new contents", err);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp_.c_str());
        fail(target_, "cannot put the new contents in place", err);
    }
    // The rename changes the folder's entries, which need a flush of their own.
    syncFolder(folderOf(target_));
}

void replaceFile(const std::string &path, std::string_view contents)
{
    // If write throws, the destructor of f removes the temporary.
    AtomicFile f(path);
    f.write(contents);
    f.commit();
}

void syncFolder(const std::string &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(folder, "cannot open the folder to flush it", errno);
    int rc = ::fsync(fd);
    // Taken before close, which can set errno itself.
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync folders; the rename has happened either way.
    if (rc != 0 && err != EINVAL && err != EROFS) fail(folder, "cannot flush the folder", err);
}

} // namespace platform
