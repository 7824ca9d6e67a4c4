// The table-program input files: ESPRESSO/TAB/TABWIN (a species-by-relevé table of cover
// codes with its relevé-number block) and MULVA (one character per species and relevé,
// under a Fortran format line).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace exporting
{

class ExportRun;

struct EspressoInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.tab";
    // The additional species parameter: {position of the species-table field, its width}.
    std::optional<std::pair<int, int>> e3Parameter;
};

// The most relevés the ESPRESSO table programs take.
inline constexpr long kEspressoMax = 2044;
// False after the stop message when the selection holds more keys than ESPRESSO takes.
bool ESPRESSO_FITS(long nKeys);
// Writes the file; false when nothing was written (cancelled, failed).
bool EXP_ESPRESSO(ExportRun &run, EspressoInfo &aInfo);

struct MulvaInfo {
    std::string e1Folder;
    std::string e2File = "origda";
    std::string e3Title = std::string(65, ' ');
    int e4Numbering = 1; // 1 by relevé number, 2 sequential numbers
};

// The cover check of MULVA over the common scale (none when the relevés differ): true,
// after the alert saying why and the class-bounds dialog, when the cells must be ordinal
// classes.
bool CHECK_COVER_MULVA(const std::optional<std::string> &scale);
bool EXP_MULVA(ExportRun &run, MulvaInfo &aInfo);

} // namespace exporting
