// The series of the view drawn per chart type, and the pies.
#include <algorithm>
#include <cmath>

#include "graphics/chart_painter.h"
#include "xbase/runtime.h"

namespace graphics
{

namespace
{

// Device positions along the category axis and the value axis, wherever they are drawn.
struct Axes {
    // Held by reference, so the mapper must outlive this object.
    const Mapper &m;
    // With swapped axes the categories run along the device's y and the values along its x. Code
    // that goes through cat and val need not ask which way the chart lies.
    double cat(double v) const { return m.swapped ? m.y(v) : m.x(v); }
    double val(double v) const { return m.swapped ? m.x(v) : m.y(v); }
    PointF at(double c, double v) const { return m.at(c, v); }
};

// A combined series answers yes to all three tests and is drawn as bar, line and point.
bool drawnAsBar(int type) { return type == kBars || type == kCombined; }
bool drawnAsLine(int type) { return type == kLines || type == kCombined; }
bool drawnAsPoint(int type) { return type == kPoints || type == kCombined; }

// The segment in value space with its crossings of the limits inserted and every point
// held within them, so what lies beyond a limit runs along it.
std::vector<PointF> heldPath(PointF a, PointF b, double lo, double hi)
{
    std::vector<PointF> path{a};
    std::vector<double> ts;
    // A negative product means the ends lie on opposite sides of the limit, so the division cannot
    // be by zero. From (0, 0) to (1, 20) with limits 0 and 10, the upper limit is crossed at t =
    // 0.5, and the held path is (0, 0), (0.5, 10), (1, 10).
    for (double limit : {lo, hi})
        if ((a.y - limit) * (b.y - limit) < 0) ts.push_back((limit - a.y) / (b.y - a.y));
    // A falling segment meets the upper limit first although the lower one is tested first, so the
    // crossings have to be put in order along the segment.
    std::sort(ts.begin(), ts.end());
    for (double t : ts) path.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    path.push_back(b);
    for (PointF &p : path) p.y = std::clamp(p.y, lo, hi);
    return path;
}

} // namespace

// Draws the left axis's series and then the right axis's, each with its own mapper. Labels are
// collected in the shared list during the drawing, which is why that list is emptied first.
void ChartPainter::DrawData()
{
    labels.clear();
    const Mapper m(g, page);
    const bool swapped = g.lAxisInv;
    // The mapper takes the horizontal axis first, so an inverted chart passes the value axis in
    // that place. The swapped flag is then set by hand to match.
    Mapper right = swapped ? Mapper(g.oAxisYR, g.oAxisX, page) : Mapper(g.oAxisX, g.oAxisYR, page);
    right.swapped = swapped;
    int leftBars = 0, rightBars = 0;
    for (const Series &s : g.aSeries) leftBars += drawnAsBar(s.type);
    for (const Series &s : g.aSeriesYR) rightBars += drawnAsBar(s.type);
    switch (g.nType) {
    case kStacked:
    case kStackedPercent:
    case kArea:
    case kMaxMin:
    case kXY: {
        // Maximum-minimum: one bar column per axis with series.
        const int columns = int(!g.aSeries.empty()) + int(!g.aSeriesYR.empty());
        drawSeriesSet(g.aSeries, g.aData, g.oAxisYL, m, 0, columns);
        // In a maximum-minimum chart with series on both axes there are two columns, and the right
        // set starts after one. With series on the right alone it starts at 0.
        drawSeriesSet(g.aSeriesYR, g.aDataYR, g.oAxisYR, right, g.aSeries.empty() ? 0 : 1, columns);
        break;
    }
    default:
        // Bars of both axes stand side by side in one slot. With two bar series on the left and
        // one on the right, the slot holds three widths, and the right set starts after two.
        drawSeriesSet(g.aSeries, g.aData, g.oAxisYL, m, 0, leftBars + rightBars);
        drawSeriesSet(g.aSeriesYR, g.aDataYR, g.oAxisYR, right, leftBars, leftBars + rightBars);
        break;
    }
}

// barsBefore: bar widths other sets take before this one; barsTotal: the widths in a slot.
void ChartPainter::drawSeriesSet(const std::vector<Series> &series, std::vector<std::vector<double>> &data,
                                 const GraElemen &axis, const Mapper &mapper, int barsBefore, int barsTotal)
{
    if (series.empty()) return;
    const Axes ax{mapper};
    const GraElemen &xa = g.oAxisX;
    const double lo = axis.nVAxisMin, hi = axis.nVAxisMax, base = axis.nAxisBase;
    // The visible range reaches one nDelta beyond the axis limits at both ends, so the outermost
    // categories are included.
    const double xlo = xa.nVAxisMin - xa.nDelta, xhi = xa.nVAxisMax + xa.nDelta;
    const std::vector<double> &xs = xa.aData;
    // The small tolerance keeps a category on the very edge from being lost to rounding. The index
    // test also drops values that have no category.
    auto visibleX = [&](size_t i) { return i < xs.size() && xs[i] >= xlo - 1e-9 && xs[i] <= xhi + 1e-9; };
    // The width in pixels of one category step. The absolute value is needed because device
    // positions may run against the axis.
    const double deltaPixels = std::abs(ax.cat(xa.nDelta) - ax.cat(0));
    const int types = g.nType;
    const bool whole = types == kStacked || types == kStackedPercent;
    // A set of lines or points alone counts no bars, so at least one width is assumed for the
    // slot. Stacked charts use one bar for the whole slot.
    const int slotsShared = types == kMaxMin ? barsTotal : std::max(barsTotal, 1);
    const BarSlots room = barSlots(deltaPixels, whole ? 1 : slotsShared, 0);
    const int d = page.d;
    const int lh = textHeight(axis.oFontL);
    const bool xLog = xa.nVAxisLog != 0;
    auto label = [&](double x, double y, double value) {
        labels.push_back({x, y, axis.label(value), axis.nClrL, axis.oFontL});
    };
    auto bar = [&](const Series &s, double left, double from, double to, double width) {
        // Both ends are held within the axis limits, so a bar that goes beyond a limit stops there
        // instead of running out of the chart.
        const double a = ax.val(std::clamp(from, lo, hi)), b = ax.val(std::clamp(to, lo, hi));
        const int depth = s.is3D ? d : 1;
        // On a logarithmic category axis a marker at the bar's centre and value end replaces the
        // bar.
        if (xLog) {
            DrawPoint(left + width / 2, b, s.colour, s.point);
            return;
        }
        // When inverted, the value runs along x: the bar's thickness is passed as the height, and
        // its length, b - a, as the width. Upright, device y grows downwards, so ends at 300 and
        // 200 give a height of 100.
        if (g.lAxisInv)
            DrawBar(a, left + width, width, b - a, depth, s.colour, s.filled, s.penWidth, s.dotted);
        else
            DrawBar(left, a, a - b, width, depth, s.colour, s.filled, s.penWidth, s.dotted);
    };
    // The value sets the place and shown sets the text. They differ in stacked charts, where the
    // label sits at the running total but shows the part's own size.
    auto barLabel = [&](double left, double value, double shown) {
        const std::string text = axis.label(shown);
        if (g.lAxisInv) {
            // The text goes to the right of the bar's end for values from the base upwards. Below
            // the base it is moved left by its own width, so that it does not cover the bar.
            const double x = ax.val(std::clamp(value, lo, hi)) - (value >= base ? 0 : textWidth(axis.oFontL, text) + 2);
            labels.push_back({x + 2, left, text, axis.nClrL, axis.oFontL});
            return;
        }
        const double end = ax.val(std::clamp(value, lo, hi)) + d + 1;
        // Above the base the label moves up by its own height. With the end at 200, no depth and a
        // text height of 12, it starts at 187 and ends at 199, just over the bar.
        labels.push_back({left - d, value > base ? end - lh - 2 : end, text, axis.nClrL, axis.oFontL});
    };
    // Parts beyond the limits are cut away here, whereas heldPath makes an area run along the
    // limit.
    auto segment = [&](const Series &s, PointF a, PointF b) {
        const auto cut = clipSegment(a, b, lo, hi);
        if (!cut) return;
        const PointF p1 = ax.at(cut->first.x, cut->first.y), p2 = ax.at(cut->second.x, cut->second.y);
        if (s.is3D && d > 1) {
            // The back edge is the front edge moved right and up by the depth. The polygon goes
            // along the front and returns along the back, so its sides do not cross.
            const PointF q1{p1.x + d, p1.y - d}, q2{p2.x + d, p2.y - d};
            if (s.filled) {
                DrawPoly({p1, p2, q2, q1}, s.colour);
                DrawLine(q1.y, q1.x, q2.y, q2.x, kBlack);
                DrawLine(p1.y, p1.x, q1.y, q1.x, kBlack);
                DrawLine(p2.y, p2.x, q2.y, q2.x, kBlack);
                DrawLine(p1.y, p1.x, p2.y, p2.x, kBlack);
                return;
            }
            DrawLine(q1.y, q1.x, q2.y, q2.x, s.colour, s.penWidth, s.dotted);
            DrawLine(p1.y, p1.x, q1.y, q1.x, s.colour, s.penWidth, s.dotted);
            DrawLine(p2.y, p2.x, q2.y, q2.x, s.colour, s.penWidth, s.dotted);
        }
        DrawLine(p1.y, p1.x, p2.y, p2.x, s.colour, s.penWidth, s.dotted);
    };
    auto pointLabel = [&](double x, double v) {
        const PointF pt = ax.at(x, v);
        label(pt.x, pt.y + 1 - (lh + 6), v);
    };

    if (types == kArea) {
        for (size_t si = 0; si < series.size(); ++si) {
            const Series &s = series[si];
            for (size_t i = 1; i < data[si].size(); ++i) {
                if (!visibleX(i) || !visibleX(i - 1)) continue;
                // The values are already accumulated: each series rests on the one before it, and
                // the first on the axis base. The series below must therefore have a value at the
                // same two positions.
                const double lower0 = si ? data[si - 1][i - 1] : base, lower1 = si ? data[si - 1][i] : base;
                const auto upper = heldPath({xs[i - 1], data[si][i - 1]}, {xs[i], data[si][i]}, lo, hi);
                const auto lower = heldPath({xs[i - 1], lower0}, {xs[i], lower1}, lo, hi);
                if (s.filled) {
                    std::vector<PointF> poly;
                    for (const PointF &p : upper) poly.push_back(ax.at(p.x, p.y));
                    // The lower edge is followed backwards so that the outline closes without
                    // crossing itself.
                    for (auto it = lower.rbegin(); it != lower.rend(); ++it) poly.push_back(ax.at(it->x, it->y));
                    DrawPoly(poly, s.colour);
                }
                for (size_t k = 1; k < upper.size(); ++k) {
                    const PointF a = ax.at(upper[k - 1].x, upper[k - 1].y), b = ax.at(upper[k].x, upper[k].y);
                    DrawLine(a.y, a.x, b.y, b.x, s.colour, s.penWidth, s.dotted);
                }
            }
            if (s.showValues)
                for (size_t i = 0; i < data[si].size(); ++i)
                    if (visibleX(i) && data[si][i] >= lo && data[si][i] <= hi) pointLabel(xs[i], data[si][i]);
        }
        return;
    }

    if (types == kXY) {
        for (size_t si = 0; si < series.size(); ++si) {
            const Series &s = series[si];
            for (size_t i = 0; i < data[si].size(); ++i) {
                if (!visibleX(i)) continue;
                // The joining line is drawn before the value is tested, so a line towards a point
                // outside the limits still shows up to the limit, while that point gets no marker.
                if (i > 0 && visibleX(i - 1)) segment(s, {xs[i - 1], data[si][i - 1]}, {xs[i], data[si][i]});
                const double v = data[si][i];
                if (v < lo || v > hi) continue;
                const PointF pt = ax.at(xs[i], v);
                DrawPoint(pt.x, pt.y, s.colour, s.point);
                if (s.showValues && v != 0) pointLabel(xs[i], v);
            }
        }
        return;
    }

    for (size_t i = 0; i < xs.size(); ++i) {
        if (!visibleX(i)) continue;
        // Centres the slot on its category: a position of 100 and a slot of 40 pixels start at 80.
        const double slotLeft = ax.cat(xs[i]) - room.slot / 2;
        if (whole) {
            double up = base, down = base;
            for (size_t si = 0; si < series.size(); ++si) {
                if (i >= data[si].size()) continue;
                const Series &s = series[si];
                const double v = data[si][i];
                // Values are running totals, kept apart above and below the base. With base 0 and
                // values 3, -2, 7, the bars run from 0 to 3, 0 to -2 and 3 to 7, and the last is
                // labelled 4. The level moves on after the label, which needs the old one.
                double &level = v >= base ? up : down;
                bar(s, slotLeft, level, v, room.slot);
                if (s.showValues && v != level) barLabel(slotLeft, v, v - level);
                level = v;
            }
            continue;
        }
        if (types == kMaxMin) {
            const double left = slotLeft + barsBefore * room.width;
            const size_t n = series.size();
            // The first two series bound the bar, so the cross marks start at the third. A single
            // series has no partner and is drawn as a mark.
            for (size_t si = (n == 1 ? 0 : 2); si < n; ++si) {
                if (i >= data[si].size()) continue;
                const double v = data[si][i];
                if (v < lo || v > hi) continue;
                // The mark sticks out half a bar width on both sides: with the bar at 50 and a
                // width of 10 it runs from 45 to 65.
                const double y = ax.val(v), x = left - room.width / 2;
                DrawLine(y, x, y, x + 2 * room.width, series[si].colour, series[si].penWidth);
                if (series[si].showValues) label(x + 2 * room.width, y - lh / 2.0, v);
            }
            if (n >= 2 && i < data[0].size() && i < data[1].size()) {
                const double a = std::clamp(data[0][i], lo, hi), b = std::clamp(data[1][i], lo, hi);
                // The bar is split at the middle to show both series' colours: for 4 and 10, the
                // first covers 4 to 7 and the second 7 to 10. The limits are applied before
                // halving, so the split is the middle of the visible part.
                const double mid = (a + b) / 2;
                for (int k = 0; k < 2; ++k) {
                    const Series &s = series[size_t(k)];
                    const double from = k ? mid : a, to = k ? b : mid;
                    // The bar helper would leave just a marker on a logarithmic category axis, so
                    // the range is drawn as a line.
                    if (xLog) {
                        const double x = left + room.width / 2;
                        DrawLine(ax.val(from), x, ax.val(to), x, s.colour, s.penWidth);
                    } else {
                        bar(s, left, from, to, room.width);
                    }
                    if (s.showValues) barLabel(left, data[size_t(k)][i], data[size_t(k)][i]);
                }
            }
            continue;
        }
        double offset = barsBefore * room.width;
        for (size_t si = 0; si < series.size(); ++si) {
            if (i >= data[si].size()) continue;
            const Series &s = series[si];
            const double v = data[si][i];
            if (drawnAsBar(s.type)) {
                bar(s, slotLeft + offset, base, v, room.width);
                // A combined series is labelled at its point further down, so its bar and line add
                // no label of their own.
                if (s.type == kBars && s.showValues && v != 0 && v >= lo && v <= hi) barLabel(slotLeft + offset, v, v);
            }
            offset += room.width;
            if (drawnAsLine(s.type)) {
                if (i > 0 && visibleX(i - 1) && i - 1 < data[si].size())
                    segment(s, {xs[i - 1], data[si][i - 1]}, {xs[i], v});
                if (v >= lo && v <= hi) {
                    const PointF pt = ax.at(xs[i], v);
                    DrawPoint(pt.x, pt.y, s.colour, 0);
                    if (s.type == kLines && s.showValues && v != 0) pointLabel(xs[i], v);
                }
            }
            if (drawnAsPoint(s.type) && v >= lo && v <= hi) {
                const PointF pt = ax.at(xs[i], v);
                DrawPoint(pt.x, pt.y, s.colour, s.point);
                if (s.showValues && v != 0) pointLabel(xs[i], v);
            }
        }
    }
}

void ChartPainter::DrawPie(Rect r, bool noSide)
{
    std::vector<double> slices;
    std::vector<Colour> colours;
    int start = g.nPieSt;
    bool is3D = g.l3D;
    // nPieX counts from 1; zero or less selects the first pie.
    const size_t k = size_t(std::max(g.nPieX, 1) - 1);
    // With nValues at 1 the pie shows the values of one series, with that series' own start angle
    // and depth. Otherwise it shows one value from each series, in the series' colours.
    if (g.nValues == 1) {
        if (k >= g.aData.size()) return;
        slices = g.aData[k];
        for (size_t i = 0; i < slices.size(); ++i)
            colours.push_back(g.aClrWheel.empty() ? kBlack : g.aClrWheel[i % g.aClrWheel.size()]);
        start = g.aSeries[k].pieStart;
        is3D = g.aSeries[k].is3D;
    } else {
        for (size_t s = 0; s < g.aData.size(); ++s) {
            // A series too short for this position adds an empty slice, which keeps slices and
            // colours in step.
            slices.push_back(k < g.aData[s].size() ? g.aData[s][k] : 0);
            colours.push_back(g.aSeries[s].colour);
        }
    }
    const Ellipse e = pieEllipse(r, is3D);
    auto box = [](const Ellipse &el) { return QRectF(el.cx - el.hw, el.cy - el.hh, 2 * el.hw, 2 * el.hh); };
    const Colour side = ClrShadow(rgb(128, 128, 0), 2);
    if (is3D) {
        // The lower ellipse and the rectangle between the two centres form the side. They are
        // painted first so that the top face covers their upper part.
        Ellipse lower = e;
        lower.cy += 10 * sy;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(qColor(side));
        p.drawEllipse(box(lower));
        p.setBrush(Qt::NoBrush);
        if (!noSide) FillRect(e.cy, e.cx - e.hw, lower.cy, e.cx + e.hw, side);
    }
    double total = 0;
    int nonZero = 0;
    // Absolute values are summed so that positive and negative slices cannot cancel out and make
    // the pie look empty.
    for (double v : slices) total += std::abs(v), nonZero += v != 0;
    if (total == 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(box(e));
    } else {
        const GraElemen &xa = g.oAxisX;
        double a = start;
        for (size_t i = 0; i < slices.size(); ++i) {
            const double span = std::abs(slices[i]);
            if (span == 0) continue;
            p.setPen(Qt::NoPen);
            p.setBrush(qColor(colours[i]));
            // Slices are in degrees, so their sizes must already add up to 360 for a full pie. Qt
            // counts sixteenths of a degree anticlockwise from three o'clock, while a runs
            // clockwise from twelve. With a = 0 and a span of 90, the call gets 1440 and -1440,
            // the quarter from twelve to three.
            p.drawPie(box(e), int(std::lround((90 - a) * 16)), -int(std::lround(span * 16)));
            p.setBrush(Qt::NoBrush);
            // A single slice fills the pie and needs no dividing line.
            if (nonZero > 1) {
                const PointF from = CountPoint(e, a);
                DrawLine(from.y, from.x, e.cy, e.cx, kBlack);
            }
            // Slices of five degrees or less get no label. A span of 90 is shown as 25 per cent,
            // and a negative slice is labelled in dark red, since its size alone would not tell.
            if (span > 5) {
                const std::string text = xbase::Transform(xbase::Value::number(span * 100 / 360), "999.99%");
                const double middle = a + span / 2;
                const PointF at = CountPoint(e, middle), shift = pieLabelShift(middle, sx, sy, is3D);
                const double w = textWidth(xa.oFontL, text), h = textHeight(xa.oFontL);
                DrawSay(0, 0, 0, at.y + shift.y - h / 2, at.x + shift.x - w / 2, text,
                        slices[i] < 0 ? rgb(128, 0, 0) : xa.nClrL, xa.oFontL);
            }
            a += span;
        }
    }
    // The outline comes last because the slices are painted without a pen and would cover it.
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box(e));
}

} // namespace graphics
