// Spreadsheet workbooks read as rows of cell texts: the common face of the .xlsx reader
// (our own, over libzip and libxml2) and the .xls reader (libfreexl). The format is told by
// the file's first bytes, never by its extension. Cells reach the caller as UTF-8 text:
// numbers with up to 15 significant digits and no trailing zeros, date-formatted cells as
// "dd/mm/yyyy", booleans "TRUE"/"FALSE", formula cells as their cached value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

enum class WorkbookKind { None, Xlsx, Xls };

// ZIP ("PK\3\4") is taken for .xlsx, an OLE2 compound file for .xls; None otherwise
// (also for a file that cannot be read).
WorkbookKind workbookKind(const std::string &path);

// Receives one sheet. `size` comes first when the sheet declares its used range (rows and
// columns counted from A1); `cell` then once per non-empty cell, 0-based, in file order.
class SheetSink
{
  public:
    virtual ~SheetSink() = default;
    virtual void size(uint32_t rows, uint32_t columns) = 0;
    virtual void cell(uint32_t row, uint32_t column, std::string_view text) = 0;
};

// Failures throw xbase::Error: NotFound for a missing file, CorruptFile naming the file
// for one that is not a readable workbook (no workbook part, bad XML, a DTD, a bad cell).
class WorkbookReader
{
  public:
    virtual ~WorkbookReader() = default;
    virtual const std::vector<std::string> &sheetNames() const = 0;
    virtual void readSheet(size_t index, SheetSink &sink) = 0;
};

// The reader for `path` by its first bytes; Error(CorruptFile) when it is neither format.
std::unique_ptr<WorkbookReader> openWorkbook(const std::string &path);

// Cell texts shared by both readers.
std::string workbookNumber(double value);
// A serial day number (fractions ignored) as "dd/mm/yyyy"; date1904 counts from 1904-01-01.
std::string workbookDate(double serial, bool date1904);
// "YYYY-MM-DD..." as "dd/mm/yyyy"; other texts unchanged.
std::string isoToWorkbookDate(std::string_view iso);

} // namespace platform
