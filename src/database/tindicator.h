// Indicator-value statistics of one relevé (class TINDICATOR) and its species-group spectra
// (class TSPECIESGROUPS). The statistics themselves are a pure function over {value, weight}
// entries; Collect only gathers those entries from the relevé's species rows (or a given
// list) and the ecological records related to the species list.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cover.h"
#include "xbase/value.h"

namespace database
{

struct WeightedValue {
    double value = 0;
    double weight = 0;
};

struct IndicatorStats {
    double mean = 0;              // 0 when the weights add up to 0
    double sd = 0;                // 0 when the weights add up to at most 1
    std::optional<double> median; // unweighted; none without values
    long n = 0;                   // number of values
};

// Weighted mean, standard deviation with the weights as frequencies (so presence weights give
// the ordinary sample deviation and a cover weight counts as that many observations), the
// unweighted median and the number of values.
IndicatorStats indicatorStats(std::span<const WeightedValue> values);

// The weight of a species row: method 1 presence (1), 2 ordinal (the rounded square root of
// the cover, at least 1) or 3 percentage (the cover itself).
double coverWeight(int method, double cover);

// Two rows of one species (other layers) in one value: the union of overlapping covers, or
// with a number scale the sum of the counts (the union has no meaning for counts and turns
// large ones negative).
double combineCover(double cover, double added, bool numberScale);

// An indicator value as a number: numbers as they are; a text read from the left over digits
// and "." ("7a" -> 7, "1.2.3" -> 1.2); none when it is empty, starts with another character
// or holds no digit ("-", ".").
std::optional<double> indicatorNumber(const xbase::Value &value);

// The cover-scale code of the current header record, and a note in the message log for a
// relevé whose scale is not loaded (such relevés are left out of every computed column).
std::string currentCoverScale();
void logUnknownScale(long releve, const std::string &scale);

// One species row as the collectors read it.
struct SpeciesRow {
    int species = 0;
    int layer = 0;
    std::string code; // stored COVER_CODE bytes
};
// The species rows of the relevé the header table "hab" stands on, in the species table's
// "releve_nr" order; that table's order and record are left as they were.
std::vector<SpeciesRow> currentReleveRows();
// The same into `rows` (emptied first), whose room a run over many relevés keeps.
void currentReleveRows(std::vector<SpeciesRow> &rows);

// For a run over many relevés: while one lives, the species table stays in "releve_nr" order
// without scopes, and currentReleveRows reads it as it stands instead of setting it up and
// putting it back for every relevé. The table's order, scopes and record return when it goes.
class ReleveRowsRun
{
  public:
    ReleveRowsRun();
    ~ReleveRowsRun();
    ReleveRowsRun(const ReleveRowsRun &) = delete;
    ReleveRowsRun &operator=(const ReleveRowsRun &) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

class TINDICATOR
{
  public:
    std::string cAlias;                                        // the species list
    int nMethod = 1;                                           // 1 presence, 2 ordinal, 3 percentage
    std::vector<std::vector<std::string>> aInd;                // per item, every added value's text
    std::vector<std::string> aDescriptions;                    // per item, " " + long alias
    std::vector<std::vector<WeightedValue>> aVal;              // per item, the numeric values
    std::array<std::vector<std::optional<double>>, 4> aResult; // mean, sd, median, observations
    core::TCOVER oCover;
    std::vector<int> aExclLayers;
    bool lCombine = false;

    TINDICATOR(); // New: the current species list and its calculated ecological items

    void Reset();
    // The current relevé ("hab"/"abu") without a list, else the {species, cover code} pairs
    // without group and layer filters. The scale defaults to the relevé's COVERSCALE. False
    // (nothing collected, logged) when the scale is not loaded.
    bool Collect(const std::optional<std::vector<std::pair<int, std::string>>> &list = {},
                 const std::optional<std::string> &scale = {});
    // Sets the six species-group flags when given; returns them.
    std::array<bool, 6> Groups(const std::optional<std::array<bool, 6>> &groups = {});

    // The result of item i (from 0): statistic 0 mean, 1 sd, 2 median, 3 observations.
    std::optional<double> result(size_t item, int statistic) const;

  private:
    std::array<bool, 6> aGroups{true, true, true, true, true, true};
    bool lAllGroups = true;

    void Add(int nSpecies, double nWeight);
    // What Add reads of a species, kept for the object's life: a run over many relevés reads
    // each species' record once. Null texts: the species is not in the list.
    struct SpeciesValues {
        bool inList = false;
        std::vector<std::string> texts;
        std::vector<std::optional<double>> numbers;
    };
    const SpeciesValues &valuesOf(int nSpecies);
    std::unordered_map<int, SpeciesValues> known_;
    // A run meets most of the list, each species many times: the numbers a list can hold
    // (0-99999) find theirs through a table, without a look-up that misses the cache.
    std::vector<const SpeciesValues *> byNumber_;
    std::unordered_map<int, int> groups_;
    // The rows and entries of the relevé being collected, their room kept from one to the next.
    std::vector<SpeciesRow> rows_;
    std::vector<std::pair<int, double>> entries_;
    static bool IsNumber(xbase::Value &x);
    void MeanInd();
    bool IsSelectedGroup(int nSpecies);
};

class TSPECIESGROUPS
{
  public:
    // The groups' fields in the ecological database and the column stems they fill.
    static constexpr std::array<const char *, 4> kFields{"SG_VOCHT", "SG_TROFIE", "SG_ZUURG", "SG_ZOUT"};

    std::array<std::array<double, 6>, 4> aData{}; // per group, the share of rows in class 0-5
    std::string cAlias;

    TSPECIESGROUPS(); // New
    // The current relevé's species rows: percentages of rows per class.
    void Collect();
};

// The spectrum of rows over the classes of one group: each row's class (none: no related
// ecological record, counted in class 0; a class outside 0-5 is not counted) as a percentage
// of all rows.
std::array<double, 6> classShares(std::span<const std::optional<int>> classes);

} // namespace database
