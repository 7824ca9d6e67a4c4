// GLOBAL: the program-wide state. The folders the program works in, the catalogue of known
// databases (aDbfNames) and the ones open (aDbfSels), the dictionary and popup lists in memory,
// the delimiter and decimal sign of text exports, the cover-percentage class bounds, the
// window layout, the edition flags and lWait, which blocks the menus while start-up runs.
//
// A database is a folder holding pwhabita.dbf, pwabund.dbf and remarks.dbf, directly in a data
// area or below a grouping folder, with its bindings (species list, relevé-number range,
// map, dictionary) in the saved-array file pwdesk.set. Folder values end with "/".
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/global_ports.h"
#include "xbase/value.h"

namespace core
{

class Progress;
// The tool-bar dictionary chooser; the dictionary code defines what it offers.
class DictChooser;

// {lowest, highest} or {first, last} relevé number; {0, 0} when not set.
struct ReleveRange {
    long low = 0;
    long high = 0;
    friend bool operator==(const ReleveRange &, const ReleveRange &) = default;
};

// One known database: an element of aDbfNames, and of aDbfSels, which hold the same entries.
struct DbfEntry {
    std::string name;      // the folder name, first letter upper case ("Group2/db" below a deeper folder)
    std::string path;      // area root, grouping folder, database folder, "/"
    std::string area;      // "C" central data folder, "P" local in a networked set-up, "" single user
    std::string flora;     // species list the database is bound to
    ReleveRange allowed;   // relevé numbers allowed for new relevés
    ReleveRange found;     // RELEVE_NR of the first and the last header record in record order
    std::vector<int> form; // header field numbers of the database's own form ([Forms] <name>)
    std::string map;       // distribution map
    std::string dict;      // dictionary ("" the default one)
};

// The content of pwdesk.set: {species list, {min, max}, {first, last}, map, dictionary}.
struct DbSettings {
    std::string flora;
    ReleveRange allowed;
    ReleveRange found;
    std::string map;
    std::string dict;
    friend bool operator==(const DbSettings &, const DbSettings &) = default;
};
xbase::Value dbSettingsValue(const DbSettings &settings);
// The settings of a value read from pwdesk.set; an older four-element array has the default
// dictionary. Nothing when the value does not have that layout.
std::optional<DbSettings> dbSettingsFrom(const xbase::Value &value);
// pwdesk.set of a database folder, as it is spelled on disk when it exists.
std::string dbSettingsFile(const std::string &folder);
// Writes pwdesk.set (beside, then renamed into place); false when it could not be written.
bool writeDbSettings(const std::string &folder, const DbSettings &settings);

// The browse state kept by SaveDbStatus.
struct DbStatus {
    uint32_t selRecNo = 0;            // record of "sel"
    std::optional<uint32_t> habRecNo; // record of "hab" with exactly one database open
    std::vector<DbfEntryPtr> aDbfSels;
    std::any filter;   // the header browse's filter
    int sortOrder = 0; // the header browse's sort-order position
};

// A dictionary or popup-list row: the field values of one record.
using DictRow = xbase::Array;

// Field delimiters and decimal signs offered by the format dialog, in its order.
inline const std::array<std::string, 4> kDelimiters = {",", "\t", ";", " "};
inline const std::array<std::string, 2> kDecimals = {".", ","};
// Cover-percentage class bounds at start and after the class dialog was cancelled.
inline constexpr std::array<double, 10> kPerc2OrdStart = {0.01, 1, 2, 3, 6, 12, 25, 50, 75, 100};
inline constexpr std::array<double, 10> kPerc2OrdCancel = {1, 2, 3, 4, 5, 12, 25, 50, 75, 100};

class GLOBAL
{
  public:
    std::string cCommandLine; // the command-line words joined by one blank
    std::string cDefMap;      // the default distribution map
    std::string cDefDict;     // the current dictionary; "" the default one in the popup folder
    int nWinWidth = 0;        // the desktop's client area, for window layout
    int nWinHeigth = 0;
    std::string cTempDir;                       // the private temporary folder
    std::string cExportDir;                     // the last export folder
    std::string cProgDir;                       // folder of the running program
    std::string cCurDir;                        // the current folder at start
    std::vector<std::string> aMaps;             // distribution maps, first letter upper case
    std::vector<DbfEntryPtr> aDbfSels;          // the open databases
    std::vector<DbfEntryPtr> aDbfNames;         // the catalogue
    std::vector<std::string> aFolders;          // grouping folders, sorted; " " is the area root
    std::vector<std::string> aDictDirs;         // dictionary names; "" the default one
    std::vector<std::vector<DictRow>> aDict;    // dbasedic.dbf rows, grouped by table
    std::vector<DictRow> aDictHab;              // rows of the open header table, extra fields included
    std::vector<DictRow> aDictAbu;              // rows of the open species table
    std::vector<DictRow> aFiles;                // files.dbf rows
    std::vector<std::vector<DictRow>> aHelpLst; // the popup lists
    std::vector<DictRow> aComHabFlds;           // dictionary rows aligned with the open header table
    std::vector<DictRow> aComAbuFlds;           // the same for the species table
    std::vector<int> aBrwCols;                  // header fields shown as browse columns
    DictChooser *oComboDict = nullptr;          // the tool-bar dictionary chooser
    DbStatus aStatus;                           // browse state kept by SaveDbStatus
    int nCurrent = 0;       // position (from 1) in aDbfNames of the entry DbfInfo found last, 0 none
    std::string cDelimiter; // field delimiter of text exports
    std::string cDecimal;   // decimal sign of text exports
    std::array<double, 10> aPerc2Ord = kPerc2OrdStart; // upper bounds of the ordinal cover classes 0-9
    bool lBeep = false;
    int nMozaiek = 0;    // child windows: 0 default layout, 1 cascade, 2 tiled vertically, 3 horizontally
    std::string cFolder; // grouping folder of the entry last given to SetFolder
    bool lWait = true;   // menus disabled and closing refused while start-up runs
    bool lOstrakVersion = false;
    bool lQrnVersion = false;
    bool lKvdVersion = false;
    bool lT_RVersion = false;
    bool lShVersion = false;
    bool lRipariaVersion = false;
    bool lCoraliaVersion = false;
    int nIdentMethod = 1;   // 1 ASSOCIA, otherwise SynDiaT
    int nFormatLongLat = 1; // 1 decimal degrees, 2 degrees/minutes/seconds

    // New: the desktop's client area is given by start-up (the core knows no screens).
    explicit GLOBAL(int desktopWidth = 0, int desktopHeight = 0);

    // Settings read from pwdesk.ini (OACCESS must exist).
    void Defaults();
    // Rebuilds the catalogue from the data folders.
    void ReadDatabases();
    // Completes and prunes catalogue entries; the names are offered first when a database's
    // bindings must be asked for.
    void ScanDirs(std::vector<DbfEntryPtr> &entries, const std::string &cFlora, const std::string &cDict,
                  const std::string &cMap, Progress &meter);
    // True when the folder's header table opens and has RELEVE_NR; with `settings` its found
    // range becomes {first, last}. Without RELEVE_NR the user is told.
    bool IsProperDbase(const std::string &cFolder, const std::string &cName, DbSettings *settings = nullptr);
    // The binding dialog for database `cName`.
    void DefFlora(const std::string &cName, std::string &cFlora, std::string &cDict, std::string &cMap);
    // Fills aMaps and cDefMap from the map folder.
    void ReadMaps();
    // The catalogue entry of the current record of "sel", or of a name, area and folder;
    // nCurrent follows. Null when unknown.
    DbfEntryPtr DbfInfo();
    DbfEntryPtr DbfInfo(std::string_view cName, std::string_view cArea, std::string_view cFolderName);
    // The lower-case grouping folder of an entry ("" in the area root); cFolder follows.
    std::string SetFolder(const DbfEntry &entry);
    // The same folder without touching cFolder, for lists that show every entry's folder.
    std::string FolderOf(const DbfEntry &entry) const;
    // aFolders with a blank first element as 255 blanks, so a combo box can show the area root.
    std::vector<std::string> Folders() const;
    // True when no database is open, else "Close database(s) first".
    bool Closed() const;

    void SaveDbStatus(bool lClose = true);
    void RestDbStatus(bool lReopen = true);

    void DefFormat();
    void DefWindows();
    void Perc2Ord();
    void Beep(int nType = 0);
    // Erases the work tables left in the private temporary folder in use (at shut-down).
    void CleanTempDir();
    // Finds the private temporary folder into cTempDir. A refused folder is named in an alert
    // and a private folder in the home folder's cache is used instead; false (after a stop
    // message) only when that is refused as well, and the program cannot run.
    bool GetTempDir();
    // The temporary folder in use: cTempDir once GetTempDir has found it, before that the
    // private folder in TMPDIR or /tmp. Throws xbase::Error when that is refused.
    static std::string TempFolder();
    // The base address of the maker's web service ("" when no server is set).
    std::string Webserver() const;

    // Routines nothing calls.
    void SearchDatabases();
    void SearchQrnDbfs();
    void Synchronize();
    void Abort();

    // The dictionary and popup lists (global_dict*.cpp; column positions in dictionary.h).
    // Lists the dictionaries below the popup folder into aDictDirs and the chooser.
    void ReadDictDirs();
    // Makes a dictionary current ("" the default one) and loads it when it changed.
    void SetDict(const std::string &cName);
    // Load aFiles and aDict, and aHelpLst. False when a table the dictionary cannot do
    // without failed: the user was told and the program told to end.
    bool ReadDictionary(Progress &meter);
    bool ReadHlpLists(Progress &meter, bool lCheckDuplicates = false);
    void DiskArrOpen() {}
    // Compiles the field rules.
    void DiskArrClose();
    // Nothing is cached: the tables are always read.
    xbase::Value DiskArrCheck() const { return {}; }
    void DiskArrSave() {}
    void Compile();
    // Creates the table `cFile` with the fields {name, type, width, decimals} of the first
    // nCount rows (all when negative). False when it could not be made.
    bool MakeDbf(const std::string &cFile, const std::vector<DictRow> &aRows, int nCount = -1) const;
    // Aligns aComHabFlds and aComAbuFlds with the open header and species tables.
    void DefComFlds();
    // Header field numbers for the browse (mode 1) or the header form (mode 2).
    std::vector<int> Form(int nMode) const;
    void DeleteDictionary();
    // The folder of the current dictionary.
    std::string DictDir() const;
};

// Scans one data area (1 central, 2 local) into global.aDbfNames and aFolders.
void _READDATABASES(int nArea, const std::string &cArea, GLOBAL &global);
// A recovery the scan runs first on every folder one or two levels below an area root (work
// a crash left unfinished beside a database, such as a restore's staging folder). The
// database library registers it at start-up; empty: none.
void setFolderRecovery(std::function<void(const std::string &folder)> recovery);

// The setting that names the maker's web server ("https://host"); see Webserver.
inline constexpr std::string_view kWebServerSection = "Web service";
inline constexpr std::string_view kWebServerKey = "Server";

} // namespace core
