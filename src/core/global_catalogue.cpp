// The database catalogue: finding the database folders of the data areas, reading and
// rewriting their pwdesk.set, the header-table check, the binding dialog, and the list of
// distribution maps.
#include "core/global.h"

#include "core/access.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace core
{

namespace
{

// The header table is read under an alias of its own, so that a scan while a database is
// open neither fails on nor closes that database's "hab".
constexpr const char *kScanAlias = "__scanhab";

// Stands in the dialog for the dictionary whose stored name is empty. DefFlora compares the answer
// with this same text to get back to the empty name, so the label and the test must stay one
// constant.
constexpr const char *kDefaultDictionary = "Default dictionary";

std::optional<long> wholeNumber(const xbase::Value &value)
{
    if (!value.isNumber()) return std::nullopt;
    const double v = value.num();
    // The limit keeps the cast below well inside a 64-bit long, since converting an infinite or
    // too large double is undefined. The cast cuts off the fraction, so 12.9 becomes 12 and -12.9
    // becomes -12.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
    return long(v);
}

// Needs exactly two numbers. Their order is not tested, so {500, 1} comes back as low 500 and high
// 1.
std::optional<ReleveRange> rangeFrom(const xbase::Value &value)
{
    if (!value.isArray() || value.arr().size() != 2) return std::nullopt;
    const auto low = wholeNumber(value.arr()[0]);
    const auto high = wholeNumber(value.arr()[1]);
    if (!low || !high) return std::nullopt;
    return ReleveRange{*low, *high};
}

xbase::Value rangeValue(const ReleveRange &range)
{
    return xbase::Value::array(
        {xbase::Value::number(double(range.low)), xbase::Value::number(double(range.high))});
}

// The allowed range of a settings value that is not readable as a whole, when that part is.
std::optional<ReleveRange> allowedRangeOf(const xbase::Value &value)
{
    // Asks for less than dbSettingsFrom does: an array of three elements is refused there, yet its
    // second element can still give the allowed range here. ScanDirs uses this to save the range
    // when the rest of the settings must be asked for again.
    if (!value.isArray() || value.arr().size() < 2) return std::nullopt;
    return rangeFrom(value.arr()[1]);
}

// Releve numbers may be stored as a number or as text, so "  12" and 12 both give 12. Other types,
// and numbers that wholeNumber refuses, give 0.
long releveNumber(const xbase::Value &value)
{
    if (value.isNumber()) return wholeNumber(value).value_or(0);
    if (value.isString()) return long(xbase::Val(value.str()).value);
    return 0;
}

// Turns a list such as "3,5,8" into field numbers. A part without digits becomes 0 and stays in
// the list; GLOBAL::Form later passes over numbers below 1 or above the field count. Blank text
// gives an empty list, which Form takes as a database without a form of its own.
std::vector<int> formFields(const std::string &text)
{
    std::vector<int> fields;
    if (platform::trimBlanks(text).empty()) return fields;
    for (const auto &part : CDADELIMIT(text, ","))
        fields.push_back(int(xbase::Val(part).value));
    return fields;
}

bool exists(const std::string &folder, std::string_view name)
{
    return platform::findFile(folder, name).has_value();
}

// A table swap a crash cut short can leave a database folder without pwhabita.dbf: the
// database folders (one or two levels below the area root) finish or undo their swaps before
// the header tables are looked for.
std::function<void(const std::string &)> &folderRecovery()
{
    // A static inside the function is built on first use, so setFolderRecovery can be called
    // during start-up whatever the order in which the program's globals are constructed.
    static std::function<void(const std::string &)> recovery;
    return recovery;
}

void recoverSwaps(const std::string &root)
{
    std::error_code ec;
    // The folders are gathered before any recovery starts, because recovery moves and removes
    // files and would change the tree under a running iterator.
    std::vector<std::string> folders;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Depth 0 is a direct child of the root, so entries at depth 1 are still listed but not
        // entered: root/Veg/dunes is collected, root/Veg/dunes/old is not.
        if (it.depth() >= 1) it.disable_recursion_pending();
        if (it->is_directory(ec)) folders.push_back(it->path().string() + "/");
    }
    // The folder recovery may move files into other folders and remove its own.
    if (folderRecovery())
        for (const std::string &folder : folders) folderRecovery()(folder);
    for (const std::string &folder : folders)
        if (!swapJournals(folder).empty()) recoverTableSwaps(folder);
}

} // namespace

// The positions are the file format: species list, allowed range, found range, map, dictionary.
// dbSettingsFrom reads them by index, so a change of order here must be made there too, and files
// already written would no longer be understood.
xbase::Value dbSettingsValue(const DbSettings &settings)
{
    return xbase::Value::array({xbase::Value::character(settings.flora), rangeValue(settings.allowed),
                                rangeValue(settings.found), xbase::Value::character(settings.map),
                                xbase::Value::character(settings.dict)});
}

std::optional<DbSettings> dbSettingsFrom(const xbase::Value &value)
{
    if (!value.isArray()) return std::nullopt;
    const xbase::Array &a = value.arr();
    // Four elements are the form without a dictionary; the name then becomes empty, which means
    // the default dictionary. The size must be tested first, since the next line reads elements 0
    // and 3, and 4 only when there are five.
    if (a.size() != 4 && a.size() != 5) return std::nullopt;
    if (!a[0].isString() || !a[3].isString() || (a.size() == 5 && !a[4].isString())) return std::nullopt;
    const auto allowed = rangeFrom(a[1]);
    const auto found = rangeFrom(a[2]);
    if (!allowed || !found) return std::nullopt;
    return DbSettings{a[0].str(), *allowed, *found, a[3].str(), a.size() == 5 ? a[4].str() : std::string()};
}

std::string dbSettingsFile(const std::string &folder)
{
    return platform::resolveFile(folder, "pwdesk.set");
}

// Hands back the result of CDASAVE. ScanDirs does not look at it: the entry gets its settings from
// memory whether or not they were stored.
bool writeDbSettings(const std::string &folder, const DbSettings &settings)
{
    return CDASAVE(dbSettingsFile(folder), dbSettingsValue(settings));
}

// Set this before ReadDatabases, as recoverSwaps calls the function for the folders it found,
// ahead of its own look at the swap journals. An empty function turns the extra step off.
void setFolderRecovery(std::function<void(const std::string &folder)> recovery)
{
    folderRecovery() = std::move(recovery);
}

// Adds to aFolders and aDbfNames without clearing them, so that ReadDatabases can call it once for
// each area. The root must end in a slash: the relative path is what remains after cutting off the
// root's length, and a leading slash left there would give an empty folder name.
void _READDATABASES(int nArea, const std::string &cArea, GLOBAL &global)
{
    const ACCESS *access = OACCESS();
    if (!access) return;
    const std::string root = nArea == 1 ? access->cRemPwDir : access->cLocPwDir;
    if (root.empty()) return;
    recoverSwaps(root);
    std::vector<std::string> tables = AFINDFILE("pwhabita.dbf", root);
    std::sort(tables.begin(), tables.end());
    for (const auto &table : tables) {
        if (!table.starts_with(root)) continue;
        // The relative path of the database folder: the table's own name goes whatever its case.
        std::string relative = table.substr(root.size());
        const auto last = relative.rfind('/');
        // A header table in the area root itself is no database folder.
        if (last == std::string::npos) continue;
        // Drops the table's name with its slash. With root "/data/", the table
        // "/data/Veg/dunes/pwhabita.dbf" leaves "Veg/dunes", which splits into folder "Veg" and
        // name "dunes"; "/data/dunes/pwhabita.dbf" leaves "dunes", filed under the folder " ".
        relative.resize(last);
        std::string folder = " ";
        std::string name = relative;
        if (const auto slash = relative.find('/'); slash != std::string::npos) {
            folder = relative.substr(0, slash);
            name = relative.substr(slash + 1);
        }
        if (std::find(global.aFolders.begin(), global.aFolders.end(), folder) == global.aFolders.end())
            global.aFolders.push_back(folder);
        auto entry = std::make_shared<DbfEntry>();
        entry->name = STRCAPFIRST(name);
        // Built from the path as found, not from the name changed by STRCAPFIRST, because file
        // names on this system can differ by case alone.
        entry->path = root + relative + "/";
        entry->area = cArea;
        global.aDbfNames.push_back(std::move(entry));
    }
    std::sort(global.aFolders.begin(), global.aFolders.end());
}

void GLOBAL::ReadDatabases()
{
    aDbfNames.clear();
    aFolders.clear();
    const ACCESS *access = OACCESS();
    if (!access) return;
    // When both settings point at the same directory, reading it twice would list its databases
    // twice. Such a directory is read once, as the local area.
    if (access->lIsNetwork &&
        platform::asciiLower(access->cRemPwDir) != platform::asciiLower(access->cLocPwDir))
        _READDATABASES(1, "C", *this);
    _READDATABASES(2, access->lIsNetwork ? "P" : "", *this);
    const FloraPort *flora = OFLORA();
    const std::string species = flora ? flora->currentSpeciesList() : std::string();
    MYMSGMETER([&](Progress &meter) { ScanDirs(aDbfNames, species, cDefDict, cDefMap, meter); },
               "Processing...", "Scanning databases...");
}

void GLOBAL::ScanDirs(std::vector<DbfEntryPtr> &entries, const std::string &cFlora, const std::string &cDict,
                      const std::string &cMap, Progress &meter)
{
    const ACCESS *access = OACCESS();
    platform::ProfileFile ini(access ? access->cIniFile : std::string());
    try {
        if (access) ini.load();
    } catch (const xbase::Error &) {
        // Without the settings file the databases have no forms of their own.
    }
    const FloraPort *flora = OFLORA();
    const size_t floraCount = flora ? flora->speciesLists().size() : 0;

    meter.setTotal((long long)entries.size());
    size_t i = 0;
    // The index moves on only at the end of the body, when an entry is kept. Dropping an entry
    // pulls the next one into the same place: with three entries and the second dropped, the third
    // is handled next, still at index 1.
    while (i < entries.size()) {
        meter.set((long long)i + 1);
        DbfEntry &entry = *entries[i];
        // Erasing may destroy the entry that the references entry and folder point into, so each
        // call must be followed at once by continue.
        const auto drop = [&] {
            entries.erase(entries.begin() + std::ptrdiff_t(i));
            meter.setTotal((long long)entries.size());
        };
        const std::string &folder = entry.path;
        const auto header = platform::findFile(folder, "pwhabita.dbf");
        if (!header || !exists(folder, "pwabund.dbf") || !exists(folder, "remarks.dbf")) {
            drop();
            continue;
        }

        DbSettings settings;
        bool rewrite = false;
        const std::string settingsFile = dbSettingsFile(folder);
        if (exists(folder, "pwdesk.set")) {
            const xbase::Value stored = CDARESTORE(settingsFile);
            if (const auto read = dbSettingsFrom(stored)) {
                settings = *read;
                // The stored found range may be out of date against the header table. When
                // RECENTER says so, the range is read again below and the file rewritten, while
                // the other settings stay as read.
                rewrite = RECENTER(*header, settingsFile);
            } else {
                // The user learns which database lost its settings before being asked for them.
                const auto allowed = allowedRangeOf(stored);
                std::string text = "The settings file of database " + platform::asciiUpper(entry.name) +
                                   " can not be read.\r\nPlease define its species list, dictionary and "
                                   "distribution map again.";
                if (!allowed)
                    text += "\r\nIts range of releve numbers is lost: set it again in the attributes of "
                            "the database.";
                prompt().alert(text);
                std::string species = cFlora, dict = cDict, map = cMap;
                DefFlora(entry.name, species, dict, map);
                settings = {species, allowed.value_or(ReleveRange{}), {}, map, dict};
                rewrite = true;
            }
        } else {
            // A first check without settings, so that the user is not asked to bind a folder whose
            // header table is unusable. The second check, further down, fills in the found range.
            if (!IsProperDbase(folder, entry.name)) {
                drop();
                continue;
            }
            std::string species = cFlora, dict = cDict, map = cMap;
            if (floraCount > 1 || aDictDirs.size() > 1 || aMaps.size() > 1)
                DefFlora(entry.name, species, dict, map);
            // Applied only to databases that had no settings file. A list name read from an
            // existing pwdesk.set is kept as it stands.
            if (species == "Floranld") species = "Floraned";
            settings = {species, {}, {}, map, dict};
            rewrite = true;
        }

        if (rewrite) {
            // This call also writes settings.found, so it must come before writeDbSettings.
            // Settings that need no rewrite skip it, and their header table is not opened at all.
            if (!IsProperDbase(folder, entry.name, &settings)) {
                drop();
                continue;
            }
            // Users above level 2 leave the central databases' settings as they are.
            if (!(access && access->nLevel > 2 && entry.area == "C")) writeDbSettings(folder, settings);
        }
        entry.flora = settings.flora;
        entry.allowed = settings.allowed;
        entry.found = settings.found;
        entry.form = formFields(ini.getString("Forms", entry.name));
        entry.map = settings.map;
        entry.dict = settings.dict;
        ++i;
    }
}

// True when the header table opens, can be read and has a RELEVE_NR field. With settings given, it
// also stores the found range there. The caller's current work area is selected again on every
// return, since the scan may run while databases are open.
bool GLOBAL::IsProperDbase(const std::string &cFolder, const std::string &cName, DbSettings *settings)
{
    xbase::Workspace &ws = workspace();
    const xbase::WorkArea *current = ws.current();
    // The alias is kept as a copy instead of the pointer, because opening and closing areas in
    // between could leave a pointer to an area that is gone.
    const std::string previous = current ? current->alias() : std::string();
    const auto restoreCurrent = [&] {
        if (ws.find(kScanAlias)) ws.close(kScanAlias);
        if (!previous.empty()) ws.select(previous);
    };
    // An area left under the scan alias would get in the way of opening the next table under it.
    if (ws.find(kScanAlias)) ws.close(kScanAlias);
    if (!OPENDBASE(platform::resolveFile(cFolder, "pwhabita.dbf"), kScanAlias, true, true, true, {}, true)) {
        restoreCurrent();
        return false;
    }
    bool proper = false;
    bool hasNumber = false;
    try {
        xbase::WorkArea &hab = ws.area(kScanAlias);
        hasNumber = hab.fieldIndex("RELEVE_NR") >= 0;
        if (hasNumber && settings) {
            // Takes the numbers of the first and last record instead of searching for the lowest
            // and highest. That is two reads however large the table is, and it relies on the
            // records standing in number order.
            hab.goTop();
            const long first = releveNumber(hab.get("RELEVE_NR"));
            hab.goBottom();
            const long last = releveNumber(hab.get("RELEVE_NR"));
            settings->found = {first, last};
        }
        proper = hasNumber;
    } catch (const xbase::Error &) {
        // A table that cannot be read counts as one that does not open.
        restoreCurrent();
        return false;
    }
    restoreCurrent();
    // The alert is for a table that could be read but lacks the field. One that fails to open or
    // to read has already returned false without a message.
    if (!hasNumber) {
        std::string parent = cFolder;
        if (!parent.empty() && parent.back() == '/') parent.pop_back();
        // Keeps the path up to the slash before the last name: "/data/Veg/dunes/" first loses its
        // final slash and then becomes "/data/Veg/". Without any slash the result is empty.
        parent.resize(parent.rfind('/') == std::string::npos ? 0 : parent.rfind('/') + 1);
        prompt().alert("Database " + platform::asciiUpper(cName) + " does not have the proper format.\r\n" +
                       "It is recommended to remove this database from the\r\n" + "Plotwise-data directory " +
                       parent);
    }
    return proper;
}

// The three strings are replaced by what the dialog leaves in the bindings. The species list
// passed in is preselected; the dictionary starts at the default and the map at the first in the
// list, or empty when there are no maps.
void GLOBAL::DefFlora(const std::string &cName, std::string &cFlora, std::string &cDict, std::string &cMap)
{
    const FloraPort *flora = OFLORA();
    const std::vector<std::string> lists = flora ? flora->speciesLists() : std::vector<std::string>();
    std::vector<std::string> dictionaries = {kDefaultDictionary};
    // Starts at 1 because ReadDictDirs keeps the empty name of the default dictionary in place 0,
    // and that one is already present under its label.
    for (size_t i = 1; i < aDictDirs.size(); ++i)
        dictionaries.push_back(aDictDirs[i]);
    Bindings chosen{cFlora, kDefaultDictionary, aMaps.empty() ? std::string() : aMaps.front()};
    globalWindows().defineSpeciesList(platform::asciiUpper(cName) +
                                          ": define species list, dbase dictionary and distribution map",
                                      lists, dictionaries, aMaps, chosen);
    cFlora = chosen.flora;
    cDict = chosen.dict == kDefaultDictionary ? std::string() : chosen.dict;
    cMap = chosen.map;
}

void GLOBAL::ReadMaps()
{
    // Both members are cleared before the first return, so a missing or unreadable map folder
    // leaves no maps and no default from an earlier reading.
    aMaps.clear();
    cDefMap.clear();
    const ACCESS *access = OACCESS();
    if (!access || access->cMapDir.empty()) return;
    std::vector<std::string> names;
    if (DIR *dir = opendir(access->cMapDir.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st;
            // Uses stat on the full path, so a link to a regular file counts as a map while
            // folders and dangling links do not. The map folder must end in a slash for the joined
            // path to be right.
            if (stat((access->cMapDir + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            // A file called just ".dbf" has four characters and is refused; it would leave an
            // empty name, and the capitalising below needs a first letter.
            if (name.size() <= 4 || platform::asciiLower(name.substr(name.size() - 4)) != ".dbf") continue;
            if (platform::asciiLower(name) == "utm.dbf") continue;
            names.push_back(name.substr(0, name.size() - 4));
        }
        closedir(dir);
    }
    // Directory order is no order on this system; the names are listed sorted.
    std::sort(names.begin(), names.end());
    for (auto &name : names) {
        // Only the first letter: the rest keeps the file's spelling, so the map still opens.
        name[0] = platform::asciiUpper(name[0]);
        aMaps.push_back(name);
    }
    // A single map is the default without a look in the settings file. With several, the stored
    // choice counts and the first in sorted order stands in when none is stored; with no maps the
    // default stays empty.
    if (aMaps.size() == 1)
        cDefMap = aMaps.front();
    else if (aMaps.size() > 1)
        cDefMap = platform::getProfileString(access->cIniFile, "Distribution map", "Default", aMaps.front());
}

} // namespace core
