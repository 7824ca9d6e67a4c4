// The data server, the columns AutoData makes, the colour wheel and shades, the type
// transformations and the view moves.
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "graphics/model/scale.h"

using namespace graphics;
using graphics_test::chartOf;

namespace
{

// Builds a row as the server expects it, the X label in field 1 and the series values from field 2
// on.
Row row(const char *x, std::initializer_list<double> values)
{
    Row r{xbase::Value::character(x)};
    for (double v : values) r.push_back(xbase::Value::number(v));
    return r;
}

TEST(GraServer, ArrayModeMoves)
{
    GraServer s({row("a", {1}), row("b", {2}), row("c", {3})});
    EXPECT_EQ(s.RecNo(), 1);
    EXPECT_EQ(s.FCount(), 2);
    EXPECT_EQ(s.FieldName(2), "Columna   2");
    EXPECT_FALSE(s.GoTo(0));
    EXPECT_EQ(s.RecNo(), 1);
    // A position out of range returns false but still moves: 9 ends on the last row, 3.
    EXPECT_FALSE(s.GoTo(9));
    EXPECT_EQ(s.RecNo(), 3);
    // Skipper returns the rows really moved. From row 3 a skip of -5 stops at row 1 and reports
    // -2.
    EXPECT_EQ(s.Skipper(-5), -2);
    EXPECT_EQ(s.RecNo(), 1);
    EXPECT_EQ(s.Skipper(1), 1);
    EXPECT_EQ(s.FieldGet(1).str(), "b");
    // A field beyond the row's two gives nil and not an error.
    EXPECT_TRUE(s.FieldGet(7).isNil());

    // Without rows the position is 0, while a filled server starts at 1. Moves, names and values
    // answer with 0, "" and nil.
    GraServer empty;
    EXPECT_EQ(empty.RecNo(), 0);
    EXPECT_EQ(empty.FCount(), 0);
    EXPECT_EQ(empty.FieldName(1), "");
    EXPECT_EQ(empty.Skipper(3), 0);
    EXPECT_TRUE(empty.FieldGet(1).isNil());
}

TEST(TGraphData, AutoDataMakesTitledColumnsInWheelColours)
{
    TGraphData g{GraServer({row("a", {1, 2}), row("b", {3, 4})})};
    g.AutoData();
    ASSERT_EQ(g.aColumns.size(), 2u);
    // Titles count the server's fields. Field 1 is the X label, so the first series column is
    // number 2.
    EXPECT_EQ(g.aColumns[0].cTitle, "Columna   2");
    EXPECT_EQ(g.aColumns[1].cTitle, "Columna   3");
    EXPECT_EQ(g.aColumns[0].nClrFill, rgb(128, 128, 255));
    EXPECT_EQ(g.aColumns[1].nClrFill, rgb(255, 100, 10));
    g.GTypeStack();
    g.SetView();
    // Stacking adds the series below, row by row: 1 + 2 = 3 and 3 + 4 = 7.
    EXPECT_EQ(g.aData[1], (std::vector<double>{3, 7}));
}

TEST(TGraphData, EmptyDataShowsNula)
{
    TGraphData g;
    g.AutoData();
    g.SetView();
    // An empty chart gets one placeholder category with the single value 0, so the scale and
    // layout code still finds a point to work on.
    ASSERT_EQ(g.oAxisX.aSeries.size(), 1u);
    EXPECT_EQ(g.oAxisX.aSeries[0].text, "NULA");
    EXPECT_EQ(g.aData, (std::vector<std::vector<double>>{{0}}));
}

TEST(TGraphData, ColourWheelWraps)
{
    TGraphData g;
    const auto wheel = TGraphData::defaultWheel();
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(g.GetClrWheel(), wheel[i]);
    // The thirteenth call starts again at the first of the twelve colours.
    EXPECT_EQ(g.GetClrWheel(), wheel[0]);
    // Numbered picks count from 1, so 3 means index 2.
    EXPECT_EQ(g.GetClrWheel(3), wheel[2]);
    EXPECT_EQ(g.GetClrWheel(), wheel[1]); // a numbered pick does not move the wheel
}

// Both tables are indexed by series and then by row, and values goes into nValues before the view
// is built.
struct TypeCase {
    const char *name;
    int type, values;
    std::vector<std::vector<double>> in, out;
};

class SetTypeTable : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(SetTypeTable, Transforms)
{
    const TypeCase &c = GetParam();
    TGraphData g = chartOf(c.in, c.type);
    g.nValues = c.values;
    g.SetView();
    // The assertion stops the test on a wrong series count, since the loops below index aData by
    // the expected table.
    ASSERT_EQ(g.aData.size(), c.out.size());
    for (size_t s = 0; s < c.out.size(); ++s)
        for (size_t x = 0; x < c.out[s].size(); ++x) EXPECT_NEAR(g.aData[s][x], c.out[s][x], 1e-9) << s << "," << x;
}

// Stacking sums positive and negative values apart: 5 and 4 reach 9, -3 and -2 reach -5.
// Percentages add up: 1, 1, 2 of 4 give 25, 50, 100. Pie values are degrees of a whole series, or
// of one row across the series when nValues is 2. The whole sums absolute values, so -1 and 3 give
// -90 and 270. A total of zero leaves zeros.
const TypeCase kTypeCases[] = {
    {"stacked", kStacked, 1, {{5}, {-3}, {4}, {-2}}, {{5}, {-3}, {9}, {-5}}},
    {"percent", kStackedPercent, 1, {{1}, {1}, {2}}, {{25}, {50}, {100}}},
    {"percentZero", kStackedPercent, 1, {{0}, {0}}, {{0}, {0}}},
    {"area", kArea, 1, {{1, 2}, {3, 4}}, {{1, 2}, {4, 6}}},
    {"piePerSeries", kPie, 1, {{1, 1, 2}, {0, 0, 0}}, {{90, 90, 180}, {0, 0, 0}}},
    {"piePerRow", kPie, 2, {{1, 2}, {1, 2}, {2, 0}}, {{90, 180}, {90, 180}, {180, 0}}},
    {"pieNegative", kPie, 1, {{-1, 3}}, {{-90, 270}}},
};

INSTANTIATE_TEST_SUITE_P(Table, SetTypeTable, ::testing::ValuesIn(kTypeCases),
                         [](const auto &info) { return std::string(info.param.name); });

// This plain test can share the name of the table's fixture because the instantiated suite is
// called "Table/SetTypeTable".
TEST(SetTypeTable, BaseIsAddedAndCountsForBarsOnly)
{
    TGraphData bars = chartOf({{3, 4}}, kBars);
    bars.oAxisYL.nAxisBase = 10;
    bars.SetView();
    EXPECT_EQ(bars.aData[0], (std::vector<double>{13, 14}));
    // For bars the base takes part in the range, so the axis starts at 10. The line chart below
    // starts at its lowest value, 3 + 10 = 13.
    EXPECT_EQ(bars.oAxisYL.nVAxisMin, 10);
    TGraphData lines = chartOf({{3, 4}}, kLines);
    lines.oAxisYL.nAxisBase = 10;
    lines.aColumns[0].nType = 0;
    lines.SetView();
    EXPECT_EQ(lines.oAxisYL.nVAxisMin, 13);
}

TEST(Colour, Shades)
{
    // A positive amount darkens and a larger one darkens more. A negative amount lightens, as in
    // the white results below.
    EXPECT_EQ(ClrShadow(rgb(128, 128, 255), 30), rgb(62, 64, 255));
    EXPECT_EQ(ClrShadow(rgb(128, 128, 255), 15), rgb(94, 96, 255));
    EXPECT_EQ(ClrShadow(rgb(128, 128, 0), 2), rgb(121, 119, 0));
    EXPECT_EQ(ClrShadow(rgb(192, 192, 192), -75), kWhite);
    // The lightness stays in range: 75 lighter would be 287.
    EXPECT_EQ(ClrShadow(rgb(128, 128, 255), -75), kWhite);
    // 4934475 is 75 * (65536 + 256 + 1), a grey with 75 in each channel.
    EXPECT_EQ(red(4934475), 75);
    EXPECT_EQ(blue(4934475), 75);
}

TEST(Conversion, AsNumberAndAsString)
{
    // A text becomes the sum of its character codes, 65 + 66 = 131. A date becomes its distance
    // from the second argument, 130 - 100 = 30.
    EXPECT_EQ(ASNUMBER(xbase::Value::character("AB"), 0), 131);
    EXPECT_EQ(ASNUMBER(xbase::Value::logical(true), 0), 1);
    EXPECT_EQ(ASNUMBER(xbase::Value::date({100}), 130), 30);
    EXPECT_EQ(ASNUMBER({}, 0), 0);
    EXPECT_EQ(ASSTRING(xbase::Value::logical(false)), "0");
    EXPECT_EQ(ASSTRING(xbase::Value::number(5)), "         5");
    EXPECT_EQ(ASSTRING({}), "");
    // The result is maximum, minimum, sum and average: 3 - 1 + 4 = 6, and 6 / 3 = 2. An empty
    // column gives zeros without dividing by its length.
    EXPECT_EQ(LimColumn({3, -1, 4}), (std::array<double, 4>{4, -1, 6, 2}));
    EXPECT_EQ(LimColumn({}), (std::array<double, 4>{0, 0, 0, 0}));
}

struct MoveCase {
    const char *name;
    bool rotate;
    void (TGraphData::*move)();
    int row, col; // after the move from row 5, column 3
};

class ViewMoves : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P(ViewMoves, RowsAndColumnsWithinLimits)
{
    const MoveCase &c = GetParam();
    // Eight columns of 30 rows leave room on both sides of the start, so the table shows full
    // steps as well as stops at the ends.
    std::vector<std::vector<double>> cols(8, std::vector<double>(30, 1));
    TGraphData g = chartOf(cols);
    g.lRotate = c.rotate;
    g.oData.GoTo(5);
    g.nColIni = 3;
    (g.*c.move)();
    EXPECT_EQ(g.oData.RecNo(), c.row);
    EXPECT_EQ(g.nColIni, c.col);
}

// A page is 10 rows and a pan 4 columns. Moves stop at the first and last: page up from row 5
// gives 1, pan left from column 3 gives 1. In a rotated chart the two directions change places, so
// page down goes from column 3 to 7 and pan right from row 5 to 15.
const MoveCase kMoves[] = {
    {"goTop", false, &TGraphData::GoTop, 1, 3},        {"goBottom", false, &TGraphData::GoBottom, 30, 3},
    {"pageDown", false, &TGraphData::PageDown, 15, 3}, {"pageUp", false, &TGraphData::PageUp, 1, 3},
    {"panEnd", false, &TGraphData::PanEnd, 5, 8},      {"panLeft", false, &TGraphData::PanLeft, 5, 1},
    {"panRight", false, &TGraphData::PanRight, 5, 7},  {"rotGoTop", true, &TGraphData::GoTop, 5, 1},
    {"rotPageDown", true, &TGraphData::PageDown, 5, 7}, {"rotPanRight", true, &TGraphData::PanRight, 15, 3},
    {"rotPanEnd", true, &TGraphData::PanEnd, 30, 3},
};

INSTANTIATE_TEST_SUITE_P(Table, ViewMoves, ::testing::ValuesIn(kMoves),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ViewMoves, ZoomLimits)
{
    TGraphData g = chartOf({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    // The zoom stops at one row and one column, and the way back stops at the 12 rows and 2
    // columns that exist.
    g.ZoomIn(20, 20);
    EXPECT_EQ(g.nRowView, 1);
    EXPECT_EQ(g.nColView, 1);
    g.ZoomOut(30, 30);
    EXPECT_EQ(g.nRowView, 12);
    EXPECT_EQ(g.nColView, 2);
}

TEST(View, RowsInViewAndRightAxisSeries)
{
    std::vector<double> v(15);
    for (int i = 0; i < 15; ++i) v[size_t(i)] = i;
    TGraphData g = chartOf({v, v});
    g.aColumns[1].lAxisYL = false;
    // Row 11 holds the value 10, and only five rows remain from there, so the view is shorter than
    // usual. SetView reads on to the end but puts the server back on row 11.
    g.oData.GoTo(11);
    g.SetView();
    EXPECT_EQ(g.oData.RecNo(), 11);
    ASSERT_EQ(g.aData.size(), 1u);
    ASSERT_EQ(g.aDataYR.size(), 1u);
    EXPECT_EQ(g.aData[0], (std::vector<double>{10, 11, 12, 13, 14}));
    g.GTypeStack(); // stacking allows no right axis
    g.SetView();
    EXPECT_EQ(g.aData.size(), 2u);
    EXPECT_TRUE(g.aDataYR.empty());
}

TEST(View, RotatedRowsBecomeSeries)
{
    TGraphData g = chartOf({{1, 2, 3}, {4, 5, 6}});
    g.lRotate = true;
    g.SetView();
    // Three rows become three series with one value per column, so "r3" holds 3 and 6 and the
    // column titles become the X labels.
    ASSERT_EQ(g.aSeries.size(), 3u);
    EXPECT_EQ(g.aSeries[2].title, "r3");
    EXPECT_EQ(g.aData[2], (std::vector<double>{3, 6}));
    // The first two series take the fill of the column with the same index. The third has no such
    // column and takes its colour from the wheel.
    EXPECT_EQ(g.aSeries[0].colour, g.aColumns[0].nClrFill);
    EXPECT_EQ(g.aSeries[2].colour, TGraphData::defaultWheel()[2]);
    EXPECT_EQ(g.oAxisX.aSeries[1].text, "Columna   3");
}

} // namespace
