// What the database commands share: the installed dialogs and hooks, the checks of the
// dialogs' texts, target paths and the exclusive hold of a database's tables.
#include "database/db_common.h"

#include <algorithm>
#include <filesystem>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

// Supplies what the database commands have in common. Commands reach their dialogs through
// commandWindows and neighbouring modules through commandHooks, both of which fall back to
// built-in behaviour when nothing is installed. Target paths are built by targetPath from an area
// root, a grouping folder and a name, and the checks on them tell the user why they refuse.
// DatabaseHold keeps a database's tables open for the length of an operation and closes them on
// release or destruction.
CommandWindows defaultWindows;
// Null selects defaultWindows. The pointer is not owned, so an installed object must outlive its
// use or be replaced with null first.
CommandWindows *installedWindows = nullptr;

// The tables of the database set (each with its index and memo files in the set).
const std::vector<std::string> &setTables()
{
    static const std::vector<std::string> tables = {kHeaderTable, kSpeciesTable, kRemarksTable,
                                                    kAdminTable,  "associa.dbf", "syndiat.dbf"};
    return tables;
}

// File names are compared in lower case, so "PWHABITA.DBF" and "pwhabita.dbf" count as the same
// member of the set.
bool inDatabaseSet(const std::string &fileName)
{
    const std::string lower = platform::asciiLower(fileName);
    return std::any_of(databaseFileNames().begin(), databaseFileNames().end(),
                       [&](const std::string &name) { return platform::asciiLower(name) == lower; });
}

} // namespace

CommandWindows &commandWindows()
{
    return installedWindows ? *installedWindows : defaultWindows;
}

void setCommandWindows(CommandWindows *windows)
{
    installedWindows = windows;
}

CommandHooks &commandHooks()
{
    // The one shared instance is returned by reference, so hooks assigned through it stay in force
    // for later calls.
    static CommandHooks hooks;
    return hooks;
}

std::string trimmedText(const std::string &text)
{
    return std::string(platform::trimBlanks(text));
}

std::string folderOutsideMessage(const std::string &folder)
{
    return "The folder '" + folder + "' lies outside the data folder";
}

std::string targetNotEmptyMessage(const std::string &target)
{
    return "The folder " + target + " holds other files than a database";
}

bool validFolderText(const std::string &root, const std::string &folder)
{
    const std::string text = trimmedText(folder);
    // No grouping folder is a valid choice: the database then lies directly under the root.
    if (text.empty()) return true;
    if (!core::VALIDDBFNAME(text)) return false;
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(fs::path(root), ec);
    const fs::path resolved = fs::weakly_canonical(fs::path(root) / text, ec);
    // The paths are compared part by part after ".." and links are resolved. With root "/data",
    // "../database" resolves to "/database", whose part "database" differs from "data", whereas a
    // plain text prefix test would let it through. A text such as "a/.." resolves to the root
    // itself and is refused too.
    const auto [b, r] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    // The resolved path must go one level below the root itself.
    if (ec || b != base.end() || r == resolved.end() || (b == base.end() && *r == "")) {
        core::prompt().alert(folderOutsideMessage(text));
        return false;
    }
    return true;
}

std::string areaRoot(bool central)
{
    const core::ACCESS *access = core::OACCESS();
    if (!access) return {};
    // The central root applies only on a network installation; elsewhere the local root is used
    // even when central is asked for.
    return platform::withSlash(central && access->lIsNetwork ? access->cRemPwDir : access->cLocPwDir);
}

// Folder and name are trimmed and put in lower case: " Meadows " and "Plot1" give "meadows/plot1"
// under the root, with a closing slash that callers rely on when comparing paths.
std::string targetPath(const std::string &root, const std::string &folder, const std::string &name)
{
    const std::string group = platform::asciiLower(trimmedText(folder));
    const std::string base = platform::asciiLower(trimmedText(name));
    return platform::withSlash(platform::resolveFile(root, group.empty() ? base : group + "/" + base));
}

TargetForm targetForm(const std::string &caption, const std::string &name, const std::string &folder, int area)
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *global = core::OGLOBAL();
    TargetForm form;
    form.caption = caption;
    form.name = name;
    form.folder = folder;
    if (global)
        for (const std::string &f : global->aFolders)
            if (!platform::trimBlanks(f).empty()) form.folders.push_back(f);
    form.area = area;
    form.areaEnabled = access && access->lIsNetwork && access->nLevel == 0;
    return form;
}

std::string targetOf(const TargetForm &form)
{
    // In this form area 1 means the central root, while DBASEEXIST and the create dialog use 2 for
    // it.
    return targetPath(areaRoot(form.area == 1), form.folder, form.name);
}

bool overwriteRefused(const std::string &name)
{
    return !core::prompt().noYes("Database " + name + " already exists. Overwrite ?");
}

// True means stop: something is there and the user declined to overwrite it. With anyFile a single
// leftover file of the set is enough to ask; without it the folder must be recognised as a
// database.
bool DBASEEXIST(int area, const std::string &name, const std::string &folder, bool anyFile)
{
    const std::string target = targetPath(areaRoot(area == 2), folder, name);
    const bool exists = anyFile ? !databaseFilesIn(target).empty() : isDatabaseFolder(target);
    return exists && overwriteRefused(trimmedText(name));
}

// Stricter than DBASEEXIST: a subfolder or a file outside the set refuses at once, without a
// question. A missing or empty folder passes silently, and a folder with only files of the set
// leads to one overwrite question.
bool targetRefused(const std::string &target, const std::string &name)
{
    std::error_code ec;
    if (!fs::is_directory(target, ec)) return false;
    bool any = false;
    for (const auto &entry : fs::directory_iterator(target, ec)) {
        if (entry.is_directory() || !inDatabaseSet(entry.path().filename().string())) {
            core::prompt().alert(targetNotEmptyMessage(target));
            return true;
        }
        any = true;
    }
    return any && overwriteRefused(trimmedText(name));
}

bool RANGEOKE(long min, long max)
{
    const char *refusal = nullptr;
    // The maximum is tested first, so 0/0 is reported as a missing range. 10/5 gets the second
    // message, 0/50 the third, and 1/1 passes.
    if (max == 0)
        refusal = "Define a range (min/max) for releve numbers";
    else if (min > max)
        refusal = "Max. releve number must be > then min. releve number";
    else if (min == 0)
        refusal = "Min. releve number must be > than 0";
    if (refusal) core::prompt().alert(refusal);
    return !refusal;
}

// ---- exclusive hold ---------------------------------------------------------------------------

struct DatabaseHold::Held {
    std::unique_ptr<xbase::DbfTable> table;
};

// Null means that a table could not be opened. Tables that do not exist are skipped, so a folder
// without tables yields a valid, empty hold.
std::unique_ptr<DatabaseHold> DatabaseHold::take(const std::string &folder)
{
    std::unique_ptr<DatabaseHold> hold(new DatabaseHold);
    for (const std::string &name : setTables()) {
        const auto path = platform::findFile(folder, name);
        if (!path) continue;
        try {
            auto held = std::make_unique<Held>();
            held->table = xbase::DbfTable::open(*path, {false, false});
            hold->held_.push_back(std::move(held));
        } catch (const xbase::Error &) {
            // Leaving here destroys the partial hold, whose destructor closes the tables opened so
            // far.
            return nullptr;
        }
    }
    return hold;
}

DatabaseHold::~DatabaseHold()
{
    release();
}

void DatabaseHold::release()
{
    // Each close runs in its own handler, because the destructor also comes through here. Clearing
    // the list makes a second release harmless.
    for (auto &held : held_)
        if (held->table) core::MYHANDLER([&] { held->table->close(); });
    held_.clear();
}

bool DatabaseHold::pack()
{
    for (auto &held : held_) {
        // The identification results are not the database's to pack.
        const std::string name = platform::asciiLower(fs::path(held->table->path()).filename().string());
        if (name == "associa.dbf" || name == "syndiat.dbf") continue;
        // A result from the handler means the pack failed. Work stops there, and tables packed
        // earlier stay packed.
        if (core::MYHANDLER([&] { held->table->pack(); })) return false;
    }
    return true;
}

std::vector<std::string> setTableNames()
{
    return setTables();
}

// An installed hook takes precedence over the registered opener; with neither, the call does
// nothing.
void openHeaderBrowse()
{
    if (commandHooks().openHeaderBrowse)
        commandHooks().openHeaderBrowse();
    else if (HeaderBrowseOpener *opener = headerBrowseOpener())
        opener->openHeaderBrowse();
}

void closeHeaderBrowse()
{
    if (commandHooks().closeHeaderBrowse)
        commandHooks().closeHeaderBrowse();
    else if (HeaderBrowseOpener *opener = headerBrowseOpener())
        opener->closeHeaderBrowse();
}

void clearRecentDatabases()
{
    if (commandHooks().clearRecentDatabases) commandHooks().clearRecentDatabases();
}

void selectForAction(const std::string &title, const std::function<bool(const core::DbfEntryPtr &)> &action,
                     int helpTopic)
{
    if (commandHooks().selectDatabase)
        commandHooks().selectDatabase(title, action, helpTopic);
    else
        SELECTDATABASE(false, title, action, helpTopic);
}

void onOpenOrChosen(const std::string &title, const std::function<bool(const core::DbfEntryPtr &)> &action,
                    int helpTopic)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    if (global->aDbfSels.size() == 1) {
        global->SaveDbStatus();
        // The action's result is not used on this path; the browse status is restored whether it
        // reports true or false.
        action(global->aDbfSels.front());
        global->RestDbStatus();
        return;
    }
    selectForAction(title, action, helpTopic);
}

bool eraseDatabaseFiles(const std::string &folder)
{
    for (const std::string &path : databaseFilesIn(folder)) {
        std::error_code ec;
        fs::remove(path, ec);
        // Only a real error counts as failure; a file that vanished after the listing does not.
        // Files erased before the error are gone.
        if (ec) return false;
    }
    return true;
}

} // namespace database
