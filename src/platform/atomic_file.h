// Replacing a file so that readers and a crash see either the old or the new contents,
// never a torn mix: write beside, fsync, rename over the target, fsync the folder.
// Used for the settings files, saved arrays and copies that must not half-overwrite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform
{

// A new version of `path` being written. The temporary file lives in the target's folder
// (rename only replaces atomically within one file system). Until commit() the target is
// untouched; destroying an uncommitted AtomicFile removes the temporary. A symbolic link
// as target is followed, so the file it points to is replaced and the link survives.
// The new file keeps the permission bits of the file it replaces, or gets 0666 minus the
// umask when there was none. Every failure throws xbase::Error(Io) naming the file.
class AtomicFile
{
  public:
    explicit AtomicFile(const std::string &path);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    void write(const void *data, size_t n); // all n bytes or throws (a full disk included)
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // Writes over bytes already written, at `offset` from the start (a heading whose counts
    // are known only at the end); the next write still appends. Throws like write.
    void writeAt(uint64_t offset, std::string_view bytes);
    // fsync, rename over the target, fsync the folder. After a throw the target is unchanged.
    void commit();
    // Removes the temporary now; the target stays as it was.
    void abandon();

    const std::string &target() const { return target_; }
    const std::string &tempPath() const { return temp_; }

  private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
};

// Replaces `path` with `contents` through an AtomicFile.
void replaceFile(const std::string &path, std::string_view contents);

// fsync of a folder, so a rename or creation in it survives a crash. Throws Io.
void syncFolder(const std::string &folder);

} // namespace platform
