// Spreadsheet output: tab-separated text written as an .xlsx workbook cell by cell, and the
// spreadsheet column letters. Nothing here touches the user's clipboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core
{

// Spreadsheet column letters of a column counted from 1: 1 "A", 26 "Z", 27 "AA", 702 "ZZ",
// 703 "AAA". "" for a number below 1.
std::string EXCELCOLUMN(long long column);

// Writes `text` (OEM text, TAB between columns, CR LF between rows) as the sheet "Plotwise
// export" of a new workbook. The file gets the extension ".xlsx" whatever it was given.
// With `cellsAsText` every cell is text with the text number format, so codes keep their
// leading zeros; otherwise a cell that reads as a number with `decimal` as its decimal sign
// is written as a number. A cell enclosed in double quotes loses them, as a paste into a
// spreadsheet reads them. Column widths follow the longest text of each column.
// Returns the path really written; nothing (after the message) when it could not be written.
std::optional<std::string> WRITE2EXCEL(const std::string &file, std::string_view text,
                                       bool cellsAsText = true, char decimal = '.');

} // namespace core
