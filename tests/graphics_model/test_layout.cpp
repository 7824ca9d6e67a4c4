// The paint's arithmetic with a fixed-width stand-in font: legend rows, room for titles
// and axis texts, the pie grid, bar slots, line cutting and the points of a pie.
#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "graphics/model/layout.h"

using namespace graphics;
using graphics_test::chartOf;

namespace
{

// Every character 7 wide, every line 12 high.
class FixedFont : public TextMeasure
{
public:
    // The font is ignored, so an expected width is the character count times 7, blanks included:
    // "TGraph 3" has 8 characters and measures 56.
    int width(const FontSpec &, std::string_view text) const override { return 7 * int(text.size()); }
    int height(const FontSpec &) const override { return 12; }
};

const FixedFont kFont;
// The order is top, left, bottom, right with both ends included, so the width is 590 - 20 + 1 =
// 571. Inside this unnamed namespace the name hides graphics::kArea, the chart type.
constexpr Rect kArea{1, 20, 400, 590};

TEST(PieGrid, RowsAndColumns)
{
    // The grid is written as rows, then columns. Columns grow before rows: 2 pies sit side by
    // side, 3 need a second row, 5 a third column, and 10 pies get 3 by 4 with two cells left
    // over.
    const std::pair<int, PieGrid> cases[] = {{1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}},
                                             {5, {2, 3}}, {7, {3, 3}}, {10, {3, 4}}};
    for (auto [n, grid] : cases) EXPECT_EQ(pieGrid(n), grid) << n;
}

TEST(Legend, RightLegendTakesItsWidthFromTheRight)
{
    TGraphData g = chartOf({{1}, {2}, {3}});
    g.SetView();
    // With axes and title off, only the legend takes room from the plot, so the edges below show
    // its share alone.
    g.oAxisX.lShow = g.oAxisYL.lShow = false;
    g.oTitle.lShow = false;
    const PageLayout page = layoutPage(g, kArea, kFont);
    const LegendBox &box = page.legend;
    ASSERT_EQ(box.entries.size(), 4u);
    EXPECT_EQ(box.entries[0].text, "LEGENDA");
    EXPECT_TRUE(box.entries[0].title);
    EXPECT_EQ(box.entries[1].text, "  Columna   2");
    // "  Columna   2" is 13 characters: 91 + 3 "B" + g.
    EXPECT_EQ(box.entryWidth, 91 + 21 + 8);
    // The box starts at 590 - 120 = 470. The plot ends at 462, one more gap of 8 to the left of
    // it.
    EXPECT_EQ(box.x, 590 - 120);
    EXPECT_EQ(box.lineHeight, 12 + 2);
    EXPECT_EQ(page.plot.right, 590 - 128);
    // The left edge stays at the area's own 20, since no axis asks for room there.
    EXPECT_EQ(page.plot.left, 20);
}

// One bottom legend: the chart and its area, followed by the expected entries per row, number of
// rows and left edge.
struct BottomCase {
    const char *name;
    int series, align;
    Rect area;
    int perRow, rows, x;
};

class BottomLegend : public ::testing::TestWithParam<BottomCase>
{
};

TEST_P(BottomLegend, RowsAndPlace)
{
    const BottomCase &c = GetParam();
    TGraphData g = chartOf(std::vector<std::vector<double>>(size_t(c.series), {1.0}));
    // The column view is set to the number of series so that each of them is in view and gets its
    // legend entry.
    g.nColView = c.series;
    g.oLegend.nPos = kPosBottom;
    g.oLegend.nAlign = c.align;
    g.oTitle.lShow = false;
    g.oAxisX.lShow = g.oAxisYL.lShow = false;
    g.SetView();
    const PageLayout page = layoutPage(g, c.area, kFont);
    // Three series fill one row of three, so unlike the right legend this one spends no cell on a
    // heading. An area narrower than an entry still holds one per row: "narrow" is 100 wide
    // against 120.
    EXPECT_EQ(page.legend.perRow, c.perRow);
    EXPECT_EQ(page.legend.rows, c.rows);
    // The alignment counts only while one row holds everything. Once the entries wrap, the legend
    // starts 4 from the left: "fiveWrap" would centre two entries of 120 in 300 at 30, but 4 is
    // expected.
    EXPECT_EQ(page.legend.x, c.x);
    EXPECT_EQ(page.legend.y, c.area.bottom - c.rows * 14 - 4);
    // The legend takes its rows plus 8, of which 4 lie below it and 4 above. One row in an area
    // ending at 400 puts the legend at 382 and the plot's bottom at 378.
    EXPECT_EQ(page.plot.bottom, c.area.bottom - (c.rows * 14 + 8));
}

// Entries "  Columna   n" are 120 wide.
const BottomCase kBottom[] = {
    {"threeFitCentred", 3, kAliCenter, {1, 0, 400, 599}, 3, 1, (600 - 360) / 2},
    {"threeFitLeft", 3, kAliLeft, {1, 0, 400, 599}, 3, 1, 4},
    {"threeFitRight", 3, kAliRight, {1, 0, 400, 599}, 3, 1, 599 - 360 - 4},
    {"fiveWrap", 5, kAliCenter, {1, 0, 400, 299}, 2, 3, 4},
    {"narrow", 2, kAliCenter, {1, 0, 400, 99}, 1, 2, 4},
};

// The name field becomes the test's suffix, so it must be unique in the table and hold no blanks
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, BottomLegend, ::testing::ValuesIn(kBottom),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Legend, PiePerSeriesListsTheXLabelsInWheelColours)
{
    // One series with two rows gives one pie with two slices. The entries are therefore the
    // heading and the labels "r1" and "r2", and the second slice has the wheel's second colour.
    TGraphData g = chartOf({{1, 2}});
    g.GPieSerie();
    g.SetView();
    const auto entries = legendEntries(g);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].text, "  r1");
    EXPECT_EQ(entries[2].colour, rgb(255, 100, 10));
}

TEST(Legend, RightAxisSeriesAreMarkedAndSwappedAxesReverse)
{
    TGraphData g = chartOf({{1}, {2}});
    g.aColumns[1].lAxisYL = false;
    g.SetView();
    auto entries = legendEntries(g);
    // The "R" takes the place of the first of the two leading blanks, so marked and unmarked texts
    // have the same length.
    EXPECT_EQ(entries[2].text, "R Columna   3");
    // The flag is read when the entries are built, so no second SetView is needed. The heading
    // stays at index 0 and only the series behind it change order.
    g.lAxisInv = true;
    entries = legendEntries(g);
    EXPECT_EQ(entries[1].text, "R Columna   3");
}

TEST(Layout, TitlesAndAxisRoom)
{
    TGraphData g = chartOf({{0, 50, 100}});
    g.oLegend.lShow = false;
    g.oSubTitle.cText = "sub";
    g.oAxisX.cText = "x title";
    g.SetView();
    const PageLayout page = layoutPage(g, kArea, kFont);
    EXPECT_TRUE(page.title.shown);
    EXPECT_EQ(page.title.y, 1 + 4);
    // The title is centred over the whole area and not over the plot: (571 - 56) / 2 is 257 in
    // whole numbers, which gives 277.
    EXPECT_EQ(page.title.x, 20 + (571 - 7 * 8) / 2); // "TGraph 3"
    EXPECT_EQ(page.subtitle.y, 1 + 20 + 4);
    // Title and subtitle each take a band of 20, the line height of 12 plus the gap of 8.
    EXPECT_EQ(page.plot.top, 1 + 20 + 20);
    // X labels and the X title: (12 + 8) twice.
    EXPECT_EQ(page.plot.bottom, 400 - 40);
    // The widest left label "   100.00" (the picture's nine places) plus g.
    EXPECT_EQ(page.plot.left, 20 + 63 + 8);
    EXPECT_EQ(page.plot.right, 590);
    EXPECT_EQ(page.d, 15);
}

TEST(Layout, PrintScalesTheGapAndDepth)
{
    TGraphData g = chartOf({{1}});
    // Of the two factors passed, 2 and 3, the gap and depth follow the 3: 8 becomes 24 and 15
    // becomes 45.
    const PageLayout page = layoutPage(g, kArea, kFont, 2, 3, true);
    EXPECT_EQ(page.g, 24);
    EXPECT_EQ(page.d, 45);
}

TEST(Mapper, CategoriesSpreadOverThePlot)
{
    TGraphData g = chartOf({{0, 50, 100}});
    g.oLegend.lShow = false;
    g.SetView();
    // The page is filled by hand, so the mapper is checked without layoutPage. With the plot's
    // bottom at 101 and a depth of 1, the value 0 lands on row 100.
    PageLayout page;
    page.plot = {0, 0, 101, 300};
    page.d = 1;
    const Mapper m(g, page);
    // X runs from 1 - 0.98 to 3 + 0.98, Y from 0 at row 100 to 100 at row 0.
    EXPECT_NEAR(m.x(1 - 0.98), 0, 1e-9);
    EXPECT_NEAR(m.x(3 + 0.98), 300, 1e-9);
    EXPECT_NEAR(m.y(0), 100, 1e-9);
    EXPECT_NEAR(m.y(100), 0, 1e-9);
    EXPECT_NEAR(m.y(25), 75, 1e-9);
}

TEST(BarSlots, SharedByEveryBarSeries)
{
    // Seventy percent of the 100 is used for bars, and the 2 + 1 bars share it, each 70 / 3 wide.
    const BarSlots b = barSlots(100, 2, 1);
    EXPECT_DOUBLE_EQ(b.slot, 70);
    EXPECT_DOUBLE_EQ(b.width, 70.0 / 3);
    // No bars at all gives width 0 instead of a division by zero.
    EXPECT_EQ(barSlots(100, 0, 0).width, 0);
}

struct ClipCase {
    const char *name;
    PointF a, b;
    // Holds the expected visible part, or nothing when the segment lies wholly outside the range.
    std::optional<std::pair<PointF, PointF>> out;
};

TEST(ClipSegment, CutsAtTheVisibleRange)
{
    const ClipCase cases[] = {
        {"inside", {0, 5}, {1, 15}, std::pair{PointF{0, 5}, PointF{1, 15}}},
        {"aboveMax", {0, 10}, {1, 30}, std::pair{PointF{0, 10}, PointF{0.5, 20}}},
        {"bothAbove", {0, 25}, {1, 30}, std::nullopt},
        {"bothBelow", {0, -1}, {1, -2}, std::nullopt},
        {"crossesBoth", {0, -10}, {1, 30}, std::pair{PointF{0.25, 0}, PointF{0.75, 20}}},
        {"fromBelow", {0, -10}, {1, 10}, std::pair{PointF{0.5, 0}, PointF{1, 10}}},
    };
    for (const ClipCase &c : cases) {
        // Only y is limited, to 0 through 20, and x is interpolated along the segment. In
        // "crossesBoth" y is -10 + 40t, which reaches 0 at t = 0.25 and 20 at t = 0.75.
        const auto got = clipSegment(c.a, c.b, 0, 20);
        ASSERT_EQ(got.has_value(), c.out.has_value()) << c.name;
        // Both sides are empty here, so there are no points to read.
        if (!got) continue;
        EXPECT_NEAR(got->first.x, c.out->first.x, 1e-9) << c.name;
        EXPECT_NEAR(got->first.y, c.out->first.y, 1e-9) << c.name;
        EXPECT_NEAR(got->second.x, c.out->second.x, 1e-9) << c.name;
        EXPECT_NEAR(got->second.y, c.out->second.y, 1e-9) << c.name;
    }
}

TEST(Pie, PointsRunClockwiseFromTheTop)
{
    // Centre 100, 100 with half width 50 and half height 20. Rows grow downward, so the top at
    // angle 0 is y = 80. Angles wrap: 450 equals 90 and -90 equals 270.
    const Ellipse e{100, 100, 50, 20};
    const std::pair<double, PointF> cases[] = {
        {0, {100, 80}}, {90, {150, 100}}, {180, {100, 120}}, {270, {50, 100}}, {450, {150, 100}}, {-90, {50, 100}}};
    for (auto [angle, p] : cases) {
        const PointF q = CountPoint(e, angle);
        EXPECT_NEAR(q.x, p.x, 1e-9) << angle;
        EXPECT_NEAR(q.y, p.y, 1e-9) << angle;
    }
}

TEST(Pie, EllipseAndLabelShifts)
{
    // The area is 200 wide and 100 high. The smaller side decides: 80 percent of 100, halved,
    // gives 40 both ways, and the circle is centred at 200 / 2.
    const Ellipse flat = pieEllipse({0, 0, 99, 199}, false);
    EXPECT_DOUBLE_EQ(flat.hw, 40);
    EXPECT_DOUBLE_EQ(flat.hh, 40);
    EXPECT_DOUBLE_EQ(flat.cx, 100);
    // A solid pie uses 75 percent of the smaller side, here 200, and is a third as high as it is
    // wide: 75 against 25.
    const Ellipse solid = pieEllipse({0, 0, 199, 240}, true);
    EXPECT_DOUBLE_EQ(solid.hw, 200 * 0.75 / 2);
    EXPECT_DOUBLE_EQ(solid.hh, 200 * 0.75 / 6);
    // The shift moves a label away from the pie, by quadrant and by nearness to the vertical. In
    // the lower half a solid pie adds 20 downward for its rim: at 100 degrees 5 becomes 25.
    const std::tuple<double, bool, PointF> cases[] = {{10, false, {5, -5}},   {45, false, {25, -5}},
                                                      {100, false, {25, 5}},  {100, true, {25, 25}},
                                                      {200, true, {-15, 25}}, {300, false, {-20, -5}}};
    for (auto [angle, solidPie, shift] : cases) EXPECT_EQ(pieLabelShift(angle, 1, 1, solidPie), shift) << angle;
}

} // namespace
