// The VEGTOOL relevé file (".opn"): 360-byte records of 16-bit little-endian integers, a
// heading record, 30 field descriptors and one record per relevé with 29 header values and
// up to 100 species of {number, cover byte}. Species numbers go through the list's mapping
// table "cml" and may not exceed 7000; the user replaces a larger one through the species
// picker, which the ui installs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace exporting
{

class ExportRun;

inline constexpr int kVegtoolMaxSpecies = 7000;
inline constexpr size_t kVegtoolRecord = 360;

struct VegtoolInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.opn";
};

// The picker of a species to write instead: the title, the highest number offered; the
// number picked, nothing when cancelled.
using ReplacementPicker = std::function<std::optional<int>(const std::string &title, int nMaxNumber)>;
void setReplacementPicker(ReplacementPicker picker); // empty: every pick is cancelled

// I2BIN: a 16-bit signed little-endian integer.
std::string I2BIN(int n);
// The species number to write for a stored one: the mapping table's VERWIJS_NR, or for a
// number above 7000 the user's replacement.
int VERVANGSOORT(int nSpeciesNr);
// Rows {number, cover} sorted by number; rows of one number merge, their covers by MAXCOVER.
std::vector<std::pair<int, double>> COMBINE(const std::vector<std::pair<int, double>> &aRows);

bool EXP_VEGTOOL(ExportRun &run, VegtoolInfo &aInfo);

} // namespace exporting
