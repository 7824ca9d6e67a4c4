// Header-column fillers that no menu reaches: the stenotopy classes of a relevé's vascular
// plants and the plant-geographic districts of its kilometre square.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "xbase/dbf_table.h"

namespace database
{

// HYPEROEK, EURYOEK, MESOEK, OLIGOEK (percentages of NR_OF_STEN once any species is
// classified), NR_OF_STEN, NR_OF_VASC and HEMO_INDEX.
struct StenoValues {
    double hyper = 0, eury = 0, meso = 0, oligo = 0;
    double sten = 0, vascular = 0, hemo = 0;
};
xbase::DbStruct stenoColumns();

// One species as the classification sees it: its group and its STENOCITY (0: none).
struct StenoSpecies {
    int group = 0;
    double stenocity = 0;
};
// The classes over the vascular plants (group 1): 56 and above hyper-, 46 eury-, 36 meso-,
// below that oligo-stenotopic.
StenoValues stenoValues(std::span<const StenoSpecies> species);

// GETSTENOVALUES: the species numbers looked up in the species list (group) and in the open
// table "stenocity" (tag "speciesnr").
StenoValues GETSTENOVALUES(const std::vector<int> &species);
// ADDSTENOCITY: the seven columns over every header record of the open database.
void ADDSTENOCITY();

} // namespace database
