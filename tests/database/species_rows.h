// Species rows appended to a database's species table as they are stored: the fixtures of
// the tests that read covers per relevé.
#pragma once

#include <string>
#include <vector>

#include "xbase/dbf_table.h"

namespace database_test
{

struct SpeciesRow {
    long releve;
    int species, layer;
    std::string code; // the stored bytes of COVER_CODE
};

inline void appendSpeciesRows(const std::string &table, const std::vector<SpeciesRow> &rows)
{
    auto abu = xbase::DbfTable::open(table, {false, false});
    for (const SpeciesRow &row : rows) {
        abu->appendBlank();
        abu->put("RELEVE_NR", xbase::Value::number(double(row.releve), 6));
        abu->put("SPECIES_NR", xbase::Value::number(row.species, 5));
        abu->put("LAYER", xbase::Value::number(row.layer, 1));
        abu->putRaw(abu->fieldIndex("COVER_CODE"), row.code);
    }
    abu->close();
}

} // namespace database_test
