// The axis scales: end rounding, steps, labels, the thousands note, skipping, and the
// type transformations they scale.
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "graphics/model/scale.h"
#include "xbase/runtime.h"

using namespace graphics;
using graphics_test::chartOf;
using graphics_test::trimmed;

namespace
{

// The values of a single series and the chart type, followed by what the left axis must show once
// the view is built.
struct ScaleCase {
    const char *name;
    std::vector<double> values;
    int type;
    double min, max, step;
    size_t stepLabels; // labels from the minimum in steps, the one at the maximum included
    std::string first, last, note;
};

class LeftAxisScale : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(LeftAxisScale, EndsStepAndLabels)
{
    const ScaleCase &c = GetParam();
    TGraphData g = chartOf({c.values}, c.type);
    g.SetView();
    const GraElemen &y = g.oAxisYL;
    EXPECT_NEAR(y.nVAxisMin, c.min, 1e-9);
    EXPECT_NEAR(y.nVAxisMax, c.max, 1e-9);
    EXPECT_NEAR(y.nVStepOne, c.step, 1e-9);
    std::vector<AxisLabel> steps;
    // A base between the ends has its label appended after the steps. It is left out here, and
    // only when it is the last element, so that steps ends with the label at the maximum. In
    // "negative" the 0 follows the 20.
    for (const AxisLabel &l : y.aSeries)
        if (!(y.lVAxisBase && l.pos == y.nAxisBase && &l == &y.aSeries.back())) steps.push_back(l);
    ASSERT_EQ(steps.size(), c.stepLabels);
    // The labels are padded on the left by their picture, so they are compared without blanks.
    EXPECT_EQ(trimmed(steps.front().text), c.first);
    EXPECT_EQ(trimmed(steps.back().text), c.last);
    EXPECT_NEAR(steps.back().pos, c.max, 1e-9);
    EXPECT_EQ(y.cVToScale, c.note);
}

// A scale has 7 or 25 steps, with one label more than steps: 37.5 / 7 gives 8 labels, 100 / 4
// gives 26. Equal values in a line chart are spread from half to double, 3 giving 1.5 to 6 and -3
// giving -6 to -1.5, while zeros give -1 to 1. Bars include the base 0, so equal threes run from 0
// to 3.
const ScaleCase kScaleCases[] = {
    {"to37", {0, 12, 37}, kLines, 0, 37.5, 37.5 / 7, 8, "0.00", "37.50", ""},
    {"to100", {0, 50, 100}, kLines, 0, 100, 4, 26, "0.00", "100.00", ""},
    {"thousands", {2500, 7000, 12000}, kLines, 2.5, 12.5, 0.4, 26, "2.50", "12.50", "x 1.000"},
    {"equalLines", {3, 3, 3}, kLines, 1.5, 6, 4.5 / 7, 8, "1.50", "6.00", ""},
    {"equalBars", {3, 3, 3}, kBars, 0, 3, 3.0 / 7, 8, "0.00", "3.00", ""},
    {"zeros", {0, 0}, kLines, -1, 1, 2.0 / 7, 8, "-1.00", "1.00", ""},
    {"to123", {1, 50, 123}, kBars, 0, 125, 5, 26, "0.00", "125.00", ""},
    {"negative", {-37, 20}, kLines, -37.5, 20, 57.5 / 7, 8, "-37.50", "20.00", ""},
    {"allNegative", {-3, -3}, kLines, -6, -1.5, 4.5 / 7, 8, "-6.00", "-1.50", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, LeftAxisScale, ::testing::ValuesIn(kScaleCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LeftAxisScale, GivenStepEndsWithAnEmptyLabelAtTheMaximum)
{
    // The maximum rounds from 37 to 37.5, which is no multiple of 5. The steps end at 35 with the
    // eighth label, and a ninth without text closes the axis at 37.5.
    TGraphData g = chartOf({{0, 37}}, kBars);
    g.oAxisYL.nStepOne = 5;
    // The label function replaces the usual picture with two decimals, so the texts can be
    // compared with whole numbers.
    g.oAxisYL.bToLabel = [](double v) { return xbase::Transform(xbase::Value::number(v), "999,999"); };
    g.SetView();
    const GraElemen &y = g.oAxisYL;
    EXPECT_DOUBLE_EQ(y.nVAxisMax, 37.5);
    ASSERT_EQ(y.aSeries.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(trimmed(y.aSeries[size_t(i)].text), std::to_string(i * 5));
        EXPECT_DOUBLE_EQ(y.aSeries[size_t(i)].pos, i * 5);
    }
    EXPECT_EQ(y.aSeries[8].text, "");
    EXPECT_DOUBLE_EQ(y.aSeries[8].pos, 37.5);
}

TEST(LeftAxisScale, BaseBetweenTheEndsGetsALabel)
{
    TGraphData g = chartOf({{-37, 20}}, kLines);
    g.SetView();
    ASSERT_TRUE(g.oAxisYL.lVAxisBase);
    // The base label is last in the list although its position lies between the ends, so aSeries
    // is not sorted by position.
    EXPECT_EQ(trimmed(g.oAxisYL.aSeries.back().text), "0.00");
    EXPECT_EQ(g.oAxisYL.aSeries.back().pos, 0);
}

TEST(LeftAxisScale, ThousandsDivideTheSeriesValues)
{
    TGraphData g = chartOf({{2500, 7000, 12000}}, kLines);
    g.SetView();
    // The division changes the values in aData as well as the labels, so the points and the scale
    // keep the same unit.
    EXPECT_EQ(g.aData[0], (std::vector<double>{2.5, 7, 12}));
}

TEST(DETMAXVAL, RoundsToTheNextQuarter)
{
    // Values are rounded away from zero to a quarter of their power of ten. For 101 the quarter is
    // 25, giving 125; for 12000 it is 2500, giving 12500. A value already on a quarter, such as
    // 2500, stays, and -37 mirrors 37.
    const std::pair<double, double> cases[] = {{37, 37.5}, {123, 125}, {0.5, 0.5}, {-37, -37.5}, {101, 125},
                                               {2500, 2500}, {12000, 12500}, {20, 20}};
    for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(DETMAXVAL(in), out) << in;
}

TEST(SkipLabels, KeepsOneInNPlusOne)
{
    std::vector<AxisLabel> labels;
    for (int i = 1; i <= 7; ++i) labels.push_back({std::to_string(i), double(i)});
    // Skipping 2 keeps the first label and each third one after it. The others lose only their
    // text, so the list keeps its length and positions.
    skipLabels(labels, 2);
    std::vector<std::string> shown;
    for (const auto &l : labels) shown.push_back(l.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"1", "", "", "4", "", "", "7"}));
}

TEST(XAxis, DeltaPerType)
{
    // The delta is the room left before the first and after the last category, in category units.
    // Bars need nearly a whole one; an XY chart has none, since its X values are real numbers.
    const std::pair<int, double> cases[] = {{kBars, 0.98},   {kCombined, 0.98}, {kStacked, 0.98},
                                            {kStackedPercent, 0.98}, {kXY, 0}, {kMaxMin, 0.5},
                                            {kLines, 0.125}, {kPoints, 0.125},  {kArea, 0.125}};
    for (auto [type, delta] : cases) {
        TGraphData g = chartOf({{1, 2, 3}, {4, 5, 6}}, type);
        g.SetView();
        EXPECT_DOUBLE_EQ(g.oAxisX.nDelta, delta) << type;
    }
}

TEST(XAxis, CategoriesArePositionsWithTheirTexts)
{
    TGraphData g = chartOf({{1, 2, 3}}, kBars);
    g.SetView();
    const GraElemen &x = g.oAxisX;
    // Texts on the X axis cannot be scaled, so the categories stand at 1, 2, 3 and the texts are
    // only labels for them.
    EXPECT_EQ(x.nVAxisMin, 1);
    EXPECT_EQ(x.nVAxisMax, 3);
    ASSERT_EQ(x.aSeries.size(), 3u);
    EXPECT_EQ(x.aSeries[2].text, "r3");
    EXPECT_EQ(x.aSeries[2].pos, 3);
    EXPECT_EQ(x.aData, (std::vector<double>{1, 2, 3}));
}

TEST(XAxis, NumericScaleStepsByTheWholeDivisor)
{
    std::vector<Row> rows;
    // The rows are built by hand because chartOf makes character labels, and this scale needs
    // numbers in field 1.
    for (double x : {0.0, 10.0, 20.0}) rows.push_back({xbase::Value::number(x), xbase::Value::number(x)});
    TGraphData g{GraServer(rows)};
    g.AutoData();
    g.GTypeXY();
    g.SetView();
    EXPECT_EQ(g.oAxisX.nVAxisMin, 0);
    EXPECT_EQ(g.oAxisX.nVAxisMax, 20);
    EXPECT_EQ(g.oAxisX.nVStepOne, 1); // 20 divides into 20 whole steps
    EXPECT_EQ(g.oAxisX.nDelta, 0);
}

TEST(LogAxis, FallsBackToLinearAtZero)
{
    TGraphData g = chartOf({{0, 10, 100}}, kLines);
    g.oAxisYL.nAxisLog = 1;
    g.SetView();
    // nAxisLog is the request and nVAxisLog what the view really uses. Zero has no logarithm, so
    // the request is dropped for this data.
    EXPECT_EQ(g.oAxisYL.nVAxisLog, 0);
    TGraphData h = chartOf({{2, 10, 100}}, kLines);
    h.oAxisYL.nAxisLog = 1;
    h.SetView();
    EXPECT_EQ(h.oAxisYL.nVAxisLog, 1);
    // The labels of a logarithmic axis show the values themselves, 2 and 100, not their
    // logarithms.
    EXPECT_EQ(trimmed(h.oAxisYL.aSeries.front().text), "2.00");
    EXPECT_EQ(trimmed(h.oAxisYL.aSeries.back().text), "100.00");
}

} // namespace
