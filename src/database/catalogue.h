// The catalogue dialog's logic and the commands that open a database from it: the tree of
// areas, species lists and grouping folders (DBASETREE), the picker's OK (SELECTOKE), the
// dialog itself through an installed window (SELECTDATABASE), and OPENDATABASE,
// OPENMRUDBASE and REOPENDATABASE.
//
// The header browse and the recently-used list of databases belong to the main window; they
// register the small interfaces below, and without them opening simply leaves no window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"

namespace database
{

// One node of the catalogue tree: its caption, its bitmap ("_computer", "BookClose",
// "FoldClose"), the databases it holds (sorted by name) and the nodes below it.
struct DbNode {
    std::string caption;
    std::string bitmap;
    std::vector<core::DbfEntryPtr> databases;
    std::vector<DbNode> children;
};

// DBASETREE: the catalogue as a tree. A networked installation has one root node per area
// shown ("Common (" / "Private (" + area root + ")"), a single-user one starts at the species
// lists. `bothAreas` false shows only the local area. An entry that cannot be filed is left
// out with one line in the message log; its settings are never touched.
std::vector<DbNode> DBASETREE(bool bothAreas);

// The grouping folder of an entry as it is spelled on disk ("" in the area root; nothing
// when the entry does not lie one or two levels below its area root).
std::optional<std::string> entryFolder(const core::DbfEntry &entry);

// The text of a recently-used item: name, " - " folder when it has one, a tab, then
// "Common", "Private" or "" by area.
std::string mruItemText(const core::DbfEntry &entry);

// The header browse window (the multi-database browse for several databases).
class HeaderBrowseOpener
{
  public:
    virtual ~HeaderBrowseOpener() = default;
    // Resets the browse object, creates it and opens the header window; with `defaultOrder`
    // the browse takes its first sort order and no filter.
    virtual void openHeaderBrowse(bool defaultOrder = false) = 0;
    virtual void openMultiBrowse() = 0;
    // Closes the header browse window when it is open.
    virtual void closeHeaderBrowse() = 0;
};
HeaderBrowseOpener *headerBrowseOpener();
void installHeaderBrowseOpener(HeaderBrowseOpener *opener); // the caller keeps ownership

// The recently-used list of databases.
class DatabaseMru
{
  public:
    virtual ~DatabaseMru() = default;
    // Puts the item at the top of the list (moving it there when it is in the list).
    virtual void save(const std::string &item) = 0;
    // Empties the list (a database was deleted, renamed or moved).
    virtual void clear() = 0;
};
DatabaseMru *databaseMru();
void installDatabaseMru(DatabaseMru *list); // the caller keeps ownership

// The action of the catalogue dialog in action mode: called with the highlighted entry; true
// when the catalogue must be read again.
using CatalogueAction = std::function<bool(const core::DbfEntryPtr &entry)>;

struct CatalogueRequest {
    bool multi = true;
    bool bothAreas = true;
    CatalogueAction action; // empty: the dialog is a picker
    int helpTopic = 0;
};

// The dialogs "Select_Multi_Dbfs32" and "Select_Single_Dbf32"; the ui library installs them.
// True when the picker's OK closed the dialog (aDbfSels then holds the choice).
class CatalogueWindow
{
  public:
    virtual ~CatalogueWindow() = default;
    virtual bool select(const CatalogueRequest &request) = 0;
};
void installCatalogueWindow(CatalogueWindow *window); // the caller keeps ownership

// The command that creates a database, offered when the catalogue is empty.
void setNewDatabaseCommand(std::function<void()> command);

// SELECTDATABASE: the catalogue dialog. Without an action it is a picker whose OK fills
// aDbfSels (true); with one it stays open and the result is false.
bool SELECTDATABASE(bool multi = true, const std::string &title = {}, const CatalogueAction &action = {},
                    int helpTopic = 0);

// SELECTOKE: the picker's OK over the node's entries (in list order), the chosen positions
// (from 0) and the highlighted one. False after "Select a database(s) first".
bool SELECTOKE(const std::vector<core::DbfEntryPtr> &entries, const std::vector<int> &chosen, int highlighted);

// OPENDATABASE: picks and opens one database (with its header browse) or several (the
// multi-database browse).
void OPENDATABASE(bool multi = true);
// OPENMRUDBASE: opens the database of a recently-used item.
void OPENMRUDBASE(const std::string &item, DatabaseMru &list);
// REOPENDATABASE: opens the single open database again, in its first order without filter.
void REOPENDATABASE();

} // namespace database
