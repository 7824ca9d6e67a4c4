// The header-data export: chosen header fields of the selected relevés, one line per relevé,
// as fixed-width text (SDF) or delimited text, each with a structure file that names the
// columns. Both files are streamed while the selection is walked and replace earlier files
// only when complete.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"
#include "export/header_variables.h"

namespace exporting
{

class ExportRun;

// The options of a header-data export, named after their elements.
struct HeaderInfo {
    std::string e1Folder;     // target folder
    std::string e2File;       // data file
    std::string e3StructFile; // structure file
    bool e4SkipEmpty = false; // leave out relevés without species
    int e5Form = 2;           // 1 spreadsheet, 2 SDF, 3 delimited, 4 table, 5 Cornell variables
    int e6Items = 0;          // items offered; not read
};

// A value as the fixed-width files write it: numbers in their width and decimals, dates as
// DToS, logicals "T"/"F", texts as stored.
std::string fixedText(const xbase::Value &v, int width, int decimals);
// The text of one chosen field of the relevé in the SDF form, right-aligned in `width`.
class ReleveView;
std::string sdfValue(const ReleveView &r, const core::DictRow &entry, int width);

// The variable definitions of the header-variable form, asked once the values are known
// (the distinct values of each chosen field as text, in order of first appearance); nothing
// when the user cancels.
using DefineVariables = std::function<std::optional<std::vector<VariableDef>>(
    const std::vector<std::vector<std::string>> &values, const std::vector<core::DictRow> &chosen)>;

// Writes the chosen entries (1-based numbers into aFields) of the selection. lJuice: the SDF
// form with the relevé number first. False when nothing was written (cancelled, failed, or
// the variables were not defined).
bool EXP_HEADER(ExportRun &run, HeaderInfo &aInfo, std::vector<core::DictRow> &aFields,
                std::vector<int> aChosen, bool lIgnored = false, bool lJuice = false,
                const DefineVariables &define = {});

} // namespace exporting
