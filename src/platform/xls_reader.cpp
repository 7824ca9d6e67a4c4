// The .xls reader; see xls_reader.h.
#include "platform/xls_reader.h"

#include <freexl.h>

#include "xbase/error.h"

namespace platform
{

using xbase::Error;
using xbase::ErrorKind;

XlsReader::XlsReader(const std::string &path) : path_(path)
{
    const int rc = freexl_open(path.c_str(), &handle_);
    if (rc != FREEXL_OK) {
        // The destructor does not run when a constructor throws, so a handle left by the failed
        // open has to be closed here.
        if (handle_) freexl_close(handle_);
        handle_ = nullptr;
        if (rc == FREEXL_FILE_NOT_FOUND) throw Error(ErrorKind::NotFound, "no such file", path);
        throw Error(ErrorKind::CorruptFile, "not a readable .xls workbook (" + std::to_string(rc) + ")",
                    path);
    }
    unsigned int count = 0;
    // A failed count is treated as no sheets and ends in the exception below.
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    // The bound keeps the sheet number within unsigned short for the cast.
    for (unsigned int i = 0; i < count && i < 65535; ++i) {
        const char *name = nullptr;
        // Reading stops rather than skips, because the position in names_ is also libfreexl's
        // sheet number in readSheet.
        if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK) break;
        names_.emplace_back(name ? name : "");
    }
    if (names_.empty()) {
        freexl_close(handle_);
        handle_ = nullptr;
        throw Error(ErrorKind::CorruptFile, "the workbook has no sheets", path);
    }
}

XlsReader::~XlsReader()
{
    if (handle_) freexl_close(handle_);
}

void XlsReader::readSheet(size_t index, SheetSink &sink)
{
    // Indexes count from 0, the message from 1.
    if (index >= names_.size())
        throw Error(ErrorKind::Argument, "no sheet " + std::to_string(index + 1) + " in the workbook", path_);
    // The handle has one active sheet, and the calls for dimensions and cells refer to it, so it
    // must be selected before them.
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw Error(ErrorKind::CorruptFile, "cannot read sheet \"" + names_[index] + "\"", path_);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK)
        throw Error(ErrorKind::CorruptFile, "cannot read sheet \"" + names_[index] + "\"", path_);
    // The size goes out before the first cell, as SheetSink expects; the cells follow row by row.
    sink.size(rows, columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) continue;
            std::string text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = std::to_string(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = workbookNumber(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // A time has no date part to rearrange, so its text is passed on as it is.
            case FREEXL_CELL_TIME:
                text = v.value.text_value ? v.value.text_value : "";
                break;
            case FREEXL_CELL_DATE:
            // A date with a time loses the time here, as isoToWorkbookDate keeps just the first
            // ten characters.
            case FREEXL_CELL_DATETIME:
                text = isoToWorkbookDate(v.value.text_value ? v.value.text_value : "");
                break;
            default:
                break;
            }
            // Empty cells, types not handled above and numbers that give no text are left out; the
            // sink sees them as gaps.
            if (!text.empty()) sink.cell(r, c, text);
        }
    }
}

} // namespace platform
