// Species codes and exclusions of the analysis exports: the 8-character codes of old-code
// species lists (whose first tag is species number plus layer), and the exclusion of
// species by a value of the ecological database.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/layer_values.h"
#include "xbase/value.h"

namespace species
{

class FLORA;

// The OLDLETCODE of the list's row {number, layer}; nothing when the list has no such row.
using OldCodeRow = std::function<std::optional<std::string>(int number, int layer)>;
// Seeks the rows in the current list's first tag.
OldCodeRow oldCodeRows(FLORA &flora);

// Maps each entry's layer to the old lists' layers (1-3 -> 1, 4-5 -> 4, 6 -> 6, others 0;
// 0 when the list has no row of that layer), then merges entries of equal key with MAXCOVER.
std::vector<core::SpeciesEntry> _8LETTERCODE(std::vector<core::SpeciesEntry> aList, const OldCodeRow &row);

// The old code of a species key (number in 5 + layer digit): the row of that layer, else
// of layer 0; else the five number characters centred in 8 with "*".
std::string LETTERCODE(const std::string &cKey, const OldCodeRow &row);

// {item number of the ecological database (its field number), excluded values}.
struct EcoExclusion {
    int item = 0;
    std::vector<xbase::Value> values;
};
// True when the species' record of the ecological database holds one of the values in
// that field (exact comparison); false without an exclusion or such a record.
bool EXCLSPECIES(int nSpeciesNr, const std::optional<EcoExclusion> &aExclude, FLORA &flora);

} // namespace species
