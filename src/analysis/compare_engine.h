// The similarity search behind the relevé comparison: each relevé is a set of items (species,
// or species per layer) with a value, and two relevés compare by
// S = Sxy / (Sxx + Syy - Sxy). Relevés without a common item have S = 0 exactly, so a source
// only meets the targets that share an item with it, through an index from item to target
// built once. The result per source is the four best targets, in the text form the result
// table stores.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core
{
class TCOVER;
}

namespace analysis
{

inline constexpr const char *kNotCompared = "Not compared";

// One species row of a relevé as the species table holds it.
struct SpeciesRow {
    long species = 0;
    int layer = 0;
    std::string code; // COVER_CODE, untrimmed (number scales store binary bytes)
};

// One item of a relevé and its value. A large database holds tens of millions of them, so
// the value is kept in single precision; the sums run in double.
struct Item {
    uint32_t key = 0;
    float value = 0;
};

// The items of a relevé: sorted by key, one entry per key. Without layers the key is the
// species number and the covers of its layers combine as overlapping covers (or add, on a
// number scale); with layers each species and layer is its own item. The value is
// 2 * ln(p + 1) for the quantitative method (1) and 1 for the qualitative one (2).
// `cover` must already hold the relevé's scale.
std::vector<Item> speciesItems(const std::vector<SpeciesRow> &rows, core::TCOVER &cover, int nMethod,
                               bool lLayers);

// The steps of speciesItems for a reader that has the rows' covers at hand: a row's item key,
// and the rows' {key, cover} pairs made into items added to `out` (`covers` is reordered).
uint32_t itemKey(long species, int layer, bool lLayers);
using KeyedCover = std::pair<uint32_t, double>;
void appendItems(std::vector<KeyedCover> &covers, bool numberScale, int nMethod, std::vector<Item> &out);

// S of two sorted item lists; 0 when neither holds any value.
double similarity(std::span<const Item> x, std::span<const Item> y);

// A slot's text: Str(number, 6) + " (" + Str(S, 5, 3) + ")".
std::string slotText(long releve, double s);

// One relevé as the comparison sees it.
struct ReleveData {
    long releve = 0;
    std::string year;        // the first four characters of its DATE
    bool hasSpecies = false; // it has species rows
    bool usable = true;      // its items could be made (a known cover scale)
    std::vector<Item> items;
};

// The relevés of one side of the comparison, compact enough for a million of them: the items
// of all relevés lie in one array, each relevé's together, and the rest is a few bytes per
// relevé. Relevés get their places first; their items may then arrive in any order.
class ReleveSet
{
  public:
    ReleveSet() = default;
    ReleveSet(std::initializer_list<ReleveData> releves);
    ReleveSet(const std::vector<ReleveData> &releves);

    // `n` relevés without species; room for `items` items, so that the array never grows
    // by copying.
    void resize(size_t n, size_t items = 0);
    void push_back(const ReleveData &r);
    void setReleve(size_t p, long releve, std::string_view year);
    // The relevé's items from its rows' {key, cover} pairs (see appendItems); a relevé given
    // items again keeps the last ones.
    void setCovers(size_t p, std::vector<KeyedCover> &covers, bool numberScale, int nMethod);
    void setItems(size_t p, std::span<const Item> items);
    // It has species rows, but no items can be made of them.
    void setUnusable(size_t p);

    size_t size() const { return releve_.size(); }
    long releve(size_t p) const { return releve_[p]; }
    uint32_t year(size_t p) const { return year_[p]; }
    bool hasSpecies(size_t p) const { return flags_[p] & kHasSpecies; }
    bool usable(size_t p) const { return !(flags_[p] & kUnusable); }
    std::span<const Item> items(size_t p) const { return {items_.data() + begin_[p], count_[p]}; }
    double squares(size_t p) const { return squares_[p]; } // the sum of its values' squares

    // The first four characters of a date as one number: equal texts, equal numbers.
    static uint32_t yearKey(std::string_view year);

  private:
    static constexpr uint8_t kHasSpecies = 1, kUnusable = 2;
    std::vector<int32_t> releve_;
    std::vector<uint32_t> year_;
    std::vector<uint8_t> flags_;
    std::vector<uint32_t> begin_, count_;
    std::vector<double> squares_;
    std::vector<Item> items_;
};

// One row of the result: RELEVE and INDEX1 ... INDEX4.
struct ResultRow {
    std::string releve;              // Str(number, 6)
    std::array<std::string, 4> slot; // blank-free texts; "" for an empty slot
};

// A row as the search keeps it, small for a million sources: the relevé, then per filled slot
// the target's number and the S text. No slot filled: "Not compared".
struct MatchRow {
    int32_t releve = 0;
    uint8_t count = 0;
    std::array<int32_t, 4> target{};
    std::array<std::array<char, 5>, 4> s{};
};
// The row as the result table holds it.
ResultRow textOf(const MatchRow &row);

struct CompareOptions {
    bool lDifferent = true; // the targets are another database's relevés
    bool lYear = false;     // only targets whose DATE starts with the source's year
};

struct CompareProgress {
    std::function<void(long long done, long long total)> step; // the meter, after each source
    std::function<bool()> stop;                                // true ends the run
};

struct CompareResult {
    std::vector<MatchRow> rows; // in the sources' order
    long long pairs = 0;        // pairs whose S was computed (they share an item)
    bool stopped = false;
};

// The pairs the comparison walks: sources x targets for two databases, n (n - 1) / 2 for one.
long long Faculty(long long n);

// Compares every source with the targets. With one database (`lDifferent` false) the targets
// are the sources themselves and each source meets only those after it; the last source gets
// no row. Each row lists the four best targets by S, best first; the free slots take the first
// other qualifying targets with species (S 0.000) in walk order. A source without species, or
// with no qualifying target, keeps "Not compared". Stop keeps the rows completed so far, in
// the sources' order.
CompareResult compareReleves(const ReleveSet &sources, const ReleveSet &targets,
                             const CompareOptions &options, const CompareProgress &progress = {});

} // namespace analysis
