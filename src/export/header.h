// The header-data export: chosen header fields of the selected relevés, one line per relevé,
// as fixed-width text (SDF) or delimited text, each with a structure file that names the
// columns. Both files are streamed while the selection is walked and replace earlier files
// only when complete.
#pragma once

#include <string>
#include <vector>

#include "core/global.h"

namespace exporting
{

class ExportRun;

// The options of a header-data export, named after their elements.
struct HeaderInfo {
    std::string e1Folder;     // target folder
    std::string e2File;       // data file
    std::string e3StructFile; // structure file
    bool e4SkipEmpty = false; // leave out relevés without species
    int e5Form = 2;           // 1 spreadsheet, 2 SDF, 3 delimited, 4 table (5 Cornell: not here yet)
    int e6Items = 0;          // items offered; not read
};

// The text of one chosen field of the relevé in the SDF form, right-aligned in `width`.
class ReleveView;
std::string sdfValue(const ReleveView &r, const core::DictRow &entry, int width);

// Writes the chosen entries (1-based numbers into aFields) of the selection. lJuice: the SDF
// form with the relevé number first. False when nothing was written (cancelled, failed, or
// a form this writer does not have).
bool EXP_HEADER(ExportRun &run, HeaderInfo &aInfo, std::vector<core::DictRow> &aFields,
                std::vector<int> aChosen, bool lIgnored = false, bool lJuice = false);

} // namespace exporting
