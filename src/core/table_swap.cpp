// The table swap with its journal, and the recovery that finishes or undoes a swap a crash
// interrupted. The journal names files only (no folders): every file of one swap lies in
// the journal's folder, so a journal read back cannot point anywhere else.
#include "core/table_swap.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/files.h"
#include "core/prompt.h"
#include "platform/atomic_file.h"
#include "xbase/dbf_paths.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/lock_set.h"

namespace core
{

namespace
{

constexpr std::string_view kHeader = "plotdesk table swap 1";
constexpr std::string_view kCommitted = "committed";
constexpr std::string_view kJournalExt = ".swap";

TableSwapHook &hook()
{
    static TableSwapHook h;
    return h;
}

bool step(const std::string &name)
{
    return !hook() || hook()(name);
}

// One table of a swap; names inside the journal's folder, "" where a file has no part.
struct Entry {
    std::string table;           // the old table's .dbf (may not exist)
    std::string tableMemo;       // the memo name the table uses (old memo, or the new one's target)
    std::string replacement;     // the new .dbf
    std::string replacementMemo; // the new .fpt, "" without memos
    std::string aside;           // where the old .dbf goes, "" when there is no old table
    std::string asideMemo;       // where the old .fpt goes, "" when the old table has none
};

struct Journal {
    std::string folder; // "/"-terminated
    std::string path;
    std::vector<Entry> entries;
    std::vector<std::string> erase; // after the renames: aside copies and index files
    bool committed = false;
};

struct Rename {
    std::string from, to;
    std::string guard; // the move is only undone while this aside exists ("" : no guard)
    bool aside = false;
};

bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string stem(const std::string &name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A file name a journal may hold: one component, printable, no field separator.
bool plainName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; });
}

std::vector<Rename> renames(const Journal &j)
{
    std::vector<Rename> r;
    for (const Entry &e : j.entries) {
        if (!e.asideMemo.empty()) r.push_back({e.tableMemo, e.asideMemo, {}, true});
        if (!e.aside.empty()) r.push_back({e.table, e.aside, {}, true});
    }
    for (const Entry &e : j.entries) {
        if (!e.replacementMemo.empty()) r.push_back({e.replacementMemo, e.tableMemo, e.asideMemo, false});
        r.push_back({e.replacement, e.table, e.aside, false});
    }
    return r;
}

std::string journalText(const Journal &j)
{
    std::string t(kHeader);
    t += '\n';
    for (const Entry &e : j.entries)
        t += "table\t" + e.table + '\t' + e.tableMemo + '\t' + e.replacement + '\t' + e.replacementMemo + '\t' +
             e.aside + '\t' + e.asideMemo + '\n';
    for (const std::string &name : j.erase)
        t += "erase\t" + name + '\n';
    if (j.committed) t += std::string(kCommitted) + '\n';
    return t;
}

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// Reads a journal; false when it is not one we wrote or names a file outside its folder.
bool readJournal(const std::string &path, Journal &j)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    j.path = path;
    j.folder = folderOf(path);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) return false;
    while (std::getline(in, line)) {
        const auto f = split(line);
        if (f.size() == 7 && f[0] == "table") {
            Entry e{f[1], f[2], f[3], f[4], f[5], f[6]};
            for (const std::string *n : {&e.table, &e.tableMemo, &e.replacement})
                if (!plainName(*n)) return false;
            for (const std::string *n : {&e.replacementMemo, &e.aside, &e.asideMemo})
                if (!n->empty() && !plainName(*n)) return false;
            j.entries.push_back(std::move(e));
        } else if (f.size() == 2 && f[0] == "erase" && plainName(f[1])) {
            j.erase.push_back(f[1]);
        } else if (line == kCommitted) {
            j.committed = true;
        } else {
            return false;
        }
    }
    return !j.entries.empty();
}

// The hold on a journal file: the exclusive share lock (an open-file-description lock at the
// share byte, as on a table) through a descriptor of its own. The writer takes it on the new
// journal before renaming it into place and keeps it until the journal is erased; a recovery
// takes it before reading the journal. Whoever cannot take it leaves the journal alone.
class JournalLock
{
  public:
    JournalLock() = default;
    ~JournalLock() { release(); }
    JournalLock(const JournalLock &) = delete;
    JournalLock &operator=(const JournalLock &) = delete;
    JournalLock(JournalLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    JournalLock &operator=(JournalLock &&other) noexcept
    {
        if (this != &other) {
            release();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    // Locks the file at `path`. False when it cannot be opened or someone else holds it
    // (`busy` then tells which).
    bool take(const std::string &path, bool *busy = nullptr)
    {
        release();
        if (busy) *busy = false;
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        bool writable = true;
        if (fd < 0 && errno == EACCES) {
            // A journal we may not write is still guarded: a shared lock meets the writer's.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            writable = false;
        }
        if (fd < 0) return false;
        struct flock fl = {};
        fl.l_type = writable ? F_WRLCK : F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(xbase::LockLayout::kShareByte);
        fl.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            if (busy) *busy = errno == EAGAIN || errno == EACCES;
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }
    // Still the file the path names: a journal erased or replaced after it was opened here
    // belongs to a swap that has ended, or to a newer one.
    bool current(const std::string &path) const
    {
        struct stat mine, named;
        return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
               mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }
    void release()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Writes the journal beside and renames it into place already locked, so no recovery ever
// sees it unheld while its writer runs; the lock comes back for the writer to keep.
JournalLock writeJournal(const Journal &j)
{
    platform::AtomicFile out(j.path);
    out.write(journalText(j));
    JournalLock lock;
    if (!lock.take(out.tempPath()))
        throw xbase::Error(xbase::ErrorKind::Io, "the journal could not be locked", j.path);
    out.commit();
    return lock;
}

// Moves back every rename that took place, last first. A move into the table's name is
// undone only while the old table is aside, so an old table that never moved stays put.
bool rollBack(const Journal &j)
{
    const auto steps = renames(j);
    bool ok = true;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const std::string from = j.folder + it->from, to = j.folder + it->to;
        if (!exists(to) || exists(from)) continue;
        if (!it->guard.empty() && !exists(j.folder + it->guard)) continue;
        if (_FRENAME(to, from) != 0) ok = false;
    }
    return ok;
}

bool rollForward(const Journal &j)
{
    for (const Rename &r : renames(j)) {
        const std::string from = j.folder + r.from, to = j.folder + r.to;
        if (exists(from) && !exists(to) && _FRENAME(from, to) != 0) return false;
    }
    return true;
}

void eraseLeftovers(const Journal &j)
{
    for (const std::string &name : j.erase)
        if (exists(j.folder + name)) _FERASE(j.folder + name);
}

bool finish(const Journal &j)
{
    try {
        platform::syncFolder(j.folder);
    } catch (const xbase::Error &) {
        // The renames stand; a lost sync only widens the window the journal covers.
    }
    eraseLeftovers(j);
    return _FERASE(j.path) == 0;
}

// Every new table is still complete under its own name or already in place.
bool canFinish(const Journal &j)
{
    for (const Entry &e : j.entries) {
        if (exists(j.folder + e.replacement)) continue;
        const bool movedIn = exists(j.folder + e.table) && (e.aside.empty() || exists(j.folder + e.aside));
        if (!movedIn) return false;
    }
    return true;
}

std::string asideName(const std::string &folder, const std::string &table, const std::string &ext)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string base = stem(table) + ".aside" + (n ? std::to_string(n) : std::string());
        if (!exists(folder + base + ".dbf") && !exists(folder + base + ".fpt")) return base + ext;
    }
    return {};
}

// Both spellings of a sibling's extension, for erasing whichever exists.
void addBothCases(std::vector<std::string> &list, const std::string &table, const std::string &ext)
{
    for (const std::string &name : {stem(table) + ext, stem(table) + upper(ext)})
        if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

// Holds a table's file under the exclusive share lock for the lifetime of the object.
class ExclusiveHold
{
  public:
    void add(const std::string &path)
    {
        auto file = xbase::FileSystem::current().open(path, xbase::OpenMode::ReadWrite);
        xbase::LockSet locks(*file);
        locks.acquireShare(true);
        files_.push_back(std::move(file));
    }
    void syncAll()
    {
        for (auto &f : files_)
            f->sync();
    }

  private:
    std::vector<std::unique_ptr<xbase::File>> files_;
};

void syncFile(const std::string &path)
{
    auto file = xbase::FileSystem::current().open(path, xbase::OpenMode::ReadWrite);
    file->sync();
}

// The caller's own failure text, while a swap that has one runs.
std::string &failureText()
{
    static std::string text;
    return text;
}

bool refuse(const std::string &table, const std::string &reason)
{
    prompt().alert(failureText().empty() ? "Unable to replace the table " + upper(table) + ": " + reason
                                         : failureText());
    return false;
}

bool swapAll(const std::vector<TableSwap> &swaps);

} // namespace

void setTableSwapHook(TableSwapHook h)
{
    hook() = std::move(h);
}

bool swapTables(const std::string &table, const std::string &replacement)
{
    return swapTables(std::vector<TableSwap>{{table, replacement}});
}

bool swapTables(const std::vector<TableSwap> &swaps)
{
    return swapTables(swaps, {});
}

bool swapTables(const std::vector<TableSwap> &swaps, const std::string &failure)
{
    failureText() = failure;
    const bool done = swapAll(swaps);
    failureText().clear();
    return done;
}

namespace
{

bool swapAll(const std::vector<TableSwap> &swaps)
{
    if (swaps.empty()) return true;
    Journal j;
    j.folder = folderOf(swaps.front().table);
    j.path = j.folder + stem(nameOf(swaps.front().table)) + std::string(kJournalExt);
    const std::string &first = swaps.front().table;
    if (exists(j.path)) return refuse(first, "an earlier replacement is unfinished");

    ExclusiveHold hold;
    for (const TableSwap &s : swaps) {
        if (folderOf(s.table) != j.folder || folderOf(s.replacement) != j.folder)
            return refuse(s.table, "the new table is not in the same folder");
        Entry e;
        e.table = nameOf(s.table);
        e.replacement = nameOf(s.replacement);
        if (!plainName(e.table) || !plainName(e.replacement) || e.table == e.replacement)
            return refuse(s.table, "no proper table names");
        if (!exists(s.replacement)) return refuse(s.table, "the new table " + upper(s.replacement) + " is missing");
        const std::string oldMemo = xbase::findSibling(s.table, ".fpt");
        e.tableMemo = oldMemo.empty() ? nameOf(xbase::siblingPath(s.table, ".fpt")) : nameOf(oldMemo);
        e.replacementMemo = nameOf(xbase::findSibling(s.replacement, ".fpt"));
        if (exists(s.table)) {
            if (!s.aside.empty()) {
                e.aside = nameOf(s.aside);
                const bool inFolder = s.aside.find('/') == std::string::npos || folderOf(s.aside) == j.folder;
                if (!inFolder || !plainName(e.aside) || e.aside == e.table || exists(j.folder + e.aside) ||
                    exists(j.folder + stem(e.aside) + ".fpt"))
                    return refuse(s.table, "the name " + upper(e.aside) + " to put the old table aside is taken");
            } else {
                e.aside = asideName(j.folder, e.table, ".dbf");
            }
            if (!oldMemo.empty()) e.asideMemo = stem(e.aside) + ".fpt";
            if (e.aside.empty()) return refuse(s.table, "no free name to put the old table aside");
            j.erase.push_back(e.aside);
            if (!e.asideMemo.empty()) j.erase.push_back(e.asideMemo);
        }
        addBothCases(j.erase, e.table, ".cdx");
        addBothCases(j.erase, e.replacement, ".cdx");
        try {
            if (exists(s.table)) {
                if (s.held)
                    syncFile(s.table);
                else
                    hold.add(s.table);
            }
            hold.add(s.replacement);
            if (!e.replacementMemo.empty()) syncFile(j.folder + e.replacementMemo);
        } catch (const xbase::Error &err) {
            return refuse(s.table, err.kind() == xbase::ErrorKind::ShareConflict ? "the file is in use by someone else"
                                                                                 : err.what());
        }
        j.entries.push_back(std::move(e));
    }
    // Nothing moves before the new tables and the journal are on the disk.
    JournalLock journal;
    try {
        hold.syncAll();
        if (!step("journal")) return refuse(first, "the journal could not be written");
        journal = writeJournal(j);
    } catch (const xbase::Error &err) {
        return refuse(first, err.what());
    }

    for (const Rename &r : renames(j)) {
        if (!step((r.aside ? "aside " : "move ") + r.from) || _FRENAME(j.folder + r.from, j.folder + r.to) != 0) {
            const bool undone = rollBack(j);
            if (undone) _FERASE(j.path);
            return refuse(first, undone ? "the old table was kept" : "see the journal " + upper(j.path));
        }
    }
    try {
        platform::syncFolder(j.folder);
        j.committed = true;
        journal = writeJournal(j);
    } catch (const xbase::Error &) {
        // The new tables are in place; the journal without its mark still finishes them.
    }
    // A leftover that cannot be erased keeps the journal, so the next recovery erases it.
    bool clean = true;
    for (const std::string &name : j.erase) {
        if (!exists(j.folder + name)) continue;
        if (!step("erase " + name) || _FERASE(j.folder + name) != 0) clean = false;
    }
    if (clean && step("done")) _FERASE(j.path);
    return true;
}

} // namespace

std::vector<std::string> swapJournals(const std::string &folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    const std::string dir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const auto &entry : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kJournalExt.size() &&
            upper(name.substr(name.size() - kJournalExt.size())) == upper(std::string(kJournalExt)) &&
            entry.is_regular_file(ec))
            found.push_back(dir + name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool recoverTableSwap(const std::string &journal)
{
    // A swap still running holds its journal; so does another recovery of it. A journal that
    // cannot even be opened is left to the message below.
    JournalLock lock;
    bool busy = false;
    if (lock.take(journal, &busy) ? !lock.current(journal) : busy || !exists(journal)) return true;
    Journal j;
    if (!readJournal(journal, j)) {
        prompt().alert("Unable to read the journal " + upper(journal) + " of an unfinished table replacement");
        return false;
    }
    if (j.committed) return finish(j);
    if (canFinish(j)) {
        if (!rollForward(j)) return false;
        return finish(j);
    }
    if (!rollBack(j)) return false;
    return _FERASE(j.path) == 0;
}

bool recoverTableSwaps(const std::string &folder)
{
    bool ok = true;
    for (const std::string &journal : swapJournals(folder))
        ok = recoverTableSwap(journal) && ok;
    return ok;
}

} // namespace core
