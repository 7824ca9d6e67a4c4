// The generated species-occurrence table the engine benchmarks share: its layout and size.
// bench_dbf writes it into benchDir() as bench_species.dbf; others reuse it when present.
#pragma once

#include <cstdint>

#include "xbase/dbf_table.h"

namespace bench {

constexpr uint32_t kSpeciesRows = 10'000'000;

inline const xbase::DbStruct &speciesStruct()
{
    static const xbase::DbStruct s = {
        {"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"COVER_CODE", 'C', 2, 0}, {"LAYER", 'N', 1, 0}};
    return s;
}

} // namespace bench
