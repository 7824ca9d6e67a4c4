// Import of a species list from any dBase table that holds one name per record: the checks
// of the source (work area "sou"), the creation of the list, the copy into it (work area
// "tar") and the steps that complete what the source lacks: genus records, letter codes,
// the names of synonyms, and the protected storage of the names.
//
// Source fields are only ever addressed by their position: the keys of the uniqueness
// checks are computed by C++ key functions that take a field position, so no field name
// read from the file becomes expression text. Temporary indexes live in the private
// temporary folder and are erased afterwards.
#pragma once

#include <string>

#include "core/prompt.h"

namespace species
{

class FLORA;

// The source fields chosen in the import dialog, by position in the source (0-based);
// -1 for an optional field that is not included.
struct ImportFields {
    int name = 0;
    int synonym = -1; // "Synonyms included": a synonym has this field not empty
    int number = -1;  // "Species numbers included"
    int code = -1;    // "7 character abbreviation included"
    int common = -1;  // "Common names included"
};

struct ImportRequest {
    std::string listName;
    bool genusNames = false;     // "Genus names included": no genus records are added
    bool authorCitation = false; // names carry an author citation the parser removes
    bool protectedList = false;  // "Create protected  list"
    std::string sourceFile;
    ImportFields fields;
};

// The kinds of uniqueness check, with the words their messages use.
enum class UniqueKind { Numbers = 1, Codes = 2, Names = 3 };

// Opens `file` exclusively and read-only as "sou". False after "<FILE> is not a proper
// file!" when it will not open as a dBase table, or after the field-name message when a
// field's name does not pass the field-name rules.
bool PROPERIMPFILE(const std::string &file);

// The names of the fields of "sou", in order.
std::vector<std::string> sourceFieldNames();

// The types of the chosen fields of "sou": a code field of type C, a common-name field of
// type C or M, a name field of type C. False after the message naming the field.
bool VALIDFIELDS(const ImportFields &fields);

// True when no two records of "sou" (with `synonymField` >= 0, no two records whose field
// there is empty) have the same key of the kind, computed from the field at `field`.
// Each duplicate asks whether to abort; any duplicate gives false.
bool ISUNIQUE(core::Progress &progress, int field, int synonymField, UniqueKind kind);

// The whole import. Refused checks return false before anything is made. Once the list is
// created, a failure removes it again (its folder too, when the import made it) and
// returns false after a message. Progress::setText carries the status text.
bool Import(FLORA &flora, core::Progress &progress, const ImportRequest &request);

// The steps of the import, on "sou" and "tar" (CreateCode on any open list).
void CopySpecies(core::Progress &progress, const ImportRequest &request);
void AddGenera(core::Progress &progress);
void CreateCode(core::Progress &progress, const std::string &alias = "tar");
void CompleteList(core::Progress &progress);
void ProtectList(core::Progress &progress);

} // namespace species
