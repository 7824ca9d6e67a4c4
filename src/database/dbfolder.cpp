// The database folder's file names, table structures and tags, and opening its tables.
#include "database/dbfolder.h"

#include "core/arrayfile.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "platform/ascii.h"
#include "platform/paths.h"

#include <algorithm>

namespace database
{

// Ties each of the three tables to its file name, alias, dictionary file, field structure and
// tags, and opens them on that basis. Names are looked up in the folder on disk first, so an
// existing file's own spelling is used in every path built here. Structures come from the
// dictionary rows held by the GLOBAL object, so the dictionary must be loaded before they are
// asked for; without it they are empty. openTable brings the parts together: it resolves the path,
// picks the alias and tags, and hands them to OPENDBASE.
const char *tableFile(DbTable table)
{
    switch (table) {
    case DbTable::Header: return kHeaderTable;
    case DbTable::Species: return kSpeciesTable;
    case DbTable::Remarks: return kRemarksTable;
    }
    return kHeaderTable;
}

const char *tableAlias(DbTable table)
{
    switch (table) {
    case DbTable::Header: return kHabAlias;
    case DbTable::Species: return kAbuAlias;
    case DbTable::Remarks: return kRemAlias;
    }
    return kHabAlias;
}

// Relies on the enum values: Species is 2 and gives dictionary file 3. Renumbering DbTable would
// silently pick other rows.
int dictFileNr(DbTable table)
{
    return int(table) + 1;
}

const std::vector<std::string> &databaseFileNames()
{
    static const std::vector<std::string> names = {
        "pwhabita.dbf", "pwhabita.cdx", "pwhabita.fpt", "pwabund.dbf", "pwabund.cdx", "pwabund.fpt",
        "remarks.dbf",  "remarks.cdx",  "remarks.fpt",  "PwAdmin.dbf", "PwAdmin.cdx", "PwAdmin.fpt",
        "pwdesk.set",   "associa.dbf",  "associa.cdx",  "associa.fpt", "syndiat.dbf", "syndiat.cdx",
        "syndiat.fpt",  "table.dbf",    "table.cdx",    "table.dbs",    "table.fpt"};
    return names;
}

std::vector<std::string> databaseFilesIn(const std::string &folder)
{
    std::vector<std::string> present;
    // Absent names are skipped and the order of the list is kept, so a table comes before its own
    // index and memo files.
    for (const std::string &name : databaseFileNames())
        if (const auto path = platform::findFile(folder, name)) present.push_back(*path);
    return present;
}

std::string dbFile(const std::string &folder, std::string_view name)
{
    return platform::resolveFile(folder, name);
}

bool isDatabaseFolder(const std::string &folder)
{
    return platform::findFile(folder, kHeaderTable) && platform::findFile(folder, kSpeciesTable) &&
           platform::findFile(folder, kRemarksTable);
}

std::optional<core::DbSettings> readDbSettings(const std::string &folder)
{
    const auto file = platform::findFile(folder, kSettingsFile);
    if (!file) return std::nullopt;
    // Only a missing file is caught here; what was restored from an existing one is judged by
    // dbSettingsFrom.
    return core::dbSettingsFrom(core::CDARESTORE(*file));
}

// Returns a reference into the loaded dictionary, or to a shared empty list. Don't keep it across
// a change of aDict.
const std::vector<core::DictRow> &dictRows(int fileNr)
{
    static const std::vector<core::DictRow> none;
    const core::GLOBAL *global = core::OGLOBAL();
    // File numbers count from 1, so file 2 is aDict[1]; 0, negative and too large numbers give the
    // empty list.
    if (!global || fileNr < 1 || size_t(fileNr) > global->aDict.size()) return none;
    return global->aDict[size_t(fileNr - 1)];
}

xbase::DbStruct structureOf(const std::vector<core::DictRow> &rows, int count)
{
    // A count above the number of rows is cut to what the dictionary has, so the result can be
    // shorter than asked for.
    const size_t n = count < 0 ? rows.size() : std::min(rows.size(), size_t(count));
    xbase::DbStruct structure;
    structure.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const core::DictRow &row = rows[i];
        const std::string type = core::dictText(row, core::kDicType);
        // Names are trimmed and upper-cased here, which lets abuStruct compare with "LAYER"
        // exactly. A row without a type becomes a character field.
        structure.push_back({platform::asciiUpper(platform::trimBlanks(core::dictText(row, core::kDicName))),
                             type.empty() ? 'C' : platform::asciiUpper(type[0]),
                             int(core::dictNumber(row, core::kDicLen)), int(core::dictNumber(row, core::kDicDec))});
    }
    return structure;
}

xbase::DbStruct habStruct(bool extended)
{
    return structureOf(dictRows(2), extended ? -1 : kHeaderFixed);
}

xbase::DbStruct abuStruct(bool extended)
{
    xbase::DbStruct all = structureOf(dictRows(3));
    if (extended) return all;
    const auto layer =
        std::find_if(all.begin(), all.end(), [](const xbase::FieldDef &f) { return f.name == "LAYER"; });
    // Everything after LAYER is dropped and LAYER itself stays. If the dictionary has no such
    // field, the full structure is returned.
    if (layer != all.end()) all.erase(layer + 1, all.end());
    return all;
}

xbase::DbStruct remStruct()
{
    return structureOf(dictRows(4));
}

namespace
{

core::IndexDefinition tag(const std::string &name, const std::string &key)
{
    core::IndexDefinition d;
    d.tag = name;
    d.key = key;
    // Records marked as deleted stay out of the index, so a seek through the tag does not land on
    // them.
    d.forText = "! Deleted()";
    return d;
}

} // namespace

std::vector<core::IndexDefinition> habTags()
{
    return {tag("releve_nr", "str(releve_nr, 6)")};
}

std::vector<core::IndexDefinition> abuTags(bool layers)
{
    // Fixed widths make text order equal numeric order: relevé 12, species 345, layer 1 gives "
    // 12  3451". A seek must pad its value the same way.
    return {tag("releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)"),
            tag("species_nr", layers ? "str(species_nr, 5) + str(layer, 1)" : "str(species_nr, 5)")};
}

std::vector<core::IndexDefinition> remTags()
{
    return {tag("releve_nr", "str(releve_nr, 6)")};
}

std::vector<core::IndexDefinition> tableTags(DbTable table, bool layers)
{
    switch (table) {
    case DbTable::Header: return habTags();
    case DbTable::Species: return abuTags(layers);
    case DbTable::Remarks: return remTags();
    }
    return {};
}

bool openTable(const std::string &folder, DbTable table, const TableOpen &how, bool layers,
               const std::string &alias)
{
    const std::string name = alias.empty() ? std::string(tableAlias(table)) : alias;
    xbase::Workspace &ws = core::workspace();
    // Frees the alias first, whichever folder its table came from; the caller loses that table's
    // record position even if the new open then fails.
    if (ws.find(name)) ws.close(name);
    // OPENDBASE is given the opposite of `exclusive`. Without tags it gets an empty list of
    // definitions.
    return core::OPENDBASE(dbFile(folder, tableFile(table)), name, true, !how.exclusive, how.readOnly,
                           how.withTags ? tableTags(table, layers) : std::vector<core::IndexDefinition>{},
                           how.checkAge);
}

} // namespace database
