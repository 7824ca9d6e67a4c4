// Renaming or moving a database, and copying one in from any folder or out to any folder.
// Only the database's own files are erased in a target; a move across file systems copies
// (with the files' times, index files after their tables, so the next open does not take
// every index for stale), checks the copies and only then erases the source.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/made_folders.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string lastName(const std::string &folder)
{
    return fs::path(withoutSlash(folder)).filename().string();
}

bool samePath(const std::string &a, const std::string &b)
{
    std::error_code ec;
    const fs::path ca = fs::weakly_canonical(withoutSlash(a), ec), cb = fs::weakly_canonical(withoutSlash(b), ec);
    return ca == cb;
}

// The browse state is saved around the command when one database is open.
class BrowseState
{
  public:
    BrowseState()
    {
        global_ = core::OGLOBAL();
        saved_ = global_ && global_->aDbfSels.size() == 1;
        if (saved_) global_->SaveDbStatus();
    }
    ~BrowseState()
    {
        if (saved_) global_->RestDbStatus();
    }

  private:
    core::GLOBAL *global_ = nullptr;
    bool saved_ = false;
};

// The tables, with their memo files, that copying carries over; the first three must arrive.
const std::vector<std::string> &copiedFiles()
{
    static const std::vector<std::string> names = {"pwhabita.fpt", "pwhabita.dbf", "pwabund.fpt", "pwabund.dbf",
                                                   "remarks.fpt",  "remarks.dbf",  "PwAdmin.fpt", "PwAdmin.dbf",
                                                   "associa.fpt",  "associa.dbf",  "syndiat.fpt", "syndiat.dbf"};
    return names;
}
constexpr size_t kRequiredCopies = 6;

// Copies the database's tables from `source` to `target`; false when a required one failed.
bool copyTables(const std::string &source, const std::string &target)
{
    for (size_t i = 0; i < copiedFiles().size(); ++i) {
        const auto from = platform::findFile(source, copiedFiles()[i]);
        if (!from) continue;
        const std::string to = platform::resolveFile(target, fs::path(*from).filename().string());
        if (!core::FCOPY(*from, to) && i < kRequiredCopies) return false;
    }
    return true;
}

// An open database follows its files: the entries kept to reopen it afterwards name the new
// folder, or the reopening would look for the old one.
void followRename(const std::string &source, const std::string &target)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    const auto isSource = [&](const core::DbfEntryPtr &e) { return e && samePath(e->path, source); };
    std::vector<std::vector<core::DbfEntryPtr> *> kept = {&global->aDbfSels, &global->aStatus.aDbfSels};
    if (std::none_of(kept.begin(), kept.end(),
                     [&](const auto *sels) { return std::any_of(sels->begin(), sels->end(), isSource); }))
        return;
    global->ReadDatabases();
    const auto moved = std::find_if(global->aDbfNames.begin(), global->aDbfNames.end(),
                                    [&](const core::DbfEntryPtr &e) { return samePath(e->path, target); });
    if (moved == global->aDbfNames.end()) return;
    for (auto *sels : kept)
        std::replace_if(sels->begin(), sels->end(), isSource, *moved);
}

bool isIndexFile(const fs::path &file)
{
    return platform::asciiLower(file.extension().string()) == ".cdx";
}

// Room in `target` for the files still to copy.
bool roomFor(const std::vector<fs::path> &files, size_t from, const std::string &target)
{
    uint64_t bytes = 0;
    std::error_code ec;
    for (size_t i = from; i < files.size(); ++i)
        bytes += fs::file_size(files[i], ec);
    const long long free = freeDiskSpace(target);
    return free >= 0 && uint64_t(free) >= bytes;
}

} // namespace

bool moveFiles(const std::string &source, const std::string &target, bool copyAcross)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(source, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    size_t moved = 0;
    for (; !copyAcross && moved < files.size(); ++moved) {
        if (std::rename(files[moved].c_str(), (fs::path(target) / files[moved].filename()).c_str()) == 0) continue;
        if (errno != EXDEV) return false;
        copyAcross = true;
        break;
    }
    if (moved == files.size()) return true;
    // Across file systems: copy all, check all, then erase the sources. An index file is
    // written after its table, so it is never older than the table even where its times
    // could not be kept.
    std::stable_partition(files.begin() + std::ptrdiff_t(moved), files.end(),
                          [](const fs::path &file) { return !isIndexFile(file); });
    if (!roomFor(files, moved, target)) return false;
    std::vector<fs::path> copies;
    bool ok = true;
    for (size_t i = moved; ok && i < files.size(); ++i) {
        const fs::path to = fs::path(target) / files[i].filename();
        copies.push_back(to);
        ok = core::FCOPY(files[i].string(), to.string()); // keeps the source's times
    }
    for (size_t i = 0; ok && i < copies.size(); ++i) {
        if (platform::asciiLower(copies[i].extension().string()) != ".dbf") continue;
        try {
            xbase::DbfTable::open(copies[i].string(), {true, true})->close();
        } catch (const xbase::Error &) {
            ok = false;
        }
    }
    if (!ok) {
        for (const fs::path &copy : copies) fs::remove(copy, ec);
        return false;
    }
    for (size_t i = moved; i < files.size(); ++i) fs::remove(files[i], ec);
    return true;
}

void RENAMEDATABASE()
{
    BrowseState state;
    selectForAction("rename", _RENAMEDATABASE, 11);
}

bool _RENAMEDATABASE(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    const core::ACCESS *access = core::OACCESS();
    core::GLOBAL *global = core::OGLOBAL();
    const bool networked = access && access->lIsNetwork;
    std::string caption = "Rename database " + entry->name;
    if (networked) caption += entry->area == "C" ? " (Common  area)" : " (private area)";
    const std::string folder = global ? global->FolderOf(*entry) : std::string();
    TargetForm form = targetForm(caption, entry->name, folder, networked && entry->area == "C" ? 1 : 2);
    const std::string source = platform::withSlash(entry->path);
    const auto accept = [&](const TargetForm &f) {
        if (!core::VALIDDBFNAME(trimmedText(f.name)) || !validFolderText(areaRoot(f.area == 1), f.folder))
            return false;
        const std::string target = targetOf(f);
        return samePath(source, target) || !targetRefused(target, f.name);
    };
    if (!commandWindows().target(false, form, accept)) return false;

    const std::string target = targetOf(form);
    if (samePath(source, target)) {
        core::prompt().alert("Source and target are the same");
        return false;
    }
    CLOSEDATABASE(true);
    auto hold = DatabaseHold::take(source);
    auto targetHold = DatabaseHold::take(target);
    if (!hold || !targetHold) {
        core::prompt().stop(kInUseMessage);
        return false;
    }
    core::MadeFolders made(target);
    if (!core::VALIDDIR(target, false)) {
        core::prompt().alert("Unable to create " + target);
        return false;
    }
    eraseDatabaseFiles(target);
    targetHold->release();
    if (!moveFiles(source, target)) {
        core::prompt().alert("Unable to move the database to " + target);
        return false;
    }
    made.keep();
    hold->release();
    // Renamed into a folder of its own name, the old folder stays as the grouping folder.
    if (!platform::equalsNoCase(trimmedText(form.name), trimmedText(form.folder))) {
        std::error_code ec;
        if (!fs::remove(withoutSlash(source), ec) || ec)
            core::prompt().alert("Unable to remove " + source + ". Please remove by hand");
    }
    followRename(source, target);
    clearRecentDatabases();
    return true;
}

void COPYFROM()
{
    BrowseState state;
    const std::string folder = core::GETDIR();
    if (folder.empty()) return;
    if (!isDatabaseFolder(platform::withSlash(folder))) {
        core::prompt().alert("One or more files of the database are missing in " + folder);
        return;
    }
    _COPYFROM(folder);
}

bool _COPYFROM(const std::string &folder)
{
    const std::string source = platform::withSlash(folder);
    TargetForm form =
        targetForm("Copy database from " + source + " to...", core::STRCAPFIRST(lastName(source)), "", 2);
    const auto accept = [](const TargetForm &f) {
        return core::VALIDDBFNAME(trimmedText(f.name)) && validFolderText(areaRoot(f.area == 1), f.folder) &&
               !DBASEEXIST(f.area == 1 ? 2 : 1, f.name, f.folder);
    };
    if (!commandWindows().target(true, form, accept)) return false;
    const std::string target = targetOf(form);
    if (samePath(source, target)) {
        core::prompt().alert("Source and target are the same");
        return false;
    }
    if (!core::VALIDDIR(target, false)) {
        core::prompt().alert("Unable to create " + target);
        return false;
    }
    auto hold = DatabaseHold::take(target);
    if (!hold) {
        core::prompt().stop(kInUseMessage);
        return false;
    }
    eraseDatabaseFiles(target);
    hold->release();
    copyTables(source, target);
    if (core::GLOBAL *global = core::OGLOBAL()) global->ReadDatabases();
    return true;
}

void COPYTO()
{
    BrowseState state;
    selectForAction("copy to...", _COPYTO, 123);
}

bool _COPYTO(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    const std::string chosen = core::GETDIR();
    if (chosen.empty()) return false;
    const std::string target = platform::withSlash(chosen);
    if (isDatabaseFolder(target) &&
        !core::prompt().yesNo("A Plotwise database already exists in the target directory. Overwrite?"))
        return false;
    auto hold = DatabaseHold::take(target);
    if (!hold) {
        core::prompt().stop(kInUseMessage);
        return false;
    }
    // Index files left in the target belong to the tables being replaced.
    for (const std::string &path : databaseFilesIn(target))
        if (platform::asciiLower(fs::path(path).extension().string()) == ".cdx") {
            std::error_code ec;
            fs::remove(path, ec);
        }
    hold->release();
    if (copyTables(platform::withSlash(entry->path), target))
        core::prompt().info("Copy process completed!");
    else
        core::prompt().alert("The copy process was not successfull");
    return false;
}

} // namespace database
