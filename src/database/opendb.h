// Opening and closing a database: _OPENDATABASE binds the database's species list and
// dictionary, probes the tables' layout and converts older and foreign layouts to the
// dictionary's (convert.h), opens the three relevé tables with their tags, works out the
// dictionary entries of the open tables and opens the provenance table; CLOSEDATABASE undoes
// it. CHECKSTRUCT and ADJUSTSTRUCT compare a table with the dictionary.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/global.h"
#include "core/global_ports.h"

namespace database
{

// What opening needs of the species-list store; the default works on the installed FLORA,
// tests put in a fake.
class SpeciesBinding
{
  public:
    virtual ~SpeciesBinding() = default;
    // FLORA:Set: makes the list current; false when it cannot be opened.
    virtual bool set(const std::string &name) = 0;
    // The lists found (FLORA's aFloras).
    virtual std::vector<std::string> lists() const = 0;
    // The current list has layers (four fixed species fields, else three).
    virtual bool layers() const = 0;
    // The current list keeps old codes (lOldCode).
    virtual bool oldCode() const = 0;
    // In the list's old-code order: {VALID_NR, LAYER} of the species with that old number.
    virtual std::optional<std::pair<int, int>> oldCodeSpecies(int oldNumber) = 0;
    // Back to the list's first order after old-code look-ups.
    virtual void firstOrder() = 0;
};
SpeciesBinding &speciesBinding();
void setSpeciesBinding(SpeciesBinding *binding); // the caller keeps ownership; null: the default

// CHECKSTRUCT: the table open under `alias` against the dictionary rows of its file:
// -1 fewer fields than rows, or a difference within the fixed fields; 2 a difference after
// them; 0 exactly the fixed fields; 1 exactly the dictionary's fields; 3 the dictionary's
// fields followed by extra ones. -1 when the alias is not open.
int CHECKSTRUCT(const std::string &alias, const std::vector<core::DictRow> &rows, int fixed);

// ADJUSTSTRUCT: the dictionary entries of the table open under `alias` ("hab" or "abu") for
// the CHECKSTRUCT result `check`: dictionary rows while they describe the table, then an
// entry made by EXTENDHABDEF or EXTENDABUDEF for every further table field.
std::vector<core::DictRow> ADJUSTSTRUCT(const std::string &alias, int check,
                                        const std::vector<core::DictRow> &rows);

// QMNVERSION: "hab" is open and has FGR, BEGR_TYPE, BEHEER1, BEHEER2, PQ_NR and STARTJAAR.
bool QMNVERSION();

// _OPENDATABASE: opens the database of the entry (shared unless exclusive; read-only by
// default when the user may not edit it, never for the manager). False after the message
// that says why; no relevé table stays open then.
bool _OPENDATABASE(const core::DbfEntryPtr &entry, bool exclusive = false,
                   std::optional<bool> readOnly = std::nullopt);

// CLOSEDATABASE: closes the provenance table and the relevé tables; empties aDbfSels unless
// `keepSelection`. Always true.
bool CLOSEDATABASE(bool keepSelection = false);

// The database routines the core calls (core::databasePort()).
class DatabaseRoutines : public core::DatabasePort
{
  public:
    void closeDatabase(bool keepSels) override { CLOSEDATABASE(keepSels); }
    bool openDatabase(const core::DbfEntryPtr &entry) override { return _OPENDATABASE(entry); }
};
// Installs one DatabaseRoutines object for the core (start-up calls it once).
void installDatabaseRoutines();

// Free bytes on the disk of a folder, which the conversion of the oldest layout checks first.
// Tests put in a function of their own (null restores the system's answer).
long long freeDiskSpace(const std::string &folder);
void setFreeDiskSpace(std::function<long long(const std::string &folder)> probe);

// The message shown when a table someone else has open must be changed.
inline constexpr const char *kInUseMessage = "Database currently in use by someone else";

} // namespace database
