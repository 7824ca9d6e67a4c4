// Table opening, locking and index definitions: the program's one set of work areas, the
// opener that checks a table's index file (missing, empty, older than the table or
// unreadable) and rebuilds it while it holds the table alone, the lock calls with their
// retries and the user's "Retry ?" question, and the new identifiers of provenance records.
//
// Files carry no read-only attribute on Linux. Where the tables' Windows habits speak of the
// "read-only bit", this module means the owner's write permission of the file: a file
// without it is read-only, and clearing the bit is chmod u+w.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "xbase/error.h"
#include "xbase/value.h"
#include "xbase/workspace.h"

namespace core
{

class Progress;

// The program's work areas. Every table of the system is opened into this one workspace.
xbase::Workspace &workspace();
// Closes every area and starts an empty workspace (tests, through their fixture).
void resetWorkspace();

// One tag of an index file, in the order of the eight-element definition array:
// {tag, key text, key block, bag, FOR text, FOR block, unique, descending}.
// The tag is built and kept up to date from the texts (the index file stores them, and key
// upkeep compiles them), so the blocks are what the caller holds for evaluating the key
// and condition itself; they never decide which records the tag lists.
struct IndexDefinition {
    std::string tag{};
    std::string key{};
    xbase::BlockRef keyBlock{};
    std::string bag{}; // index file without extension ("" : the table's own index file)
    std::string forText{};
    xbase::BlockRef forBlock{};
    bool unique = false;
    bool descending = false;

    // From the array form: up to eight elements, missing trailing ones and NIL counting as
    // empty. Error(Argument) for an element of the wrong type or a longer array.
    static IndexDefinition fromArray(const xbase::Array &definition);
};

// Opens a table under `alias` (empty: the file's base name) and makes it the current area.
// The name may carry a folder and an extension (".dbf" when it has none); it is matched
// against the files on disk without regard to case. With index definitions the table's
// index file (base name + ".cdx") is opened too, and the first tag controls the order.
// A missing, empty (0 bytes), older than the table (RECENTER) or unreadable index file, one
// a writer left with an unfinished change, and one that lacks a defined tag or holds it with
// another key or FOR text (compared without regard to case and blanks) is rebuilt from the
// definitions, at most once per call, and only while this call holds the table exclusively:
// the new file is built beside and renamed into place. When another open has the table, an
// older index is used as it is and any other of these makes the open fail. With `checkAge` and no definitions an
// older index file is erased (under the same exclusive hold), for the next open to build.
// A read-only open never changes the permissions of a file and never rebuilds an index
// that is only older than its table: that one is used as it is. A missing, empty or
// unreadable index is built as above when the table is writable as it stands; for a
// read-only table file it makes the open fail.
// A build the user cancels or that fails leaves no index file and the table closed.
// False when the table is missing or will not open; no message, the caller reports.
bool OPENDBASE(const std::string &file, const std::string &alias, bool newArea = true, bool shared = true,
               bool readOnly = false, const std::vector<IndexDefinition> &indexes = {},
               bool checkAge = false);

// Opens a table without its index files. With newArea false the current area is closed
// first and the table takes its place. When the open fails and the table file is
// read-only (without `readOnly` asked), the read-only bit of the table, its .cdx and its
// .fpt is cleared and the open tried again: a shared open five times 0.1 s apart while
// another user holds the table exclusively, an exclusive open once.
bool _OPENDBASE(const std::string &file, const std::string &alias, bool newArea = true, bool shared = true,
                bool readOnly = false);

// Adds an index file to the current area's order list; false when there is no current
// area or the file is missing, unreadable or already in the list.
bool OPENINDEX(const std::string &indexFile);

// Builds one tag over every record of the current area into the definition's bag (the
// area's own index file when the bag is empty) and makes it the controlling order. With a
// meter, the meter's total is the record count and it moves every square root of that
// many records; the build stops when the meter reports Cancel, which also sets *cancel,
// or when *cancel is set. False when there is no current area, the build stopped, or the
// definition cannot be built (a key that does not compile, a lock it cannot get ...).
bool BUILDINDEX(const IndexDefinition &definition, Progress *meter = nullptr, bool *cancel = nullptr);

// True when `first` was changed later than `second` (date, then "hh:mm:ss" time); false
// when either is missing. In a networked set-up a user above the manager's level never
// finds a read-only `first` newer, so read-only users never rebuild indexes.
bool RECENTER(const std::string &first, const std::string &second);

// Runs `block` and hands back the table engine's error it raised, if any; other
// exceptions pass through.
std::optional<xbase::Error> MYHANDLER(const std::function<void()> &block);

// NETLOCK kinds.
constexpr int kLockRecord = 1;   // the current record
constexpr int kLockFile = 2;     // the whole table
constexpr int kAppendRecord = 3; // a new blank record, locked; other record locks go
constexpr std::chrono::milliseconds kNetlockWait{250};

// Takes a lock (or appends a record) in the current area: five tries `wait` apart, then the
// question "Can not lock record. Retry ?" ("lock file", "append record") under "Network
// error"; Yes gives five more tries, No gives false. With releaseOthers false a record lock
// is added to those held. The window messages run while it waits. False without a current
// area or for an unknown kind. The caller writes, commits and unlocks.
bool NETLOCK(int kind, bool releaseOthers = true, std::chrono::milliseconds wait = kNetlockWait);
// The same in a given area, as callers write `hab->(NETLOCK(2))`.
bool NETLOCK(xbase::WorkArea &area, int kind, bool releaseOthers = true,
             std::chrono::milliseconds wait = kNetlockWait);

// A new random identifier in registry form: "{8-4-4-4-12}" in upper-case hexadecimal.
std::string GETGUID();

} // namespace core
