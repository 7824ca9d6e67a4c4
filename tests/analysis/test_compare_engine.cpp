// The similarity search of the relevé comparison: the item values of a relevé, the small
// cases whose results are known by hand, and the keyed search against a plain walk of every
// pair on random relevés.
#include "compare_env.h"

#include "analysis/compare.h"
#include "analysis/compare_engine.h"
#include "core/cover.h"
#include "core/global.h"
#include "core/globals.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using analysis::Item;
using analysis::ReleveData;
using analysis::SpeciesRow;
using xbase::Value;

namespace
{

// These are two-character cover codes, one-letter ones padded with a blank. randomReleves draws an
// index up to size() - 1, so a code added here is used at once, but it must be known to scale "01"
// or method 1 cannot turn it into a percentage.
const std::vector<std::string> kCodes = {"r ", "+ ", "1 ", "2a", "2b", "3 ", "4 ", "5 "};

// The fixture makes the cover scales reachable through the installed global, because TCOVER::Set
// finds a scale by name there. Without it "01" and "98" would be as unknown as "77".
class CompareEngine : public ::testing::Test
{
  protected:
    core::GLOBAL global;
    void SetUp() override
    {
        platform::setOemCodePage(850);
        global.aHelpLst.push_back(compare_test::coverScales());
        core::installGlobal(&global);
    }
    // The installed pointer refers to a member of the fixture, which dies after this call.
    // Clearing it keeps later code from following a dangling pointer.
    void TearDown() override { core::installGlobal(nullptr); }

    // A relevé on a scale; "77" is a scale that is not loaded.
    static ReleveData releve(long nr, const std::vector<SpeciesRow> &rows, int method = 1,
                             bool layers = false, const std::string &scale = "01",
                             const std::string &year = "1995")
    {
        ReleveData r;
        r.releve = nr;
        r.year = year;
        // This is taken from the rows and not from the items, so a relevé on an unknown scale
        // still counts as having species and is ruled out by usable alone.
        r.hasSpecies = !rows.empty();
        core::TCOVER cover;
        // Set runs for both methods because it stands first in the condition. A failed Set matters
        // only to method 1, which needs percentages; method 2 goes on and builds its presence
        // items.
        if (!cover.Set(scale) && method == 1) {
            r.usable = false;
            return r;
        }
        r.items = analysis::speciesItems(rows, cover, method, layers);
        return r;
    }
};

// All rows get layer 0 and one code, so each species weighs the same and S depends on counts
// alone: shared / (a + b - shared). Four species against one of them give 1 / (4 + 1 - 1) = 0.25.
std::vector<SpeciesRow> species(std::initializer_list<long> numbers, const std::string &code = "2a")
{
    std::vector<SpeciesRow> rows;
    for (long n : numbers)
        rows.push_back({n, 0, code});
    return rows;
}

// A quantitative value is 2 ln(p + 1). Layers of one species overlap like independent covers: 38
// and 18 percent give 38 + 62 * 0.18 = 49.16, hence ln(50.16). Kept apart, the key becomes species
// * 100 + layer, so 7 in layer 2 is 702. Counts are summed instead, 300 + 300 + 1 = 601, and
// method 2 gives 1 for presence.
TEST_F(CompareEngine, ItemValuesCombineLayersAndAddCounts)
{
    struct Case {
        const char *name;
        std::string scale;
        std::vector<SpeciesRow> rows;
        int method;
        bool layers;
        std::vector<std::pair<uint32_t, double>> expected;
    };
    // On scale "98" the code field carries a packed number instead of a letter code. 300 does not
    // fit in eight bits, so reading a single byte would give a wrong sum.
    const std::string n300 = core::WORD2BIN(300);
    const std::vector<Case> cases = {
        {"one row", "01", {{7, 1, "3 "}}, 1, false, {{7, 2 * std::log(39.0)}}},
        {"layers overlap",
         "01",
         {{7, 1, "3 "}, {7, 2, "2b"}},
         1,
         false,
         {{7, 2 * std::log(38 + 62 * 0.18 + 1)}}},
        {"layers apart",
         "01",
         {{7, 1, "3 "}, {7, 2, "2b"}},
         1,
         true,
         {{701, 2 * std::log(39.0)}, {702, 2 * std::log(19.0)}}},
        {"counts add", "98", {{7, 1, n300}, {7, 2, n300}}, 1, false, {{7, 2 * std::log(601.0)}}},
        {"qualitative", "01", {{9, 0, "r "}, {7, 0, "5 "}}, 2, false, {{7, 1}, {9, 1}}},
    };
    for (const Case &c : cases) {
        core::TCOVER cover;
        ASSERT_TRUE(cover.Set(c.scale)) << c.name;
        const auto items = analysis::speciesItems(c.rows, cover, c.method, c.layers);
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(items.size(), c.expected.size()) << c.name;
        // Comparing by position also checks the order. The qualitative case passes species 9
        // before 7 and expects 7 first, so the items must come out sorted by key.
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].key, c.expected[i].first) << c.name;
            EXPECT_NEAR(items[i].value, c.expected[i].second, 1e-5) << c.name;
        }
    }
}

// The cases worked out by hand: one source against its targets in another database.
TEST_F(CompareEngine, KnownCases)
{
    struct Case {
        const char *name;
        ReleveData source;
        std::vector<ReleveData> targets;
        bool year;
        // A filled slot is the target number in six places, a blank, and S as 0.000 to 1.000 in
        // brackets. Unused slots are empty text, and kNotCompared stands in the first slot when no
        // target qualified.
        std::array<std::string, 4> expected;
    };
    // ABC against BCD has squares of 3 and 3 and a product sum of 2, so S = 2 / (3 + 3 - 2) = 0.5.
    // Sharing nothing still counts as compared and gives 0.000, unlike a missing species list, an
    // unknown scale or another year. In the last case relevés 2 and 5 tie at 0.000 and keep the
    // order in which they were met.
    const std::vector<Case> cases = {
        {"identical, quantitative",
         releve(1, species({1, 2, 3})),
         {releve(2, species({1, 2, 3}))},
         false,
         {"     2 (1.000)", "", "", ""}},
        {"identical, qualitative",
         releve(1, species({1, 2}), 2),
         {releve(2, species({1, 2}), 2)},
         false,
         {"     2 (1.000)", "", "", ""}},
        {"nothing in common",
         releve(1, species({1, 2})),
         {releve(2, species({3, 4}))},
         false,
         {"     2 (0.000)", "", "", ""}},
        {"ABC against BCD",
         releve(1, species({1, 2, 3}), 2),
         {releve(2, species({2, 3, 4}), 2)},
         false,
         {"     2 (0.500)", "", "", ""}},
        {"other year",
         releve(1, species({1}), 1, false, "01", "1996"),
         {releve(2, species({1}), 1, false, "01", "1995")},
         true,
         {analysis::kNotCompared, "", "", ""}},
        {"same year",
         releve(1, species({1}), 1, false, "01", "1995"),
         {releve(2, species({1}), 1, false, "01", "1995")},
         true,
         {"     2 (1.000)", "", "", ""}},
        {"source without species",
         releve(1, {}),
         {releve(2, species({1}))},
         false,
         {analysis::kNotCompared, "", "", ""}},
        {"target without species",
         releve(1, species({1})),
         {releve(2, {})},
         false,
         {analysis::kNotCompared, "", "", ""}},
        {"source on an unknown scale",
         releve(1, species({1}), 1, false, "77"),
         {releve(2, species({1}))},
         false,
         {analysis::kNotCompared, "", "", ""}},
        {"target on an unknown scale left out",
         releve(1, species({1})),
         {releve(2, species({1}), 1, false, "77"), releve(3, species({1}))},
         false,
         {"     3 (1.000)", "", "", ""}},
        {"best four first, the rest filled",
         releve(1, species({1, 2, 3, 4})),
         {releve(2, species({9})), releve(3, species({1})), releve(4, species({1, 2, 3, 4})),
          releve(5, species({8}))},
         false,
         {"     4 (1.000)", "     3 (0.250)", "     2 (0.000)", "     5 (0.000)"}},
    };
    for (const Case &c : cases) {
        // The first option says that the targets come from another database, so the single source
        // is held against the whole target list. The second one restricts targets to the source's
        // year.
        const auto result = analysis::compareReleves({c.source}, c.targets, {true, c.year});
        ASSERT_EQ(result.rows.size(), 1u) << c.name;
        EXPECT_EQ(analysis::textOf(result.rows[0]).releve, "     1") << c.name;
        EXPECT_EQ(analysis::textOf(result.rows[0]).slot, c.expected) << c.name;
    }
}

TEST_F(CompareEngine, OneDatabaseComparesEachPairOnce)
{
    std::vector<ReleveData> all;
    // Each relevé holds species 1 and 2 and one of its own, so every pair gives S = 2 / 4 = 0.5.
    // The ties leave the number of partners and their position as the only things that can differ.
    for (long n = 1; n <= 6; ++n)
        all.push_back(releve(n * 10, species({1, 2, n + 2})));
    long long lastDone = 0, lastTotal = 0;
    analysis::CompareProgress progress;
    // Each call overwrites the two figures, so after the run they hold the last report.
    progress.step = [&](long long done, long long total) { lastDone = done, lastTotal = total; };
    const auto result = analysis::compareReleves(all, {}, {false, false}, progress);
    // Six relevés give five rows, because the last one has no later partner. The pairs are 5 + 4 +
    // 3 + 2 + 1 = 15.
    ASSERT_EQ(result.rows.size(), 5u);
    EXPECT_EQ(result.pairs, 15);
    EXPECT_EQ(lastTotal, analysis::Faculty(6));
    EXPECT_EQ(lastDone, 15);
    // Each row names only relevés after its own; the fifth meets the last one alone.
    EXPECT_EQ(analysis::textOf(result.rows[4]).releve, "    50");
    EXPECT_EQ(analysis::textOf(result.rows[4]).slot[0].substr(0, 6), "    60");
    EXPECT_EQ(analysis::textOf(result.rows[4]).slot[1], "");
    for (size_t i = 0; i < result.rows.size(); ++i) {
        const analysis::ResultRow row = analysis::textOf(result.rows[i]);
        for (const std::string &slot : row.slot)
            if (!slot.empty()) {
                // Row i belongs to relevé (i + 1) * 10, so a partner number above that proves that
                // no pair was taken twice or with itself.
                EXPECT_GT(xbase::Val(slot.substr(0, 6)).value, double((i + 1) * 10));
            }
    }
}

TEST_F(CompareEngine, StopKeepsTheFinishedRows)
{
    std::vector<ReleveData> all;
    for (long n = 1; n <= 10; ++n)
        all.push_back(releve(n, species({1, n + 1})));
    int asked = 0;
    analysis::CompareProgress progress;
    // The first three questions are answered with no and the fourth with yes. Three finished rows
    // therefore mean that the search asks once for each source, before starting on it.
    progress.stop = [&] { return ++asked > 3; };
    // The same list is passed as another database, so each source also meets itself. That is why
    // the third row has relevé 3 with 1.000 in front, while different relevés share one species
    // and reach only 1 / 3.
    const auto result = analysis::compareReleves(all, all, {true, false}, progress);
    EXPECT_TRUE(result.stopped);
    ASSERT_EQ(result.rows.size(), 3u);
    EXPECT_EQ(analysis::textOf(result.rows[2]).releve, "     3");
    EXPECT_EQ(analysis::textOf(result.rows[2]).slot[0], "     3 (1.000)");
}

// The slot step of the result: the fifth slot takes the new text and the five sort by S.
TEST_F(CompareEngine, IndexKeepsTheSlotsSorted)
{
    analysis::TCOMPARE compare(nullptr);
    const auto x = releve(1, species({1, 2, 3}), 2).items;
    // The targets arrive with 0.500, 1.000 and 0.000, so the second call must move the newcomer
    // past an earlier slot and the third must leave it behind both.
    compare.Index(5, x, releve(5, species({2, 3, 4}), 2).items);
    compare.Index(6, x, releve(6, species({1, 2, 3}), 2).items);
    compare.Index(7, x, releve(7, species({9}), 2).items);
    EXPECT_EQ(compare.aIndex[0], "     6 (1.000)");
    EXPECT_EQ(compare.aIndex[1], "     5 (0.500)");
    EXPECT_EQ(compare.aIndex[2], "     7 (0.000)");
    // An unused slot is 13 blanks, just long enough for the five characters of S at position 8. A
    // blank sorts below a digit, so unused slots stay behind even 0.000.
    EXPECT_EQ(compare.aIndex[3], std::string(13, ' '));
}

// ---- the keyed search against every pair -----------------------------------------------

struct Fixture {
    // The three lists run in parallel: index i is the same relevé in each of them.
    std::vector<std::vector<SpeciesRow>> rows;
    std::vector<std::string> scales, years;
};

// The draws are biased towards the awkward cases: about one relevé in thirty has no species and
// about one in thirty is on the unknown scale "77". Up to 13 rows from 40 species and 4 layers
// also bring the same species in several layers and, now and then, the same row twice.
Fixture randomReleves(std::mt19937 &rng, size_t n)
{
    Fixture f;
    std::uniform_int_distribution<int> count(0, 12), sp(1, 40), layer(0, 3), code(0, int(kCodes.size()) - 1),
        year(1995, 1997), odd(0, 29);
    for (size_t i = 0; i < n; ++i) {
        std::vector<SpeciesRow> rows;
        const int k = odd(rng) == 0 ? 0 : count(rng) + 1;
        // The braces evaluate the three draws from left to right, so a seed gives the same rows on
        // each run with the same library.
        for (int j = 0; j < k; ++j)
            rows.push_back({sp(rng), layer(rng), kCodes[size_t(code(rng))]});
        f.rows.push_back(rows);
        f.scales.push_back(odd(rng) == 1 ? "77" : "01");
        f.years.push_back(std::to_string(year(rng)));
    }
    return f;
}

// The plain walk: every source against every qualifying target, five kept sorted by S.
struct Reference {
    std::vector<std::array<std::string, 4>> rows;
    std::vector<std::vector<std::string>> allS; // every S text a row's source met
};

Reference plainWalk(const std::vector<ReleveData> &src, const std::vector<ReleveData> &tgt, bool different,
                    bool year)
{
    // The items are turned into a map so that a key is looked up directly. This avoids any
    // reliance on the sorted order that the keyed search may use.
    auto value = [](const std::vector<Item> &items) {
        std::map<uint64_t, double> m;
        for (const Item &i : items)
            m[i.key] = i.value;
        return m;
    };
    Reference ref;
    // Within one database the last relevé has nothing after it and gets no row. The test for an
    // empty list comes first because size() - 1 on an unsigned zero would wrap to a huge count.
    const size_t n = different ? src.size() : (src.empty() ? 0 : src.size() - 1);
    for (size_t i = 0; i < n; ++i) {
        std::array<std::string, 5> kept;
        kept.fill(std::string(13, ' '));
        std::vector<std::string> seen;
        bool any = false;
        const auto x = value(src[i].items);
        // The source's own state is part of the loop condition, so an unusable source or one
        // without species meets no target, any stays false and the row keeps kNotCompared.
        for (size_t t = different ? 0 : i + 1; t < tgt.size() && src[i].hasSpecies && src[i].usable; ++t) {
            const ReleveData &target = tgt[t];
            if (!target.hasSpecies || !target.usable || (year && target.year != src[i].year)) continue;
            const auto y = value(target.items);
            double sxx = 0, syy = 0, sxy = 0;
            for (const auto &[k, v] : x) {
                sxx += v * v;
                // Only keys found on both sides add to the product sum, so walking the keys of x
                // is enough.
                if (y.count(k)) sxy += v * y.at(k);
            }
            for (const auto &[k, v] : y)
                syy += v * v;
            // Two relevés without a value would give 0 / 0, so S is set to 0 there.
            const double s = sxx + syy - sxy > 0 ? sxy / (sxx + syy - sxy) : 0;
            // After each sort the fifth place holds the weakest text, which falls out of the four
            // reported anyway and can be overwritten.
            kept[4] = xbase::Str(double(target.releve), 6) + " (" + xbase::Str(s, 5, 3) + ")";
            seen.push_back(xbase::Str(s, 5, 3));
            // S lies between 0 and 1 in a fixed width, so comparing the text orders it like the
            // number. The sort must be stable: a newcomer in the fifth place stays behind equals
            // met earlier.
            std::stable_sort(kept.begin(), kept.end(), [](const std::string &a, const std::string &b) {
                return a.substr(8, 5) > b.substr(8, 5);
            });
            any = true;
        }
        std::array<std::string, 4> row = {analysis::kNotCompared, "", "", ""};
        if (any)
            for (size_t k = 0; k < 4; ++k)
                row[k] = std::string(xbase::RTrim(kept[k]));
        ref.rows.push_back(row);
        ref.allS.push_back(seen);
    }
    return ref;
}

std::vector<ReleveData> asData(const Fixture &f, int method, bool layers, long offset)
{
    std::vector<ReleveData> out;
    for (size_t i = 0; i < f.rows.size(); ++i) {
        ReleveData r;
        // Numbers run 1, 4, 7 and so on above the offset, so a mix-up of a relevé's number with
        // its index in the list shows at once.
        r.releve = offset + long(i) * 3 + 1;
        r.year = f.years[i];
        r.hasSpecies = !f.rows[i].empty();
        core::TCOVER cover;
        // The same rule as in releve(): an unknown scale rules a relevé out only under method 1.
        if (!cover.Set(f.scales[i]) && method == 1)
            r.usable = false;
        else
            r.items = analysis::speciesItems(f.rows[i], cover, method, layers);
        out.push_back(r);
    }
    return out;
}

TEST_F(CompareEngine, KeyedSearchEqualsThePlainWalk)
{
    std::mt19937 rng(20261218);
    const Fixture one = randomReleves(rng, 300);
    const Fixture other = randomReleves(rng, 250);
    for (int method : {1, 2})
        for (bool layers : {false, true})
            for (bool year : {false, true})
                for (bool different : {false, true}) {
                    const std::string name = "method " + std::to_string(method) + (layers ? " layers" : "") +
                                             (year ? " year" : "") + (different ? " other" : " same");
                    const auto src = asData(one, method, layers, 0);
                    // The highest number of the first set is 299 * 3 + 1 = 898, so an offset of
                    // 100000 keeps both sets distinct and still fits six digits.
                    const auto tgt = different ? asData(other, method, layers, 100000) : src;
                    // Within one database the target list is passed empty and the search takes its
                    // targets from src. The plain walk is given src twice instead.
                    const auto keyed = analysis::compareReleves(
                        src, different ? tgt : std::vector<ReleveData>{}, {different, year});
                    const Reference ref = plainWalk(src, tgt, different, year);
                    ASSERT_EQ(keyed.rows.size(), ref.rows.size()) << name;
                    for (size_t i = 0; i < ref.rows.size(); ++i)
                        for (size_t k = 0; k < 4; ++k) {
                            const std::string a = analysis::textOf(keyed.rows[i]).slot[k], b = ref.rows[i][k];
                            if (b.size() < 13 || a.size() < 13) {
                                EXPECT_EQ(a, b) << name << " row " << i << " slot " << k;
                                continue;
                            }
                            // Only the S part from position 8 must agree, since targets with equal
                            // S may be ranked differently by the two searches.
                            EXPECT_EQ(a.substr(8), b.substr(8)) << name << " row " << i << " slot " << k;
                            // Where no other target met the same S, the target is the same too.
                            const std::string s = b.substr(8, 5);
                            // The count uses the printed text, so 0.3331 and 0.3334 both count as
                            // 0.333 and the target is then left open.
                            if (std::count(ref.allS[i].begin(), ref.allS[i].end(), s) == 1) {
                                EXPECT_EQ(a, b) << name << " row " << i << " slot " << k;
                            }
                        }
                }
}

} // namespace
