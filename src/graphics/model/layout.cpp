// Layout arithmetic of the chart's paint.
#include "graphics/model/layout.h"

#include <algorithm>
#include <cmath>

namespace graphics
{

// Turns a chart and its font measurements into device coordinates. layoutPage hands one rectangle
// to the legend, the title, the subtitle, the axis texts and the free text in turn; each cuts its
// strip off, so the order decides which lies further out, and the remainder becomes the plot. A
// Mapper then places axis values inside that plot. Both read the displayed axis ends and labels,
// so SetAxis has to run before them. The pie, bar and clipping functions are plain geometry and
// keep no state.
Rect startRect(const TGraphData &graph, int width, int height)
{
    return {1, 5 + std::max(graph.nDeep3D, 0), height, width - 10};
}

const GraElemen &horizontalAxis(const TGraphData &graph) { return graph.lAxisInv ? graph.oAxisYL : graph.oAxisX; }
const GraElemen &verticalAxis(const TGraphData &graph) { return graph.lAxisInv ? graph.oAxisX : graph.oAxisYL; }

std::vector<LegendEntry> legendEntries(const TGraphData &graph)
{
    std::vector<LegendEntry> entries;
    const GraElemen &lg = graph.oLegend;
    // Only a legend at the side gets a heading, as an entry of its own at the front.
    if (lg.IsPosLeft() || lg.IsPosRight())
        entries.push_back({lg.cText.empty() ? "LEGENDA" : lg.cText, lg.nClrT, true});
    if (graph.IsGPieSerie()) {
        // Pie entries stand for the X labels, not the series. The colours wrap around: with three
        // in the wheel, the fourth slice takes the first again.
        for (size_t i = 0; i < graph.oAxisX.aSeries.size(); ++i)
            entries.push_back({"  " + graph.oAxisX.aSeries[i].text,
                               graph.aClrWheel.empty() ? kBlack : graph.aClrWheel[i % graph.aClrWheel.size()]});
    } else {
        std::vector<LegendEntry> series;
        for (const Series &s : graph.aSeries) series.push_back({"  " + s.title, s.colour});
        for (const Series &s : graph.aSeriesYR) series.push_back({"R " + s.title, s.colour});
        // Reversed in a list of its own, so that a heading already in entries stays first.
        if (graph.lAxisInv) std::reverse(series.begin(), series.end());
        entries.insert(entries.end(), series.begin(), series.end());
    }
    return entries;
}

namespace
{

void placeLegend(const TGraphData &graph, Rect &r, const TextMeasure &m, PageLayout &page)
{
    const GraElemen &lg = graph.oLegend;
    LegendBox &box = page.legend;
    box.shown = lg.lShow;
    if (!box.shown) return;
    const int g = page.g;
    box.pos = lg.nPos;
    box.entries = legendEntries(graph);
    int widest = 0;
    for (const LegendEntry &e : box.entries) widest = std::max(widest, m.width(lg.oFontT, e.text));
    const int th = m.height(lg.oFontT);
    box.entryWidth = widest + 3 * m.width(lg.oFontT, "B") + g;
    box.lineHeight = th + g / 4;
    const int n = int(box.entries.size());
    if (lg.IsPosTop() || lg.IsPosBottom()) {
        // At least one per row, even when a single entry is wider than the area; the divisions
        // below rely on perRow never being 0.
        box.perRow = std::max(1, r.width() / box.entryWidth);
        if (n <= box.perRow) box.perRow = std::max(n, 1);
        // Rounds up: 7 entries at 3 per row need 3 rows.
        box.rows = (n + box.perRow - 1) / box.perRow;
        const int inRow = std::min(n, box.perRow);
        // A legend of several rows starts at the left whatever its alignment; only a single row is
        // centred or moved right.
        if (box.rows > 1 || lg.nAlign == kAliLeft)
            box.x = r.left + g / 2;
        else if (lg.nAlign == kAliRight)
            box.x = r.right - inRow * box.entryWidth - g / 2;
        else
            box.x = r.left + (r.width() - inRow * box.entryWidth) / 2;
        const int room = box.rows * box.lineHeight + g;
        if (lg.IsPosBottom()) {
            box.y = r.bottom - box.rows * box.lineHeight - g / 2;
            r.bottom -= room;
        } else {
            box.y = r.top + g / 2;
            r.top += room;
        }
        return;
    }
    box.perRow = 1;
    box.rows = n;
    // For a legend at the side the alignment works vertically: left means top and right means
    // bottom.
    if (lg.nAlign == kAliLeft)
        box.y = r.top + g / 2;
    else if (lg.nAlign == kAliRight)
        box.y = r.bottom - n * box.lineHeight - g / 2;
    else
        box.y = r.top + (r.height() - n * box.lineHeight) / 2;
    if (lg.IsPosLeft()) {
        box.x = r.left + g / 2;
        r.left += box.entryWidth + g;
    } else {
        box.x = r.right - box.entryWidth;
        r.right -= box.entryWidth + g;
    }
}

void placeTitle(const GraElemen &t, Rect &r, const TextMeasure &m, int g, TextPlace &place)
{
    // A hidden or empty title returns before r is touched, so it costs no room. The subtitle goes
    // through here after the title and therefore lies nearer the plot when both are on the same
    // edge.
    place.shown = t.lShow && !t.cText.empty();
    if (!place.shown) return;
    const int h = m.height(t.oFontT);
    const int w = m.width(t.oFontT, t.cText);
    place.x = t.nAlign == kAliLeft ? r.left : t.nAlign == kAliRight ? r.right - w : r.left + (r.width() - w) / 2;
    if (t.IsPosBottom()) {
        place.y = r.bottom - g / 2 - h;
        r.bottom -= h + g;
    } else {
        place.y = r.top + g / 2;
        r.top += h + g;
    }
}

int widestLabel(const GraElemen &ax, const TextMeasure &m)
{
    // Reads the labels SetAxis left in aSeries; an axis without labels has width 0.
    int w = 0;
    for (const AxisLabel &l : ax.aSeries) w = std::max(w, m.width(ax.oFontL, l.text));
    return w;
}

// The room an axis's texts take across the axis.
int horizontalRoom(const GraElemen &ax, const TextMeasure &m, int g)
{
    int room = m.height(ax.oFontL) + g;
    // The scale note and the header share one line, so the taller font counts, not the sum.
    if (!ax.cVToScale.empty() || !ax.cHeader.empty())
        room += std::max(ax.cVToScale.empty() ? 0 : m.height(ax.oFontS), ax.cHeader.empty() ? 0 : m.height(ax.oFontH)) +
                g;
    if (!ax.cText.empty()) room += m.height(ax.oFontT) + g;
    return room;
}

int verticalRoom(const GraElemen &ax, const TextMeasure &m, int g)
{
    int room = widestLabel(ax, m) + g;
    // The scale note and the axis text each count as one letter wide, so a longer text does not
    // take more from the plot.
    if (!ax.cVToScale.empty()) room += m.width(ax.oFontS, "B") + g;
    if (!ax.cText.empty()) room += m.width(ax.oFontT, "B") + g;
    return room;
}

} // namespace

PageLayout layoutPage(const TGraphData &graph, Rect area, const TextMeasure &m, double sx, double sy, bool print)
{
    PageLayout page;
    page.sx = sx, page.sy = sy;
    page.d = graph.l3D ? graph.nDeep3D : 1;
    if (print) page.d = int(page.d * sy);
    // A gap under 8 is raised to 8 before scaling by the larger factor: nGap 5 with sx 2 and sy 3
    // gives 24.
    page.g = int(std::max(graph.nGap, 8) * std::max(sx, sy));
    const int g = page.g;
    Rect r = area;
    placeLegend(graph, r, m, page);
    placeTitle(graph.oTitle, r, m, g, page.title);
    placeTitle(graph.oSubTitle, r, m, g, page.subtitle);
    if (graph.nType != kPie) {
        const GraElemen &h = horizontalAxis(graph), &v = verticalAxis(graph);
        if (h.lShow) r.bottom -= horizontalRoom(h, m, g);
        if (v.lShow) r.left += verticalRoom(v, m, g);
        // With swapped axes the right value axis runs horizontally and takes its room from the top
        // instead.
        if (graph.oAxisYR.lShow && !graph.aSeriesYR.empty()) {
            if (graph.lAxisInv)
                r.top += horizontalRoom(graph.oAxisYR, m, g);
            else
                r.right -= verticalRoom(graph.oAxisYR, m, g);
        }
    }
    // Only the first free text is placed. It comes after the axes, so it is aligned to the plot's
    // width and not to the page's.
    if (graph.lViewTexts && !graph.aFreeTexts.empty() && graph.aFreeTexts.front().lShow &&
        !graph.aFreeTexts.front().cText.empty()) {
        const GraElemen &t = graph.aFreeTexts.front();
        page.freeText.shown = true;
        const int w = m.width(t.oFontT, t.cText);
        page.freeText.x =
            t.nAlign == kAliLeft ? r.left : t.nAlign == kAliRight ? r.right - w : r.left + (r.width() - w) / 2;
        page.freeText.y = r.top + g / 2;
        r.top += m.height(t.oFontT) + g;
    }
    page.plot = r;
    return page;
}

// ---- mapping ---------------------------------------------------------------------------

Mapper::Mapper(const TGraphData &graph, const PageLayout &page)
    : Mapper(horizontalAxis(graph), verticalAxis(graph), page)
{
    // The other constructor leaves swapped false, so callers using it get at() with X horizontal.
    swapped = graph.lAxisInv;
}

Mapper::Mapper(const GraElemen &h, const GraElemen &v, const PageLayout &page) : plot(page.plot), d(page.d)
{
    // The delta leaves half-open room beside the outer categories: ends 1 and 5 with delta 0.98
    // map from 0.02 to 5.98.
    hMin = h.nVAxisMin - h.nDelta, hMax = h.nVAxisMax + h.nDelta, hLog = h.nVAxisLog;
    vMin = v.nVAxisMin - v.nDelta, vMax = v.nVAxisMax + v.nDelta, vLog = v.nVAxisLog;
    // Only the category axis carries a delta.
    if (h.nAxisType != kAxisX) hMin = h.nVAxisMin, hMax = h.nVAxisMax;
    if (v.nAxisType != kAxisX) vMin = v.nVAxisMin, vMax = v.nVAxisMax;
}

double Mapper::map(double v, double lo, double hi, double from, double to, int log) const
{
    if (log) {
        const auto l = [&](double a) { return log == 2 ? std::log(a) : std::log10(a); };
        // Zero and negative values have no logarithm and are put on the lower end. On a base 10
        // axis from 1 to 100, the value 10 lands halfway.
        v = v > 0 ? l(v) : l(lo);
        lo = l(lo), hi = l(hi);
    }
    // An axis with equal ends would divide by zero; everything goes to the starting edge.
    if (hi == lo) return from;
    return from + (v - lo) * (to - from) / (hi - lo);
}

double Mapper::x(double v) const { return map(v, hMin, hMax, plot.left, plot.right, hLog); }
// Device y grows downwards, so the minimum maps to the lower edge and the maximum to the top.
double Mapper::y(double v) const { return map(v, vMin, vMax, plot.bottom - d, plot.top, vLog); }

PointF Mapper::at(double xValue, double yValue) const
{
    return swapped ? PointF{x(yValue), y(xValue)} : PointF{x(xValue), y(yValue)};
}

// ---- pies and bars ---------------------------------------------------------------------

PieGrid pieGrid(int pies)
{
    if (pies <= 0) return {};
    const int rows = int(std::lround(std::sqrt(double(pies))));
    int cols = int(std::lround(double(pies) / rows));
    // Rounding down can leave one column too few: 7 pies give 3 rows and 2 columns, 6 places, so a
    // third column is added.
    if (rows * cols < pies) ++cols;
    return {rows, cols};
}

BarSlots barSlots(double deltaPixels, int leftBars, int rightBars)
{
    BarSlots b;
    // The delta may come as a negative distance. With 100 pixels and three bars, the slot is 70
    // and each bar about 23.3 wide.
    b.slot = std::abs(deltaPixels) * 0.7;
    const int bars = leftBars + rightBars;
    b.width = bars > 0 ? b.slot / bars : 0;
    return b;
}

std::optional<std::pair<PointF, PointF>> clipSegment(PointF a, PointF b, double min, double max)
{
    // Rejecting segments wholly on one side also keeps cut from dividing by zero, since a level
    // segment outside the range ends here.
    if ((a.y < min && b.y < min) || (a.y > max && b.y > max)) return std::nullopt;
    auto cut = [&](PointF &p, const PointF &q, double limit) {
        p = {p.x + (q.x - p.x) * (limit - p.y) / (q.y - p.y), limit};
    };
    // Both cuts use the uncut ends, so the slope stays exact: (0,0)-(10,20) within 5 to 15 becomes
    // (2.5,5)-(7.5,15).
    const PointF a0 = a, b0 = b;
    if (a.y < min) cut(a, b0, min);
    if (a.y > max) cut(a, b0, max);
    if (b.y < min) cut(b, a0, min);
    if (b.y > max) cut(b, a0, max);
    return std::pair{a, b};
}

Ellipse pieEllipse(Rect r, bool is3D)
{
    if (!is3D) {
        const double w = r.width() - 20, h = r.height() - 20;
        // A rectangle smaller than its margins gives radius 0, not a negative one.
        const double radius = std::max(0.0, std::min(w, h) / 2);
        return {r.left + 10 + w / 2, r.top + 10 + h / 2, radius, radius};
    }
    const double left = r.left + 5, right = r.right - 35, top = r.top + 5, bottom = r.bottom - 5;
    const double w = std::max(0.0, right - left) * 0.75;
    // The height is at most a third of the width: 300 usable pixels across give an ellipse 225
    // wide and 75 high, if there is room.
    const double h = std::min(w / 3, std::max(0.0, bottom - top));
    return {(left + right) / 2, (top + bottom) / 2, w / 2, h / 2};
}

PointF CountPoint(const Ellipse &e, double angle)
{
    double a = std::fmod(angle, 360.0);
    // fmod keeps the sign, so -90 has to be turned into 270.
    if (a < 0) a += 360;
    const double rad = a * M_PI / 180;
    return {e.cx + e.hw * std::sin(rad), e.cy - e.hh * std::cos(rad)};
}

PointF pieLabelShift(double middle, double sx, double sy, bool is3D)
{
    double a = std::fmod(middle, 360.0);
    if (a < 0) a += 360;
    // In 3D the labels of the lower half move further down: a middle of 135 at scale 1 shifts by
    // (25, 25), in 2D by (25, 5).
    const double down = (is3D ? 25 : 5) * sy;
    if (a < 20) return {5, -5};
    if (a < 90) return {25, -5};
    if (a < 180) return {25 * sx, down};
    if (a < 270) return {-15 * sx, down};
    return {-20, -5};
}

} // namespace graphics
