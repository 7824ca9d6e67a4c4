// The cover table SYNTAX and TAXAL share: the stored species number (with the layer in lists
// that have layers) by relevé found, each cell the cover percentage capped at 99.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/species_matrix.h"

namespace exporting
{

class ExportRun;
class SpeciesLookup;

using CoverMatrix = SpeciesMatrix<double>;

// Walks the selection into the table, the relevé numbers of its columns into `releves`;
// nothing when cancelled.
std::optional<CoverMatrix> collectCovers(ExportRun &run, std::vector<long> &releves);
// The species code of a row key: the letter code (with the layer digit in lists that have
// layers) in 8 characters, or the number centred in 8 when the list lacks it.
std::string speciesCode(const std::string &key, SpeciesLookup &lookup);

} // namespace exporting
