// The main menu: BUILDMENU (declared in frame.h) makes the eight menus from one table of
// items {menu, caption, message, key, bitmap, command, enabling rule, owner}. The rules are
// evaluated over the application state (appstate.h) whenever a menu opens and whenever the
// busy state changes; while start-up runs or anything is busy, every top menu is disabled.
//
// An item whose command belongs to a part of the program not built yet stays in the menu,
// disabled whatever its rule says, with the tooltip "Not available yet". Its command goes
// through the slots of LaterCommands, which that part fills once it exists. Commands whose
// code is built but reached through a slot (PendingCommands, SelectionCommands) behave the
// same until their slot is set.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/global_ports.h"
#include "mainwin/appstate.h"

class QAction;
class QMenu;
class QMenuBar;

namespace core
{
class Progress;
}

namespace mainwin
{

class MainFrame;

inline constexpr const char *kNotAvailableYet = "Not available yet";

using Rule = bool (*)(const AppState &);

// The commands of parts built elsewhere whose code is not in this program yet: the
// structure change, backup and restore, and the species-list editor.
struct PendingCommands {
    std::function<void()> modiStruct;                      // MODISTRUCT
    std::function<void(int nKind)> backup;                 // BACKUP(1 database, 2 species list, 3 dictionary)
    std::function<void()> restore;                         // RESTORE
    std::function<void(const std::string &)> editSpecies;  // SPECIES():New():Edit(cName)
};
PendingCommands &pendingCommands();

// The selection's commands (SELECTION, OSELECT), set by the selection when it is created.
struct SelectionCommands {
    std::function<void(core::Progress &, bool &lAbort)> selectAll;
    std::function<void(core::Progress &, bool &lAbort)> deSelectAll;
    std::function<void(core::Progress &, bool &lAbort)> flipSelect;
    std::function<void()> random;
    std::function<void()> clear;
    std::function<void()> save;
    std::function<void()> restore;
};
SelectionCommands &selectionCommands();

// The commands of parts still to come. Each item that runs one of them is disabled with
// "Not available yet" until its part is listed as built (builtOwners).
struct LaterCommands {
    std::function<void()> appendDbase, statistics, classifyIdentify, changeEditMode, editHeader, editSpecies,
        replaceSpecies, replaceSynonyms, addIndicatorValues, addDiversityIndexValues, meanPhylogeneticDistance,
        addReleve, addTable, delReleves, mergeReleves, subplots2Plots, copyReleve, filter, copy2Clip, markSel, query,
        drawMap, pdaSettings, checkNewVersion;
    std::function<void(const core::DbfEntryPtr &)> compare; // TCOMPARE on the chosen database
    std::function<void(int nMode)> importFile;              // _IMPORT
    std::function<void(int nMode)> exportFile;              // _EXPORT
    std::function<void(const std::string &)> openMruPopup;  // OPENMRUPOPUP
};
LaterCommands &laterCommands();

// The owners whose commands this program holds; an item of any other owner is not available.
const std::vector<std::string> &builtOwners();
bool ownerBuilt(const std::string &owner);

// One row of the menu table. `menu` is the path of the menu it stands in, its levels joined
// by "|" ("&Database|Backup/Restore"). A row without a caption is a separator; a submenu row
// opens the menu of its caption. `mru` makes a submenu the home of a recently-used list (1
// species lists, 2 popup lists).
struct MenuRow {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string menu;
    std::string caption;
    std::string message;
    std::string key;
    std::string bitmap;
    Rule rule = always;
    std::string owner;
    std::function<void()> run;
    std::function<bool()> ready; // empty: always ready
    int mru = 0;
    std::string shortcutFile; // a home page's internet shortcut, named in the tooltip when missing
};

// The table at start-up: the items of "phylogen.dbf" only when it was there, the manager's
// items only for the manager.
std::vector<MenuRow> menuTable(bool phylogen, int level);

// Whether ACCESS:cPopUpDir held "phylogen.dbf" when the menu was built.
bool phylogenAtStart();

// The application state the menu looks at; tests set their own (an empty function restores
// currentAppState).
void setAppStateSource(std::function<AppState()> source);

// Evaluates every item's rule and the top menus again (done when a menu opens).
void updateMenus(QMenuBar &bar);

// The small commands only the menu reaches.
void OPENMRUSPECIES(const std::string &cName);
void FORMATLONGLAT();
void HUNTDUPL();
void CLASSIFY();
// Sets the longitude/latitude format (1 decimal degrees, 2 degrees/minutes/seconds) and
// stores it; 2 then asks for the format string.
void setFormatLongLat(int nFormat);
// Opens the web address of an internet shortcut file ("URL=" line) of the base folder.
void openHomepage(const std::string &shortcutFile);
// The tooltip of a missing shortcut file.
std::string missingShortcutTip(const std::string &path);

inline constexpr const char *kReplaceHeaderHint =
    "To replace header data right click on the column concerned in the header data table,\nand select 'Search "
    "and Replace' in the context menu.";

} // namespace mainwin
