// Fixtures shared by the work-area tests: a species-occurrence table laid out like the relevé
// database's, filled from a list of rows, and walks that collect record numbers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbf_test_util.h"
#include "xbase/workspace.h"

namespace watest
{

struct Row {
    int releve;
    int species;
    const char *cover;
    int layer;
    bool deleted = false;
};

// Eight rows of three relevés; records 3 and 7 are deleted.
inline const std::vector<Row> kRows = {
    {2, 300, "1", 1}, {1, 100, "2", 1}, {1, 50, "+", 0, true}, {3, 10, "r", 2},
    {2, 100, "3", 1}, {1, 200, "1", 1}, {3, 5, "2", 0, true},  {2, 300, "1", 0},
};

inline const xbase::DbStruct &speciesStructure()
{
    static const xbase::DbStruct s = {
        {"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"COVER_CODE", 'C', 2, 0}, {"LAYER", 'N', 1, 0}};
    return s;
}

// The key of the species table's first tag.
inline const char *kReleveKey = "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)";

inline void putRow(xbase::WorkArea &a, const Row &r)
{
    a.replace("RELEVE_NR", xbase::Value::number(r.releve));
    a.replace("SPECIES_NR", xbase::Value::number(r.species));
    a.replace("COVER_CODE", xbase::Value::character(r.cover));
    a.replace("LAYER", xbase::Value::number(r.layer));
    if (r.deleted) a.deleteRecord();
}

// Creates the table at `path` holding `rows` in record order.
inline void makeSpeciesTable(const std::string &path, const std::vector<Row> &rows)
{
    xbase::DbfTable::create(path, speciesStructure());
    xbase::Workspace ws;
    xbase::WorkArea &a = ws.open(path, "fill", {false, false});
    for (const Row &r : rows) {
        a.appendBlank();
        putRow(a, r);
    }
    a.commit();
}

inline std::vector<uint32_t> walkForward(xbase::WorkArea &a)
{
    std::vector<uint32_t> r;
    for (a.goTop(); !a.eof(); a.skip())
        r.push_back(a.recNo());
    return r;
}

inline std::vector<uint32_t> walkBackward(xbase::WorkArea &a)
{
    std::vector<uint32_t> r;
    a.goBottom();
    while (!a.eof()) {
        r.push_back(a.recNo());
        a.skip(-1);
        if (a.bof()) break; // skip(-1) from the first record stays on it
    }
    return r;
}

inline std::vector<uint32_t> reversed(std::vector<uint32_t> v)
{
    return {v.rbegin(), v.rend()};
}

} // namespace watest
