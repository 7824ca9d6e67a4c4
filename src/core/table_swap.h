// Replacing tables by complete new ones so that a crash at any moment leaves either the old
// tables or the new ones, memo files included, never a mix. A swap writes a journal into
// the folder before its first rename; whoever later finds the journal (the species-list
// scan, the catalogue scan, the opening of a database) finishes the swap or undoes it, but
// only once the swap's writer has gone: the writer holds the journal file under the
// exclusive share lock from before the journal appears until it is erased, and a recovery
// takes that same lock (and keeps it while it works) or leaves the journal alone.
//
// The order on disk, per swap of one or more tables of one folder:
//   1. the journal "<first table>.swap" is written beside and renamed into place;
//   2. for every table, the old .fpt and then the old .dbf are renamed aside
//      ("<table>.aside.fpt", "<table>.aside.dbf"; never over an existing file);
//   3. for every table, the new .fpt and then the new .dbf are renamed to the table's names;
//   4. the aside copies and the stale .cdx files (old and new) are erased;
//   5. the journal is erased.
// A .dbf is always moved after its .fpt, so a .dbf under the table's name always has the
// matching memo file beside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace core
{

// One table to replace: both are paths of .dbf files in the same folder. `table` need not
// exist (the new table is then simply moved in); `replacement` must, and is complete.
struct TableSwap {
    std::string table;
    std::string replacement;
    // The name the old table goes aside as ("" : "<table>.aside.dbf"), its .fpt beside it under
    // the same stem. A name already taken refuses the swap.
    std::string aside = {};
    // The caller holds `table` under the exclusive share lock (its own open, kept until the
    // swap returns), so nobody could change it since the caller read it: the swap takes no
    // hold of its own on it, which the caller's would refuse.
    bool held = false;
};

// Swaps the tables as described above. Every table file involved is held under the engine's
// exclusive share lock while it runs, so a table someone else has open is refused before
// anything moves: the caller closes its own areas of these tables first. True when the new
// tables are in place. False when nothing changed (refused, or a failed step was undone);
// a failure is reported through the prompt (the rename and erase messages of the file
// functions, or "Unable to replace the table <TABLE>: <reason>").
bool swapTables(const std::vector<TableSwap> &swaps);
bool swapTables(const std::string &table, const std::string &replacement);
// The same, telling a failure with `failure` instead of the helper's own text.
bool swapTables(const std::vector<TableSwap> &swaps, const std::string &failure);

// Journals of unfinished swaps in a folder (full paths, in name order).
std::vector<std::string> swapJournals(const std::string &folder);
// Finishes the swap of one journal when every new table is still there (or already moved
// in), otherwise moves the old tables back; then erases the journal. A journal whose writer
// (or another recovery) still holds it is left alone, silently: true, as nothing is wrong.
// False when the journal cannot be read or a file cannot be moved, with a message; the
// journal then stays.
bool recoverTableSwap(const std::string &journal);
// Recovers every journal of the folder; true when none is left but those of running swaps.
bool recoverTableSwaps(const std::string &folder);

// Tests: called before each step of a swap with the step's name ("journal", "aside
// <file>", "move <file>", "erase <file>", "done"). Returning false makes that step fail.
using TableSwapHook = std::function<bool(std::string_view step)>;
void setTableSwapHook(TableSwapHook hook);

} // namespace core
