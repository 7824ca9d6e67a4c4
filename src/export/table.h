// The species-by-relevé table (mode 5, "Spreadsheet table ", and mode 11, the SYNTAXON input
// file): one row per species and layer, one column per selected relevé, with optional header
// rows above and ecological columns beside it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/global.h"
#include "core/layer_values.h"

namespace exporting
{

class ExportRun;

// The options of the table export, named after their elements.
struct TableInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.sht";
    int e4Orientation = 2; // 1 vertical, 2 horizontal header data
    int e5Values = 1;      // 1 codes, 2 percentages, 3 ordinal classes
    std::array<double, 10> e8Perc2Ord = core::kPerc2OrdStart;
    core::LayerOptions e10Layers;
    int e11Field = 1;        // 1 cover, n: species field n + 3
    bool e13Original = false; // the names as recorded
    int e14Format = 2;        // 1 spreadsheet, 2 TAB, 3 semicolon, 4 comma delimited
    int e15Second = 1;        // 1 none, m: species field m + 3 appended to the cell
};

inline constexpr size_t kMaxSpreadsheetReleves = 1020;
inline constexpr size_t kMaxTextTableReleves = 2000;

// The ordinal class (0-9) of a percentage under the class bounds.
int ordinalClass(double percentage, const std::array<double, 10> &bounds);

// Writes the table of the selection. `headerItems` are positions (from 1) in aComHabFlds,
// `ecoItems` positions (from 1) in the list's ecological items; lSyntaxon the SYNTAXON form.
// True when the file was written; a refused or cancelled run keeps the earlier file.
bool EXP_TABLE(ExportRun &run, TableInfo &aInfo, const std::vector<core::DictRow> &aComHabFlds,
               const std::vector<int> &headerItems, const std::vector<int> &ecoItems, bool lSyntaxon = false);

} // namespace exporting
