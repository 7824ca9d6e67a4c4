// The arithmetic of painting a chart, kept apart from the painter so it can be checked with
// any font: where the legend, the titles and the axis texts go and what is left for the
// plot, the world-to-device mapping, the pie grid, the bar slots, the cutting of lines at
// the visible range and the points of a pie's edge.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/model/chart.h"

namespace graphics
{

// Measures texts in the fonts the chart names.
class TextMeasure
{
public:
    virtual ~TextMeasure() = default;
    virtual int width(const FontSpec &font, std::string_view text) const = 0;
    virtual int height(const FontSpec &font) const = 0;
};

struct Rect {
    int top = 0, left = 0, bottom = 0, right = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct PointF {
    double x = 0, y = 0;
    friend bool operator==(const PointF &, const PointF &) = default;
};

struct LegendEntry {
    std::string text;
    Colour colour = 0;
    bool title = false;
};

struct LegendBox {
    bool shown = false;
    int pos = kPosRight;
    int x = 0, y = 0;
    int entryWidth = 0;
    int lineHeight = 0; // text height + g/4
    int perRow = 1, rows = 0;
    std::vector<LegendEntry> entries;
};

struct TextPlace {
    bool shown = false;
    int x = 0, y = 0;
};

struct PageLayout {
    double sx = 1, sy = 1;
    int d = 1; // 3D depth
    int g = 8; // gap
    LegendBox legend;
    TextPlace title, subtitle, freeText;
    Rect plot; // its bottom includes the depth: the world ends d above it
};

// The rectangle a control of this size paints in.
Rect startRect(const TGraphData &graph, int width, int height);
std::vector<LegendEntry> legendEntries(const TGraphData &graph);
PageLayout layoutPage(const TGraphData &graph, Rect area, const TextMeasure &measure, double sx = 1, double sy = 1,
                      bool print = false);

// The axis drawn horizontally and the one drawn vertically (swapped with lAxisInv).
const GraElemen &horizontalAxis(const TGraphData &graph);
const GraElemen &verticalAxis(const TGraphData &graph);

// World to device over the plot rectangle: x from the horizontal axis's minimum - delta
// to its maximum + delta, y upwards from the vertical axis's minimum to its maximum.
class Mapper
{
public:
    Mapper(const TGraphData &graph, const PageLayout &page);
    Mapper(const GraElemen &horizontal, const GraElemen &vertical, const PageLayout &page);
    double x(double v) const;
    double y(double v) const;
    // A value on the category (X) and on the value axis, wherever they are drawn.
    PointF at(double xValue, double yValue) const;
    bool swapped = false;

private:
    double map(double v, double lo, double hi, double from, double to, int log) const;
    double hMin = 0, hMax = 1, vMin = 0, vMax = 1;
    int hLog = 0, vLog = 0;
    Rect plot;
    int d = 1;
};

struct PieGrid {
    int rows = 0, cols = 0;
    friend bool operator==(const PieGrid &, const PieGrid &) = default;
};
PieGrid pieGrid(int pies);

struct BarSlots {
    double slot = 0;  // 70% of the device width of one delta
    double width = 0; // one bar: the slot shared by every bar series
};
BarSlots barSlots(double deltaPixels, int leftBars, int rightBars);

// The part of the segment (x1, v1)-(x2, v2) within min..max of v, or nothing.
std::optional<std::pair<PointF, PointF>> clipSegment(PointF a, PointF b, double min, double max);

struct Ellipse {
    double cx = 0, cy = 0, hw = 0, hh = 0;
};
// The pie in its rectangle: a circle in 2D, a flat ellipse in 3D.
Ellipse pieEllipse(Rect r, bool is3D);
// The point of an angle (0 at the top, clockwise, degrees) on the ellipse's edge.
PointF CountPoint(const Ellipse &e, double angle);
// Where a slice label's centre moves from the edge point, by the slice's middle angle.
PointF pieLabelShift(double middle, double sx, double sy, bool is3D);

} // namespace graphics
