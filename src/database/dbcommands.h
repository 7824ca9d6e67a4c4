// The commands that act on whole databases: create, change attributes, rename or move, copy
// in and out, delete, compose the header form, re-index, renumber and search a relevé.
//
// Every command that erases, renames, packs, renumbers or overwrites first opens the tables
// concerned exclusively and holds them until it is done (DatabaseHold): Linux erases and
// renames files that others hold open, so the engine's share locks are the only way to know
// that no other instance has the database. A refusal shows the command's message and nothing
// has changed at that point.
//
// The dialogs are reached through CommandWindows, which the ui library installs; without it
// every dialog is cancelled. Each dialog checks its input through the `accept` callback it is
// given before it closes, so a refused input leaves it open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"

namespace xbase
{
class WorkArea;
}

namespace database
{

// ---- what the dialogs show and collect ---------------------------------------------------

// "CreateNew32".
struct CreateForm {
    std::string name;
    std::string folder;               // "" the area root
    std::vector<std::string> folders; // known folders (combo 116)
    std::vector<std::string> floras;
    std::string flora;
    std::vector<std::string> dicts; // "Default dictionary" first
    std::string dict;
    std::vector<std::string> maps;
    std::string map;
    long min = 0;
    long max = 0;
    int area = 1; // 1 "Private" (local), 2 "Common" (central)
    bool areaEnabled = false;
    bool headerExtended = false;
    bool headerEnabled = false;
    bool speciesExtended = false;
    bool speciesEnabled = false;
    // Choosing a species list binds it at once; choosing a dictionary loads it and sets the
    // structure choices again.
    std::function<void(const std::string &flora)> floraChosen;
    std::function<void(CreateForm &form)> dictChosen;
};

// "Modify_Attributes": one row per catalogue entry.
struct AttributesRow {
    std::string name;
    std::string folder; // first letter capitalised
    std::string area;   // "Private", "Common" or ""
};
struct AttributeValues {
    std::string flora, dict, map; // dict "Default dictionary" for the default one
    core::ReleveRange found;
    std::string min, max; // as typed
};
struct AttributesForm {
    std::vector<AttributesRow> rows;
    std::vector<std::string> floras, dicts, maps;
    size_t row = 0;            // current row
    bool rowLocked = false;    // one database open: the browse stands on it, disabled
    int focus = 0;             // 1 the species list, 2 the map
    std::function<AttributeValues(size_t row)> load;                        // moving in the browse
    std::function<bool(size_t row, const AttributeValues &values)> save;   // "&Save attributes"
    std::function<void()> viewAll;                                         // "&View all"
};

// "View_Attributes".
struct RangeRow {
    std::string name, folder;
    long min = 0, max = 0;
};

// "Rename_database32" and "CopyFrom32".
struct TargetForm {
    std::string caption;
    std::string name;
    std::string folder;
    std::vector<std::string> folders;
    int area = 2; // 1 "Common" (central), 2 "Private" (local)
    bool areaEnabled = false;
    std::string okCaption = {}; // "" : "&Copy" or "&Rename"
};

// "Renumber_Releves".
struct RenumberForm {
    std::string caption;
    std::string start;               // "Starting with number", as typed
    bool saveOld = false;            // check box 102
    std::vector<std::string> fields; // labels of header fields 36.. of width >= 6
    int field = 0;                   // position in `fields`
};

// "Search_releve".
struct SearchForm {
    std::vector<std::string> labels; // field combo
    std::vector<std::string> pictures;
    std::vector<int> widths;
    int field = 0; // position in `labels`
    bool fieldEnabled = false;
    std::string value;
    std::string valuePicture;
};

class CommandWindows
{
  public:
    virtual ~CommandWindows() = default;
    virtual bool createNew(CreateForm &, const std::function<bool(const CreateForm &)> &) { return false; }
    // Runs until "&Close"; true when anything was saved.
    virtual bool modifyAttributes(AttributesForm &) { return false; }
    virtual void viewAttributes(const std::vector<RangeRow> &) {}
    // "Rename_database32" (copy false) or "CopyFrom32" (copy true).
    virtual bool target(bool /*copy*/, TargetForm &, const std::function<bool(const TargetForm &)> &) { return false; }
    virtual bool renumber(RenumberForm &, const std::function<bool(const RenumberForm &)> &) { return false; }
    virtual bool search(SearchForm &) { return false; }
    // MULTISELECT: the chosen labels in order; an empty list on Cancel; nothing for "&Default".
    virtual std::optional<std::vector<std::string>> multiSelect(const std::vector<std::string> &,
                                                                const std::vector<std::string> &,
                                                                const std::string &, bool)
    {
        return std::vector<std::string>{};
    }
};
CommandWindows &commandWindows();
void setCommandWindows(CommandWindows *windows); // the caller keeps ownership; null: the default

// What the commands need of the windows above them: the header browse and the recently-used
// list of databases. Registered by the main frame; without them nothing is shown.
struct CommandHooks {
    std::function<void()> openHeaderBrowse;  // open the header browse of the open database(s)
    std::function<void()> closeHeaderBrowse; // close it
    std::function<void()> clearRecentDatabases;
    // The catalogue dialog in action mode (SELECTDATABASE with an action).
    std::function<void(const std::string &title, const std::function<bool(const core::DbfEntryPtr &)> &action,
                       int helpTopic)>
        selectDatabase;
};
CommandHooks &commandHooks();

// ---- checks shared by the dialogs ---------------------------------------------------------

// The folder text of create, rename and copy-in: "" (the area root) or one level that passes
// VALIDDBFNAME, whose resolved path (symlinks followed) lies under the area root. A refusal
// is shown.
bool validFolderText(const std::string &areaRoot, const std::string &folder);
// Area root of a dialog's area choice: the local data folder for "P"/single user, else central.
std::string areaRoot(bool central);
// Target path of a database: root + folder + "/" + name + "/", new levels in lower case,
// existing ones as spelled on disk.
std::string targetPath(const std::string &root, const std::string &folder, const std::string &name);

// DBASEEXIST: true when the database is in the target and the user did not agree to
// overwrite it. With `anyFile`, any file of the database set counts (create).
bool DBASEEXIST(int area, const std::string &name, const std::string &folder, bool anyFile = false);
// The check of rename and copy-in: the target folder must be missing, empty, or hold only a
// database the user agreed to overwrite. True when refused (after the message).
bool targetRefused(const std::string &target, const std::string &name);
// RANGEOKE.
bool RANGEOKE(long min, long max);

// The tables of a database held exclusively; empty when another instance has one open.
class DatabaseHold
{
  public:
    // Holds every table of the database set present in `folder`.
    static std::unique_ptr<DatabaseHold> take(const std::string &folder);
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold &) = delete;
    DatabaseHold &operator=(const DatabaseHold &) = delete;
    void release();
    // Packs the held relevé and provenance tables (deleted records go); false at the first
    // that fails.
    bool pack();

  private:
    DatabaseHold() = default;
    struct Held;
    std::vector<std::unique_ptr<Held>> held_;
};

// ---- the commands -------------------------------------------------------------------------

bool NEWDATABASE();
// Steps 3.1 to 3.9 of create (after the dialog): false after the message that says why.
bool createDatabase(const CreateForm &form);

bool MODIATTR(int nFocus = 0);
bool SAVEATTR(const core::DbfEntryPtr &entry, const std::string &flora, const std::string &dict,
              const std::string &map, const std::string &min, const std::string &max);
void VIEWATTR();

void DELDATABASE();
bool _DELDATABASE(const core::DbfEntryPtr &entry);

void RENAMEDATABASE();
bool _RENAMEDATABASE(const core::DbfEntryPtr &entry);
// Moves every file of the folder `source` into `target`: renamed, or when the two lie on
// different file systems (or `copyAcross`) copied with their times (index files after their
// tables), checked (sizes, and each table opens) and only then erased at the source. False
// when something could not be moved or the target has no room for the copies; a copy that
// fails leaves the source whole.
bool moveFiles(const std::string &source, const std::string &target, bool copyAcross = false);

void COPYFROM();
bool _COPYFROM(const std::string &folder);
void COPYTO();
bool _COPYTO(const core::DbfEntryPtr &entry);

bool DEFINEFORM();
void RESETFORM(const core::DbfEntryPtr &entry);

void REINDEXDATABASE();
bool _REINDEX(const core::DbfEntryPtr &entry);

void RENUMDATABASE();
bool _RENUM(const core::DbfEntryPtr &entry);
// The renumbering itself, on the entry's database open exclusively: relevés from `start` in
// record order; the old number saved into header field `oldNumberField` (from 1; 0 none).
bool __RENUM(const core::DbfEntryPtr &entry, long start, int oldNumberField);

bool SEARCH(long nReleve = 0);
// Seeks a relevé by its number in the "releve_nr" tag of the header table, whatever order the
// browse uses: the order stays, and the record is the relevé's when found, else unchanged.
bool seekReleveNumber(xbase::WorkArea &hab, long number);

// Messages of our own wording.
inline constexpr const char *kRenumberOverflow = "Renumbering would give releve numbers above 999999";
std::string folderOutsideMessage(const std::string &folder);
std::string targetNotEmptyMessage(const std::string &target);

} // namespace database
