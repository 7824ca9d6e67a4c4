// Bringing an older provenance table to the current layout without risking it: the new
// table is built complete under a work name, then the core's table swap (core/table_swap.h)
// moves it in under its journal. Recovery finishes or undoes a swap from its journal, erases a
// work table whose build was cut short, and puts back the old table of a conversion made the
// older way (PwAdmin_.dbf, which holds every value) over the table made in its place.
#pragma once

#include <string>

namespace database
{

// Work name of the provenance table while it is being built (a filled new table, or a
// conversion's new layout).
inline constexpr const char *kAdminBuilding = "PwAdmin$";

// Rebuilds `cTable`.dbf in `folder` in the current layout: fields by name, NDFF_QUAL 0, or
// from a logical flag (true 3, false 1) with `logicalFlag`; deleted records stay deleted.
// Needs the table alone: when another instance has it open the user is told "Database
// currently in use by someone else" and nothing changes. Values that cannot be stored go to
// the message log. False when nothing was converted.
bool convertAdminTable(const std::string &folder, const std::string &cTable, bool logicalFlag);

// Recovers the provenance table of `folder` (see above) before anything makes a new one.
// False, with nothing changed, when another instance holds one of its tables open.
bool recoverAdminSwap(const std::string &folder, const std::string &cTable = "PwAdmin");

} // namespace database
