// The species entries of one relevé as the analysis exports prepare them: one entry per
// species row {accepted number, layer, value, key}, the key being Str(number, 5) +
// Str(layer, 1). COMBINELAYERS drops excluded layers, turns displayed cover codes into
// numbers and merges the layers of a species; TRANSPERC and STANDARDIZE transform the values.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace core
{

class TCOVER;

struct SpeciesEntry {
    int number = 0;   // accepted species number; 0 for the dummy entry
    int layer = 0;    // 0-9
    double value = 0; // the number once COMBINELAYERS ran (or the species field's value)
    std::string code; // the displayed cover code before COMBINELAYERS; kept with lKeepCode
    std::string key;  // Str(number, 5, 0) + Str(layer, 1, 0)
};

// aCombine: combine all remaining layers, and the exclusion flag of layers 1 to 9.
struct LayerOptions {
    bool combineAll = false;
    std::array<bool, 9> exclude{};
    friend bool operator==(const LayerOptions &, const LayerOptions &) = default;
};

// Str(number, 5, 0) + Str(layer, 1, 0).
std::string speciesKey(int number, int layer);

// Sorts by key, drops the entries of excluded layers, sets each value from its displayed
// code through the cover object (set to the relevé's scale; a code outside the scale is
// logged against `releveNr` with the value Code2Num gave it) and, with combineAll, merges
// the layers of each species with MAXCOVER into one entry of layer 0. Only nField 1 (cover
// codes) is prepared; any other field returns the list unchanged.
std::vector<SpeciesEntry> COMBINELAYERS(std::vector<SpeciesEntry> aList, TCOVER &oCover,
                                        const LayerOptions &aCombine, bool lKeepCode, int nField,
                                        long releveNr);

// The value under transformation 1 percentages, 2 ordinal classes of aPerc2Ord, 3 ln(max(1,
// x) + 1), 4 square root, 5 standardised (unchanged), 6 presence.
double TRANSPERC(double x, int nTransformation, const std::array<double, 10> &aPerc2Ord);

// Every value as a percentage of the list's total; a total of 0 gives 0 everywhere.
std::vector<SpeciesEntry> STANDARDIZE(std::vector<SpeciesEntry> aList);

} // namespace core
