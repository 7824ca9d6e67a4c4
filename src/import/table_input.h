// The table input of the species- and header-table imports: a text file with columns at
// fixed positions or delimited, a dBASE table, or a sheet of a workbook, read into rows of
// cells as OEM text. Text files are ANSI, or UTF-8 after a byte-order mark (dropped); sheet
// cells are UTF-8; dBASE values stay as stored. Input the wizard cannot take is refused
// with a TableInputError whose text names what is wrong; nothing is changed by then.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace importing
{

class TableInputError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// The limits of the input, each refused with its own message.
inline constexpr size_t kMaxTextLine = 1024;
inline constexpr size_t kMaxSheetColumns = 16384;
inline constexpr size_t kMaxSheetRows = 1048576;
inline constexpr size_t kMaxCells = 50000000;

// Rows of cells, each row's texts in one buffer with their end offsets, so millions of
// cells cost little more than their bytes.
class CellTable
{
  public:
    void addRow(const std::vector<std::string> &cells, uint32_t line);
    size_t rowCount() const { return rows_.size(); }
    size_t cellCount(size_t row) const { return rows_[row].ends.size(); }
    // The most cells of any row.
    size_t columnCount() const { return widths_.size(); }
    // "" past the row's last cell.
    std::string_view cell(size_t row, size_t column) const;
    // Replaces one cell (the row grows to hold it); the column widths only grow.
    void setCell(size_t row, size_t column, std::string_view text);
    // The line (text), record (table) or sheet row (1-based) a row came from.
    uint32_t line(size_t row) const { return rows_[row].line; }
    // The longest cell per column.
    const std::vector<size_t> &widths() const { return widths_; }
    size_t totalCells() const { return cells_; }

    // Column names: a dBASE table's field names; empty otherwise.
    std::vector<std::string> names;

  private:
    struct Row {
        std::string bytes;
        std::vector<uint32_t> ends;
        uint32_t line = 0;
    };
    // A row of these cells; the widths and the cell count grow with it.
    Row makeRow(const std::vector<std::string> &cells, uint32_t line);
    std::vector<Row> rows_;
    std::vector<size_t> widths_;
    size_t cells_ = 0;
};

// The lines of a text file as OEM text, with the line endings CR LF, LF or a lone CR.
struct TextLines {
    std::vector<std::string> lines;
    size_t longest = 0;
};
TextLines readTextLines(const std::string &file);

// Splits a line at `delimiter`, keeping empty pieces. A double quote opens a quoted stretch
// in which the delimiter is text (a doubled quote stays inside it); pieces are returned as
// they stand, quotes included, for CleanArray.
std::vector<std::string> splitDelimited(std::string_view line, char delimiter);
// Trims each cell and removes one pair of enclosing double or single quotes; inside double
// quotes a doubled quote becomes one.
void CleanArray(std::vector<std::string> &aCells);

// The delimiter of the formats 2 to 5 (comma, tab, semicolon, blank); 0 for the others.
char formatDelimiter(int nFormat);
// The non-empty lines split and cleaned.
CellTable splitLines(const TextLines &text, char delimiter);
// The lines cut at the marked character columns (0-based starts, ascending): each cell
// runs to the next mark, the last to the end of the line.
CellTable cutLines(const TextLines &text, const std::vector<size_t> &marks);
// A table's rows written again with each cell padded to its column's width, and the
// column starts that gives.
TextLines padColumns(const CellTable &table);
std::vector<size_t> columnStarts(const std::vector<size_t> &widths);

// When the rows do not all hold as many cells as the first, the question that lists the
// first five that differ (line and count), ending "Continue ?"; "" when they agree.
std::string raggedRowsQuestion(const CellTable &table);

// A dBASE table: true when the file opens as one.
bool isDbfTable(const std::string &file);
// Its records (deleted ones left out) with the field names.
CellTable readDbfTable(const std::string &file);

// The sheets of a workbook (.xlsx or .xls, told by the first bytes).
bool isWorkbook(const std::string &file);
std::vector<std::string> sheetNames(const std::string &file);
// The used range of one sheet from A1, empty rows left out.
CellTable readSheet(const std::string &file, size_t sheet);

} // namespace importing
