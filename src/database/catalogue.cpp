// DBASETREE, SELECTOKE, SELECTDATABASE, OPENDATABASE, OPENMRUDBASE and REOPENDATABASE.
#include "database/catalogue.h"

#include "core/access.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/opendb.h"
#include "platform/ascii.h"

#include <algorithm>
#include <map>

namespace database
{

namespace
{

// Turns the global list of databases into a tree, lets the user choose from it and opens the
// choice. OPENDATABASE calls SELECTDATABASE, which passes a request to the installed window;
// SELECTOKE stores the choice in aDbfSels, where OPENDATABASE reads it. entryFolder derives the
// grouping folder from an entry's path, and both the tree and the recently-used text rest on it;
// OPENMRUDBASE takes that text apart again to find the entry. The window, the browse and the
// recently-used list are unowned pointers that stay null until installed, so they are tested
// before use.
HeaderBrowseOpener *installedOpener = nullptr;
DatabaseMru *installedMru = nullptr;
CatalogueWindow *installedWindow = nullptr;
std::function<void()> newDatabaseCommand;

// Any area but "C", the empty one of a single-user installation included, gets the local root.
// Without access settings the root is empty, and entryFolder then files no entry.
std::string areaRoot(const std::string &area)
{
    const core::ACCESS *access = core::OACCESS();
    if (!access) return {};
    return area == "C" ? access->cRemPwDir : access->cLocPwDir;
}

void logLeftOut(const core::DbfEntry &entry)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    // The log is opened only when there is something to write.
    if (!log->lOpen) log->Open();
    log->Write(std::string_view(), "Database " + platform::asciiUpper(entry.name) + " in " + entry.path +
                                       " is not one or two levels below its data folder: not listed");
}

bool byName(const core::DbfEntryPtr &a, const core::DbfEntryPtr &b)
{
    return platform::asciiLower(a->name) < platform::asciiLower(b->name);
}

// The nodes of one area: a node per species list, below it a node per grouping folder.
std::vector<DbNode> listNodes(const std::vector<std::pair<core::DbfEntryPtr, std::string>> &filed)
{
    // emplace keeps the first spelling, so "Dutch" and "DUTCH" share one node captioned as the
    // first one met. The map also puts the lists in alphabetical order.
    std::map<std::string, std::string> lists; // lower case -> first spelling
    for (const auto &[entry, folder] : filed)
        lists.emplace(platform::asciiLower(platform::trimBlanks(entry->flora)),
                      std::string(platform::trimBlanks(entry->flora)));
    std::vector<DbNode> nodes;
    for (const auto &[key, list] : lists) {
        DbNode node{list, "BookClose", {}, {}};
        std::map<std::string, DbNode> folders; // lower case; the area root ("") first
        for (const auto &[entry, folder] : filed) {
            if (platform::asciiLower(platform::trimBlanks(entry->flora)) != key) continue;
            if (folder.empty()) {
                node.databases.push_back(entry);
                continue;
            }
            DbNode &child = folders[platform::asciiLower(folder)];
            // An empty caption shows that operator[] has just made this node. Folders that differ
            // only in case therefore share one node, captioned after the first of them.
            if (child.caption.empty()) child = {core::STRCAPFIRST(folder), "FoldClose", {}, {}};
            child.databases.push_back(entry);
        }
        std::sort(node.databases.begin(), node.databases.end(), byName);
        // The map already orders the folders by name; only the databases inside each one need
        // sorting.
        for (auto &[k, child] : folders) {
            std::sort(child.databases.begin(), child.databases.end(), byName);
            node.children.push_back(std::move(child));
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

std::optional<std::string> entryFolder(const core::DbfEntry &entry)
{
    const std::string root = areaRoot(entry.area);
    // The path must be longer than the root and begin with it, compared without case. An entry
    // lying in the root folder itself is refused as well.
    if (root.empty() || entry.path.size() <= root.size() ||
        platform::asciiLower(entry.path.substr(0, root.size())) != platform::asciiLower(root))
        return std::nullopt;
    // With root "/data/", "/data/coast/" gives "", "/data/Dunes/coast/" gives "Dunes", and
    // "/data/a/b/c/" gives nothing because it lies three levels down.
    std::string relative = entry.path.substr(root.size());
    if (!relative.empty() && relative.back() == '/') relative.pop_back();
    const auto slash = relative.find('/');
    if (slash == std::string::npos) return std::string();
    if (relative.find('/', slash + 1) != std::string::npos) return std::nullopt;
    return relative.substr(0, slash);
}

std::string mruItemText(const core::DbfEntry &entry)
{
    std::string item = entry.name;
    // An entry that cannot be filed is written without a folder, just like one in the area root.
    const std::string folder = entryFolder(entry).value_or(std::string());
    if (!folder.empty()) item += " - " + folder;
    item += "\t";
    // OPENMRUDBASE takes the first letter after the tab as the area code, so these words must keep
    // beginning with "C" and "P".
    item += entry.area == "C" ? "Common" : entry.area == "P" ? "Private" : "";
    return item;
}

std::vector<DbNode> DBASETREE(bool bothAreas)
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return {};
    const bool networked = access && access->lIsNetwork;
    std::vector<std::string> areas;
    // One pass with an empty area; the area test below is skipped on a single-user installation,
    // so every entry is considered.
    if (!networked)
        areas = {""};
    else if (bothAreas)
        areas = {"C", "P"};
    else
        areas = {"P"};

    std::vector<DbNode> roots;
    for (const std::string &area : areas) {
        std::vector<std::pair<core::DbfEntryPtr, std::string>> filed;
        for (const core::DbfEntryPtr &entry : global->aDbfNames) {
            if (!entry || (networked && entry->area != area)) continue;
            const auto folder = entryFolder(*entry);
            if (!folder) {
                logLeftOut(*entry);
                continue;
            }
            filed.emplace_back(entry, *folder);
        }
        std::vector<DbNode> lists = listNodes(filed);
        // A single-user tree has no area node on top, so the first pass is the whole result.
        if (!networked) return lists;
        const std::string root = areaRoot(area);
        roots.push_back({std::string(area == "C" ? "Common (" : "Private (") + root + ")", "_computer", {},
                         std::move(lists)});
    }
    return roots;
}

HeaderBrowseOpener *headerBrowseOpener()
{
    return installedOpener;
}
void installHeaderBrowseOpener(HeaderBrowseOpener *opener)
{
    installedOpener = opener;
}
DatabaseMru *databaseMru()
{
    return installedMru;
}
void installDatabaseMru(DatabaseMru *list)
{
    installedMru = list;
}
void installCatalogueWindow(CatalogueWindow *window)
{
    installedWindow = window;
}
void setNewDatabaseCommand(std::function<void()> command)
{
    newDatabaseCommand = std::move(command);
}

bool SELECTDATABASE(bool multi, const std::string &title, const CatalogueAction &action, int helpTopic)
{
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (!global) return false;
    const bool networked = access && access->lIsNetwork;
    const int level = access ? access->nLevel : 0;
    if (global->aDbfNames.empty()) {
        // Only a single-user installation or a user of level 0 is offered a new database. The
        // result is false even after one was created, so the caller opens nothing.
        if (!networked || level == 0) {
            if (core::prompt().yesNo("No database found. Create one?") && newDatabaseCommand) newDatabaseCommand();
        } else {
            core::prompt().alert("No database found");
        }
        return false;
    }
    CatalogueRequest request{multi, true, action, helpTopic};
    // Actions are limited for levels above 0: on a network they see the local area only, on a
    // single-user installation they are refused. The picker itself is open to all levels.
    if (action && level > 0) {
        if (networked) {
            request.bothAreas = false;
        } else {
            core::prompt().alert("You have no permission to " + platform::asciiLower(title));
            return false;
        }
    }
    if (!installedWindow) return false;
    const bool picked = installedWindow->select(request);
    // An action has done its work inside the dialog, so callers are told of a choice only in
    // picker mode.
    return !action && picked;
}

bool SELECTOKE(const std::vector<core::DbfEntryPtr> &entries, const std::vector<int> &chosen, int)
{
    core::GLOBAL *global = core::OGLOBAL();
    std::vector<core::DbfEntryPtr> picked;
    // Positions outside the list are dropped; the rest keep the order of `chosen`.
    for (int position : chosen)
        if (position >= 0 && size_t(position) < entries.size()) picked.push_back(entries[size_t(position)]);
    if (picked.empty()) {
        core::prompt().alert("Select a database(s) first");
        return false;
    }
    // This comes after the test for an empty choice, so pressing OK with nothing chosen leaves the
    // open browse and the old selection as they were.
    if (global && !global->aDbfSels.empty() && installedOpener) installedOpener->closeHeaderBrowse();
    if (global) global->aDbfSels = picked;
    return true;
}

namespace
{

void resetMessageLog()
{
    if (core::ERRORS *log = core::OERRORS()) log->Close(true);
}

} // namespace

void OPENDATABASE(bool multi)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || !SELECTDATABASE(multi, "open", {}, 9)) return;
    // Several databases go straight to the multi-database browse; they are neither opened here nor
    // put in the recently-used list.
    if (global->aDbfSels.size() > 1) {
        if (installedOpener) installedOpener->openMultiBrowse();
        return;
    }
    if (global->aDbfSels.empty()) return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    resetMessageLog();
    if (_OPENDATABASE(entry)) {
        // Saved only after the open succeeded, so a database that fails to open does not reach the
        // list.
        if (installedMru) installedMru->save(mruItemText(*entry));
        if (installedOpener) installedOpener->openHeaderBrowse();
    } else {
        core::prompt().alert("Unable to open database " + platform::asciiUpper(entry->name));
        CLOSEDATABASE();
    }
}

void OPENMRUDBASE(const std::string &item, DatabaseMru &list)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    const auto tab = item.find('\t');
    // "coast - Dunes", a tab and "Private" give name "coast", folder "Dunes" and area "P". Without
    // a tab the whole item is the label and the area stays empty.
    const std::string label = item.substr(0, tab);
    const std::string area =
        tab == std::string::npos || tab + 1 >= item.size() ? std::string() : std::string(1, item[tab + 1]);
    std::string name = label, folder;
    if (const auto dash = label.find(" - "); dash != std::string::npos) {
        name = label.substr(0, dash);
        folder = label.substr(dash + 3);
    }
    const core::DbfEntryPtr entry = global->DbfInfo(name, area, folder);
    if (!entry) {
        core::prompt().alert("Unable to open database " + platform::asciiUpper(label));
        return;
    }
    // The current browse is closed only once the entry is found, so an outdated item does not
    // disturb the open database.
    if (installedOpener) installedOpener->closeHeaderBrowse();
    resetMessageLog();
    if (_OPENDATABASE(entry)) {
        list.save(item);
        // There is no picker on this path, so the selection is set here, before the browse opens.
        global->aDbfSels = {entry};
        if (installedOpener) installedOpener->openHeaderBrowse();
    } else {
        CLOSEDATABASE();
    }
}

void REOPENDATABASE()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    // The entry is kept in a local and put back after the browse is closed, so reopening does not
    // depend on what closing does to aDbfSels.
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    if (installedOpener) installedOpener->closeHeaderBrowse();
    global->aDbfSels = {entry};
    if (_OPENDATABASE(entry)) {
        if (installedOpener) installedOpener->openHeaderBrowse(true);
    } else {
        CLOSEDATABASE();
    }
}

} // namespace database
