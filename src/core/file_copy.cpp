// The copy with progress, the recursive file search and the file and folder pickers.
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/files.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "xbase/error.h"

namespace core
{

namespace
{

constexpr size_t kCopyBlock = 1 << 16;

// Answers "." for a bare name and "/" for a name directly under the root, so the result can go to
// stat and statvfs as it stands.
std::string folderOf(const std::string &path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mount point holding `folder`: what the message calls the disk.
std::string diskOf(const std::string &folder)
{
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return folder;
    std::string at = folder;
    // Climbs while the parent is on the same device. With a file system mounted at "/home",
    // "/home/u/docs" climbs to "/home" and stops, since "/" has another st_dev. A relative path
    // climbs no further than ".".
    while (at != "/" && at != ".") {
        std::string up = folderOf(at);
        struct stat ust;
        if (stat(up.c_str(), &ust) != 0 || ust.st_dev != st.st_dev) break;
        at = up;
    }
    return at;
}

// Owns one descriptor and closes it on every way out of FCOPY; a negative one, from a failed open,
// is left alone.
class FdCloser
{
  public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// Copies `size` bytes; false when a read falls short or the user cancels.
bool copyBytes(int in, platform::AtomicFile &out, uint64_t size, Progress &meter)
{
    std::string block(kCopyBlock, '\0');
    meter.setTotal(static_cast<long long>(size));
    uint64_t done = 0;
    while (done < size) {
        if (meter.cancelled()) return false;
        // The last block is cut to what remains: 150,000 bytes are read as 65,536, 65,536 and
        // 18,928.
        size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, size - done));
        ssize_t n;
        do
            n = ::read(in, block.data(), want);
        while (n < 0 && errno == EINTR);
        // The size was fixed before the copy began, so fewer bytes mean an error or a source that
        // has shrunk, and a partial copy must not be committed.
        if (n != static_cast<ssize_t>(want)) return false;
        out.write(block.data(), want);
        done += want;
        meter.set(static_cast<long long>(done));
    }
    return true;
}

void findIn(const std::string &name, const std::string &folder, int depth, std::vector<std::string> &list)
{
    if (depth > 4) return; // the starting folder and four levels below it
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    // All names are collected and the folder closed before going deeper, so the recursion holds
    // one folder open at a time.
    std::vector<std::string> entries;
    while (const dirent *e = readdir(d))
        entries.emplace_back(e->d_name);
    closedir(d);
    // readdir promises no order; sorting makes the order of the results repeatable.
    std::sort(entries.begin(), entries.end());
    for (const auto &entry : entries) {
        prompt().processEvents();
        if (entry == "." || entry == "..") continue;
        const std::string path = folder + entry;
        if (platform::equalsNoCase(entry, name)) list.push_back(path);
        struct stat st;
        // stat follows links, so a linked folder is searched too, and the depth limit is what ends
        // a loop of links. Folders that match the name are listed as well as files.
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) findIn(name, path + "/", depth + 1, list);
    }
}

// Keeps empty parts, so "a||b|" gives "a", "", "b" and "". GETFILE finds patterns by position and
// relies on this.
std::vector<std::string> split(std::string_view text, char sep)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t at = text.find(sep, pos);
        parts.emplace_back(
            text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (at == std::string_view::npos) return parts;
        pos = at + 1;
    }
}

} // namespace

bool FCOPY(const std::string &source, const std::string &target)
{
    struct stat src, dst;
    if (stat(source.c_str(), &src) != 0 || S_ISDIR(src.st_mode)) return false;
    // Copying a file onto itself would first destroy it.
    if (stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;

    const std::string folder = folderOf(target);
    struct statvfs fs;
    // Free space is the blocks open to ordinary users times the fragment size, widened to 64 bits
    // before multiplying. When statvfs fails the copy is tried anyway.
    if (statvfs(folder.c_str(), &fs) == 0 &&
        static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < static_cast<uint64_t>(src.st_size)) {
        prompt().alert("Not enough space on disk " + diskOf(folder) + " to copy " + target);
        return false;
    }

    FdCloser in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return false;
    bool copied = false;
    MYMSGMETER(
        [&](Progress &meter) {
            try {
                platform::AtomicFile out(target);
                if (copyBytes(in.get(), out, static_cast<uint64_t>(src.st_size), meter)) {
                    // The times are set by name, so the commit has to put the file there first. A
                    // cancel or short read never gets here, and copied stays false.
                    out.commit();
                    copied = true;
                    // A copy keeps the source's times: an index copied with its table must not
                    // look older than it.
                    const struct timespec times[2] = {src.st_atim, src.st_mtim};
                    ::utimensat(AT_FDCWD, target.c_str(), times, 0);
                }
            } catch (const xbase::Error &) {
                copied = false; // the temporary is gone and the target untouched
            }
        },
        "Copying...");
    return copied;
}

// Adds to list without clearing it, so several folders can be searched into one list.
std::vector<std::string> &AFINDFILE(std::string_view name, std::string_view folder,
                                    std::vector<std::string> &list)
{
    findIn(std::string(name), platform::withSlash(platform::fromStored(folder)), 0, list);
    return list;
}

std::vector<std::string> AFINDFILE(std::string_view name, std::string_view folder)
{
    std::vector<std::string> list;
    AFINDFILE(name, folder, list);
    return list;
}

std::string GETFILE(std::string_view filter, std::string_view title, std::string_view folder)
{
    std::string f(filter);
    if (f.find("*.*") == std::string::npos) f += "All files (*.*) |*.*|";
    const std::string t(title);
    const bool save = t.find("as..") != std::string::npos || t.find("als..") != std::string::npos;
    if (!save) return prompt().openFile(t, f, std::string(folder));

    int chosen = 0;
    std::string path = prompt().saveFileFilter(t, f, std::string(folder), chosen);
    if (path.empty()) return path;
    const std::vector<std::string> parts = split(f, '|');
    // Descriptions and patterns alternate, so filter n, counted from 0, has its pattern at 2n + 1:
    // choice 1 of the message log's filter reads part 3, "*.dbf".
    const size_t at = static_cast<size_t>(chosen) * 2 + 1;
    const std::string pattern = at < parts.size() ? std::string(platform::trimBlanks(parts[at])) : "*.*";
    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    // Dropping the star turns "*.dbf" into ".dbf", so "log" becomes "log.dbf". A name that already
    // has a dot is kept, and so is any name under "*.*".
    if (pattern.find("*.*") == std::string::npos && base.find('.') == std::string::npos && pattern.size() > 1)
        path += pattern.substr(1);
    return path;
}

std::string GETDIR(std::string_view)
{
    std::string dir = prompt().folder({}, {});
    return dir == "\\" ? std::string() : dir;
}

} // namespace core
