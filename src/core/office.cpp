// Spreadsheet output through libxlsxwriter. The text callers build for a paste into a
// spreadsheet (OEM bytes, TAB and CR LF) is split here and written cell by cell, doing what
// the paste did: numbers become numbers unless every cell is forced to text, quotes around a
// cell go, and each column is made as wide as its longest text.
#include "core/office.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "core/global.h"
#include "xbase/error.h"

namespace core
{

namespace
{

constexpr const char *kSheetName = "Plotwise export";
// A spreadsheet keeps 15 significant digits of a number; a longer digit run (a code, an
// identifier) would lose its tail, so it stays text.
constexpr int kMaxNumberDigits = 15;
constexpr double kMaxColumnWidth = 255;

std::string withXlsxExtension(const std::string &file)
{
    const size_t slash = file.rfind('/');
    const size_t dot = file.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? file.substr(0, dot) : file) + ".xlsx";
}

// The number a trimmed cell stands for: optional sign, digits with at most one decimal
// sign, and at least one digit. Thousands separators and exponents are not numbers here.
std::optional<double> cellNumber(std::string_view cell, char decimal)
{
    std::string plain; // the number as from_chars reads it
    size_t i = 0;
    if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) {
        if (cell[i] == '-') plain += '-';
        ++i;
    }
    int digits = 0, significant = 0;
    bool point = false;
    for (; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (c != '0' || significant > 0) ++significant;
            plain += c;
        } else if (c == decimal && !point) {
            point = true;
            plain += '.';
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || significant > kMaxNumberDigits) return std::nullopt;
    double value = 0;
    const char *first = plain.data();
    if (!plain.empty() && plain[0] == '.') {
        plain.insert(plain.begin(), '0');
        first = plain.data();
    } else if (plain.size() > 1 && plain[0] == '-' && plain[1] == '.') {
        plain.insert(plain.begin() + 1, '0');
        first = plain.data();
    }
    const auto [end, ec] = std::from_chars(first, plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

size_t displayLength(std::string_view utf8)
{
    return static_cast<size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void failed(const std::string &description)
{
    prompt().alert("Export to Excel file failed (" + description + ")");
}

// Owns the workbook until it is closed, so every early return frees it.
struct Workbook {
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book) lxw_workbook_free(book); // after a failure: nothing is written
    }
    lxw_error close()
    {
        lxw_error e = workbook_close(book);
        book = nullptr;
        return e;
    }
};

} // namespace

std::string EXCELCOLUMN(long long column)
{
    std::string letters;
    while (column > 0) {
        --column;
        letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
        column /= 26;
    }
    return letters;
}

std::optional<std::string> WRITE2EXCEL(const std::string &file, std::string_view text, bool cellsAsText,
                                       char decimal)
{
    const std::string target = withXlsxExtension(file);
    std::string tempDir;
    try {
        tempDir = GLOBAL::TempFolder();
    } catch (const xbase::Error &e) {
        failed(e.what());
        return std::nullopt;
    }

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = tempDir.data();
    options.use_zip64 = LXW_TRUE;
    Workbook wb;
    wb.book = workbook_new_opt(target.c_str(), &options);
    lxw_worksheet *sheet = wb.book ? workbook_add_worksheet(wb.book, kSheetName) : nullptr;
    if (!sheet) {
        prompt().alert("An error occurred while creating Excel object (" + target + ").");
        return std::nullopt;
    }
    lxw_format *textFormat = nullptr;
    if (cellsAsText) {
        textFormat = workbook_add_format(wb.book);
        format_set_num_format(textFormat, "@");
    }

    // A sheet holds LXW_ROW_MAX rows; more is refused before anything is written.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                         (!text.empty() && text.back() != '\n' ? 1 : 0);
    if (lines > LXW_ROW_MAX) {
        failed(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
        return std::nullopt;
    }

    std::vector<size_t> widths;
    lxw_row_t row = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string utf8 = platform::oemToUtf8(line).toStdString();
        std::string_view rest = utf8;
        for (lxw_col_t col = 0;; ++col) {
            const size_t tab = rest.find('\t');
            std::string_view cell = rest.substr(0, tab);
            if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
                cell = cell.substr(1, cell.size() - 2);
            if (!cell.empty()) {
                if (col >= LXW_COL_MAX) {
                    failed(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
                    return std::nullopt;
                }
                std::optional<double> number;
                if (!cellsAsText) number = cellNumber(platform::trimBlanks(cell), decimal);
                lxw_error e =
                    number ? worksheet_write_number(sheet, row, col, *number, nullptr)
                           : worksheet_write_string(sheet, row, col, std::string(cell).c_str(), textFormat);
                if (e != LXW_NO_ERROR) {
                    failed(lxw_strerror(e));
                    return std::nullopt;
                }
                const size_t shown = displayLength(number ? platform::trimBlanks(cell) : cell);
                if (widths.size() <= col) widths.resize(col + 1, 0);
                widths[col] = std::max(widths[col], shown);
            }
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        ++row;
    }

    for (lxw_col_t col = 0; col < widths.size(); ++col) {
        if (widths[col] == 0 && !textFormat) continue;
        const double width = widths[col] == 0
                                 ? LXW_DEF_COL_WIDTH
                                 : std::min(kMaxColumnWidth, static_cast<double>(widths[col]) + 1);
        worksheet_set_column(sheet, col, col, width, textFormat);
    }
    // Forced to text, the whole sheet is text, as anything typed into it later.
    if (textFormat && widths.size() < LXW_COL_MAX)
        worksheet_set_column(sheet, static_cast<lxw_col_t>(widths.size()), LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH,
                             textFormat);
    worksheet_activate(sheet);
    const lxw_error e = wb.close();
    if (e != LXW_NO_ERROR) {
        failed(lxw_strerror(e));
        return std::nullopt;
    }
    return target;
}

} // namespace core
