// The statistics behind the indicator and diversity columns: the weighted mean, deviation and
// median over {value, weight}, the cover weights, the layer combination, the reading of
// indicator texts, and the diversity figures of relevés read from real tables.
#include "database/dbfolder_env.h"
#include "database/species_rows.h"

#include <gtest/gtest.h>

#include "core/cover.h"
#include "database/diversity.h"
#include "database/tindicator.h"
#include "xbase/workspace.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace
{

using database::WeightedValue;
using xbase::Value;

// The median is optional because without values there is no middle one, while the mean, deviation
// and count are then plain zeros.
struct StatsCase {
    const char *name;
    std::vector<WeightedValue> values;
    double mean, sd;
    std::optional<double> median;
    long n;
};

class Stats : public ::testing::TestWithParam<StatsCase>
{
};

// The table gives the means exactly, but most deviations to three decimals, hence the wider margin
// of half a unit in the last one.
TEST_P(Stats, MeanDeviationMedianObservations)
{
    const StatsCase &c = GetParam();
    const database::IndicatorStats s = database::indicatorStats(c.values);
    EXPECT_NEAR(s.mean, c.mean, 1e-9);
    EXPECT_NEAR(s.sd, c.sd, 5e-4);
    // Has to be fatal: the median is dereferenced below, which is undefined when it holds no
    // value.
    ASSERT_EQ(s.median.has_value(), c.median.has_value());
    if (c.median) {
        EXPECT_DOUBLE_EQ(*s.median, *c.median);
    }
    EXPECT_EQ(s.n, c.n);
}

// With weights 90 and 10 the mean is (180 + 80) / 100 = 2.6, and the deviation sqrt((90 * 0.36 +
// 10 * 29.16) / 99) = 1.809. The median takes no notice of weights: 2 and 8 give 5. Weights that
// add up to 0 leave mean and deviation at 0 while the median and count still stand, and a single
// value of weight 1, where the divisor would be 0, has deviation 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Stats,
    ::testing::Values(StatsCase{"PresenceThreeValues", {{4, 1}, {6, 1}, {8, 1}}, 6, 2, 6, 3},
                      // Weights in the deviations: 0.544 without them, 4.243 unweighted.
                      StatsCase{"PercentageWeights", {{2, 90}, {8, 10}}, 2.6, 1.809, 5, 2},
                      StatsCase{"OrdinalWeights", {{3, 1}, {7, 5}}, 6 + 1.0 / 3, 1.633, 5, 2},
                      StatsCase{"NoValues", {}, 0, 0, std::nullopt, 0},
                      StatsCase{"ZeroWeights", {{5, 0}, {7, 0}}, 0, 0, 6, 2},
                      StatsCase{"OneValue", {{7, 1}}, 7, 0, 7, 1},
                      StatsCase{"EvenCountMedian", {{7, 1}, {1, 1}, {5, 1}, {3, 1}}, 4, 2.582, 4, 4}),
    [](const auto &info) { return std::string(info.param.name); });

// Method 1 counts presence, so any cover weighs 1. Method 2 turns the cover into a small rank, 30
// % into 5 and 6.25 % into 3, with 1 as the weight even for a cover of 0. Method 3 uses the cover
// itself, fractions included.
TEST(CoverWeight, MethodsAndRounding)
{
    struct Row {
        int method;
        double cover, weight;
    } rows[] = {{1, 40, 1}, {2, 0.5, 1}, {2, 30, 5}, {2, 6.25, 3}, {2, 0, 1}, {3, 40, 40}, {3, 0.5, 0.5}};
    for (const Row &r : rows)
        EXPECT_DOUBLE_EQ(database::coverWeight(r.method, r.cover), r.weight) << r.method << " " << r.cover;
}

// Percentages combine as if the layers overlap by chance: 100 * (1 - 0.5 * 0.5) = 75, which cannot
// pass 100. The last argument marks counts, which are simply added and have no such limit.
TEST(CombineCover, UnionOfLayersOrSumOfCounts)
{
    EXPECT_DOUBLE_EQ(database::combineCover(50, 50, false), 75);
    EXPECT_DOUBLE_EQ(database::combineCover(0, 30, false), 30);
    EXPECT_DOUBLE_EQ(database::combineCover(300, 300, true), 600);
}

// A text counts for the number it starts with, after any spaces: "7a" reads 7, and "1.2.3" stops
// at the second point. It needs a digit, so "." and "-" give nothing, and a minus sign is not
// accepted, so "-1" gives nothing either. A numeric value is used as it is.
TEST(IndicatorNumber, TextsAndNumbers)
{
    struct Row {
        Value value;
        std::optional<double> number;
    } rows[] = {{Value::character("7a"), 7},
                {Value::character("1.2.3"), 1.2},
                {Value::character(" 12 "), 12},
                {Value::character(".5"), 0.5},
                {Value::character("-"), {}},
                {Value::character("."), {}},
                {Value::character("-1"), {}},
                {Value::character("x"), {}},
                {Value::character(""), {}},
                {Value::number(3.5, 4, 1), 3.5},
                {Value(), {}}};
    for (const Row &r : rows) {
        const std::optional<double> got = database::indicatorNumber(r.value);
        // Fatal, so that the dereference below is reached with both numbers present; the text is
        // taken from the value just when it is a string.
        ASSERT_EQ(got.has_value(), r.number.has_value()) << (r.value.isString() ? r.value.str() : "?");
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *r.number);
        }
    }
}

// The figures are the number of species, the sum of -p ln p, that sum divided by the logarithm of
// the number, and 1 less the sum of p squared. For 75 and 25 the shares are 0.75 and 0.25, giving
// 0.562335, 0.562335 / 0.693147 = 0.811278 and 1 - 0.625 = 0.375. One species would divide by ln 1
// = 0, and the third figure is then 0.
TEST(DiversityIndices, Figures)
{
    struct Row {
        std::vector<double> covers;
        std::array<double, 4> indices;
    } rows[] = {{{}, {0, 0, 0, 0}},
                {{40}, {1, 0, 0, 0}},
                {{30, 30}, {2, std::numbers::ln2, 1, 0.5}},
                {{75, 25}, {2, 0.562335, 0.811278, 0.375}}};
    for (const Row &r : rows) {
        const auto got = database::diversityIndices(r.covers);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], r.indices[i], 1e-6) << r.covers.size() << " species, figure " << i;
    }
}

// Relevés in a real database folder, the species table walked through its "releve_nr" tag.
class DiversityTables : public ::testing::Test, public dbfolder_test::DbEnv
{
  public:
    using Row = database_test::SpeciesRow;

    void SetUp() override
    {
        // Stop here if the environment failed to load, because the next steps use its lists.
        ASSERT_TRUE(loaded);
        // The number scale comes as a row of the cover-scale list, as the dictionary loads it.
        auto &scales = g().aHelpLst.at(0);
        // Without this row scale "98" would be unknown, and relevé 3 would give no figures, as
        // relevé 4 does.
        scales.push_back({Value::character("98"), Value::character("Numbers"), Value::character("Numbers")});
        folder = makeDb("div", {{1}, {2}, {3}, {4}, {5}});
    }

    // Completes the database that SetUp made empty: scales by relevé number, then species rows,
    // then the open. It has to run before at(), which needs the open header area.
    void fill(const std::vector<std::pair<long, std::string>> &scales, const std::vector<Row> &rows)
    {
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= hab->recCount(); ++r) {
                hab->go(r);
                // Relevés not named in the list keep the scale they were made with; relevé 5 is
                // such a one.
                for (const auto &[nr, scale] : scales)
                    if (long(hab->get("RELEVE_NR").num()) == nr)
                        hab->put("COVERSCALE", Value::character(scale));
            }
            hab->close();
            database_test::appendSpeciesRows(folder + "pwabund.dbf", rows);
        }
        // The index files were made before the rows: the open builds them again.
        std::filesystem::remove(folder + "pwhabita.cdx");
        // A leftover index would not list the added rows, and a relevé would then seem to have no
        // species.
        std::filesystem::remove(folder + "pwabund.cdx");
        ASSERT_TRUE(openTables(folder));
    }

    // Walks to the relevé by its number, since Calculate works on the record the header area
    // stands on. An empty result means that no figures could be made, which differs from four
    // zeros.
    std::optional<std::array<double, 4>> at(long releve, database::DIVERSITY &d)
    {
        xbase::WorkArea &hab = core::workspace().area(database::kHabAlias);
        hab.goTop();
        while (!hab.eof() && long(hab.get("RELEVE_NR").num()) != releve)
            hab.skip();
        return d.Calculate();
    }

    std::string folder;
};

// Each relevé covers one rule: 1 the union of layers, 2 the lower limit of the cover, 3 a scale of
// counts, 4 a scale that is not in the list, and 5 a relevé without species.
TEST_F(DiversityTables, LayersSmallCoversNumberScalesAndUnknownScales)
{
    core::TCOVER percent;
    ASSERT_TRUE(percent.Set("00"));
    // Percentages are stored through SaveCode and the counts of scale "98" through WORD2BIN. The
    // counts go above 100, so treating them as percentages would give other shares.
    fill({{1, "00"}, {2, "00"}, {3, "98"}, {4, "77"}}, {{1, 10, 1, percent.SaveCode("50")},
                                                        {1, 10, 2, percent.SaveCode("50")},
                                                        {1, 11, 1, percent.SaveCode("25")},
                                                        {2, 12, 1, percent.SaveCode("0.5")},
                                                        {2, 13, 1, percent.SaveCode("1")},
                                                        {3, 14, 1, core::WORD2BIN(300)},
                                                        {3, 14, 2, core::WORD2BIN(300)},
                                                        {3, 15, 1, core::WORD2BIN(200)},
                                                        {4, 16, 1, "r "}});
    // The same object serves all five relevés, so species left over from an earlier one would show
    // up in the later figures.
    database::DIVERSITY d;
    // 50 % in two layers is one species at 75 %, beside one at 25 %.
    auto r1 = at(1, d);
    ASSERT_TRUE(r1);
    // Figure 1 is the sum with the natural logarithm and figure 3 is 1 less the sum of squares.
    EXPECT_NEAR((*r1)[1], 0.562335, 1e-6);
    EXPECT_NEAR((*r1)[3], 0.375, 1e-9);
    // A cover below 1 % counts as 1 %: two equal species.
    auto r2 = at(2, d);
    ASSERT_TRUE(r2);
    // Both 0.5 % and 1 % enter as 1 %, so the shares are equal and the evenness is 1. With the
    // covers as recorded they would be one third and two thirds.
    EXPECT_NEAR((*r2)[2], 1, 1e-9);
    EXPECT_NEAR((*r2)[3], 0.5, 1e-9);
    // Counts of one species add up: 600 against 200.
    auto r3 = at(3, d);
    ASSERT_TRUE(r3);
    // Two entries, since the layers of species 14 are merged; each entry holds a species' share of
    // the total, here 600 / 800 = 0.75.
    ASSERT_EQ(d.aReleve.size(), 2u);
    EXPECT_NEAR(d.aReleve[0].second, 0.75, 1e-9);
    EXPECT_FALSE(std::isnan((*r3)[1]));
    // A scale the list lacks is logged and gives no figures.
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(at(4, d));
    // The log was empty just before, so this line comes from relevé 4 and names its scale.
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find("[77]"), std::string::npos);
    // No species rows: all four figures 0.
    EXPECT_EQ(at(5, d), (std::array<double, 4>{0, 0, 0, 0}));
}

} // namespace
