// ZIP archives over libzip: writing a new archive (entries deflated at a chosen level, with
// an archive comment) beside its target and renaming it into place, listing an archive,
// reading its comment and extracting one entry to a named file. Archives read here come
// from outside: entry names are only listed or matched, never used as paths, an entry is
// always extracted to a file the caller names, no entry yields more bytes than it declares,
// and the reader's extractions together never write more than the room it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

struct ZipEntry {
    std::string name;
    uint64_t size = 0;           // uncompressed bytes
    uint64_t compressedSize = 0; // bytes in the archive
    int method = 0;              // 0 stored, 8 deflated (the ZIP method numbers)
    bool link = false;           // made on Unix as a symbolic link (its external attributes)
    int64_t mtime = 0;           // last change, seconds since the epoch (the DOS time read as local time)
};

// A new archive for `path`. Nothing is written before commit(), which builds the archive
// under a temporary name in the target's folder, syncs it and renames it over the target;
// an uncommitted writer leaves no file behind. Failures throw xbase::Error(Io) naming the
// archive (or the file that could not be added).
class ZipWriter
{
  public:
    explicit ZipWriter(std::string path, int level = 9);
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    // Adds a file under `entryName` (its contents are read at commit()).
    void addFile(const std::string &entryName, const std::string &sourceFile);
    void addBytes(const std::string &entryName, std::string_view bytes);
    void setComment(std::string_view comment); // at most 65,535 bytes
    void commit();

    const std::string &path() const { return path_; }

  private:
    struct Item {
        std::string name;
        std::string file; // "" : `bytes`
        std::string bytes;
    };
    std::string path_;
    int level_;
    std::string comment_;
    std::deque<Item> items_;
};

// One entry read piece by piece (for parsers that pull their input). The entry yields no
// more than its declared size: more, a read error, or fewer bytes at the end throw
// xbase::Error(CorruptFile) naming the archive and the entry.
class ZipEntryStream
{
  public:
    ZipEntryStream(void *file, std::string archive, std::string entry, uint64_t size);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream &) = delete;
    ZipEntryStream &operator=(const ZipEntryStream &) = delete;
    // Up to `length` bytes into `buffer`; 0 at the end of the entry.
    size_t read(char *buffer, size_t length);
    const std::string &entry() const { return entry_; }

  private:
    void *file_; // zip_file_t
    std::string archive_;
    std::string entry_;
    uint64_t size_;
    uint64_t total_ = 0;
    bool done_ = false;
};

// An existing archive opened read-only. Throws xbase::Error(NotFound) for a missing file,
// Error(Io) for one that is not a regular file, and Error(CorruptFile) for one that is not a
// readable ZIP archive.
class ZipReader
{
  public:
    explicit ZipReader(const std::string &path);
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    const std::vector<ZipEntry> &entries() const { return entries_; }
    const std::string &comment() const { return comment_; }
    // Index of the entry named `name` (exact bytes; with anyCase ASCII case ignored), -1 when none.
    int find(std::string_view name, bool anyCase = false) const;
    // Writes the entry to `target` beside and renamed, its checksum verified; a failure
    // leaves `target` as it was. The entry is read only up to its declared size: one that
    // holds more is damaged. Error(CorruptFile) for a damaged entry or a symbolic link,
    // Error(Io) otherwise (also when the room is used up).
    void extract(int index, const std::string &target);
    void extract(std::string_view name, const std::string &target);
    // Reads an entry in place, without a file; the stream must not outlive the reader.
    // Error(CorruptFile) for a symbolic link or an entry that cannot be opened.
    std::unique_ptr<ZipEntryStream> open(int index);
    // The bytes all extractions of this reader may write together. Unset, it is the free
    // space of the first target's file system when the first extraction starts.
    void setRoom(uint64_t bytes) { room_ = bytes; }
    // The bytes extracted so far.
    uint64_t written() const { return written_; }

  private:
    std::string path_;
    void *zip_ = nullptr; // zip_t
    std::vector<ZipEntry> entries_;
    std::string comment_;
    std::optional<uint64_t> room_;
    uint64_t written_ = 0;
};

// Short forms of the reader.
std::vector<ZipEntry> listZip(const std::string &path);
std::string zipComment(const std::string &path);
void extractZipEntry(const std::string &archive, std::string_view entry, const std::string &target);

} // namespace platform
