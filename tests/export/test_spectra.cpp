// The ecological spectra: nominal shares per class, numeric statistics, the files of both,
// the alternative legend and the chart's series.
#include "spectra_env.h"

#include "export/spectra.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::SpectraInfo;
using exporting::SpectraTable;

namespace
{

class Spectra : public ::testing::Test
{
  protected:
    ExportEnv env;
    core::ScopedPrompt prompt;

    void SetUp() override
    {
        // Species 5 is a synonym of species 1.
        spectraList(env, {{1, "5", "7", 2}, {2, "10", "", 4}, {3, "9", "", 6}, {4, "11", "", 8}, {5, "", "", 0, 1}});
        ASSERT_TRUE(species::flora()->EcoConnect());
        env.database("Alpha", {{1, {{1, "r", 1}, {5, "+", 2}, {2, "1", 1}}}, {2, {{3, "r", 1}}}, {3, {{4, "r", 1}, {2, "+", 1}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}});
    }
    void TearDown() override { species::flora()->EcoDisConnect(); }

    // Treat 1 asks for nominal shares and 2 for numeric statistics; analysis 1 gives a row per
    // relevé and 2 one row for the whole selection.
    SpectraInfo info(std::vector<int> params, int treat, int analysis = 1)
    {
        SpectraInfo i;
        i.e1Folder = env.out();
        i.e4Params = std::move(params);
        i.e5Treat = treat;
        i.e3Analysis = analysis;
        return i;
    }

    // Runs the nominal calculation, which hands its table to the callback; write() makes the file
    // afterwards. The copy outlives the run and stays unset if the callback was not called, so
    // tests check it before use.
    std::optional<SpectraTable> nominal(const SpectraInfo &i)
    {
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        std::optional<SpectraTable> shown;
        EXPECT_TRUE(exporting::EXP_SPECTRA(run, i, [&](SpectraTable &t) { shown = t; }));
        return shown;
    }

    // Second step of the nominal path: writes the table with whatever legend the test filled in
    // after nominal() returned it.
    bool write(const SpectraInfo &i, const SpectraTable &t)
    {
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        return exporting::writeSpectraTable(run, i, t);
    }
};

TEST_F(Spectra, NominalSharesPerReleve)
{
    const SpectraInfo i = info({2, 4}, 1);
    const auto t = nominal(i);
    ASSERT_TRUE(t);
    // Ordered by value: "10", "9", "11" as 9, 10, 11.
    EXPECT_EQ(t->classes, (std::vector<std::string>{"5", "7", "9", "10", "11"}));
    // Each class starts with a blank legend cell 15 characters wide.
    EXPECT_EQ(t->legend, std::vector<std::string>(5, std::string(15, ' ')));
    EXPECT_EQ(t->keys, (std::vector<std::string>{"     1", "     2", "     3"}));
    // Relevé 1: species 1 (and its synonym, once) gives "5" and "7" half each; species 2 "10".
    EXPECT_EQ(t->shares, (std::vector<std::vector<double>>{{0.5, 0.5, 0, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 1}}));
    ASSERT_TRUE(write(i, *t));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.del"), "Releve nr\t5\t7\t9\t10\t11\r\n"
                                                            "1\t0.50\t0.50\t0.00\t1.00\t0.00\r\n"
                                                            "2\t0.00\t0.00\t1.00\t0.00\t0.00\r\n"
                                                            "3\t0.00\t0.00\t0.00\t1.00\t1.00\r\n");
    EXPECT_EQ(prompt.scripted.texts("info").back(), "Export file '" + env.out() + "pwexport.del' created");
}

TEST_F(Spectra, LegendJoinsClassesOverall)
{
    const SpectraInfo i = info({2, 4}, 1, 2);
    auto t = nominal(i);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->keys, (std::vector<std::string>{""}));
    // The overall totals of classes 5, 7, 9, 10 and 11 are 0.5, 0.5, 1, 2 and 1. Classes with the
    // same legend text are added up: low = 0.5 + 0.5 = 1.00 and high = 1 + 2 + 1 = 4.00.
    t->legend = {"low", "low", "high", "high", "high"};
    EXPECT_TRUE(exporting::LEGENDOKE(t->legend));
    ASSERT_TRUE(write(i, *t));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.del"), "\tlow\thigh\r\n"
                                                            "\t1.00\t4.00\r\n");
}

TEST_F(Spectra, PartialLegendAsksAndNoCancels)
{
    // The answers are used in turn: no refuses the partial legend, yes accepts it.
    prompt.scripted.answers = {false, true};
    const std::vector<std::string> legend = {"low", "", "high"};
    EXPECT_FALSE(exporting::LEGENDOKE(legend));
    EXPECT_TRUE(exporting::LEGENDOKE(legend));
    EXPECT_EQ(prompt.scripted.texts("noyes").front(),
              "Did you completely fill in the alternative legend at the first row ?\n"
              "Classes allied to an empty cell will be ignored!");
    // A legend of blanks alone counts as not filled in and passes without a question, so the
    // number of questions stays 2.
    EXPECT_TRUE(exporting::LEGENDOKE({"  ", ""}));
    EXPECT_EQ(prompt.scripted.texts("noyes").size(), 2u);
}

TEST_F(Spectra, NumericStatisticsPerReleveAndOverall)
{
    Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    // Numeric treatment writes its file directly, so no callback is passed. Relevé 1 has the
    // values 2 and 4, its synonym not counted again: mean 3, deviation sqrt((1 + 1) / 1) = 1.41.
    ASSERT_TRUE(exporting::EXP_SPECTRA(run, info({3}, 2), {}));
    // Relevé 2 has one value: all four statistics are 0.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.del"),
              "Releve nr\tMean\tStandard deviation\tMedian\tNr of observations\r\n"
              "1\t3.00\t1.41\t3.00\t2.00\r\n"
              "2\t0.00\t0.00\t0.00\t0.00\r\n"
              "3\t6.00\t2.83\t6.00\t2.00\r\n");
    exporting::ExportRun again(meter, cancel);
    ASSERT_TRUE(exporting::EXP_SPECTRA(again, info({3}, 2, 2), {}));
    // Mean 24 / 5 = 4.8, deviation sqrt(20.8 / 4) = 2.28. The 6 of relevé 2 takes part here,
    // although alone it gave zeros.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.del"),
              "\tMean\tStandard deviation\tMedian\tNr of observations\r\n"
              "\t4.80\t2.28\t4.00\t5.00\r\n"); // 2, 4, 6, 8 and 4 pooled
}

TEST(SpectraCalculate, MeanDeviationMedianCount)
{
    // The values come unsorted, so the median needs them ordered first: 1, 2, 3, 4 gives (2 + 3) /
    // 2 = 2.5. The deviation divides by n - 1: sqrt(5 / 3) = 1.2909944.
    const auto even = exporting::CALCULATE({4, 1, 3, 2});
    EXPECT_DOUBLE_EQ(even[0], 2.5);
    EXPECT_NEAR(even[1], 1.2909944, 1e-6);
    EXPECT_DOUBLE_EQ(even[2], 2.5);
    EXPECT_DOUBLE_EQ(even[3], 4);
    EXPECT_DOUBLE_EQ(exporting::CALCULATE({5, 1, 3})[2], 3);
    EXPECT_EQ(exporting::CALCULATE({7}), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST_F(Spectra, ChartSeriesFromMarkedRowsOrTheCurrentOne)
{
    const SpectraInfo i = info({2, 4}, 1);
    auto t = nominal(i);
    ASSERT_TRUE(t);
    // Marked rows win over the current row 2 and keep the order in which they are given.
    auto chart = exporting::spectraChart(i, *t, {3, 1}, 2);
    EXPECT_EQ(chart.caption, "Ecological spectrum");
    EXPECT_EQ(chart.categories, t->classes);
    EXPECT_EQ(chart.seriesTitles, (std::vector<std::string>{"Releve nr     3", "Releve nr     1"}));
    EXPECT_EQ(chart.series[1], (std::vector<double>{0.5, 0.5, 0, 1, 0}));
    chart = exporting::spectraChart(i, *t, {}, 0); // the cursor on the legend row
    EXPECT_EQ(chart.seriesTitles, (std::vector<std::string>{"Releve nr     1"}));
    // Row 3 has the shares 0, 0, 0, 1, 1. The legend joins them to a = 0 and b = 1 + 1 = 2, and
    // class 9 with its blank legend is left out.
    t->legend = {"a", "a", "", "b", "b"};
    chart = exporting::spectraChart(i, *t, {}, 3);
    EXPECT_EQ(chart.categories, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(chart.series[0], (std::vector<double>{0, 2}));
}

} // namespace
