// The pieces of a query run (query_run.cpp, query_run_pass.cpp): the species keys of the
// species criteria, the compiled conditions, and the passes over one database.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "xbase/expr.h"
#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace mainwin
{

struct QueryCriteria;
class QUERY;
class QuerySays;

namespace query_run
{

// One species criterion: its key in the species table's tag "species_nr" (Str(number, 5, 0),
// followed by Str(layer, 1, 0) when the layer is not 0, so layer 0 finds every layer) and its
// cover range.
struct SpeciesKey {
    std::string key;
    long species = 0;
    int layer = 0;
    double min = 0;
    double max = 24000;
};

// The species keys of picker rows; with obligatoryFirst the obligatory rows come first, each
// part in its own order. The empty list's placeholder row gives nothing.
std::vector<SpeciesKey> speciesKeys(const xbase::Array &rows, bool obligatoryFirst);

// What a run does, the same for every database.
struct Plan {
    std::vector<SpeciesKey> listA; // must occur, obligatory first
    std::vector<SpeciesKey> listN; // must not occur
    bool hasHab = false;           // a header condition (the embargo pieces included)
    bool hasAbu = false;           // a species-field condition
    bool fast = false;             // one species alone: no work table, no header pass
};

// The conditions compiled against the tables of one database. An invalid expression: none.
struct Compiled {
    xbase::Expression hab;
    xbase::Expression abu;
};

// Compiles the blocks and both conditions; with listNAlone and no header condition the header
// pass reads every relevé. Throws xbase::Error(Expression) naming what is wrong.
Compiled compile(const QueryCriteria &q, const xbase::RecordSource *hab, const xbase::RecordSource *abu,
                 bool listNAlone);
// The same against the open tables, or, with none open, against the common fields of the open
// databases: the check a run makes before it changes anything.
Compiled compileForCheck(const QueryCriteria &q, bool listNAlone);

// COVERSCALE of the relevé's first header record; nothing when it has none. The header
// table's order and record are kept.
std::optional<std::string> headerScale(xbase::WorkArea &hab, long releve);

// The passes over the open database (number nDb, from 1, in aDbfSels). An error while a pass
// runs ends the passes: its description. Throws xbase::Error when the tables lack the fields
// every run reads.
std::optional<std::string> runDatabase(QUERY &q, QuerySays &says, bool &abort, int nDb,
                                       const Compiled &compiled, const Plan &plan);

} // namespace query_run

} // namespace mainwin
