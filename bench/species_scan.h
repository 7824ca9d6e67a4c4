// The yardstick the species walks are measured against: one pass over the species table in
// its natural order, reading the species number and cover code of every row.
#pragma once

#include "xbase/workarea.h"

namespace bench
{

// Leaves the area in natural order at its end; adds what it read to `checksum` so the reads
// are not optimised away, and gives the rows read.
inline long long scanSpeciesRows(xbase::WorkArea &abu, long long &checksum)
{
    abu.setOrder(size_t(0));
    long long rows = 0;
    for (abu.goTop(); !abu.eof(); abu.skip(1)) {
        checksum += (long long)abu.get("SPECIES_NR").num();
        checksum += (long long)abu.get("COVER_CODE").str().size();
        ++rows;
    }
    return rows;
}

} // namespace bench
