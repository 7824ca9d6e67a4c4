// Table entry: the user types the species covers of several new relevés at once, one row per
// species and one column per relevé, in a work table (alias "tab") that survives interruptions.
// Closing keeps the table in progress ("<file>.dbf"); saving appends one relevé per column to
// the open database and turns the work table into "<file>.dbs", the species list offered for
// the next table; cancelling erases it.
//
// This is the GUI-free part: the work table's name, creation and resumption, the species
// picker's rows, the cell rule after an edit and the next cell, the incremental search, the
// sort toggle and the save. The two dialogs ("Add_Table_Dialog" and the table window) come
// through TableEntryWindows; the user is reached through the prompt port only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cover.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace core
{
struct DbfEntry;
}

namespace xbase
{
class WorkArea;
}

namespace mainwin
{

inline constexpr const char *kTableAlias = "tab";
// Fields of the work table around its cover columns.
inline constexpr const char *kTableName = "SPECNAME";
inline constexpr const char *kTableSpecies = "SPECIES_NR";
inline constexpr const char *kTableLayer = "LAYER";
inline constexpr int kTableNameWidth = 25;

// ---- pure ---------------------------------------------------------------------------------

// The work table of a database, without extension. For the private area ("P") "table" in the
// database's folder; otherwise a name in the local data folder made of the database's name
// and a digest of its folder, so two databases of one name never share a table and none is
// "selected".
std::string workTableFile(const core::DbfEntry &entry, const std::string &cLocPwDir);

// Width of a cover column: 5 for scale codes "98" and above, 3 for "00", else 2.
int coverFieldWidth(std::string_view cScale);
// "_" + column + "_" + scale code.
std::string coverFieldName(int nColumn, std::string_view cScale);
// SPECNAME C25, the cover columns 1 ... nCount, SPECIES_NR N5, LAYER N1.
xbase::DbStruct workTableStruct(int nCount, std::string_view cScale);
// The scale of an existing work table: the last two characters of its second field's name
// ("" when the table has fewer than two fields).
std::string workTableScale(const xbase::DbStruct &fields);

// A cell of the table window: row in the shown order (from 0), relevé column (from 1).
struct TableCell {
    size_t row = 0;
    int column = 1;
    friend bool operator==(const TableCell &, const TableCell &) = default;
};
// Where the cursor goes after an edit. Row mode: the next relevé column, after the last one
// the first column of the next row. Column mode: the next row, after the last row the top of
// the next column. The last cell stays where it is.
TableCell nextCell(TableCell at, size_t nRows, int nCols, bool lRowEdit);

// The incremental search over the species names in the shown order: from the row after
// `current`, the first whose name in capitals begins with `text`; then from the top; none
// when no name matches.
std::optional<size_t> incrementalMatch(const std::vector<std::string> &names, size_t current,
                                       std::string_view text);

// What an edited cell holds after the value rule: "=" alone becomes "+ "; a value the scale
// does not know is blanked and, for a scale neither percentage nor numeric, the scale's codes
// are offered (TCOVER::SelectCover). Nothing (leave the cell as it is) when that is declined
// or gives an empty code, or when the value is refused without an offer. An emptied cell is
// stored empty, so a cover typed into the wrong cell can be taken back.
std::optional<std::string> coverCellValue(const std::string &typed, const core::TCOVER &oCover);

// The cover a cell saves: trimmed, "=" replaced by "+"; "" for an empty cell.
std::string cellCover(std::string_view cell);

// ---- over the open database ---------------------------------------------------------------

// The new relevé numbers fit the database's range; otherwise the message (the manager or a
// private database is offered the attributes dialog) and false. 0 relevés are refused.
// The header table keeps its position.
bool OUTOFRANGE(int nCount);

// The command "Add a table": permission, the header browse to its default order, resume or
// create the work table, then the table window.
void ADDTABLE();

// Adds the species the picker's table mode returns to "tab"; a species already in the table
// with that layer gives "<name><layer suffix> is already present in the table" and no row.
// True when rows came back.
bool ADDSPEC();

// After a cell edit (nothing when it ended with Escape): the value rule, the changed value
// written and committed, then the next cell. `at` is the edited cell; the result is where
// the cursor goes (the same cell when the edit ended with Escape).
TableCell EVALEDIT(TableCell at, const std::string &xValue, bool escaped, const core::TCOVER &oCover,
                   bool lRowEdit);

// "tab" moves to the next row whose name begins with cText (in capitals); true.
bool INCRSEARCH(const std::string &cText);

// Toggles between natural order (false) and the alphabetical order of the names (true).
// "tab" goes to its top.
bool SORT(const std::string &cFile);

// Writes the table into the open database: one relevé per column. True when relevés were
// written. Both file locks first; a refused lock writes nothing, says so and keeps the table
// in progress. After the commit the work table becomes "<file>.dbs" (replacing an older one);
// when that rename fails the user is told the relevés were written and the work table goes.
bool SAVETABLE(const std::string &cFile, const core::TCOVER &oCover);

// Commits and closes the work table; it is resumed at the next "Add a table".
void EXITTABLE();

// ---- the table window's session ------------------------------------------------------------

// An open work table and what its window needs. One exists while the table window is up.
class TableEntry
{
  public:
    std::string cFile;    // the work table without extension
    std::string cDbName;  // the database's name (captions)
    core::TCOVER oCover;  // the table's cover scale
    int nCols = 0;        // relevé columns: the field count minus 3
    bool lRowEdit = true; // the edit direction: row (true) or column

    // The work area "tab" (null when closed).
    xbase::WorkArea *area() const;
    bool isOpen() const { return area() != nullptr; }
    // "Add table to database <NAME>, coverscale is '<scale name>'".
    std::string caption() const;
    // "Add_Table_Big" when GLOBAL:nWinWidth is above 900.
    bool bigWindow() const;
    // Shown rows in the current order: their record numbers.
    std::vector<uint32_t> rows() const;
    size_t rowCount() const { return rows().size(); }
    // The species name (ANSI, right-trimmed) and the cover shown in a relevé column.
    std::string name(uint32_t record) const;
    std::string cell(uint32_t record, int nColumn) const;
    // Every shown row read in one pass: its record, name and the covers of columns 1 ... nCols.
    struct Row {
        uint32_t record = 0;
        std::string name;
        std::vector<std::string> cells;
    };
    std::vector<Row> table() const;
    // Whether the alphabetical order is in force.
    bool sorted() const;

    // The buttons.
    bool Sort();                  // "S&ort": true when now sorted
    bool Add();                   // "&Add": commits, ADDSPEC, true when species came
    bool Delete(uint32_t record); // "&Delete" after "Delete <NAME>" (default No)
    bool Save();                  // "&Save" after its question: true when the window closes
    void Close();                 // "C&lose": EXITTABLE
    bool Cancel();                // "&Cancel": true when the window closes
    bool ToggleEdit();            // "C&olumn edit": the new lRowEdit
    TableCell Edit(TableCell at, const std::string &value, bool escaped);  // EVALEDIT
    std::optional<size_t> Search(size_t current, const std::string &text); // INCRSEARCH, the row found
};

// The dialogs of table entry. Without an installed implementation "Add_Table_Dialog" is
// cancelled and the table window closes at once, keeping the table.
struct AddTableChoice {
    int nCount = 0;
    std::string cScale; // the scale's code
    bool lCopy = false; // copy the species list of "<file>.dbs"
};
struct CoverScaleName {
    std::string code;
    std::string name; // ANSI, right-trimmed
};
class TableEntryWindows
{
  public:
    virtual ~TableEntryWindows() = default;
    // "Add_Table_Dialog": nothing when cancelled. The count is accepted only when OUTOFRANGE
    // agrees; the copy box is enabled when `copyEnabled`.
    virtual std::optional<AddTableChoice> addTable(const std::vector<CoverScaleName> &scales,
                                                   bool copyEnabled);
    // The table window over the session, until one of its buttons closes it.
    virtual void table(TableEntry &session);
};
TableEntryWindows &tableEntryWindows();
void setTableEntryWindows(
    TableEntryWindows *windows); // the caller keeps ownership; null restores the default

// The scales of the cover-scale list (popup list 1), in its order.
std::vector<CoverScaleName> coverScaleNames();

// A test seam: the rename that turns the work table into "<file>.dbs". Returns false on
// failure. Null restores the real one.
using TableRename = bool (*)(const std::string &from, const std::string &to);
void setTableRename(TableRename rename);
// The species picker's table mode (SPECIES:Table) as ADDSPEC calls it; an empty function
// restores the real picker. Tests answer with rows {number, layer, name}.
void setSpeciesTablePicker(std::function<std::optional<xbase::Array>()> picker);

} // namespace mainwin
