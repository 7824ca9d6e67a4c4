// DIVERSITY: the four diversity figures of the current relevé.
#include "database/diversity.h"

#include "core/globals.h"
#include "database/dbfolder.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace database
{

namespace
{

// Computes richness, Shannon, evenness and Simpson from cover shares, either for a given list of
// covers or for the current relevé through DIVERSITY. There, Collect turns the rows into one share
// per species in aReleve, and Calculate fills aIndices from it. The single figures read those
// members, so Collect must run first, and Evenness also needs the Shannon value already stored.
double shannonOf(std::span<const double> p)
{
    double h = 0;
    for (double v : p)
        if (v > 0) h -= v * std::log(v);
    return h;
}

double evennessOf(double h, size_t n)
{
    // A single species: ln 1 = 0, and a division by zero yields 0.
    return n > 1 ? h / std::log(double(n)) : 0;
}

// Two equal shares give 1 - (0.25 + 0.25) = 0.5. An empty list gives 0, not the 1 the formula
// would yield.
double simpsonOf(std::span<const double> p)
{
    double sum = 0;
    for (double v : p)
        sum += v * v;
    return p.empty() ? 0 : 1 - sum;
}

// Covers 30 and 10 become 0.75 and 0.25. A total of 0 gives zero shares instead of a division by
// zero.
std::vector<double> proportions(std::span<const double> covers)
{
    const double total = std::accumulate(covers.begin(), covers.end(), 0.0);
    std::vector<double> p;
    for (double c : covers)
        p.push_back(total != 0 ? c / total : 0);
    return p;
}

} // namespace

std::array<double, 4> diversityIndices(std::span<const double> covers)
{
    if (covers.empty()) return {0, 0, 0, 0};
    const std::vector<double> p = proportions(covers);
    const double h = shannonOf(p);
    return {double(p.size()), h, evennessOf(h, p.size()), simpsonOf(p)};
}

std::vector<std::pair<int, double>> speciesCovers(std::span<const SpeciesRow> rows, core::TCOVER &cover)
{
    std::vector<std::pair<int, double>> out;
    // Maps a species to its position in `out`, which keeps the species in the order they first
    // appear.
    std::map<int, size_t> bySpecies;
    for (const SpeciesRow &row : rows) {
        const double c = std::max(1.0, cover.Code2Num(row.code));
        const auto found = bySpecies.find(row.species);
        if (found == bySpecies.end()) {
            bySpecies.emplace(row.species, out.size());
            out.emplace_back(row.species, c);
        } else {
            double &p = out[found->second].second;
            // Rows are folded in one at a time: a third layer is combined with the result of the
            // first two.
            p = combineCover(p, c, cover.lNumb);
        }
    }
    return out;
}

bool DIVERSITY::Collect(bool *unknownScale)
{
    aReleve.clear();
    const std::string scale = currentCoverScale();
    // The scale must be set before speciesCovers converts any code. aReleve is already cleared, so
    // a failure leaves no shares of the previous relevé.
    if (!cover_.Set(scale)) {
        if (unknownScale) *unknownScale = true;
        return false;
    }
    if (unknownScale) *unknownScale = false;
    const std::vector<SpeciesRow> rows = currentReleveRows();
    aReleve = speciesCovers(rows, cover_);
    double total = 0;
    for (const auto &entry : aReleve)
        total += entry.second;
    // Covers are replaced by their shares in place, so aReleve no longer holds percentages after
    // this.
    for (auto &entry : aReleve)
        entry.second = total != 0 ? entry.second / total : 0;
    return !aReleve.empty();
}

std::optional<std::array<double, 4>> DIVERSITY::Calculate()
{
    aIndices = {0, 0, 0, 0};
    bool unknown = false;
    if (Collect(&unknown)) {
        aIndices[0] = double(aReleve.size());
        // Must come before Evenness, which divides this stored value instead of computing it
        // again.
        aIndices[1] = Shannon();
        aIndices[2] = Evenness();
        aIndices[3] = Simpson();
    }
    // Separates the two ways Collect fails: a relevé without species still returns the zeros set
    // above, an unknown scale returns nothing.
    if (unknown) {
        const xbase::WorkArea *hab = core::workspace().find(kHabAlias);
        // The log gets relevé number 0 when "hab" is not open or stands past its last record.
        logUnknownScale(hab && !hab->eof() ? long(hab->get("RELEVE_NR").num()) : 0, currentCoverScale());
        return std::nullopt;
    }
    return aIndices;
}

namespace
{
std::vector<double> sharesOf(const std::vector<std::pair<int, double>> &releve)
{
    std::vector<double> p;
    for (const auto &entry : releve)
        p.push_back(entry.second);
    return p;
}
} // namespace

double DIVERSITY::Shannon() const
{
    return shannonOf(sharesOf(aReleve));
}

double DIVERSITY::Evenness() const
{
    return evennessOf(aIndices[1], aReleve.size());
}

double DIVERSITY::Simpson() const
{
    return simpsonOf(sharesOf(aReleve));
}

} // namespace database
