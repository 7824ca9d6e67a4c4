// DELDATABASE: erasing a database's own files, then its folder, and its grouping folder when
// that is left empty.
#include <filesystem>

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

// The erase order; each name with its memo file right after the table.
const std::vector<std::string> &eraseOrder()
{
    // The header table comes first, so if it cannot be erased the rest of the set is still
    // untouched. Files with names not listed here are left alone and reported as remaining, which
    // keeps the folder.
    static const std::vector<std::string> names = {
        "pwhabita.dbf", "pwhabita.fpt", "pwabund.dbf", "pwabund.fpt", "remarks.dbf", "remarks.fpt",
        "associa.dbf",  "associa.fpt",  "syndiat.dbf", "syndiat.fpt", "pwhabita.cdx", "pwabund.cdx",
        "remarks.cdx",  "associa.cdx",  "syndiat.cdx", "pwdesk.set",  "table.dbf",    "table.fpt",    "table.cdx",
        "table.dbs",    "pwadmin.dbf",  "pwadmin.fpt", "pwadmin.cdx"};
    return names;
}

// The length test keeps a lone "/" from becoming empty; "/data/a//" becomes "/data/a".
std::string withoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

} // namespace

void DELDATABASE()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || !global->Closed()) return;
    selectForAction("delete", _DELDATABASE, 5);
}

// False means nothing was touched: no entry, a No, or tables in use. Once erasing has begun the
// result is true, even when a file could not be removed.
bool _DELDATABASE(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    if (!core::prompt().yesNo("Are you sure you want to delete the database '" + entry->name + "'")) return false;
    const std::string folder = platform::withSlash(entry->path);
    // Every table present is held before the first change, so use by someone else is found while
    // the database is still whole.
    auto hold = DatabaseHold::take(folder);
    if (!hold) {
        core::prompt().stop("The database is currently in use by someone else");
        return false;
    }
    if (const core::ACCESS *access = core::OACCESS())
        platform::writeProfileString(access->cIniFile, "Forms", entry->name, "");
    for (const std::string &name : eraseOrder()) {
        const auto path = platform::findFile(folder, name);
        if (!path) continue;
        std::error_code ec;
        // The file was found just before, so a remove that reports nothing erased is a failure
        // here too.
        if (!fs::remove(*path, ec) || ec) {
            core::prompt().stop("Unable to delete the database completely");
            return true;
        }
    }
    // The tables are closed before the folder is listed and removed.
    hold->release();

    std::vector<std::string> remaining;
    std::error_code ec;
    for (const auto &file : fs::directory_iterator(folder, ec)) remaining.push_back(file.path().filename().string());
    // Directory order is unspecified; sorting gives the message a stable order.
    std::sort(remaining.begin(), remaining.end());
    if (!remaining.empty()) {
        std::string text = "Unable to remove database '" + withoutSlash(folder) +
                           "' completely.\r\nDirectory: " + withoutSlash(folder) +
                           "\r\nRemaining files are '" + remaining.front() + "'";
        for (size_t i = 1; i < remaining.size(); ++i)
            text += ", '" + remaining[i] + "'";
        core::prompt().alert(text);
    }
    // This removes only an empty folder, so remaining files make it fail and the grouping folder
    // is then left alone.
    if (fs::remove(withoutSlash(folder), ec) && !ec) {
        // Below a grouping folder: that folder goes too when nothing else is in it.
        const fs::path group = fs::path(withoutSlash(folder)).parent_path();
        const std::string root = withoutSlash(areaRoot(entry->area == "C"));
        // With root "/data", "/data/meadows/plot1" has the group "/data/meadows", which goes if
        // empty, while "/data/plot1" has the root as its parent, which stays. A group that still
        // holds other databases makes the remove fail, and that error is deliberately without
        // effect.
        if (!group.empty() && !platform::equalsNoCase(withoutSlash(group.string()), root)) fs::remove(group, ec);
    }
    clearRecentDatabases();
    return true;
}

} // namespace database
