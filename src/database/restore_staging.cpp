// The staging folder of a restore and its recovery.
#include "database/restore_staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/global.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

constexpr const char *kNewPrefix = "new~";
constexpr const char *kOldPrefix = "old~";
constexpr const char *kLockFile = ".lock";
constexpr const char *kCompleteMark = ".complete";
constexpr const char *kMovingMark = ".moving";

RestoreStepHook &stepHook()
{
    static RestoreStepHook hook;
    return hook;
}

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string baseName(const std::string &path)
{
    return fs::path(withoutSlash(path)).filename().string();
}

std::string parentOf(const std::string &folder)
{
    return platform::withSlash(fs::path(withoutSlash(folder)).parent_path().string());
}

bool exists(const std::string &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The lock of a staging folder, taken without waiting; -1 when another process holds it.
int takeLock(const std::string &folder)
{
    const int fd = ::open((folder + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The files of the staging folder with `prefix`, the prefix taken off.
std::vector<std::string> prefixed(const std::string &folder, const std::string &prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with(prefix) && item.is_regular_file(ec)) names.push_back(name.substr(prefix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string extensionOf(const std::string &name)
{
    return platform::asciiLower(fs::path(name).extension().string());
}

std::string stemOf(const std::string &name)
{
    return fs::path(name).stem().string();
}

// The target's files that the staged ones replace: each staged file with its index file
// (and the memo file of a table); for a database every table of the set with its index and
// memo files, and pwdesk.set, whatever the archive held.
std::vector<std::string> replacedNames(char kind, const std::vector<std::string> &staged)
{
    std::vector<std::string> names;
    const auto add = [&](const std::string &name) {
        const std::string lower = platform::asciiLower(name);
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string &n) { return platform::asciiLower(n) == lower; }))
            names.push_back(name);
    };
    if (kind == 'D') {
        for (const std::string &table : setTableNames())
            for (const char *ext : {".dbf", ".fpt", ".cdx"})
                add(stemOf(table) + ext);
        add(kSettingsFile);
    }
    for (const std::string &name : staged) {
        add(name);
        add(stemOf(name) + ".cdx");
        if (extensionOf(name) == ".dbf") add(stemOf(name) + ".fpt");
    }
    return names;
}

// The target's tables among `names`, each opened exclusively; false (busy) when another
// open has one. A table that will not open for another reason is simply replaced.
bool holdTables(const std::string &target, const std::vector<std::string> &names,
                std::vector<std::unique_ptr<xbase::DbfTable>> &held)
{
    for (const std::string &name : names) {
        if (extensionOf(name) != ".dbf") continue;
        const auto path = platform::findFile(target, name);
        if (!path) continue;
        try {
            held.push_back(xbase::DbfTable::open(*path, {false, true}));
        } catch (const xbase::Error &e) {
            if (e.kind() == xbase::ErrorKind::ShareConflict || e.kind() == xbase::ErrorKind::LockConflict)
                return false;
        }
    }
    return true;
}

void syncQuietly(const std::string &folder)
{
    try {
        platform::syncFolder(folder);
    } catch (const xbase::Error &) {
        // A folder that cannot be synced still holds its renames; only their durability is less.
    }
}

// Moves every replaced file of the target into the staging folder as old~<name>.
bool moveAside(const std::string &staging, const std::string &target, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        while (const auto path = platform::findFile(target, name)) {
            const std::string onDisk = fs::path(*path).filename().string();
            const std::string aside = staging + kOldPrefix + onDisk;
            restoreStep("aside " + onDisk);
            if (exists(aside) || std::rename(path->c_str(), aside.c_str()) != 0) return false;
        }
    syncQuietly(target);
    syncQuietly(staging);
    return true;
}

// Puts the aside files back (a swap given up before any staged file moved in).
void moveBack(const std::string &staging, const std::string &target)
{
    for (const std::string &name : prefixed(staging, kOldPrefix))
        if (!exists(target + name))
            std::rename((staging + kOldPrefix + name).c_str(), (target + name).c_str());
    syncQuietly(target);
}

bool moveIn(const std::string &staging, const std::string &target)
{
    bool ok = true;
    for (const std::string &name : prefixed(staging, kNewPrefix)) {
        restoreStep("move " + name);
        if (std::rename((staging + kNewPrefix + name).c_str(), (target + name).c_str()) != 0) ok = false;
    }
    syncQuietly(target);
    return ok;
}

// Removes the marks first (.complete before .moving, so that a folder found later is never
// taken for one whose files still wait to go aside), then everything else.
void cleanUp(const std::string &staging)
{
    std::error_code ec;
    fs::remove(staging + kCompleteMark, ec);
    fs::remove(staging + kMovingMark, ec);
    fs::remove_all(withoutSlash(staging), ec);
    restoreStep("cleaned");
}

bool writeMark(const std::string &path, const std::string &text)
{
    try {
        platform::replaceFile(path, text);
        return true;
    } catch (const xbase::Error &) {
        return false;
    }
}

// The rest of a swap whose staged files are complete: what is still in the target goes
// aside unless that step was done, then the staged files move in.
bool finishSwap(const std::string &staging, const std::string &target, char kind)
{
    if (!exists(staging + kMovingMark)) {
        if (!moveAside(staging, target, replacedNames(kind, prefixed(staging, kNewPrefix)))) return false;
        if (!writeMark(staging + kMovingMark, "")) return false;
        restoreStep("moving");
    }
    if (!moveIn(staging, target)) return false;
    cleanUp(staging);
    return true;
}

} // namespace

void setRestoreStepHook(RestoreStepHook hook)
{
    stepHook() = std::move(hook);
}

void restoreStep(std::string_view step)
{
    if (stepHook()) stepHook()(step);
}

std::string stagingFolderOf(const std::string &target)
{
    return parentOf(target) + kStagingPrefix + baseName(target) + "/";
}

std::unique_ptr<Staging> Staging::create(const std::string &target, char kind)
{
    const std::string folder = stagingFolderOf(target);
    if (exists(withoutSlash(folder)) && !recoverStaging(folder)) return nullptr;
    std::error_code ec;
    if (!fs::create_directory(withoutSlash(folder), ec) || ec) return nullptr;
    std::unique_ptr<Staging> staging(new Staging);
    staging->folder_ = folder;
    staging->target_ = platform::withSlash(target);
    staging->kind_ = kind;
    staging->lock_ = takeLock(folder);
    if (staging->lock_ < 0) {
        staging->done_ = true; // someone else's now
        return nullptr;
    }
    return staging;
}

Staging::~Staging()
{
    if (!done_) cleanUp(folder_);
    if (lock_ >= 0) ::close(lock_);
}

std::string Staging::stagedPath(const std::string &name) const
{
    return folder_ + kNewPrefix + name;
}

std::vector<std::string> Staging::staged() const
{
    return prefixed(folder_, kNewPrefix);
}

bool Staging::markComplete()
{
    syncQuietly(folder_);
    if (!writeMark(folder_ + kCompleteMark, std::string(1, kind_) + "\n" + baseName(target_) + "\n"))
        return false;
    restoreStep("complete");
    return true;
}

bool Staging::swapIn(bool &busy)
{
    busy = false;
    std::vector<std::unique_ptr<xbase::DbfTable>> held;
    const std::vector<std::string> names = replacedNames(kind_, staged());
    if (!holdTables(target_, names, held)) {
        busy = true;
        return false;
    }
    if (!moveAside(folder_, target_, names) || !writeMark(folder_ + kMovingMark, "")) {
        moveBack(folder_, target_);
        // A file that could not go back stays for the recovery, which rolls forward.
        done_ = !prefixed(folder_, kOldPrefix).empty();
        return false;
    }
    restoreStep("moving");
    held.clear();
    // Past this point the restore only goes forward; a failure leaves the marked folder to
    // the next recovery.
    done_ = true;
    if (!moveIn(folder_, target_)) return false;
    cleanUp(folder_);
    return true;
}

bool recoverStaging(const std::string &stagingFolder)
{
    const std::string folder = platform::withSlash(stagingFolder);
    const std::string name = baseName(folder);
    if (!name.starts_with(kStagingPrefix)) return false;
    const int lock = takeLock(folder);
    if (lock < 0) return false;
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    std::ifstream mark(folder + kCompleteMark);
    std::string kind, targetName;
    if (!mark || !std::getline(mark, kind) || !std::getline(mark, targetName)) {
        cleanUp(folder);
        return true;
    }
    // The mark names the folder the staging folder was made for, and nothing else.
    if (kind.size() != 1 || targetName != name.substr(std::string(kStagingPrefix).size())) return false;
    const std::string target = parentOf(folder) + targetName + "/";
    std::error_code ec;
    fs::create_directory(target, ec);
    std::vector<std::unique_ptr<xbase::DbfTable>> held;
    if (!holdTables(target, replacedNames(kind[0], prefixed(folder, kNewPrefix)), held)) return false;
    return finishSwap(folder, target, kind[0]);
}

void recoverStagingIn(const std::string &folder)
{
    if (baseName(folder).starts_with(kStagingPrefix)) recoverStaging(folder);
}

void installRestoreRecovery()
{
    core::setFolderRecovery(recoverStagingIn);
}

} // namespace database
