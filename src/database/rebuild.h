// Rebuilding a relevé table in a new structure. The relevé tables have no structure change
// in place: the new table is built complete beside the old one (habita.dbf, abund.dbf), every
// visible record copied field by field by name, and the new table moved in through the
// core's table swap (core/table_swap.h): the old table goes aside as pwhab.dbf (pwabund.dbf
// as pwab.dbf; EXTENDDBF's as pwhabit.dbf), each .fpt with its .dbf, and a crash leaves the
// old table or the new one, which the next catalogue scan or database open settles.
//
// Values are stored without type conversion: one that the new field cannot take (another
// type, a number too wide) is left empty and logged per relevé in the message log, never
// stored as asterisks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/global.h"
#include "core/prompt.h"
#include "xbase/dbf_table.h"

namespace database
{

// REBUILD: table 1 (header) or 2 (species) of the entry's database in the new structure
// (rows, or the editor's list lines read through FIELDINFO). "C" rows get 0 decimals. The
// caller has the database open exclusively; the table's area is closed afterwards. False,
// after the message "Unable to modify <PATH>", when the old table stays in use.
bool REBUILD(const core::DbfEntryPtr &entry, int table, const xbase::DbStruct &rows);
bool REBUILD(const core::DbfEntryPtr &entry, int table, const std::vector<std::string> &lines);

// _REBUILD: appends every visible record of the area `source`, in record order, to the area
// `target`, storing each source field the target has by name. False when the meter was
// cancelled.
bool _REBUILD(const std::string &source, const std::string &target, core::Progress &meter);

// EXTENDDBF: the header table of the entry's database rebuilt in `structure`, then opened
// shared as the only open database, on its first record, in a new header browse. Without a
// meter the rebuild runs under one of its own; `text` (when given) is told "Extending
// database...". False when the database could not be had exclusively or the table was not
// replaced (the old one is open again then).
bool EXTENDDBF(core::Progress *meter, const std::function<void(const std::string &)> &text,
               const xbase::DbStruct &structure, const core::DbfEntryPtr &entry);

// EXTENDDBASE: table `nWhich` (1 header, 2 species) of the entry's database rebuilt in the
// complete new structure `structure` (the present fields followed by those to add). The
// database is taken exclusively for the rebuild; when that is refused the user is asked
// "Unable to add fields to the database ... Continue ?" and the answer is returned, the table
// unchanged. However it ends, the database is open shared again as the only open one, in a
// new header browse, so a caller that goes on writes into open tables; callers take their
// locks only afterwards. False as well when the rebuild itself failed (after its message).
bool EXTENDDBASE(const core::DbfEntryPtr &entry, const xbase::DbStruct &structure, int nWhich = 1);

// Opens the database shared again as the only open one, at its first record, in a new header
// browse: how a bulk rewrite that held it exclusively hands it back.
void reopenShared(const core::DbfEntryPtr &entry);

// Tests: called with "created" (the new table exists, empty), "half" (half the records
// copied) and "copied" (both tables closed, before the swap).
void setRebuildHook(std::function<void(std::string_view step)> hook);

} // namespace database
