// A table of the open database rewritten as a copy beside it, for commands that change many
// records and put all their tables in at once through the journalled table swap. The work
// files carry a '$' in their names; a copy that is not swapped in is erased.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace database
{

struct BesideCopy {
    std::string table; // on disk
    std::string work;
    bool held; // our own exclusive open holds the table until the swap
    std::unique_ptr<xbase::DbfTable> built;
};

// "<folder><prefix>$<stem>.dbf" beside `table`.
std::string besideWorkName(const std::string &table, const std::string &prefix);
// Erases a work table with its memo and index files.
void eraseBesideWork(const std::string &work);
// Erases the work tables of `folder` that a run which was cut short left behind: those whose
// writer is gone (nobody holds them), when no swap journal is waiting for them.
void eraseStaleBesideWork(const std::string &folder);
// Copies the table and its memo file beside it and opens the copy alone.
BesideCopy copyBeside(const std::string &table, bool held, const std::string &prefix);
// Closes every copy and swaps them all in with one journal; the copies are erased when that
// did not happen. True when the new tables are in place.
bool swapCopiesIn(std::vector<BesideCopy> &copies, bool build);

// The engine's own words for what went wrong, without its kind and file.
std::string errorDescription(const xbase::Error &e);

} // namespace database
