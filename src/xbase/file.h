// The one small interface through which the engine does its file I/O, so tests can
// inject short reads, full disks and torn writes. The real implementation uses POSIX
// calls and open-file-description locks (F_OFD_SETLK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace xbase {

enum class OpenMode { ReadOnly, ReadWrite, Create /* read-write, created or truncated */, CreateNew /* fails when it exists */ };

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes at off; returns the count read (short only at end of file).
    // Throws xbase::Error(Io) naming the file when the system refuses.
    virtual size_t readAt(void *buf, size_t n, uint64_t off) = 0;
    // Writes all n bytes at off or throws xbase::Error(Io) (a full disk included).
    virtual void writeAt(const void *buf, size_t n, uint64_t off) = 0;
    virtual uint64_t size() = 0;
    virtual void truncate(uint64_t length) = 0;
    virtual void sync() = 0;
    // Byte-range lock owned by this open file description: false on a conflict with
    // another holder (never waits). Ranges may lie beyond the end of the file.
    virtual bool lock(uint64_t off, uint64_t len, bool exclusive) = 0;
    virtual void unlock(uint64_t off, uint64_t len) = 0;
    // Whether another open file description holds any lock on the range. Works on a
    // descriptor opened read-only, where an exclusive lock cannot be taken.
    virtual bool lockedElsewhere(uint64_t off, uint64_t len) = 0;
    virtual const std::string &path() const = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Throws xbase::Error(NotFound) for a missing file in ReadOnly/ReadWrite mode,
    // Error(Io) for other refusals.
    virtual std::unique_ptr<File> open(const std::string &path, OpenMode mode) = 0;
    virtual bool exists(const std::string &path) = 0;
    virtual void remove(const std::string &path) = 0;                          // throws Io
    virtual void rename(const std::string &from, const std::string &to) = 0; // throws Io

    // The file system the engine uses; tests may swap in a faulty one.
    static FileSystem &current();
    static void setCurrent(FileSystem *fs); // null restores the real one
    static FileSystem &real();
};

} // namespace xbase
