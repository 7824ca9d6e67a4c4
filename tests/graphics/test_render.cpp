// Each chart type drawn to SVG and read back, and computed pixels of an image render.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../graphics_model/chart_fixture.h"
#include "graphics/chart_painter.h"
#include "graphics/model/scale.h"
#include "render.h"

using namespace graphics;
using namespace graphics_test;

namespace
{

// Checks charts in two ways: by shapes and texts counted in what readSvg(renderSvg(g)) returns,
// and by pixels of a renderImage picture at computed places. The pixel tests repeat SetView,
// layoutPage and then Mapper or pieEllipse on a second chart, so they follow a change of layout,
// but the bar and cell formulas are written out here and must be kept in step with the painter.
// bars3x4 supplies three series of four values, with the legend off so that its squares don't add
// to the fill counts.
TGraphData bars3x4(bool solid)
{
    TGraphData g = chartOf({{1, 2, 3, 4}, {4, 3, 2, 1}, {2, 2, 2, 2}}, kBars);
    g.l3D = solid;
    g.oLegend.lShow = false;
    return g;
}

TEST(Render, FlatBarsAreOneFaceEach)
{
    TGraphData g = bars3x4(false);
    const SvgShapes svg = readSvg(renderSvg(g));
    // at() throws for an absent key, so testing count() first turns a missing colour into 0 and a
    // readable failure. Each series has four values, hence four faces per colour.
    EXPECT_EQ(svg.fills.count("#8080ff") ? svg.fills.at("#8080ff") : 0, 4);
    EXPECT_EQ(svg.fills.count("#ff640a") ? svg.fills.at("#ff640a") : 0, 4);
    EXPECT_EQ(svg.fills.count("#32c832") ? svg.fills.at("#32c832") : 0, 4);
    EXPECT_EQ(svg.count("TGraph 3"), 1);
    EXPECT_EQ(svg.count("r4"), 1);
    EXPECT_EQ(svg.count("     4.00"), 1);
}

TEST(Render, SolidBarsHaveShadedSidesAndTops)
{
    TGraphData g = bars3x4(true);
    const SvgShapes svg = readSvg(renderSvg(g));
    EXPECT_EQ(svg.fills.at("#8080ff"), 4);
    EXPECT_EQ(svg.fills.at("#3e40ff"), 4); // 30 darker: the sides
    EXPECT_EQ(svg.fills.at("#5e60ff"), 4); // 15 darker: the tops
}

TEST(Render, LegendTitlesAndThousandsNote)
{
    TGraphData g = chartOf({{2500, 7000, 12000}, {1, 2, 3}}, kLines);
    g.oLegend.cText = "Soorten";
    const SvgShapes svg = readSvg(renderSvg(g));
    EXPECT_EQ(svg.count("Soorten"), 1);
    EXPECT_EQ(svg.count("  Columna   2"), 1);
    EXPECT_EQ(svg.count("  Columna   3"), 1);
    // The note is written vertically, one character under the other.
    std::string note;
    // Texts come in the order they were drawn, so joining the single characters spells the note.
    // An axis label of one character from the same set, such as 0, would be mixed in.
    for (const std::string &t : svg.texts)
        if (t.size() == 1 && std::string("x 1.000").find(t) != std::string::npos) note += t;
    EXPECT_EQ(note, "x 1.000");
}

TEST(Render, PieLabelsArePercentages)
{
    TGraphData g = chartOf({{1, 1, 2}});
    g.GPieSerie();
    const SvgShapes svg = readSvg(renderSvg(g));
    // The shares of 1, 1 and 2 in their sum 4: two slices of 25% and one of 50%.
    EXPECT_EQ(svg.count(" 25.00%"), 2);
    EXPECT_EQ(svg.count(" 50.00%"), 1);
}

TEST(Render, EveryTypeDrawsIn2DAnd3D)
{
    struct Kind {
        int type, values;
    };
    const Kind kinds[] = {{kBars, 1},  {kLines, 1}, {kPoints, 1}, {kPie, 1},     {kPie, 2},      {kCombined, 1},
                          {kXY, 1},    {kMaxMin, 1}, {kStacked, 1}, {kStackedPercent, 1}, {kArea, 1}};
    for (const Kind &k : kinds)
        for (bool solid : {false, true}) {
            TGraphData g = chartOf({{5, -2, 8, 3}, {1, 4, 2, 6}, {3, 3, 3, 3}}, k.type);
            g.nValues = k.values;
            g.l3D = solid;
            const SvgShapes svg = readSvg(renderSvg(g));
            // Each series colour is painted somewhere (legend squares, bars, slices or lines).
            EXPECT_GE(svg.fills.count("#8080ff") + svg.fills.count("#ff640a"), 1u) << k.type << solid;
            EXPECT_GE(svg.texts.size(), 5u) << k.type << solid;
            if (const char *folder = std::getenv("PLOTDESK_SCREENSHOT_DIR"))
                renderImage(g).save(QString("%1/chart-type%2-%3%4.png")
                                        .arg(folder)
                                        .arg(k.type)
                                        .arg(k.values)
                                        .arg(solid ? "-3d" : ""));
        }
}

bool near(QRgb pixel, Colour c)
{
    return std::abs(qRed(pixel) - red(c)) <= 2 && std::abs(qGreen(pixel) - green(c)) <= 2 &&
           std::abs(qBlue(pixel) - blue(c)) <= 2;
}

TEST(Render, PixelsInsideEachBar)
{
    TGraphData g = bars3x4(false);
    g.lFill = true;
    const QImage image = renderImage(g);
    // Work the bars out again as the paint does: the layout, the mapping and the slots.
    TGraphData copy = bars3x4(false);
    copy.SetView();
    const QtMeasure measure;
    const PageLayout page = layoutPage(copy, startRect(copy, kWidth, kHeight), measure);
    const Mapper m(copy, page);
    // The bars fill 70% of an axis step and share it equally. With a step of 100 pixels the slot
    // is 70 and a bar 23.3 wide; the middle series (s = 1) is then sampled at m.x - 35 + 23.3 +
    // 11.7, the exact centre of its category.
    const double slot = std::abs(m.x(copy.oAxisX.nDelta) - m.x(0)) * 0.7, width = slot / 3;
    for (size_t s = 0; s < 3; ++s)
        for (size_t i = 0; i < 4; ++i) {
            const double x = m.x(double(i + 1)) - slot / 2 + double(s) * width + width / 2;
            // Halfway between the base line and the value lies inside the bar, whichever way y
            // runs.
            const double y = (m.y(0) + m.y(copy.aData[s][i])) / 2;
            EXPECT_TRUE(near(image.pixel(int(x), int(y)), copy.aSeries[s].colour)) << s << "," << i;
        }
}

TEST(Render, AllZeroPieIsWhiteAndTheSolidPieHasItsSide)
{
    TGraphData g = chartOf({{0, 0, 0}});
    g.GPieSerie();
    g.l3D = false;
    g.oLegend.lShow = false;
    g.oTitle.lShow = false;
    QImage image = renderImage(g);
    // The one pie fills its cell; its centre is the cell's centre, above the caption.
    TGraphData copy = g;
    copy.SetView();
    const PageLayout page = layoutPage(copy, startRect(copy, kWidth, kHeight), QtMeasure());
    const int cx = (page.plot.left + page.plot.right) / 2;
    // With a sum of 0 no slice has a share, so the centre of the pie must show no series colour.
    EXPECT_TRUE(near(image.pixel(cx, kHeight / 2 - 20), kWhite));

    TGraphData solid = chartOf({{1, 1, 2}});
    solid.GPieSerie();
    solid.oLegend.lShow = false;
    solid.oTitle.lShow = false;
    image = renderImage(solid);
    copy = solid;
    copy.SetView();
    const PageLayout p2 = layoutPage(copy, startRect(copy, kWidth, kHeight), QtMeasure());
    const int th = QtMeasure().height(copy.oLegend.oFontT);
    // Rect takes top, left, bottom, right. The cell is the plot less the gap g, and its bottom
    // also gives up the depth d and one line of caption text.
    const Rect cell{p2.plot.top, p2.plot.left + p2.g, p2.plot.bottom - p2.d - th - p2.g, p2.plot.right - p2.g};
    const Ellipse e = pieEllipse(cell, true);
    // Just below the upper ellipse's bottom edge, inside the band: the side colour.
    EXPECT_TRUE(near(image.pixel(int(e.cx), int(e.cy + e.hh + 5)), rgb(121, 119, 0)));
}

} // namespace
