// The table input of the species- and header-table imports; see table_input.h.
#include "import/table_input.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/codepage.h"
#include "platform/workbook.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace importing
{

namespace
{

// Strips blanks and tabs only; other control characters stay in the cell.
std::string trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string thousands(size_t n)
{
    std::string digits = std::to_string(n), out;
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one before the 2
    // and one before the 5.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// "A", "Z", "AA" ... for a 0-based column.
std::string columnLetters(uint32_t column)
{
    std::string out;
    // Letters form a count without a zero, so one is taken off before each division. Column 27
    // starts as 28: 27 % 26 gives "B", then 27 / 26 leaves 1 for "A", making "AB". The 64-bit
    // counter keeps the + 1 from wrapping.
    for (uint64_t c = uint64_t(column) + 1; c > 0; c = (c - 1) / 26)
        out.insert(out.begin(), char('A' + (c - 1) % 26));
    return out;
}

// The refused character of a UTF-8 text, for a message in ANSI.
std::string describeCharacter(const platform::Encoded &e)
{
    const char32_t code = e.refused.isEmpty() ? 0 : e.refused.toUcs4().value(0);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    // The character itself is shown only if ANSI has it; otherwise the code point must do.
    const platform::Encoded ansi = platform::utf8ToAnsi(e.refused);
    return ansi.ok ? "'" + ansi.bytes + "' (" + hex + ")" : std::string(hex);
}

std::string unableToImport(const std::string &file)
{
    return "Unable to import '" + file + "'; ";
}

// An engine error's text without its kind and file, which the message names already.
std::string reason(const xbase::Error &e)
{
    const std::string all = e.what();
    const std::string lead = e.file() + ": ";
    // Cuts everything up to and including "file: ". The whole text is kept when the error names no
    // file or the text does not contain it.
    const size_t at = e.file().empty() ? std::string::npos : all.find(lead);
    return at == std::string::npos ? all : all.substr(at + lead.size());
}

} // namespace

// Packs the cells into one string with the end of each: "ab", "", "c" become "abc" with ends 2, 2,
// 3. It also widens the column widths and adds to the cell total, so it must run once for each row
// that enters the table.
CellTable::Row CellTable::makeRow(const std::vector<std::string> &cells, uint32_t line)
{
    Row row;
    row.line = line;
    row.ends.reserve(cells.size());
    size_t total = 0;
    for (const std::string &c : cells)
        total += c.size();
    row.bytes.reserve(total);
    for (size_t i = 0; i < cells.size(); ++i) {
        row.bytes += cells[i];
        row.ends.push_back(static_cast<uint32_t>(row.bytes.size()));
        if (i >= widths_.size()) widths_.push_back(0);
        widths_[i] = std::max(widths_[i], cells[i].size());
    }
    cells_ += cells.size();
    return row;
}

void CellTable::addRow(const std::vector<std::string> &cells, uint32_t line)
{
    rows_.push_back(makeRow(cells, line));
}

// Rebuilds the whole row, since the ends of all later cells may shift. A column beyond the row's
// end lengthens the row with empty cells up to it. The row must exist. Widths only grow here: a
// shorter text does not narrow its column.
void CellTable::setCell(size_t row, size_t column, std::string_view text)
{
    std::vector<std::string> cells;
    for (size_t c = 0; c < std::max(rows_[row].ends.size(), column + 1); ++c)
        cells.emplace_back(c == column ? text : cell(row, c));
    // makeRow adds the new row's cells to the total, so the old ones have to come off first.
    cells_ -= rows_[row].ends.size();
    rows_[row] = makeRow(cells, rows_[row].line);
}

// Gives a view into the row's own bytes, which must not be used after the row is replaced. A
// column the row lacks reads as empty, so rows of unequal length can be walked by the table's
// width; the row index is not checked.
std::string_view CellTable::cell(size_t row, size_t column) const
{
    const Row &r = rows_[row];
    if (column >= r.ends.size()) return {};
    const uint32_t start = column == 0 ? 0 : r.ends[column - 1];
    return std::string_view(r.bytes).substr(start, r.ends[column] - start);
}

// Reads in blocks and ends a line at CR, LF or CR LF. Every line is converted to the OEM code
// page, from UTF-8 if the file starts with its byte order mark and from ANSI otherwise. A line
// that cannot be held or is too long stops the import with an exception, so no partial text is
// returned.
TextLines readTextLines(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TableInputError("Unable to open file '" + file + "'");
    TextLines out;
    bool utf8 = false;
    std::string line;
    bool first = true;
    // A UTF-8 line of 1,024 characters holds at most four bytes each; longer is refused
    // before it is read to its end.
    const size_t rawLimit = kMaxTextLine * 4;
    auto finish = [&]() {
        // The mark can stand only at the start of the file. It is removed before conversion and
        // decides the encoding of all lines that follow.
        if (first) {
            first = false;
            if (line.starts_with("\xEF\xBB\xBF")) {
                utf8 = true;
                line.erase(0, 3);
            }
        }
        std::string oem;
        if (utf8) {
            const platform::Encoded e =
                platform::utf8ToOem(QString::fromUtf8(line.data(), qsizetype(line.size())));
            if (!e.ok)
                throw TableInputError(unableToImport(file) + "line " + std::to_string(out.lines.size() + 1) +
                                      " holds the character " + describeCharacter(e) +
                                      ", which the code page cannot hold");
            oem = e.bytes;
        } else {
            oem = platform::AnsiToOem(line);
        }
        // The limit applies to the converted line, one byte per character; the raw check further
        // down is only a coarse bound on memory.
        if (oem.size() > kMaxTextLine)
            throw TableInputError("Unable to import the file. The maximum line length exceeds 1024 "
                                  "characters\nPlease try via Excel import");
        out.longest = std::max(out.longest, oem.size());
        out.lines.push_back(std::move(oem));
        line.clear();
    };
    std::string buffer(64 * 1024, '\0');
    // Both outlive a block: a CR as the last byte of one block and its LF as the first of the next
    // still end just one line.
    bool pendingCr = false, any = false;
    // The last block is usually short, which makes read fail although bytes arrived; gcount keeps
    // that rest from being lost.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
        const size_t got = static_cast<size_t>(in.gcount());
        for (size_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (pendingCr) {
                pendingCr = false;
                // This LF belongs to the CR that has already ended the line; without the skip each
                // CR LF would add an empty line.
                if (c == '\n') continue;
            }
            if (c == '\r' || c == '\n') {
                finish();
                pendingCr = c == '\r';
                any = false;
                continue;
            }
            line += c;
            any = true;
            if (line.size() > rawLimit)
                throw TableInputError("Unable to import the file. The maximum line length exceeds 1024 "
                                      "characters\nPlease try via Excel import");
        }
    }
    // Adds a last line that has no line end. After a closing line end nothing is pending, so no
    // empty line is added.
    if (any) finish();
    return out;
}

// Keeps the quotes in the pieces, as CleanArray needs them to tell quoted cells. a,"b,c" gives two
// pieces, a and "b,c". There is one piece more than there are splitting delimiters, so an empty
// line gives one empty piece, and a quote left open takes in the rest of the line.
std::vector<std::string> splitDelimited(std::string_view line, char delimiter)
{
    std::vector<std::string> out;
    std::string piece;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted; // a doubled quote closes and opens again
        if (c == delimiter && !quoted) {
            out.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    out.push_back(std::move(piece));
    return out;
}

// Trims first and then drops one pair of equal quotes around the cell, so blanks inside the quotes
// survive. A quote on one side only is left alone.
void CleanArray(std::vector<std::string> &aCells)
{
    for (std::string &cell : aCells) {
        cell = trim(cell);
        if (cell.size() >= 2 && (cell.front() == '"' || cell.front() == '\'') &&
            cell.back() == cell.front()) {
            const char quote = cell.front();
            cell = cell.substr(1, cell.size() - 2);
            // Doubled quotes stand for one only inside double quotes. The search resumes behind
            // the quote that was kept, so four in a row become two and not one.
            if (quote == '"')
                for (size_t at = cell.find("\"\""); at != std::string::npos; at = cell.find("\"\"", at + 1))
                    cell.erase(at, 1);
        }
    }
}

char formatDelimiter(int nFormat)
{
    switch (nFormat) {
    case 2:
        return ',';
    case 3:
        return '\t';
    case 4:
        return ';';
    case 5:
        return ' ';
    default:
        // No delimiter: the format is not a delimited one.
        return 0;
    }
}

CellTable splitLines(const TextLines &text, char delimiter)
{
    CellTable table;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        // Empty lines give no row, but each row keeps its line number in the file, so messages
        // still point to the right line. A line of blanks is not empty and does give a row.
        if (text.lines[i].empty()) continue;
        std::vector<std::string> cells = splitDelimited(text.lines[i], delimiter);
        CleanArray(cells);
        table.addRow(cells, static_cast<uint32_t>(i + 1));
    }
    return table;
}

// Each mark is the 0-based start of a column that runs to the next mark, the last one to the end
// of the line. The marks must ascend, or a length would underflow. Marks 0 and 6 cut "Abies 12"
// into "Abies " and "12"; blanks are kept, and text before the first mark is dropped.
CellTable cutLines(const TextLines &text, const std::vector<size_t> &marks)
{
    CellTable table;
    std::vector<std::string> cells(marks.size());
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const std::string &line = text.lines[i];
        for (size_t m = 0; m < marks.size(); ++m) {
            // Starts and ends are held to the line's length, so a short line gives empty cells.
            // Unlike in splitLines, an empty line still gives a row, which keeps rows and text
            // lines in step.
            const size_t start = std::min(marks[m], line.size());
            const size_t end = m + 1 < marks.size() ? std::min(marks[m + 1], line.size()) : line.size();
            cells[m] = line.substr(start, end - start);
        }
        table.addRow(cells, static_cast<uint32_t>(i + 1));
    }
    return table;
}

// Writes each cell at the full width of its column, without a gap between columns, so columnStarts
// over the same widths tells where each begins. Rows with too few cells are filled with blanks.
TextLines padColumns(const CellTable &table)
{
    TextLines out;
    const std::vector<size_t> &widths = table.widths();
    for (size_t r = 0; r < table.rowCount(); ++r) {
        std::string line;
        for (size_t c = 0; c < widths.size(); ++c) {
            const std::string_view cell = table.cell(r, c);
            line += cell;
            // Cannot underflow, because makeRow keeps each width at least as large as its longest
            // cell.
            line.append(widths[c] - cell.size(), ' ');
        }
        out.longest = std::max(out.longest, line.size());
        out.lines.push_back(std::move(line));
    }
    return out;
}

// Running sum of the widths before each column: 5, 2, 4 give 0, 5, 7.
std::vector<size_t> columnStarts(const std::vector<size_t> &widths)
{
    std::vector<size_t> starts;
    size_t at = 0;
    for (const size_t w : widths) {
        starts.push_back(at);
        at += w;
    }
    return starts;
}

// The first row sets the expected count, and at most five differing rows are listed. An empty
// answer means there is nothing to ask.
std::string raggedRowsQuestion(const CellTable &table)
{
    if (table.rowCount() == 0) return "";
    const size_t expected = table.cellCount(0);
    std::string list;
    size_t listed = 0;
    for (size_t r = 1; r < table.rowCount() && listed < 5; ++r) {
        if (table.cellCount(r) == expected) continue;
        list +=
            "\nline " + std::to_string(table.line(r)) + ": " + std::to_string(table.cellCount(r)) + " cells";
        ++listed;
    }
    if (list.empty()) return "";
    return "Not every line holds " + std::to_string(expected) + " cells, as line " +
           std::to_string(table.line(0)) + " does:" + list + "\nContinue ?";
}

// Tries a real opening, shared and read-only; any engine error counts as no.
bool isDbfTable(const std::string &file)
{
    try {
        xbase::DbfTable::open(file, {.shared = true, .readOnly = true});
        return true;
    } catch (const xbase::Error &) {
        return false;
    }
}

// Takes the field names as column names and gives one row for each record not deleted. Engine
// errors are turned into the import's own error, so callers need to handle just that one.
CellTable readDbfTable(const std::string &file)
{
    CellTable table;
    try {
        auto dbf = xbase::DbfTable::open(file, {.shared = true, .readOnly = true});
        const int n = dbf->fieldCount();
        for (int f = 0; f < n; ++f)
            table.names.push_back(dbf->field(f).name);
        std::vector<std::string> cells(static_cast<size_t>(n));
        const uint32_t count = dbf->recCount();
        for (uint32_t rec = 1; rec <= count; ++rec) {
            dbf->go(rec);
            if (dbf->deleted()) continue;
            for (int f = 0; f < n; ++f) {
                const xbase::FieldInfo &info = dbf->field(f);
                std::string text;
                // Dates are rewritten in the display format, an empty one as no text. Memo text
                // comes through get, and the other types are taken as their field holds them.
                if (info.type == 'D') {
                    const xbase::Date d = xbase::SToD(dbf->raw(f));
                    text = d.empty() ? "" : xbase::DToC(d);
                } else if (info.type == 'M') {
                    text = dbf->get(f).str();
                } else {
                    text = std::string(dbf->raw(f));
                }
                cells[static_cast<size_t>(f)] = trim(text);
            }
            // Checked before the row is added, so the table does not grow past the limit.
            if (table.totalCells() + cells.size() > kMaxCells)
                throw TableInputError(unableToImport(file) + "it holds more than " + thousands(kMaxCells) +
                                      " cells");
            // The record number serves as the line, so skipped deleted records leave gaps in the
            // numbering.
            table.addRow(cells, rec);
        }
    } catch (const xbase::Error &e) {
        throw TableInputError("Error processing Dbase file (" + std::string(e.what()) + ")");
    }
    return table;
}

bool isWorkbook(const std::string &file)
{
    return platform::workbookKind(file) != platform::WorkbookKind::None;
}

std::vector<std::string> sheetNames(const std::string &file)
{
    try {
        return platform::openWorkbook(file)->sheetNames();
    } catch (const xbase::Error &e) {
        throw TableInputError(unableToImport(file) + reason(e));
    }
}

namespace
{

// Gathers a sheet's cells as OEM text, refusing what the limits or the code page do not
// allow, then orders them by row and column.
class SheetGather : public platform::SheetSink
{
  public:
    SheetGather(std::string file, std::string sheet) : file_(std::move(file)), sheet_(std::move(sheet)) {}

    // Lets an oversized sheet be refused by its announced size, before its cells arrive. An empty
    // size is passed over, as the - 1 would wrap.
    void size(uint32_t rows, uint32_t columns) override
    {
        if (rows > 0 && columns > 0) checkPlace(rows - 1, columns - 1);
    }
    void cell(uint32_t row, uint32_t column, std::string_view text) override
    {
        // Checked for each cell as well, so the limits do not depend on the announced size.
        checkPlace(row, column);
        if (cells_.size() >= kMaxCells) refuse("holds more than " + thousands(kMaxCells) + " cells");
        const platform::Encoded e =
            platform::utf8ToOem(QString::fromUtf8(text.data(), qsizetype(text.size())));
        if (!e.ok)
            refuse("its cell " + columnLetters(column) + std::to_string(uint64_t(row) + 1) +
                   " holds the character " + describeCharacter(e) + ", which the code page cannot hold");
        // The text goes into one common string, and the cell keeps only its offset and length
        // there, which spares a string per cell. The offset must be taken before the text is
        // appended.
        cells_.push_back(
            {row, column, static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(e.bytes.size())});
        text_ += e.bytes;
        // Offsets have 32 bits; stopping here means the next cell's offset still fits.
        if (text_.size() > UINT32_MAX) refuse("holds too much text");
    }

    // Call it after the sheet has been read. Cells may have come in any order; sorting brings
    // those of a row together. Every row gets the width of the widest one, with empty cells in the
    // gaps, while sheet rows without any cell give no table row.
    CellTable table()
    {
        // The sort must be stable: cells of the same place keep their order of arrival, on which
        // the choice among duplicates below relies.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell &a, const Cell &b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        uint32_t columns = 0;
        for (const Cell &c : cells_)
            columns = std::max(columns, c.column + 1);
        CellTable table;
        std::vector<std::string> row(columns);
        // Only the inner loop moves `i`, through all cells of one sheet row; it takes at least one
        // each time, so the outer loop ends.
        for (size_t i = 0; i < cells_.size();) {
            std::fill(row.begin(), row.end(), std::string());
            const uint32_t r = cells_[i].row;
            for (; i < cells_.size() && cells_[i].row == r; ++i) {
                std::string value = text_.substr(cells_[i].offset, cells_[i].length);
                std::vector<std::string> one{std::move(value)};
                CleanArray(one);
                row[cells_[i].column] = std::move(one[0]); // a later duplicate of a place wins
            }
            // The 1-based sheet row is kept as the line, so left-out rows do not shift the
            // numbers.
            table.addRow(row, r + 1);
        }
        return table;
    }

  private:
    struct Cell {
        uint32_t row, column, offset, length;
    };
    // Places count from 0, so an index equal to the limit is already one too many.
    void checkPlace(uint32_t row, uint32_t column)
    {
        if (column >= kMaxSheetColumns)
            refuse("it has more than " + thousands(kMaxSheetColumns) + " columns");
        if (row >= kMaxSheetRows) refuse("it has more than " + thousands(kMaxSheetRows) + " rows");
    }
    [[noreturn]] void refuse(const std::string &what) const
    {
        throw TableInputError(unableToImport(file_) + "sheet '" + sheet_ + "': " + what);
    }
    std::string file_, sheet_;
    std::vector<Cell> cells_;
    std::string text_;
};

} // namespace

CellTable readSheet(const std::string &file, size_t sheet)
{
    try {
        auto book = platform::openWorkbook(file);
        // The name is used only in messages, so an index out of range gives an empty name here.
        const std::string name = sheet < book->sheetNames().size() ? book->sheetNames()[sheet] : "";
        const platform::Encoded ansi = platform::utf8ToAnsi(QString::fromStdString(name));
        // Messages are in ANSI; a name that does not convert is shown in its UTF-8 bytes instead
        // of failing the import.
        SheetGather gather(file, ansi.ok ? ansi.bytes : name);
        book->readSheet(sheet, gather);
        return gather.table();
    } catch (const xbase::Error &e) {
        throw TableInputError(unableToImport(file) + reason(e));
    }
}

} // namespace importing
