// ZIP archives over libzip. The writer lets libzip build the archive under a temporary name
// and then moves it over the target itself, after an fsync, so a crash or a failure never
// leaves a half-written archive under the target's name.
#include "platform/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"
#include "xbase/error.h"

namespace platform
{

namespace
{

using xbase::Error;
using xbase::ErrorKind;

// The text comes from the error state inside `za` and is copied into the returned string. Callers
// therefore build their message first and discard the archive afterwards, since the pointer from
// zip_strerror dies with the handle.
std::string zipMessage(zip_t *za)
{
    const char *m = za ? zip_strerror(za) : nullptr;
    return m ? m : "unknown error";
}

// Turns a bare libzip error code into text where no archive handle exists to ask, as after a
// failed zip_open or a zip_fclose result. The message must be copied before zip_error_fini, which
// frees the string that zip_error_strerror returned.
std::string openMessage(int code)
{
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string m = zip_error_strerror(&e);
    zip_error_fini(&e);
    return m;
}

// Keeps the trailing slash, so a file in the root still gives a usable folder: "out/a.zip" gives
// "out/", "/a.zip" gives "/", and a bare "a.zip" gives ".".
std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A fresh, unused name beside `path`; libzip writes its archive there.
std::string tempBeside(const std::string &path)
{
    // The temporary name shares the target's folder because rename() replaces a file atomically
    // only within one file system. mkstemp overwrites the six X characters in place, so the string
    // itself becomes the name.
    std::string t = path + ".XXXXXX";
    const int fd = ::mkstemp(t.data());
    if (fd < 0)
        throw Error(ErrorKind::Io, std::string("cannot create a file beside it: ") + strerror(errno), path);
    ::close(fd);
    ::unlink(t.c_str()); // libzip creates it anew (ZIP_EXCL would refuse an existing file)
    return t;
}

void syncFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(ErrorKind::Io, std::string("cannot open: ") + strerror(errno), path);
    const int rc = ::fsync(fd);
    // errno is saved before close(), which may overwrite it and hide the reason the sync failed.
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw Error(ErrorKind::Io, std::string("sync failed: ") + strerror(err), path);
}

// Folds only ASCII letters, independent of the locale; bytes above 127 must match exactly even
// with `anyCase`. "XL/Styles.xml" equals "xl/styles.xml" that way, while an accented letter stored
// in the other case stays different.
bool sameName(std::string_view a, std::string_view b, bool anyCase)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (anyCase) {
            if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
            if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) return false;
    }
    return true;
}

// The bytes an unprivileged process may still write in the file system of `folder`.
uint64_t freeSpaceOf(const std::string &folder)
{
    // A failed query counts as no space at all, so an extraction that relies on it stops at its
    // first byte. The block count is widened before the multiplication to keep large file systems
    // from overflowing: 1,000 free blocks of 4,096 bytes give 4,096,000.
    struct statvfs st;
    if (::statvfs(folder.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

} // namespace

ZipWriter::ZipWriter(std::string path, int level) : path_(std::move(path)), level_(level) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::addFile(const std::string &entryName, const std::string &sourceFile)
{
    items_.push_back({entryName, sourceFile, {}});
}

void ZipWriter::addBytes(const std::string &entryName, std::string_view bytes)
{
    // The empty file name is what tells commit() to take the entry from `bytes`. The content is
    // copied here, so the caller's buffer may go away before commit().
    items_.push_back({entryName, {}, std::string(bytes)});
}

void ZipWriter::setComment(std::string_view comment)
{
    // The ZIP format stores the comment length in 16 bits. Refusing longer text here is what makes
    // the narrowing casts in commit() lossless.
    if (comment.size() > 0xFFFF)
        throw Error(ErrorKind::Argument, "archive comment longer than 65,535 bytes", path_);
    comment_ = comment;
}

void ZipWriter::commit()
{
    const std::string temp = tempBeside(path_);
    int code = 0;
    zip_t *za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) throw Error(ErrorKind::Io, "cannot create the archive: " + openMessage(code), path_);
    // Every failure up to and including zip_close ends here. The message is taken before
    // zip_discard because it lives in `za`, and the throw ensures that no later step touches the
    // discarded handle.
    auto fail = [&](const std::string &what, const std::string &file) {
        const std::string m = what + ": " + zipMessage(za);
        zip_discard(za);
        ::unlink(temp.c_str());
        throw Error(ErrorKind::Io, m, file);
    };
    // Entries are added in the order of the addFile and addBytes calls. A name used twice makes
    // zip_file_add fail, as no overwrite flag is passed, and the whole commit is then abandoned.
    for (const Item &item : items_) {
        // libzip keeps a pointer to the bytes rather than a copy (last argument 0), and reads them
        // in zip_close. `items_` must therefore stay unchanged until then. For a file, -1 means up
        // to its end.
        zip_source_t *src = item.file.empty() ? zip_source_buffer(za, item.bytes.data(), item.bytes.size(), 0)
                                              : zip_source_file(za, item.file.c_str(), 0, -1);
        if (!src) fail("cannot read", item.file.empty() ? path_ : item.file);
        const zip_int64_t index = zip_file_add(za, item.name.c_str(), src, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add has succeeded; after a
            // failure it must be freed here, before `fail` discards the archive.
            zip_source_free(src);
            fail("cannot add " + item.name, path_);
        }
        if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(level_)) != 0)
            fail("cannot set the compression of " + item.name, path_);
    }
    if (!comment_.empty() &&
        zip_set_archive_comment(za, comment_.data(), static_cast<zip_uint16_t>(comment_.size())) != 0)
        fail("cannot set the comment", path_);
    // An archive without entries is still written (libzip would otherwise write nothing).
    if (items_.empty()) {
        zip_discard(za);
        std::string empty(22, '\0'); // end of central directory record only
        empty[0] = 'P', empty[1] = 'K', empty[2] = 5, empty[3] = 6;
        // The last two bytes of the 22-byte record hold the comment length, low byte first. A
        // comment of 300 bytes (0x012C) puts 0x2C at offset 20 and 0x01 at offset 21, and its text
        // follows directly.
        empty[20] = static_cast<char>(comment_.size() & 0xFF);
        empty[21] = static_cast<char>(comment_.size() >> 8);
        replaceFile(path_, empty + comment_);
        return;
    }
    // Compression and writing happen here. Success frees `za`, so the steps below clean up in
    // their own catch block and must not call `fail`; on failure the handle is still valid and
    // `fail` discards it.
    if (zip_close(za) != 0) fail("cannot write the archive", path_);
    try {
        // The order matters: the contents reach the disk before the name points to them, and the
        // folder is synced last so that the rename itself survives a crash. If that last sync
        // throws, the target has already been replaced, and the unlink of the temporary name finds
        // nothing.
        syncFile(temp);
        if (::rename(temp.c_str(), path_.c_str()) != 0)
            throw Error(ErrorKind::Io,
                        std::string("cannot rename the archive into place: ") + strerror(errno), path_);
        syncFolder(folderOf(path_));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

ZipReader::ZipReader(const std::string &path) : path_(path)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        if (errno == ENOENT) throw Error(ErrorKind::NotFound, "no such file", path);
        if (errno == EINVAL) throw Error(ErrorKind::Io, "not a regular file", path);
        throw Error(ErrorKind::Io, std::string("cannot read the archive: ") + strerror(errno), path);
    }
    int code = 0;
    // The consistency check makes libzip compare the central directory with the local headers, so
    // contradictory archives are refused on opening. When opening fails, the descriptor still
    // belongs to this function and has to be closed here.
    zip_t *za = zip_fdopen(fd, ZIP_CHECKCONS, &code); // owns the descriptor from here on
    if (!za) {
        ::close(fd);
        // Trouble in reaching the bytes is reported as Io; any other code means the content is not
        // a usable archive and becomes CorruptFile.
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            throw Error(ErrorKind::Io, "cannot read the archive: " + openMessage(code), path);
        throw Error(ErrorKind::CorruptFile, "not a readable ZIP archive: " + openMessage(code), path);
    }
    zip_ = za;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    // One element is pushed for each libzip entry, in order, so a position in `entries_` is also
    // the libzip index. find(), extract() and open() depend on this: skipping or sorting entries
    // here would make them read the wrong one.
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) {
            // A throw from a constructor does not run the class's destructor, so the handle has to
            // be released by hand.
            zip_discard(za);
            zip_ = nullptr;
            throw Error(ErrorKind::CorruptFile, "unreadable entry " + std::to_string(i), path);
        }
        ZipEntry e;
        e.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        // Fields libzip does not mark as valid fall back to zero or an empty name. A size of 0 is
        // also a limit: the first byte read from such an entry counts as more than declared.
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        e.mtime = (st.valid & ZIP_STAT_MTIME) ? static_cast<int64_t>(st.mtime) : 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // For entries made on Unix, the upper 16 bits of the attributes hold the file mode. Mode
        // 0120777 masked with 0170000 gives 0120000, a link; 0100644 gives 0100000, a regular
        // file. Entries from other systems keep `link` false.
        if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &system, &attributes) ==
                0 &&
            system == ZIP_OPSYS_UNIX)
            e.link = ((attributes >> 16) & 0170000) == 0120000; // S_IFLNK in the file mode
        entries_.push_back(std::move(e));
    }
    int len = 0;
    const char *c = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
    if (c && len > 0) comment_.assign(c, static_cast<size_t>(len));
}

ZipReader::~ZipReader()
{
    // Discarding rather than closing guarantees that nothing is written back to the archive.
    if (zip_) zip_discard(static_cast<zip_t *>(zip_));
}

int ZipReader::find(std::string_view name, bool anyCase) const
{
    // The exact pass runs over all entries first, so an exact match wins over an earlier one that
    // differs in case: with "A.xml" and "a.xml", looking for "a.xml" gives 1 even with `anyCase`.
    // Among duplicates the lowest index wins.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (sameName(entries_[i].name, name, false)) return static_cast<int>(i);
    if (anyCase)
        for (size_t i = 0; i < entries_.size(); ++i)
            if (sameName(entries_[i].name, name, true)) return static_cast<int>(i);
    return -1;
}

void ZipReader::extract(std::string_view name, const std::string &target)
{
    const int index = find(name);
    if (index < 0)
        throw Error(ErrorKind::NotFound, "no entry " + std::string(name) + " in the archive", path_);
    extract(index, target);
}

void ZipReader::extract(int index, const std::string &target)
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        throw Error(ErrorKind::Argument, "no entry " + std::to_string(index) + " in the archive", path_);
    const ZipEntry &entry = entries_[static_cast<size_t>(index)];
    if (entry.link) throw Error(ErrorKind::CorruptFile, "entry " + entry.name + " is a symbolic link", path_);
    // Measured once and then kept, because `written_` adds up all extractions against the same
    // starting amount. Measuring again later would count the files already unpacked twice.
    if (!room_) room_ = freeSpaceOf(folderOf(target));
    auto *za = static_cast<zip_t *>(zip_);
    zip_file_t *zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
        throw Error(ErrorKind::CorruptFile, "cannot read entry " + entry.name + ": " + zipMessage(za), path_);
    struct Closer {
        zip_file_t *zf;
        ~Closer()
        {
            if (zf) zip_fclose(zf);
        }
    } closer{zf};
    AtomicFile out(target);
    std::string buf(64 * 1024, '\0');
    uint64_t total = 0;
    // One byte past the declared size is asked for, to see that there is none: libzip hands
    // out whatever the compressed data inflates to, whatever the entry declares.
    for (;;) {
        // For a declared size of 100,000 the requests are 65,536 and then 34,465 bytes, one more
        // than remains. After exactly 100,000 bytes a last request for 1 byte returns 0 and ends
        // the loop, which also takes libzip to the end of the data, where it verifies the
        // checksum.
        const uint64_t want = std::min<uint64_t>(buf.size(), entry.size + 1 - total);
        const zip_int64_t got = zip_fread(zf, buf.data(), want);
        if (got < 0) {
            const char *m = zip_file_strerror(zf);
            throw Error(ErrorKind::CorruptFile, "damaged entry " + entry.name + ": " + (m ? m : "read error"),
                        path_);
        }
        if (got == 0) break;
        total += static_cast<uint64_t>(got);
        if (total > entry.size)
            throw Error(ErrorKind::CorruptFile, "entry " + entry.name + " holds more than its declared size",
                        path_);
        // Checked before the write, so the block that would exceed the room never reaches the
        // disk. With room for 100 bytes and 60 already written, an entry is stopped once its total
        // passes 40.
        if (written_ + total > *room_)
            throw Error(ErrorKind::Io, "not enough free space to unpack " + entry.name, target);
        out.write(buf.data(), static_cast<size_t>(got));
    }
    // Ownership leaves the guard before the explicit close, whose result is needed below;
    // otherwise the guard would close the handle a second time.
    closer.zf = nullptr;
    const int rc = zip_fclose(zf);
    if (rc != 0 || total != entry.size)
        throw Error(ErrorKind::CorruptFile, "damaged entry " + entry.name + ": " + openMessage(rc), path_);
    out.commit();
    // Counted only after the commit, so a failed extraction uses up none of the room.
    written_ += total;
}

std::unique_ptr<ZipEntryStream> ZipReader::open(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size())
        throw Error(ErrorKind::Argument, "no entry " + std::to_string(index) + " in the archive", path_);
    const ZipEntry &entry = entries_[static_cast<size_t>(index)];
    if (entry.link) throw Error(ErrorKind::CorruptFile, "entry " + entry.name + " is a symbolic link", path_);
    auto *za = static_cast<zip_t *>(zip_);
    zip_file_t *zf = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
    if (!zf)
        throw Error(ErrorKind::CorruptFile, "cannot read entry " + entry.name + ": " + zipMessage(za), path_);
    // The stream takes over `zf` and closes it, but the handle still depends on this reader's
    // archive. Reading through a stream does not count towards `written_` or the room.
    return std::make_unique<ZipEntryStream>(zf, path_, entry.name, entry.size);
}

ZipEntryStream::ZipEntryStream(void *file, std::string archive, std::string entry, uint64_t size)
    : file_(file), archive_(std::move(archive)), entry_(std::move(entry)), size_(size)
{
}

ZipEntryStream::~ZipEntryStream()
{
    if (file_) zip_fclose(static_cast<zip_file_t *>(file_));
}

size_t ZipEntryStream::read(char *buffer, size_t length)
{
    // After the end the handle is closed, and this test keeps later calls away from it. A zero
    // `length` also returns 0, without meaning that the entry has ended.
    if (done_ || length == 0) return 0;
    auto *zf = static_cast<zip_file_t *>(file_);
    // One byte past the declared size is asked for at the end, to see that there is none.
    const uint64_t want = std::min<uint64_t>(length, size_ + 1 - total_);
    const zip_int64_t got = zip_fread(zf, buffer, want);
    if (got < 0) {
        const char *m = zip_file_strerror(zf);
        throw Error(ErrorKind::CorruptFile, "damaged entry " + entry_ + ": " + (m ? m : "read error"),
                    archive_);
    }
    total_ += static_cast<uint64_t>(got);
    if (total_ > size_)
        throw Error(ErrorKind::CorruptFile, "entry " + entry_ + " holds more than its declared size",
                    archive_);
    if (got == 0) {
        done_ = true;
        // Cleared before the close and the possible throw, so the destructor cannot close the
        // handle again.
        file_ = nullptr;
        const int rc = zip_fclose(zf);
        // An entry that is too short shows only here, so a caller has to read until 0 to know that
        // the content was complete.
        if (rc != 0 || total_ != size_)
            throw Error(ErrorKind::CorruptFile, "damaged entry " + entry_ + ": " + openMessage(rc), archive_);
    }
    return static_cast<size_t>(got);
}

std::vector<ZipEntry> listZip(const std::string &path)
{
    // The temporary reader lives until the end of the return statement, long enough for its list
    // to be copied into the result.
    return ZipReader(path).entries();
}

std::string zipComment(const std::string &path)
{
    return ZipReader(path).comment();
}

void extractZipEntry(const std::string &archive, std::string_view entry, const std::string &target)
{
    // Each call opens its own reader, so the room is the target's free space at that moment and
    // nothing carries over between calls.
    ZipReader(archive).extract(entry, target);
}

} // namespace platform
