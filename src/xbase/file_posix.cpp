// The real file system behind xbase::FileSystem: POSIX calls with EINTR and short-transfer
// loops, and open-file-description locks (F_OFD_SETLK), which belong to the open file
// rather than the process, so two opens of one table in one process conflict as they
// would between two processes, and closing one descriptor never drops another's locks.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "xbase/error.h"
#include "xbase/file.h"

namespace xbase
{

namespace
{

[[noreturn]] void throwIo(const std::string &path, const std::string &what, int err, int64_t offset = -1)
{
    throw Error(ErrorKind::Io, what + ": " + std::strerror(err), path, offset);
}

class PosixFile final : public File
{
  public:
    PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixFile() override
    {
        if (head_) ::munmap(head_, kHeadSpan);
        ::close(fd_);
    }
    PosixFile(const PosixFile &) = delete;
    PosixFile &operator=(const PosixFile &) = delete;

    size_t readAt(void *buf, size_t n, uint64_t off) override
    {
        if (off + n <= kHeadSpan && mapHead() && off + n <= headValid_) {
            std::memcpy(buf, head_ + off, n);
            return n;
        }
        auto *p = static_cast<char *>(buf);
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throwIo(path_, "read failed", errno, static_cast<int64_t>(off + done));
            }
            if (r == 0) break; // end of file
            done += static_cast<size_t>(r);
        }
        return done;
    }

    void writeAt(const void *buf, size_t n, uint64_t off) override
    {
        const auto *p = static_cast<const char *>(buf);
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                throwIo(path_, "write failed", errno, static_cast<int64_t>(off + done));
            }
            // pwrite returning 0 for a non-zero count means no progress is possible.
            if (r == 0) throwIo(path_, "write failed", ENOSPC, static_cast<int64_t>(off + done));
            done += static_cast<size_t>(r);
        }
    }

    uint64_t size() override
    {
        struct stat st;
        if (::fstat(fd_, &st) != 0) throwIo(path_, "stat failed", errno);
        return static_cast<uint64_t>(st.st_size);
    }

    void truncate(uint64_t length) override
    {
        headValid_ = std::min<uint64_t>(headValid_, length);
        while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
            if (errno != EINTR) throwIo(path_, "truncate failed", errno);
        }
    }

    void sync() override
    {
        while (::fdatasync(fd_) != 0) {
            if (errno != EINTR) throwIo(path_, "sync failed", errno);
        }
    }

    bool lock(uint64_t off, uint64_t len, bool exclusive) override
    {
        struct flock fl {
        };
        fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EACCES) return false;
            throwIo(path_, "lock failed", errno, static_cast<int64_t>(off));
        }
        return true;
    }

    void unlock(uint64_t off, uint64_t len) override
    {
        struct flock fl {
        };
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
            if (errno != EINTR) throwIo(path_, "unlock failed", errno, static_cast<int64_t>(off));
        }
    }

    bool lockedElsewhere(uint64_t off, uint64_t len) override
    {
        struct flock fl {
        };
        fl.l_type = F_WRLCK; // conflicts with a lock of either kind
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = static_cast<off_t>(len);
        while (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
            if (errno != EINTR) throwIo(path_, "lock test failed", errno, static_cast<int64_t>(off));
        }
        return fl.l_type != F_UNLCK;
    }

    const std::string &path() const override { return path_; }

  private:
    // A shared table's writer reads the record count, and its index file's version, after
    // taking each lock: from a mapping of the file's first page these reads are no system
    // calls. Only where the page cache is the file (a local file system): there a mapping
    // sees every write another process made before its lock was released, as a read would.
    // Network file systems keep a client's mapping apart from other clients' writes, so
    // their reads stay reads.
    static constexpr uint64_t kHeadSpan = 4096;

    static bool localFileSystem(long type)
    {
        switch (type) {
        case EXT4_SUPER_MAGIC: // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
        }
    }

    // Mapped once the file holds what a header read asks for; only the bytes the file held
    // then are read from the mapping (past them a read sees the file's end as before).
    bool mapHead()
    {
        if (head_) return true;
        if (headRefused_) return false;
        struct statfs fsInfo;
        if (!localChecked_ &&
            (::fstatfs(fd_, &fsInfo) != 0 || !localFileSystem(static_cast<long>(fsInfo.f_type)))) {
            headRefused_ = true;
            return false;
        }
        localChecked_ = true;
        struct stat st;
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            headRefused_ = true;
            return false;
        }
        if (st.st_size <= 0) return false; // nothing to map yet: asked again at the next read
        // Mapped through a description of its own: a mapping keeps its description alive in
        // a forked child, and the table's own carries the share and record locks, which must
        // go when the table is closed.
        char own[40];
        std::snprintf(own, sizeof own, "/proc/self/fd/%d", fd_);
        const int mapFd = ::open(own, O_RDONLY | O_CLOEXEC);
        if (mapFd < 0) {
            headRefused_ = true;
            return false;
        }
        void *m = ::mmap(nullptr, kHeadSpan, PROT_READ, MAP_SHARED, mapFd, 0);
        ::close(mapFd);
        if (m == MAP_FAILED) {
            headRefused_ = true;
            return false;
        }
        head_ = static_cast<char *>(m);
        headValid_ = std::min<uint64_t>(static_cast<uint64_t>(st.st_size), kHeadSpan);
        return true;
    }

    int fd_;
    std::string path_;
    char *head_ = nullptr;
    uint64_t headValid_ = 0;
    bool headRefused_ = false;
    bool localChecked_ = false;
};

class PosixFileSystem final : public FileSystem
{
  public:
    std::unique_ptr<File> open(const std::string &path, OpenMode mode) override
    {
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::ReadOnly:
            flags |= O_RDONLY;
            break;
        case OpenMode::ReadWrite:
            flags |= O_RDWR;
            break;
        case OpenMode::Create:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
        case OpenMode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            int err = errno;
            if (err == ENOENT && (mode == OpenMode::ReadOnly || mode == OpenMode::ReadWrite))
                throw Error(ErrorKind::NotFound, "no such file", path);
            throwIo(path, "open failed", err);
        }
        return std::make_unique<PosixFile>(fd, path);
    }

    bool exists(const std::string &path) override
    {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    void remove(const std::string &path) override
    {
        if (::unlink(path.c_str()) != 0) {
            if (errno == ENOENT) throw Error(ErrorKind::NotFound, "no such file", path);
            throwIo(path, "remove failed", errno);
        }
    }

    void rename(const std::string &from, const std::string &to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0) throwIo(from, "rename to " + to + " failed", errno);
    }
};

std::atomic<FileSystem *> currentFs{nullptr};

} // namespace

FileSystem &FileSystem::real()
{
    static PosixFileSystem fs;
    return fs;
}

FileSystem &FileSystem::current()
{
    FileSystem *fs = currentFs.load(std::memory_order_acquire);
    return fs ? *fs : real();
}

void FileSystem::setCurrent(FileSystem *fs)
{
    currentFs.store(fs, std::memory_order_release);
}

} // namespace xbase
