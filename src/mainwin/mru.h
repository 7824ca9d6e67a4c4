// The recently-used lists of the main menu (TMru): a run of numbered items in a menu, newest
// first, kept in one section of the settings file under the keys "1" to n. Three of them
// exist: the databases (the tool bar's "_open" drop-down), the species lists and the popup
// lists (both in the Manage menu). They are also the lists the lower subsystems fill through
// the interfaces they declared (DatabaseMru, MruSpecies, MruPopups).
//
// Entries are kept as the settings file gives them back: trimmed of blanks and tabs at both
// ends, with no line break. So an entry saved in this run ("Db\t" of a single-user database,
// whose area is empty) matches the same entry read at the next start, and is never listed
// twice.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "database/catalogue.h"
#include "species/flora.h"

class QAction;
class QMenu;

namespace mainwin
{

class TMru : public QObject, public core::MruPopups, public species::MruSpecies, public database::DatabaseMru
{
  public:
    // Run with the chosen item's text without its number (NONUMBER) and the list.
    using Action = std::function<void(const std::string &text, TMru &list)>;

    // New: reads the keys "1" to nMaxItems of the section; each non-empty value becomes an
    // item of `oMenu` standing after its first `nMenuPos` actions (-1: after its last one),
    // below a separator when anything stands before the list. The list is a child of the
    // menu and goes with it.
    TMru(std::string cIniFile, std::string cSection, int nMaxItems = 10, std::string cMsg = "Open this file",
         Action bAction = {}, QMenu *oMenu = nullptr, int nMenuPos = -1);
    ~TMru() override;

    // Puts an entry at the top (moving it there when listed; the oldest goes beyond
    // nMaxItems) and rewrites the section.
    void Save(const std::string &cItem);
    // Removes every item and the separator, and the whole section from the settings file.
    void Clear();

    // The interfaces of the lower subsystems.
    void save(const std::string &item) override { Save(item); }
    void clear() override { Clear(); }

    // The entries, newest first, without their numbers.
    std::vector<std::string> entries() const;
    const std::vector<QAction *> &items() const { return aItems; }
    QMenu *menu() const { return oMenu; }
    const std::string &section() const { return cSection; }
    const std::string &message() const { return cMsg; }

  private:
    QAction *newItem(const std::string &entry);
    void renumber();
    void write() const;
    void ensureSeparator();

    std::vector<QAction *> aItems;
    int nMaxItems;
    std::string cIniFile;
    std::string cSection;
    std::string cMsg;
    QPointer<QMenu> oMenu;
    int nMenuPos;
    Action bAction;
    QPointer<QAction> oSeparator;
};

// The text after the first blank of an item's prompt ("&3 Heide" -> "Heide"); the whole
// prompt when it holds no blank.
std::string NONUMBER(const std::string &cPrompt);

// The prompt of the item at `position` (from 1): "&" + position + " " + entry.
std::string mruPrompt(int position, const std::string &entry);

// An entry as the settings file gives it back (see above).
std::string mruEntry(std::string_view item);

// The three lists. OMRUDBASES with a list registers it (the menu keeps ownership) and makes
// it the database subsystem's DatabaseMru; the others are registered by BUILDMENU. Each
// returns null while its list does not exist.
TMru *OMRUDBASES(TMru *oMru);
TMru *OMRUDBASES();
TMru *OMRUSPECIES();
TMru *OMRUPOPUPS();
void setMruSpecies(TMru *oMru);
void setMruPopups(TMru *oMru);

// The "Mru databases" list of the tool bar's drop-down (10 entries, message "Open
// database", entries run OPENMRUDBASE), registered with OMRUDBASES. Needs OACCESS.
TMru *newDatabaseMru(QMenu &menu);

} // namespace mainwin
