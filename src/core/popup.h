// Popup lists seen from the fields that use them: turning a code into its description, the
// incremental search of the pick list, and the second set of tables the copy and append
// commands open beside the current database (second aliases "_hab", "_abu", "_rem" and the
// provenance table's), together with a database's identification results ("ass").
//
// Lists are numbered as the dictionary numbers them (column 15 of dbasedic.dbf): list n is
// GLOBAL::aHelpLst[n - 1]. The pick-list dialogs themselves live in core/ui (pick_list.h,
// ref_code.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dictionary.h"

namespace core
{

// The code of a list row as text: a code kept as a number loses its blanks.
std::string listCode(const DictRow &row);

// The title of list n: the description of the files.dbf row whose ARRAY_POS is n, as
// stored (OEM); "" when no row carries n.
std::string listTitle(int nList);

// The description of the row of list `nList` whose right-trimmed code equals the
// right-trimmed `cCode`, or when none does, of the first row whose code begins with it. The
// row's third column, right-trimmed, goes into *cExtra when it is text. The code itself when
// it is empty, the list does not exist or no row matches (*cExtra then stays as it was).
std::string AGETSTRING(int nList, const std::string &cCode, std::string *cExtra = nullptr);
// As AGETSTRING, but "" when no row matches.
std::string AGETSTRINGEX(int nList, const std::string &cCode, std::string *cExtra = nullptr);

// Incremental search over the descriptions of a pick list, fed one key at a time. Keys are
// the codes the pick list forwards: Backspace 8, Space 32, the page and arrow keys 33, 34,
// 38 and 40 (which never search), and the ANSI byte of a typed character. Letters compare
// without regard to ASCII case. Rows count from 0.
class INCSEARCH
{
  public:
    static constexpr int kBackspace = 8;
    static constexpr int kSpace = 32;

    explicit INCSEARCH(const std::vector<std::string> &descriptions);

    // One typed character (its ANSI code), or kBackspace or kSpace. Backspace drops the last character of the search text and sends the next
    // Space search back to the start. A character is appended when some description begins
    // with the longer text (the first such row is the answer), and dropped again when none
    // does. Space, with a search text, finds the next row after the last one found. The row
    // to highlight when the key found one.
    std::optional<size_t> key(int nKey);
    // Empty search text; the next Space search starts after the first row.
    void reset();

    const std::string &text() const { return text_; }
    // What the search label shows: the text padded with "." to ten characters, with the hint
    // on the Space bar while there is a text.
    std::string label() const;

  private:
    std::optional<size_t> find(size_t from) const;

    std::vector<std::string> lower_;
    std::string text_;
    size_t last_ = 0;
};

// The provenance table of a database as TADMIN names it: the base file name (`cTable`) and
// the alias of the current database's table (`cAlias`), whose second copy is "_" + cAlias.
// Taken from the installed provenance object (OADMIN); before it exists, TADMIN's starting
// values, kept here and nowhere else.
struct ProvenanceNames {
    std::string cTable;
    std::string cAlias;
};
inline constexpr const char *kProvenanceTable = "PwAdmin";
inline constexpr const char *kProvenanceAlias = "admin01";
ProvenanceNames provenanceNames();

// Opens the tables of the database in `cFolder` (one trailing "/" is ignored), each in a new
// work area with the given share and read-only flags and the condition "! Deleted()" on
// every tag: pwhabita as "_hab", pwabund as "_abu", remarks as "_rem", and the provenance
// table as "_" + its alias (a table already open under that alias is closed first). Stops
// at the first table that does not open; when that is the provenance table, cError becomes
// "Unable to open Admin table". True when all four are open. The caller closes them.
bool OPENSECOND(const std::string &cFolder, bool lShared, bool lReadOnly, std::string &cError);

// Opens associa.dbf of the database in `cFolder` as "ass" (shared, read-only, tag
// "releve_nr"), closing an earlier "ass" first; true when "ass" is open.
bool OPENASSOCIA(const std::string &cFolder);
void CLOSEASSOCIA();

} // namespace core
