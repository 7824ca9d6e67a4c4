// The application state the menu's enabling rules look at, gathered in one value when a menu
// opens, and the rules themselves as pure predicates over it. Keeping the rules free of the
// live objects lets each one be checked against any state.
#pragma once

#include <string>

namespace mainwin
{

struct AppState {
    bool lWait = false;          // GLOBAL:lWait: start-up still running
    int busy = 0;                // the busy counter (an action, a meter or a wait box runs)
    int openDatabases = 0;       // GLOBAL:aDbfSels
    bool headerHasReleves = false; // the header table "hab" holds records
    bool selectionOpen = false;  // the selection table "sel" is open
    long long selectionCount = 0; // its entries
    std::string area;            // the (first) open database's area: "C", "P" or ""
    int level = 0;               // ACCESS:nLevel, 0 the manager .. 4
    bool embargo = false;        // ACCESS:lEmbargo
    bool editAllowed = false;    // ACCESS:AllowEdit for the open database
    bool qmnLayout = false;      // the open header table has the monitoring-network layout
    bool trEdition = false;      // GLOBAL:lT_RVersion
    bool phylogenAtStart = false; // ACCESS:cPopUpDir held "phylogen.dbf" when the menu was built
    int speciesLists = 0;        // FLORA's lists
    int dictionaries = 0;        // GLOBAL:aDictDirs, the default one included
    bool ecodbase = false;       // the open database's species-list folder holds ecodbase.dbf and .set
    int catalogue = 0;           // GLOBAL:aDbfNames
    bool homeJuice = false;      // the internet shortcut files of the Help menu are present
    bool homePlotwise = false;
    bool homeUpdates = false;
};

// The state now, from the program-wide objects (any of them may be missing).
AppState currentAppState();

// Every top menu is disabled while start-up runs or anything is busy.
bool blocked(const AppState &s);

// The terms of the menu tables.
bool always(const AppState &s);
bool aDb(const AppState &s);   // at least one database open
bool oneDb(const AppState &s); // exactly one database open
bool noDb(const AppState &s);
bool sel(const AppState &s);      // the selection table is open and not empty
bool selRight(const AppState &s); // the area is not "C", or the level is below 4 with the embargo right
bool catalogueNotEmpty(const AppState &s);
bool oneDbWithReleves(const AppState &s);
bool oneDbAndSel(const AppState &s);
bool oneDbSelRight(const AppState &s);
bool oneDbSelRightAndSel(const AppState &s);
bool switchEditMode(const AppState &s);  // one db, not the QMN layout (or T&R), edit permission
bool indicatorValues(const AppState &s); // one db whose species list has its ecological database
bool buildQuery(const AppState &s);      // a db and a level below 4, or one db and sel right
bool importMenu(const AppState &s);      // the "&Import" menu: exactly one db
bool severalDictionaries(const AppState &s);
bool aSpeciesList(const AppState &s);
bool twoSpeciesLists(const AppState &s);
bool homeJuice(const AppState &s);
bool homePlotwise(const AppState &s);
bool homeUpdates(const AppState &s);

} // namespace mainwin
