// What the program state needs of the objects built above the core: the species-list store,
// the provenance table, the selection, the main frame, the header browse and the routines
// that close and open a database. Each subsystem implements its interface and installs the
// object at start-up (core/globals.h); until then the accessor returns nullptr and the core
// does without it. GLOBAL's own dialogs are reached through GlobalWindows, which the ui
// library installs.
#pragma once

#include <any>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core
{

struct DbfEntry;
using DbfEntryPtr = std::shared_ptr<DbfEntry>;

// The species-list store (FLORA).
class FloraPort
{
  public:
    virtual ~FloraPort() = default;
    // Names of the species lists found in the species-list folder, in the store's order.
    virtual std::vector<std::string> speciesLists() const = 0;
    // The species list in use ("" when none).
    virtual std::string currentSpeciesList() const = 0;
    // The list in use has layers (lIsLayer): the species table then has four fixed fields.
    virtual bool lIsLayer() const { return true; }
};

// The provenance table (TADMIN): the base file name of its table (`cTable`) and the alias
// of the current database's copy (`cAlias`, "admin01" or the next free number). Until the
// object is installed, the core takes TADMIN's starting values (core/popup.h).
class AdminPort
{
  public:
    virtual ~AdminPort() = default;
    virtual std::string provenanceTable() const = 0;
    virtual std::string provenanceAlias() const = 0;
};

// The selection (SELECTION): its table is the work area "sel".
class SelectionPort
{
  public:
    virtual ~SelectionPort() = default;
    // Shows the selection table again after its record pointer moved.
    virtual void refreshWindow() = 0;
};

// The main MDI frame.
class FramePort
{
  public:
    virtual ~FramePort() = default;
    struct Rect {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
    };
    enum class Child { Selection, HeaderBrowse, SpeciesBrowse };
    // The frame's window rectangle in pixels.
    virtual Rect frameRect() const = 0;
    // Moves a child window; false when that window is not there.
    virtual bool moveChild(Child child, int top, int left, int width, int height) = 0;
};

// The header browse window with its species child window (the current BROWSE).
class BrowsePort
{
  public:
    virtual ~BrowsePort() = default;
    enum class Window { Header, Species };
    // The user's filter of the header browse, handed back unchanged by restoreFilter.
    virtual std::any filter() const = 0;
    // Position of the header browse's sort order.
    virtual int sortOrder() const = 0;
    virtual void restoreFilter(const std::any &filter, int sortOrder) = 0;
    // Applies the browse's filter to the reopened table again.
    virtual void reapplyFilter() = 0;
    virtual void minimise(Window window) = 0;
    // Restores a minimised window; an empty title keeps the window's own.
    virtual void restore(Window window, const std::string &title = {}) = 0;
    // Shows the header table again from its current record.
    virtual void reset() = 0;
    virtual void refreshSpecies() = 0;
    // Closes the header browse window (and its species child).
    virtual void end() = 0;
};

// Closing and opening a database: CLOSEDATABASE and _OPENDATABASE.
class DatabasePort
{
  public:
    virtual ~DatabasePort() = default;
    // Closes the open database's tables; `keepSels` keeps GLOBAL's aDbfSels.
    virtual void closeDatabase(bool keepSels) = 0;
    // Opens the database of the entry shared, read-only when the user may not edit it.
    virtual bool openDatabase(const DbfEntryPtr &entry) = 0;
};
// The installed routines; null until the database subsystem installs them.
DatabasePort *databasePort();
void installDatabasePort(DatabasePort *port);

// The choices of the binding dialog: the species list, the dictionary ("Default dictionary"
// for the default one) and the distribution map.
struct Bindings {
    std::string flora;
    std::string dict;
    std::string map;
};

// GLOBAL's dialogs. Without an installed implementation every dialog keeps its preset values
// (the binding dialog) or is cancelled (the others), and the beep is silent.
class GlobalWindows
{
  public:
    virtual ~GlobalWindows() = default;
    // "Define_Species_List": the lists offered in each combo box; `chosen` holds the presets
    // and receives the choices.
    virtual void defineSpeciesList(const std::string &title, const std::vector<std::string> &speciesLists,
                                   const std::vector<std::string> &dictionaries,
                                   const std::vector<std::string> &maps, Bindings &chosen);
    // The same dialog with a "&Cancel" button, for asking again for a list that failed to
    // bind; false on Cancel. Without an installed implementation the presets are accepted.
    virtual bool redefineSpeciesList(const std::string &title, const std::vector<std::string> &speciesLists,
                                     const std::vector<std::string> &dictionaries,
                                     const std::vector<std::string> &maps, Bindings &chosen);
    // "Define_Format": positions (from 0) in kDelimiters and kDecimals; true on OK.
    virtual bool defineFormat(int &delimiter, int &decimal);
    // "Percentages_to_ordinal" over the ten bounds; true on "&Save" with the edited bounds.
    virtual bool percToOrdinal(std::array<double, 10> &bounds);
    // The system's message beep of that type.
    virtual void beep(int type);
};
GlobalWindows &globalWindows();
void setGlobalWindows(GlobalWindows *windows); // the caller keeps ownership; null restores the default

// Ends the program when something it cannot run without is lost (a popup list that will
// not load). Start-up installs the frame's way of quitting; the default exits at once.
void quitProgram();
void setQuitHandler(std::function<void()> handler);

} // namespace core
