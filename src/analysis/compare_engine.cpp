// The keyed similarity search: one index from item to target positions (per year when the
// year restricts), a dense accumulator of Sxy per target, and the four best kept per source.
#include "analysis/compare_engine.h"

#include "core/cover.h"
#include "xbase/runtime.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace analysis
{

namespace
{

uint32_t itemKey(const SpeciesRow &row, bool lLayers)
{
    const uint32_t species = uint32_t(std::clamp(row.species, 0L, 99999L));
    return lLayers ? species * 100 + uint32_t(std::clamp(row.layer, 0, 99)) : species;
}

double sumOfSquares(const std::vector<Item> &items)
{
    double s = 0;
    for (const Item &i : items)
        s += double(i.value) * double(i.value);
    return s;
}

double ratio(double sxy, double sxx, double syy)
{
    const double d = sxx + syy - sxy;
    return d > 0 ? sxy / d : 0;
}

// The S text of a slot, characters 9 to 13 of its text.
std::string sText(double s)
{
    return xbase::Str(s, 5, 3);
}

// A target holding an item, with its value of the item, so the search never visits the
// target itself.
struct Holder {
    uint32_t position;
    float value;
};

// The targets one source may meet, in walk order: all of them, or those of its year. The
// holders of each item lie in one array, item after item (built in two passes, without the
// slack of growing lists).
struct TargetGroup {
    std::vector<uint32_t> qualifying; // positions of targets with species and usable items
    std::vector<uint32_t> offsets;    // per item rank: its range in `holders`
    std::vector<Holder> holders;      // positions within `qualifying`
    std::vector<double> squares;      // Syy of each qualifying target
};

// Every item key the targets hold, ascending: an item's rank here indexes the groups' ranges
// directly, and the table is small enough to stay in the cache.
class ItemRanks
{
  public:
    explicit ItemRanks(const std::vector<ReleveData> &walk)
    {
        for (const ReleveData &r : walk)
            for (const Item &i : r.items)
                keys_.push_back(i.key);
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        keys_.shrink_to_fit();
    }
    size_t size() const { return keys_.size(); }
    // The rank of a key; none when no target holds it.
    std::optional<uint32_t> rank(uint32_t key) const
    {
        const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it == keys_.end() || *it != key) return std::nullopt;
        return uint32_t(it - keys_.begin());
    }

  private:
    std::vector<uint32_t> keys_;
};

void buildGroup(TargetGroup &g, const std::vector<ReleveData> &walk, const ItemRanks &ranks)
{
    g.squares.resize(g.qualifying.size());
    g.offsets.assign(ranks.size() + 1, 0);
    for (uint32_t l = 0; l < g.qualifying.size(); ++l) {
        const auto &items = walk[g.qualifying[l]].items;
        g.squares[l] = sumOfSquares(items);
        for (const Item &i : items)
            ++g.offsets[*ranks.rank(i.key) + 1];
    }
    for (size_t k = 0; k < ranks.size(); ++k)
        g.offsets[k + 1] += g.offsets[k];
    g.holders.resize(g.offsets.back());
    std::vector<uint32_t> fill(g.offsets.begin(), g.offsets.end() - 1);
    for (uint32_t l = 0; l < g.qualifying.size(); ++l)
        for (const Item &i : walk[g.qualifying[l]].items)
            g.holders[fill[*ranks.rank(i.key)]++] = {l, i.value};
}

struct Candidate {
    int key; // the S text in thousandths
    uint32_t position;
    double value;
};

// The S text Str(S, 5, 3) as a whole number of thousandths. Away from a half-way point the
// plain rounding of S * 1000 is the text's; near one the text itself decides.
int thousandths(double s)
{
    const double q = s * 1000;
    if (std::fabs(q - std::floor(q) - 0.5) > 1e-6) return int(std::floor(q + 0.5));
    const std::string t = sText(s);
    return (t[0] - '0') * 1000 + (t[2] - '0') * 100 + (t[3] - '0') * 10 + (t[4] - '0');
}

} // namespace

std::vector<Item> speciesItems(const std::vector<SpeciesRow> &rows, core::TCOVER &cover, int nMethod,
                               bool lLayers)
{
    std::vector<std::pair<uint32_t, double>> covers;
    covers.reserve(rows.size());
    for (const SpeciesRow &row : rows)
        covers.emplace_back(itemKey(row, lLayers), cover.Code2Num(row.code));
    std::stable_sort(covers.begin(), covers.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Item> items;
    items.reserve(covers.size());
    std::vector<double> sums;
    sums.reserve(covers.size());
    for (const auto &[key, q] : covers) {
        if (items.empty() || items.back().key != key) {
            items.push_back({key, 0});
            sums.push_back(0);
        }
        double &p = sums.back();
        // Counts of a number scale are no percentages: the rows of one item add.
        p = cover.lNumb ? p + q : p + (100 - p) * q * 0.01;
    }
    for (size_t i = 0; i < items.size(); ++i)
        items[i].value = float(nMethod == 1 ? 2 * std::log(sums[i] + 1) : 1);
    items.shrink_to_fit();
    return items;
}

double similarity(const std::vector<Item> &x, const std::vector<Item> &y)
{
    double sxy = 0;
    for (auto a = x.begin(), b = y.begin(); a != x.end() && b != y.end();) {
        if (a->key < b->key) {
            ++a;
        } else if (b->key < a->key) {
            ++b;
        } else {
            sxy += double(a->value) * double(b->value);
            ++a, ++b;
        }
    }
    return ratio(sxy, sumOfSquares(x), sumOfSquares(y));
}

std::string slotText(long releve, double s)
{
    return xbase::Str(double(releve), 6) + " (" + sText(s) + ")";
}

ResultRow textOf(const MatchRow &row)
{
    ResultRow out{xbase::Str(double(row.releve), 6), {kNotCompared, "", "", ""}};
    for (size_t k = 0; k < row.count; ++k)
        out.slot[k] = xbase::Str(double(row.target[k]), 6) + " (" + std::string(row.s[k].data(), 5) + ")";
    return out;
}

long long Faculty(long long n)
{
    return n > 1 ? n * (n - 1) / 2 : 0;
}

CompareResult compareReleves(const std::vector<ReleveData> &sources, const std::vector<ReleveData> &targets,
                             const CompareOptions &options, const CompareProgress &progress)
{
    const std::vector<ReleveData> &walk = options.lDifferent ? targets : sources;
    const size_t nSources = options.lDifferent ? sources.size() : (sources.empty() ? 0 : sources.size() - 1);
    const long long total = options.lDifferent ? (long long)sources.size() * (long long)targets.size()
                                               : Faculty((long long)sources.size());

    std::unordered_map<std::string, TargetGroup> groups;
    for (uint32_t t = 0; t < walk.size(); ++t) {
        const ReleveData &r = walk[t];
        if (r.hasSpecies && r.usable) groups[options.lYear ? r.year : std::string()].qualifying.push_back(t);
    }
    const ItemRanks ranks(walk);
    size_t largest = 0;
    for (auto &[year, g] : groups) {
        buildGroup(g, walk, ranks);
        largest = std::max(largest, g.qualifying.size());
    }

    // The work arrays are indexed within a group, so that one year's targets stay close
    // together in the cache.
    CompareResult result;
    std::vector<double> sxy(largest);
    std::vector<uint32_t> seen(largest, uint32_t(-1));
    std::vector<uint32_t> touched;
    std::vector<Candidate> best;
    long long done = 0;
    // With the year the sources run year by year, so that one year's targets stay in the
    // cache; the rows keep the browse's order all the same.
    std::vector<uint32_t> order(nSources);
    for (uint32_t i = 0; i < nSources; ++i)
        order[i] = i;
    if (options.lYear)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return sources[a].year < sources[b].year; });
    std::vector<MatchRow> rows(nSources);
    std::vector<bool> made(nSources, false);
    for (const uint32_t i : order) {
        if (progress.stop && progress.stop()) {
            result.stopped = true;
            break;
        }
        const ReleveData &src = sources[i];
        MatchRow row;
        row.releve = int32_t(src.releve);
        // Same database: only the relevés after this one in the browse's order.
        const uint32_t first = options.lDifferent ? 0 : uint32_t(i + 1);
        const auto group = groups.find(options.lYear ? src.year : std::string());
        if (src.hasSpecies && src.usable && group != groups.end()) {
            const TargetGroup &g = group->second;
            const uint32_t local = uint32_t(
                std::lower_bound(g.qualifying.begin(), g.qualifying.end(), first) - g.qualifying.begin());
            touched.clear();
            for (const Item &x : src.items) {
                const std::optional<uint32_t> rank = ranks.rank(x.key);
                if (!rank) continue;
                const Holder *from = g.holders.data() + g.offsets[*rank];
                const Holder *to = g.holders.data() + g.offsets[*rank + 1];
                const auto start = std::lower_bound(
                    from, to, local, [](const Holder &h, uint32_t p) { return h.position < p; });
                for (auto h = start; h != to; ++h) {
                    if (seen[h->position] != uint32_t(i)) {
                        seen[h->position] = uint32_t(i);
                        touched.push_back(h->position);
                    }
                    sxy[h->position] += double(x.value) * double(h->value);
                }
            }
            result.pairs += (long long)touched.size();
            const double sxx = sumOfSquares(src.items);
            // The S texts decide, ties by walk order; their thousandths stand for them.
            best.clear();
            for (uint32_t t : touched) {
                const double sValue = ratio(sxy[t], sxx, g.squares[t]);
                sxy[t] = 0;
                best.push_back({thousandths(sValue), t, sValue});
            }
            const size_t keep = std::min<size_t>(4, best.size());
            std::partial_sort(best.begin(), best.begin() + long(keep), best.end(),
                              [](const Candidate &a, const Candidate &b) {
                                  return a.key != b.key ? a.key > b.key : a.position < b.position;
                              });
            best.resize(keep);
            // Fewer than four sharing an item: the first other qualifying targets, S 0.000.
            for (uint32_t t = local; t < g.qualifying.size() && best.size() < 4; ++t)
                if (std::none_of(best.begin(), best.end(),
                                 [&](const Candidate &c) { return c.position == t; }))
                    best.push_back({0, t, 0});
            row.count = uint8_t(best.size());
            for (size_t k = 0; k < best.size(); ++k) {
                row.target[k] = int32_t(walk[g.qualifying[best[k].position]].releve);
                const std::string text = sText(best[k].value);
                std::copy_n(text.begin(), 5, row.s[k].begin());
            }
        }
        rows[i] = row;
        made[i] = true;
        done += options.lDifferent ? (long long)targets.size() : (long long)(sources.size() - 1 - i);
        if (progress.step) progress.step(done, total);
    }
    for (size_t i = 0; i < nSources; ++i)
        if (made[i]) result.rows.push_back(rows[i]);
    return result;
}

} // namespace analysis
