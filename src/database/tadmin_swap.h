// Bringing an older provenance table to the current layout without risking it: the new
// table is built complete under a work name, then the old one is renamed aside, the new one
// moved in and the aside copy erased. Whatever step a crash interrupts, recovery leaves the
// old table or the new one, complete:
//   work table alone            -> the build was cut short: the work table goes;
//   aside copy, no table        -> moved aside: the work table (complete) moves in, or,
//                                  without one, the aside copy moves back;
//   aside copy and table        -> the new table is in: the aside copy goes.
#pragma once

#include <functional>
#include <string>

namespace database
{

// Work name of the provenance table while it is being built (a filled new table, or a
// conversion's new layout).
inline constexpr const char *kAdminBuilding = "PwAdmin$";

// Rebuilds `cTable`.dbf in `folder` in the current layout: fields by name, NDFF_QUAL 0, or
// from a logical flag (true 3, false 1) with `logicalFlag`; deleted records stay deleted.
// Holds the old table exclusively throughout; when another instance has it open the user is
// told "Database currently in use by someone else" and nothing changes. Values that cannot be
// stored go to the message log. False when nothing was converted.
bool convertAdminTable(const std::string &folder, const std::string &cTable, bool logicalFlag);

// Finishes or undoes a swap cut short in `folder` (see above). False, with nothing changed,
// when another instance holds one of its tables open.
bool recoverAdminSwap(const std::string &folder, const std::string &cTable = "PwAdmin");

// Tests stop a conversion at a step: 1 new table built, 2 old table aside, 3 new table in,
// 4 aside copy erased. Null removes the hook.
void setAdminSwapHook(std::function<void(int step)> hook);

} // namespace database
