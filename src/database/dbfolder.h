// The database folder: the names of its files, the structures of the header, species and
// remarks tables made from the loaded dictionary, their tag definitions, the work files that
// operations create beside them, and the opening of one of the three tables under its alias.
//
// A database is a folder holding pwhabita.dbf, pwabund.dbf and remarks.dbf. Files carried over
// from Windows may be spelled in any case: they are found case-insensitively and keep their
// spelling; new files get the spelling below. The per-database settings (pwdesk.set) are read
// and written through the core (core/global.h: DbSettings, dbSettingsFrom, writeDbSettings).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/remarks.h"
#include "xbase/dbf_table.h"

namespace database
{

// The three relevé tables and their aliases while a database is open.
enum class DbTable { Header = 1, Species = 2, Remarks = 3 };

inline constexpr const char *kHeaderTable = "pwhabita.dbf";
inline constexpr const char *kSpeciesTable = "pwabund.dbf";
inline constexpr const char *kRemarksTable = "remarks.dbf";
inline constexpr const char *kAdminTable = "PwAdmin.dbf";
inline constexpr const char *kSettingsFile = "pwdesk.set";

inline constexpr const char *kHabAlias = "hab";
inline constexpr const char *kAbuAlias = "abu";
inline constexpr const char *kRemAlias = "rem";

// Fixed field counts checked against the dictionary.
inline constexpr int kHeaderFixed = 36;
inline constexpr int kRemarksFixed = 2;
inline constexpr int speciesFixed(bool layers) { return layers ? 4 : 3; }

// Characters of the remarks text kept in the header field REMARKS, and per remarks record.
using core::kRemarksHeadWidth;
using core::kRemarksPieceWidth;

// Work files (in the database folder unless said otherwise).
inline constexpr const char *kWorkHeader = "habita.dbf";   // structure rebuild, foreign layout
inline constexpr const char *kWorkSpecies = "abund.dbf";   // the oldest species layout
inline constexpr const char *kOldHeader = "pwhab.dbf";     // the old table while a rebuilt one moves in
inline constexpr const char *kOldSpecies = "pwab.dbf";
inline constexpr const char *kOldHeader2 = "pwhabit.dbf";
inline constexpr const char *kAlienHeader = "_pwhabita.dbf"; // conversion to the dictionary layout
inline constexpr const char *kAlienSpecies = "_pwabund.dbf";
inline constexpr const char *kAlienRemarks = "_remarks.dbf";
inline constexpr const char *kAdminWork = "PwAdmin_.dbf"; // provenance conversion
inline constexpr const char *kRenumberWork = "tmp$$$$.dbf"; // in the local data folder

// File name of a table, its alias, and its dictionary file (2 header, 3 species, 4 remarks).
const char *tableFile(DbTable table);
const char *tableAlias(DbTable table);
int dictFileNr(DbTable table);

// The files of a database set, as the folder layout lists them (tables with their index and
// memo files, the provenance table, the settings file, the identification results and the
// table-entry files). Erasing, copying or moving a database concerns these and nothing else.
const std::vector<std::string> &databaseFileNames();
// The members of that set present in `folder`, with their spelling on disk.
std::vector<std::string> databaseFilesIn(const std::string &folder);

// `name` inside the database folder: its spelling on disk when it exists, else as given.
std::string dbFile(const std::string &folder, std::string_view name);
// True when pwhabita.dbf, pwabund.dbf and remarks.dbf are all in the folder.
bool isDatabaseFolder(const std::string &folder);

// The settings of a database folder (a four-element file has the default dictionary);
// nothing when pwdesk.set is missing or unreadable.
std::optional<core::DbSettings> readDbSettings(const std::string &folder);

// The dictionary rows of a table's dictionary file ({} when the dictionary lacks it).
const std::vector<core::DictRow> &dictRows(int fileNr);
// {name, type, width, decimals} of the first `count` rows (all when negative).
xbase::DbStruct structureOf(const std::vector<core::DictRow> &rows, int count = -1);

// Structures of new tables from the loaded dictionary. The standard header holds the 36
// basic fields, the extended one all header fields; the standard species table holds the
// fields up to and including LAYER, the extended one all; the remarks table all fields.
xbase::DbStruct habStruct(bool extended);
xbase::DbStruct abuStruct(bool extended);
xbase::DbStruct remStruct();

// Tag definitions of the three tables, every tag with the FOR condition "! Deleted()".
std::vector<core::IndexDefinition> habTags();
std::vector<core::IndexDefinition> abuTags(bool layers);
std::vector<core::IndexDefinition> remTags();
std::vector<core::IndexDefinition> tableTags(DbTable table, bool layers);

// How a relevé table is opened.
struct TableOpen {
    bool exclusive = false;
    bool readOnly = false;
    bool withTags = true;  // open (and build when missing or stale) the index file
    bool checkAge = false; // without tags: an index file older than the table is erased
};
// Opens one of the three tables of `folder` under its alias (or `alias` when given) through
// OPENDBASE; false when it will not open (no message).
bool openTable(const std::string &folder, DbTable table, const TableOpen &how, bool layers = true,
               const std::string &alias = {});

} // namespace database
