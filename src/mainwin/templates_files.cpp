// The local side of the template download: which listed names and archive entries are
// acceptable, unpacking an archive into the work folder with its entries' times, copying the
// newer files into a dictionary folder, and emptying a folder.
#include "mainwin/templates.h"

#include "core/global.h"
#include "core/prompt.h"
#include "database/restore.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/zip_archive.h"
#include "xbase/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace mainwin
{

namespace
{

bool endsWithNoCase(std::string_view name, std::string_view ending)
{
    return name.size() > ending.size() &&
           platform::equalsNoCase(name.substr(name.size() - ending.size()), ending);
}

// The regular files of a folder, in name order.
std::vector<std::string> filesOf(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        struct stat st;
        if (name == "." || name == "..") continue;
        if (::lstat((folder + name).c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

[[noreturn]] void ioFailure(const std::string &what, const std::string &file, int err)
{
    throw xbase::Error(xbase::ErrorKind::Io, what + ": " + std::strerror(err), file);
}

// Copies `source` over `target` beside and renamed, with the source's times.
void copyAtomically(const std::string &source, const std::string &target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) ioFailure("cannot read", source, errno);
    struct stat st;
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        ioFailure("cannot read", source, err);
    }
    try {
        platform::AtomicFile out(target);
        std::string block(1 << 16, '\0');
        for (;;) {
            const ssize_t n = ::read(in, block.data(), block.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ioFailure("cannot read", source, errno);
            if (n == 0) break;
            out.write(block.data(), static_cast<size_t>(n));
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::utimensat(AT_FDCWD, out.tempPath().c_str(), times, 0) != 0)
            ioFailure("cannot set the time", target, errno);
        out.commit();
    } catch (...) {
        ::close(in);
        throw;
    }
    ::close(in);
}

// The name without its three-letter extension, in capitals.
std::string stemOf(const std::string &name)
{
    return platform::asciiUpper(name.size() > 4 ? name.substr(0, name.size() - 4) : name);
}

bool later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

} // namespace

std::optional<std::string> templateName(std::string_view listed)
{
    if (!endsWithNoCase(listed, ".zip")) return std::nullopt;
    const std::string_view stem = listed.substr(0, listed.size() - 4);
    if (!database::plainBaseName(listed) || !database::plainBaseName(stem)) return std::nullopt;
    return platform::asciiUpper(stem);
}

bool dictionaryFileName(std::string_view entry)
{
    return database::plainBaseName(entry) &&
           (endsWithNoCase(entry, ".dbf") || endsWithNoCase(entry, ".fpt") || endsWithNoCase(entry, ".cdx"));
}

std::string refusedEntry(const std::vector<platform::ZipEntry> &entries)
{
    std::set<std::string> seen;
    for (const platform::ZipEntry &e : entries)
        if (e.link || !dictionaryFileName(e.name) || !seen.insert(platform::asciiUpper(e.name)).second) return e.name;
    return {};
}

std::string templateWorkFolder()
{
    return core::GLOBAL::TempFolder() + "PlotwiseUpdate/";
}

void CLEARDIR(const std::string &cFolder)
{
    const std::string folder = platform::withSlash(cFolder);
    for (const std::string &name : filesOf(folder))
        ::unlink((folder + name).c_str());
}

bool DECOMPRESSFILE(const std::string &cFolder, const std::string &cFile)
{
    const std::string folder = platform::withSlash(cFolder);
    std::string failure;
    std::vector<std::string> extracted;
    core::MSGRUN("Decompressing file...", {}, [&] {
        try {
            platform::ZipReader zip(cFile);
            const std::string bad = refusedEntry(zip.entries());
            if (zip.entries().empty()) {
                failure = "The archive holds no files";
                return;
            }
            if (!bad.empty()) {
                failure = "The archive holds \"" + bad + "\", which is not a dictionary file";
                return;
            }
            for (size_t i = 0; i < zip.entries().size(); ++i) {
                const platform::ZipEntry &e = zip.entries()[i];
                const std::string target = folder + e.name;
                zip.extract(static_cast<int>(i), target);
                extracted.push_back(target);
                const struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
                if (e.mtime > 0 && ::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0)
                    ioFailure("cannot set the time", target, errno);
            }
        } catch (const xbase::Error &e) {
            failure = std::string("The archive could not be unpacked: ") + e.what();
        }
    });
    ::unlink(cFile.c_str());
    if (failure.empty()) return true;
    // Half an archive is no template: what was unpacked goes again.
    for (const std::string &file : extracted)
        ::unlink(file.c_str());
    core::prompt().stop(failure);
    return false;
}

int copyNewerFiles(const std::string &from, const std::string &to)
{
    const std::string source = platform::withSlash(from);
    const std::string target = platform::withSlash(to);
    // Each file of the work folder with its spelling in the target folder (none when it is
    // missing there) and whether it is missing or newer.
    struct File {
        std::string name;
        std::optional<std::string> existing;
        bool newer;
    };
    std::vector<File> files;
    // A table's memo and index files belong to its records: when a table is copied they go
    // with it whatever their dates, and an index the archive does not bring is erased, so it is
    // built anew from the new records at the next open instead of serving stale keys.
    std::set<std::string> tables;
    for (const std::string &name : filesOf(source)) {
        struct stat src, dst;
        if (::stat((source + name).c_str(), &src) != 0) ioFailure("cannot read", source + name, errno);
        std::optional<std::string> existing = platform::findFile(target, name);
        const bool newer = !existing || ::stat(existing->c_str(), &dst) != 0 || later(src.st_mtim, dst.st_mtim);
        if (newer && endsWithNoCase(name, ".dbf")) tables.insert(stemOf(name));
        files.push_back({name, std::move(existing), newer});
    }
    int copied = 0;
    for (const File &f : files) {
        const bool companion = tables.contains(stemOf(f.name)) && !endsWithNoCase(f.name, ".dbf");
        if (!f.newer && !companion) continue;
        copyAtomically(source + f.name, f.existing.value_or(target + f.name));
        ++copied;
    }
    for (const std::string &stem : tables) {
        const bool brought = std::any_of(files.begin(), files.end(),
                                         [&](const File &f) { return platform::equalsNoCase(f.name, stem + ".CDX"); });
        if (brought) continue;
        if (const std::optional<std::string> index = platform::findFile(target, stem + ".CDX"))
            if (::unlink(index->c_str()) != 0 && errno != ENOENT) ioFailure("cannot erase", *index, errno);
    }
    return copied;
}

} // namespace mainwin
