// The keyed similarity search: one index from item to target positions, built year by year
// when the year restricts so that only one year's index exists at a time, an accumulator of
// Sxy per target, and the four best kept per source as it goes.
#include "analysis/compare_engine.h"

#include "core/cover.h"
#include "xbase/runtime.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace analysis
{

namespace
{

double sumOfSquares(std::span<const Item> items)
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

// Where an item's holders lie in the holder array: [next, end). In one database `next` moves
// on past the sources already done; one cache line serves both.
struct HolderRange {
    uint32_t next;
    uint32_t end;
};

// The rank of every item key the targets hold among those keys: a bit per possible key and
// a running count per 64 keys, so that a rank costs one look and the table stays in the
// cache (keys stay below ten million).
class ItemRanks
{
  public:
    explicit ItemRanks(const ReleveSet &walk)
    {
        uint32_t largest = 0;
        for (size_t p = 0; p < walk.size(); ++p)
            for (const Item &i : walk.items(p))
                largest = std::max(largest, i.key);
        bits_.assign(size_t(largest) / 64 + 1, 0);
        for (size_t p = 0; p < walk.size(); ++p)
            for (const Item &i : walk.items(p))
                bits_[i.key / 64] |= uint64_t(1) << (i.key % 64);
        before_.resize(bits_.size());
        for (size_t w = 0; w < bits_.size(); ++w) {
            before_[w] = uint32_t(size_);
            size_ += size_t(std::popcount(bits_[w]));
        }
    }
    size_t size() const { return size_; }
    // The rank of a key; -1 when no target holds it.
    int64_t rank(uint32_t key) const
    {
        const size_t w = key / 64;
        if (w >= bits_.size()) return -1;
        const uint64_t bit = uint64_t(1) << (key % 64);
        if (!(bits_[w] & bit)) return -1;
        return int64_t(before_[w]) + std::popcount(bits_[w] & (bit - 1));
    }

  private:
    std::vector<uint64_t> bits_;
    std::vector<uint32_t> before_;
    size_t size_ = 0;
};

struct Candidate {
    int key; // the S text in thousandths
    uint32_t position;
    double value;
};

// The S texts decide, ties by walk order; their thousandths stand for them.
bool better(const Candidate &a, const Candidate &b)
{
    return a.key != b.key ? a.key > b.key : a.position < b.position;
}

// The S text Str(S, 5, 3) as a whole number of thousandths. Away from a half-way point the
// plain rounding of S * 1000 is the text's; near one the text itself decides.
int thousandths(double s)
{
    const double q = s * 1000;
    if (std::fabs(q - std::floor(q) - 0.5) > 1e-6) return int(std::floor(q + 0.5));
    const std::string t = sText(s);
    return (t[0] - '0') * 1000 + (t[2] - '0') * 100 + (t[3] - '0') * 10 + (t[4] - '0');
}

// The S text of a candidate. Its key is the text's thousandths, and S lies in [0, 1] as long
// as no cover is negative.
std::array<char, 5> sChars(const Candidate &c)
{
    std::array<char, 5> out;
    if (c.key >= 0 && c.key <= 9999) {
        out = {char('0' + c.key / 1000), '.', char('0' + c.key / 100 % 10), char('0' + c.key / 10 % 10),
               char('0' + c.key % 10)};
    } else {
        const std::string text = sText(c.value);
        std::copy_n(text.begin(), 5, out.begin());
    }
    return out;
}

// The four best candidates, best first.
class BestFour
{
  public:
    void clear() { n_ = 0; }
    size_t size() const { return n_; }
    const Candidate &operator[](size_t k) const { return c_[k]; }
    bool holds(uint32_t position) const
    {
        return std::any_of(c_.begin(), c_.begin() + long(n_),
                           [&](const Candidate &c) { return c.position == position; });
    }
    // A target whose S is sxy / d (0 when d is not positive).
    void offer(uint32_t position, double sxy, double d)
    {
        // Most candidates fall short of the fourth by more than its rounding; that is seen
        // without dividing.
        if (n_ == 4 && d > 0 && sxy * 1000 < bar_ * d) return;
        const double s = d > 0 ? sxy / d : 0;
        add({thousandths(s), position, s});
    }
    void add(const Candidate &c)
    {
        if (n_ == 4 && !better(c, c_[3])) return;
        size_t k = n_ < 4 ? n_++ : 3;
        for (; k > 0 && better(c, c_[k - 1]); --k)
            c_[k] = c_[k - 1];
        c_[k] = c;
        if (n_ == 4) bar_ = double(c_[3].key) - 0.5 - 1e-6;
    }
    // After the others, whatever its rank: the filling targets follow the sharing ones.
    void append(const Candidate &c) { c_[n_++] = c; }

  private:
    std::array<Candidate, 4> c_{};
    size_t n_ = 0;
    double bar_ = 0; // in thousandths: below it no S text can reach the fourth's
};

// One target during a source's search: Sxy so far, its Syy, and the source that last met it,
// together in one cache line.
struct Accumulator {
    double sxy = 0;
    double syy = 0;
    uint32_t source = uint32_t(-1);
};

// The targets one source may meet (all of them, or those of its year) in walk order, indexed
// by item: the holders of each item lie in one array, item after item.
class GroupSearch
{
  public:
    GroupSearch(const ReleveSet &walk, const ItemRanks &ranks, bool sameDatabase)
        : walk_(walk), ranks_(ranks), same_(sameDatabase)
    {
    }

    void build(std::vector<uint32_t> qualifying)
    {
        qualifying_ = std::move(qualifying);
        const size_t n = qualifying_.size();
        if (acc_.size() < n) {
            acc_.resize(n);
            met_.resize(n + 1); // one spare for the mark past the last
        }
        size_t count = 0;
        for (uint32_t l = 0; l < n; ++l) {
            const uint32_t p = qualifying_[l];
            acc_[l].sxy = 0;
            acc_[l].syy = walk_.squares(p);
            count += walk_.items(p).size();
        }
        // Counts in `end`, running sums give the starts; filling moves each end back in place.
        // The targets' items lie all over the item array: a group of moderate size (a year)
        // reads them once into a buffer, a larger one twice rather than a buffer as large.
        ranges_.assign(ranks_.size(), {0, 0});
        const bool buffered = count <= kBufferedItems;
        entries_.clear();
        for (uint32_t l = 0; l < n; ++l)
            for (const Item &i : walk_.items(qualifying_[l])) {
                const auto rank = uint32_t(ranks_.rank(i.key));
                ++ranges_[rank].end;
                if (buffered) entries_.push_back({rank, l, i.value});
            }
        uint32_t total = 0;
        for (HolderRange &r : ranges_) {
            r.next = total;
            total += r.end;
            r.end = r.next;
        }
        holders_.resize(total);
        if (buffered) {
            for (const Entry &e : entries_)
                holders_[ranges_[e.rank].end++] = {e.position, e.value};
        } else {
            for (uint32_t l = 0; l < n; ++l)
                for (const Item &i : walk_.items(qualifying_[l]))
                    holders_[ranges_[size_t(ranks_.rank(i.key))].end++] = {l, i.value};
        }
    }

    size_t size() const { return qualifying_.size(); }
    uint32_t target(uint32_t local) const { return qualifying_[local]; }
    // The first target after walk position `first`.
    uint32_t localOf(uint32_t first) const
    {
        return uint32_t(std::lower_bound(qualifying_.begin(), qualifying_.end(), first) -
                        qualifying_.begin());
    }

    // A source to come: its items' ranks, and their ranges asked for ahead.
    void prepare(std::span<const Item> items, std::vector<int64_t> &itemRanks) const
    {
        itemRanks.resize(items.size());
        for (size_t k = 0; k < items.size(); ++k) {
            itemRanks[k] = ranks_.rank(items[k].key);
            if (itemRanks[k] >= 0) __builtin_prefetch(&ranges_[size_t(itemRanks[k])]);
        }
    }

    // Offers every target from `local` on that shares an item with source `i` to `best`;
    // returns how many there were.
    size_t search(uint32_t i, std::span<const Item> items, const std::vector<int64_t> &itemRanks, double sxx,
                  uint32_t local, BestFour &best)
    {
        for (size_t k = 0; k < items.size(); ++k)
            if (itemRanks[k] >= 0) __builtin_prefetch(&holders_[ranges_[size_t(itemRanks[k])].next]);
        // Every target met once, in the order first met; the mark is written without a
        // branch, which the holders' random order would mispredict.
        uint32_t *const metBegin = met_.data();
        uint32_t *marked = metBegin;
        Accumulator *const acc = acc_.data();
        for (size_t k = 0; k < items.size(); ++k) {
            if (itemRanks[k] < 0) continue;
            HolderRange &range = ranges_[size_t(itemRanks[k])];
            // In one database the sources come in walk order, so a start only moves on.
            if (same_)
                while (range.next < range.end && holders_[range.next].position < local)
                    ++range.next;
            const double x = items[k].value;
            for (const Holder *h = holders_.data() + range.next, *to = holders_.data() + range.end; h != to;
                 ++h) {
                Accumulator &a = acc[h->position];
                *marked = h->position;
                marked += a.source != i;
                a.source = i;
                a.sxy += x * double(h->value);
            }
        }
        for (const uint32_t *t = metBegin; t != marked; ++t) {
            Accumulator &a = acc[*t];
            best.offer(*t, a.sxy, sxx + a.syy - a.sxy);
            a.sxy = 0;
        }
        return size_t(marked - metBegin);
    }

  private:
    static constexpr size_t kBufferedItems = size_t(4) << 20;
    struct Entry {
        uint32_t rank;
        uint32_t position;
        float value;
    };
    const ReleveSet &walk_;
    const ItemRanks &ranks_;
    const bool same_;
    std::vector<uint32_t> qualifying_; // walk positions of targets with species and usable items
    std::vector<HolderRange> ranges_;  // per item rank
    std::vector<Holder> holders_;      // positions within `qualifying_`
    std::vector<Entry> entries_;
    std::vector<Accumulator> acc_;
    std::vector<uint32_t> met_;
};

// (group, position) pairs: the year's number when the year restricts, else one group.
std::vector<std::pair<uint32_t, uint32_t>> byGroup(const ReleveSet &set, size_t n, bool lYear,
                                                   bool qualifying)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    out.reserve(n);
    for (uint32_t p = 0; p < n; ++p)
        if (!qualifying || (set.hasSpecies(p) && set.usable(p))) out.emplace_back(lYear ? set.year(p) : 0, p);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

ReleveSet::ReleveSet(std::initializer_list<ReleveData> releves)
{
    for (const ReleveData &r : releves)
        push_back(r);
}

ReleveSet::ReleveSet(const std::vector<ReleveData> &releves)
{
    for (const ReleveData &r : releves)
        push_back(r);
}

void ReleveSet::resize(size_t n, size_t items)
{
    releve_.resize(n);
    year_.resize(n);
    flags_.resize(n);
    begin_.resize(n);
    count_.resize(n);
    squares_.resize(n);
    items_.reserve(items);
}

void ReleveSet::push_back(const ReleveData &r)
{
    const size_t p = size();
    resize(p + 1);
    setReleve(p, r.releve, r.year);
    if (!r.hasSpecies) return;
    if (r.usable)
        setItems(p, r.items);
    else
        setUnusable(p);
}

void ReleveSet::setReleve(size_t p, long releve, std::string_view year)
{
    releve_[p] = int32_t(releve);
    year_[p] = yearKey(year);
}

void ReleveSet::setCovers(size_t p, std::vector<KeyedCover> &covers, bool numberScale, int nMethod)
{
    begin_[p] = uint32_t(items_.size());
    appendItems(covers, numberScale, nMethod, items_);
    count_[p] = uint32_t(items_.size() - begin_[p]);
    squares_[p] = sumOfSquares(items(p));
    flags_[p] = kHasSpecies;
}

void ReleveSet::setItems(size_t p, std::span<const Item> items)
{
    begin_[p] = uint32_t(items_.size());
    items_.insert(items_.end(), items.begin(), items.end());
    count_[p] = uint32_t(items.size());
    squares_[p] = sumOfSquares(items);
    flags_[p] = kHasSpecies;
}

void ReleveSet::setUnusable(size_t p)
{
    count_[p] = 0;
    squares_[p] = 0;
    flags_[p] = kHasSpecies | kUnusable;
}

uint32_t ReleveSet::yearKey(std::string_view year)
{
    uint32_t key = 0;
    for (size_t i = 0; i < 4; ++i)
        key = key << 8 | (i < year.size() ? uint8_t(year[i]) : 0);
    return key;
}

uint32_t itemKey(long species, int layer, bool lLayers)
{
    const uint32_t number = uint32_t(std::clamp(species, 0L, 99999L));
    return lLayers ? number * 100 + uint32_t(std::clamp(layer, 0, 99)) : number;
}

void appendItems(std::vector<KeyedCover> &covers, bool numberScale, int nMethod, std::vector<Item> &out)
{
    const auto byKey = [](const KeyedCover &a, const KeyedCover &b) { return a.first < b.first; };
    if (covers.size() <= 64) {
        // A relevé's few rows: an insertion sort, stable and without the merge buffer.
        for (size_t r = 1; r < covers.size(); ++r)
            for (size_t k = r; k > 0 && byKey(covers[k], covers[k - 1]); --k)
                std::swap(covers[k], covers[k - 1]);
    } else {
        std::stable_sort(covers.begin(), covers.end(), byKey);
    }
    // The combined cover of each item, in place of its first row.
    size_t n = 0;
    for (size_t r = 0; r < covers.size(); ++r) {
        const auto [key, q] = covers[r]; // a copy: the first row's place is overwritten
        if (n == 0 || covers[n - 1].first != key) covers[n++] = {key, 0};
        double &p = covers[n - 1].second;
        // Counts of a number scale are no percentages: the rows of one item add.
        p = numberScale ? p + q : p + (100 - p) * q * 0.01;
    }
    for (size_t i = 0; i < n; ++i)
        out.push_back({covers[i].first, float(nMethod == 1 ? 2 * std::log(covers[i].second + 1) : 1)});
}

std::vector<Item> speciesItems(const std::vector<SpeciesRow> &rows, core::TCOVER &cover, int nMethod,
                               bool lLayers)
{
    std::vector<KeyedCover> covers;
    for (const SpeciesRow &row : rows)
        covers.emplace_back(itemKey(row.species, row.layer, lLayers), cover.Code2Num(row.code));
    std::vector<Item> items;
    appendItems(covers, cover.lNumb, nMethod, items);
    return items;
}

double similarity(std::span<const Item> x, std::span<const Item> y)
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

CompareResult compareReleves(const ReleveSet &sources, const ReleveSet &targets,
                             const CompareOptions &options, const CompareProgress &progress)
{
    const ReleveSet &walk = options.lDifferent ? targets : sources;
    const size_t nSources =
        options.lDifferent ? sources.size() : (sources.size() == 0 ? 0 : sources.size() - 1);
    const long long total = options.lDifferent ? (long long)sources.size() * (long long)targets.size()
                                               : Faculty((long long)sources.size());

    // The sources run group by group, and only the current group's index exists; the rows
    // keep the browse's order all the same.
    const auto order = byGroup(sources, nSources, options.lYear, false);
    const auto qualifying = byGroup(walk, walk.size(), options.lYear, true);
    const ItemRanks ranks(walk);

    CompareResult result;
    GroupSearch g(walk, ranks, !options.lDifferent);
    std::vector<int64_t> itemRanks, nextRanks;
    BestFour best;
    std::vector<MatchRow> rows(nSources);
    std::vector<bool> made(nSources, false);
    long long done = 0;
    size_t t0 = 0;
    auto searched = [&](uint32_t i) { return sources.hasSpecies(i) && sources.usable(i); };
    for (size_t o0 = 0; o0 < order.size() && !result.stopped;) {
        const uint32_t group = order[o0].first;
        size_t o1 = o0;
        while (o1 < order.size() && order[o1].first == group)
            ++o1;
        while (t0 < qualifying.size() && qualifying[t0].first < group)
            ++t0;
        std::vector<uint32_t> targetsOfGroup;
        for (; t0 < qualifying.size() && qualifying[t0].first == group; ++t0)
            targetsOfGroup.push_back(qualifying[t0].second);
        g.build(std::move(targetsOfGroup));

        if (o0 < o1 && searched(order[o0].second)) g.prepare(sources.items(order[o0].second), nextRanks);
        for (; o0 < o1; ++o0) {
            if (progress.stop && progress.stop()) {
                result.stopped = true;
                break;
            }
            const uint32_t i = order[o0].second;
            // The next source's ranges are asked for while this one runs.
            std::swap(itemRanks, nextRanks);
            if (o0 + 1 < o1 && searched(order[o0 + 1].second))
                g.prepare(sources.items(order[o0 + 1].second), nextRanks);
            MatchRow &row = rows[i];
            row.releve = int32_t(sources.releve(i));
            // Same database: only the relevés after this one in the browse's order.
            const uint32_t local = g.localOf(options.lDifferent ? 0 : uint32_t(i + 1));
            if (searched(i) && local < g.size()) {
                best.clear();
                result.pairs +=
                    (long long)g.search(i, sources.items(i), itemRanks, sources.squares(i), local, best);
                // Fewer than four sharing an item: the first other qualifying targets, S 0.000.
                for (uint32_t t = local; t < g.size() && best.size() < 4; ++t)
                    if (!best.holds(t)) best.append({0, t, 0});
                row.count = uint8_t(best.size());
                for (size_t k = 0; k < best.size(); ++k) {
                    row.target[k] = int32_t(walk.releve(g.target(best[k].position)));
                    row.s[k] = sChars(best[k]);
                }
            }
            made[i] = true;
            done += options.lDifferent ? (long long)targets.size() : (long long)(sources.size() - 1 - i);
            if (progress.step) progress.step(done, total);
        }
    }
    for (size_t i = 0; i < nSources; ++i)
        if (made[i]) result.rows.push_back(rows[i]);
    return result;
}

} // namespace analysis
