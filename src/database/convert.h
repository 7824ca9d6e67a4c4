// Conversions of older and foreign table layouts to the dictionary's layout, run by the open
// routine. Each opens the tables it changes exclusively (another user's open refuses with
// "Database currently in use by someone else" before anything changes), builds the new table
// complete beside the old one, copies every visible record field by field by name, writes
// every value it cannot store to the message log (relevé, field, value and reason), and
// moves the new table in through the table-swap helper, so a crash leaves the old or the new
// table. The swap's journal is recovered at the next open or catalogue scan.
#pragma once

#include <string>

#include "core/global.h"
#include "core/prompt.h"

namespace database
{

// CONVERTQMN: rebuilds pwhabita.dbf in the dictionary's field order, followed by the
// table's own fields from field 37 on that the dictionary lacks (but PRO_WAARN, whose
// value goes into AUTHOR). False when nothing changed; *inUse tells a refused exclusive
// open (the message was shown).
bool CONVERTQMN(const std::string &folder, core::Progress &meter, bool *inUse = nullptr);

// CONVERTALIENDBASE: rebuilds table 1 (header), 2 (species) or 3 (remarks) of the entry's
// database to the dictionary's layout followed by its own other fields ("-" in a header
// field name becomes "_"). Only when its CHECKSTRUCT result is -1; false when nothing changed.
bool CONVERTALIENDBASE(const core::DbfEntryPtr &entry, int table, bool *inUse = nullptr);

// CONVERTDBASE: the oldest layout (COVER_PERC in pwabund.dbf): the species table keeps its
// first three fields and gets LAYER (old-code species numbers become the list's VALID_NR and
// LAYER), the header table's LONGITUDE at field 12 becomes UTM, LONGITUDE and LATITUDE at the
// end, field 14 gets width 3, EXPOSITION and ALTITUDE are rewritten. Both tables are swapped
// together or neither. False when nothing changed.
bool CONVERTDBASE(const std::string &folder, core::Progress &meter, bool *inUse = nullptr);

// Finishes or undoes the table swaps a crash left in a database folder; true when none is left.
bool recoverDatabaseSwaps(const std::string &folder);

} // namespace database
