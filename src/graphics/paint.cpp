// The page of a chart: background, frame, titles, legend, axes, then the data and the
// free texts, placed by the layout arithmetic of the model.
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "graphics/chart_painter.h"

namespace graphics
{

ChartPainter::ChartPainter(TGraphData &graph, QPainter &painter, double sx_, double sy_, bool print_)
    : g(graph), p(painter), sx(sx_), sy(sy_), print(print_), measure(sx_, sy_)
{
}

void Paint3(TGraphData &graph, QPainter &painter, Rect area, double sx, double sy, bool print)
{
    ChartPainter(graph, painter, sx, sy, print).paint(area);
}

void paintControl(TGraphData &graph, QPainter &painter, int width, int height)
{
    // The whole control is filled first, because drawBackground without a bitmap colours just the
    // back wall of the plot and would leave the margins as they were.
    painter.fillRect(0, 0, width, height, qColor(graph.nClrBack));
    Paint3(graph, painter, startRect(graph, width, height));
}

void ChartPainter::paint(Rect area)
{
    // The steps below change pen, brush, font and render hints freely; save and restore give the
    // caller its painter back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // The view has to be rebuilt before the layout, which is worked out from the graph as it
    // stands at that moment.
    g.SetView();
    page = layoutPage(g, area, measure, sx, sy, print);
    drawBackground(area);
    if (g.nType != kPie) drawFrame();
    drawTitle(g.oTitle, page.title);
    drawTitle(g.oSubTitle, page.subtitle);
    drawLegend();
    if (g.nType == kPie) {
        drawPies();
    } else {
        // Axes and grid go under the data, and the value labels over it, so that no bar or line
        // covers a number.
        drawAxes();
        DrawData();
        drawLabels();
    }
    drawFreeTexts();
    p.restore();
}

void ChartPainter::drawBackground(Rect area)
{
    const Rect &r = page.plot;
    // A print skips the bitmap. A missing or unreadable file falls through to the plain colour at
    // the end, so the plot has a background either way.
    if (!print && !g.cBitmap.empty() && QFileInfo::exists(QString::fromStdString(g.cBitmap))) {
        const QImage image(QString::fromStdString(g.cBitmap));
        if (!image.isNull()) {
            p.drawImage(QRectF(0, 0, area.right + 10, area.bottom), image);
            return;
        }
    }
    // FillRect takes top, left, bottom, right. The fill stops at the back wall's lower edge, d
    // above the bottom; in 3D the floor below it is painted by drawFrame.
    FillRect(r.top, r.left, r.bottom - page.d + 1, r.right, g.nClrBack);
}

void ChartPainter::drawFrame()
{
    const Rect &r = page.plot;
    const int d = page.d;
    if (!g.l3D) {
        DrawLine(r.bottom - d, r.left, r.bottom - d, r.right, rgb(225, 225, 225));
        DrawLine(r.top, r.right, r.bottom - d, r.right, rgb(225, 225, 225));
        DrawLine(r.top, r.left, r.top, r.right, kGrey);
        DrawLine(r.top, r.left, r.bottom - d, r.left, kGrey);
        return;
    }
    // The floor is built from horizontal lines, each one pixel higher and one further right. With
    // d = 10, the line for i = 10 lies on the back wall's lower edge and runs from r.left to
    // r.right.
    for (int i = 1; i <= d + 1; ++i) DrawLine(r.bottom - i, r.left - d + i, r.bottom - i, r.right - d + i, kWhite);
    // The left wall is built the same way from vertical lines, each one pixel further left and
    // lower. With d = 10 the last one stands at r.left - 10, from r.top + 10 down to r.bottom.
    for (int i = 1; i <= d; ++i) DrawLine(r.top + i, r.left - i, r.bottom - d + i, r.left - i, kSilver);
    const int back = r.bottom - d;
    // Draws an outer edge and a second line beside it, moved by (oy, ox), which the calls choose
    // so that it falls 2 outside the box.
    auto twice = [&](double y1, double x1, double y2, double x2, double oy, double ox) {
        DrawLine(y1, x1, y2, x2, kBlack);
        DrawLine(y1 + oy, x1 + ox, y2 + oy, x2 + ox, kBlack);
    };
    twice(r.top, r.left, r.top, r.right, -2, 0);           // top edge
    twice(r.top, r.right, back, r.right, 0, 2);            // right edge
    twice(r.top + d, r.left - d, r.bottom, r.left - d, 0, -2); // front left edge
    twice(r.bottom, r.left - d, r.bottom, r.right - d, 2, 0);  // front bottom edge
    DrawLine(r.top, r.left, back, r.left, kGrey);
    DrawLine(back, r.left, back, r.right, kGrey);
    DrawLine(back, r.left, r.bottom, r.left - d, kGrey);
    DrawLine(back, r.right, r.bottom, r.right - d, kBlack);
    DrawLine(r.top, r.left, r.top + d, r.left - d, kBlack);
}

void ChartPainter::drawTitle(const GraElemen &t, const TextPlace &place)
{
    if (!place.shown) return;
    if (t.lFrame) {
        // The frame stands a quarter of the gap outside the text on each side: with page.g = 20
        // that is 5. The local is named g4 because g is the graph.
        const int g4 = page.g / 4;
        const int w = textWidth(t.oFontT, t.cText), h = textHeight(t.oFontT);
        DrawFrame(place.x - g4, place.y - g4, place.x + w + g4, place.y + h + g4, ClrShadow(t.nClrT, -75),
                  ClrShadow(t.nClrT, -50), ClrShadow(t.nClrT, 50));
        // The black copy is a drop shadow, a little up and to the right; with page.g = 20 it is
        // moved 2 up and 2.5 right. It must come before the title itself, which then covers most
        // of it.
        DrawSay(t.nAngleDeg, t.nGapX, t.nGapY, place.y - page.g / 10.0, place.x + page.g / 8.0, t.cText, kBlack,
                t.oFontT);
    }
    DrawSay(t.nAngleDeg, t.nGapX, t.nGapY, place.y, place.x, t.cText, t.nClrT, t.oFontT);
}

void ChartPainter::drawLegend()
{
    const LegendBox &box = page.legend;
    if (!box.shown || box.entries.empty()) return;
    const GraElemen &lg = g.oLegend;
    const int g4 = page.g / 4;
    const int th = textHeight(lg.oFontT), bw = textWidth(lg.oFontT, "B");
    // A legend at the left or right side is one column, whatever perRow says; elsewhere the
    // entries fill rows of perRow. With perRow 3, the entry with index 4 comes in row 1, column 1.
    const bool vertical = box.pos == kPosLeft || box.pos == kPosRight;
    const int cols = vertical ? 1 : box.perRow;
    const int width = cols * box.entryWidth;
    const int height = box.rows * box.lineHeight;
    DrawFrame(box.x - g4, box.y - g4, box.x + width + g4, box.y + height + g4, kSilver, ClrShadow(lg.nClrT, -50),
              ClrShadow(lg.nClrT, 50));
    for (size_t i = 0; i < box.entries.size(); ++i) {
        const LegendEntry &e = box.entries[i];
        const int row = int(i) / cols, col = int(i) % cols;
        const double x = box.x + col * box.entryWidth, y = box.y + row * box.lineHeight;
        // A title entry has no colour swatch. Its text is centred in one entry width, inside an
        // unfilled frame whose two edge tones are swapped against those of the legend box.
        if (e.title) {
            const int w = textWidth(lg.oFontT, e.text);
            const double tx = box.x + (box.entryWidth - w) / 2.0;
            DrawFrame(box.x, y, box.x + box.entryWidth, y + box.lineHeight - 1, std::nullopt,
                      ClrShadow(lg.nClrT, 50), ClrShadow(lg.nClrT, -50));
            DrawSay(0, 0, 0, y, tx, e.text, e.colour, lg.oFontT);
            continue;
        }
        // DrawBar builds upwards from its y, so the swatch starts at the text's lower edge and
        // rises by the text height. Depth 1 keeps it flat, also in a 3D chart.
        DrawBar(x, y + th, th, bw, 1, e.colour, true);
        DrawSay(0, 0, 0, y, x + bw, e.text, lg.nClrT, lg.oFontT);
    }
}

void ChartPainter::drawPies()
{
    // One pie for each data row or for each label of the X axis, depending on the pie mode; the
    // captions below follow the same choice, so the index fits the list it is used on.
    const int n = g.IsGPieSerie() ? int(g.aData.size()) : int(g.oAxisX.aSeries.size());
    const PieGrid grid = pieGrid(n);
    if (n == 0) return;
    const Rect &r = page.plot;
    const double cw = double(r.width()) / grid.cols, ch = double(r.bottom - page.d - r.top) / grid.rows;
    const GraElemen &lg = g.oLegend;
    const int th = textHeight(lg.oFontT);
    for (int i = 0; i < n; ++i) {
        const int row = i / grid.cols, col = i % grid.cols;
        // The edges are computed from the fractional cell size and cut to whole pixels afterwards,
        // so rounding doesn't add up over the columns. With cw = 33.4 the cells start at 0, 33 and
        // 66 from the left edge.
        const Rect cell{int(r.top + row * ch), int(r.left + col * cw), int(r.top + (row + 1) * ch) - 1,
                        int(r.left + (col + 1) * cw) - 1};
        // nPieX counts from 1 and is set before DrawPie, which gets no other word on which pie it
        // is to draw.
        g.nPieX = i + 1;
        // The lower margin leaves room for one line of caption, which is centred in the cell under
        // the pie.
        DrawPie({cell.top, cell.left + page.g, cell.bottom - th - page.g, cell.right - page.g}, false);
        const std::string caption =
            g.IsGPieSerie() ? g.aSeries[size_t(i)].title : g.oAxisX.aSeries[size_t(i)].text;
        const int w = textWidth(lg.oFontT, caption);
        const double x = cell.left + (cell.width() - w) / 2.0, y = cell.bottom - th - page.g / 2.0;
        DrawFrame(x - 2, y - 1, x + w + 2, y + th + 1, ClrShadow(lg.nClrT, -75), ClrShadow(lg.nClrT, -50),
                  ClrShadow(lg.nClrT, 50));
        DrawSay(0, 0, 0, y, x, caption, lg.nClrT, lg.oFontT);
    }
}

void ChartPainter::drawAxes()
{
    const Mapper m(g, page);
    const GraElemen &h = horizontalAxis(g), &v = verticalAxis(g);
    drawHorizontalAxis(h, m);
    drawVerticalAxis(v, m, false);
    // The right-hand axis needs series of its own and a normal orientation; with the axes swapped
    // the values run horizontally and it is left out. It gets its own Mapper, as its scale differs
    // from the left one.
    if (!g.aSeriesYR.empty() && !g.lAxisInv) {
        Mapper mr(g.oAxisX, g.oAxisYR, page);
        drawVerticalAxis(g.oAxisYR, mr, true);
    }
}

void ChartPainter::drawHorizontalAxis(const GraElemen &ax, const Mapper &m)
{
    const Rect &r = page.plot;
    const int d = page.d, gp = page.g;
    const double back = r.bottom - d;
    DrawLine(r.bottom, r.left - d, r.bottom, r.right - d, ax.nClrAxis, ax.nPenWidth);
    for (const AxisLabel &l : ax.aSeries) {
        const double x = m.x(l.pos);
        // The grid line runs down the back wall and, in 3D, on across the floor to the front edge,
        // d lower and d further left.
        if (ax.lGrid) {
            DrawLine(r.top, x, back, x, ax.nClrAxis, ax.nPenGrid, ax.lDottedGrid);
            if (g.l3D) DrawLine(back, x, r.bottom, x - d, ax.nClrAxis, ax.nPenGrid, ax.lDottedGrid);
        }
    }
    // Just a value axis has a base line, and it can be the horizontal one when the axes are
    // swapped.
    if (ax.lVAxisBase && ax.nAxisType != kAxisX) {
        const double x = m.x(ax.nAxisBase);
        DrawLine(r.top, x, back, x, ax.nClrZ, ax.nPenWidth);
        if (g.l3D) DrawLine(back, x, r.bottom, x - d, kBlack, ax.nPenWidth);
    }
    // Hiding an axis drops its labels and titles, while the axis line, the grid and the base line
    // above stay.
    if (!ax.lShow) return;
    const int lh = textHeight(ax.oFontL);
    for (const AxisLabel &l : ax.aSeries) {
        if (l.text.empty()) continue;
        // The label is centred under the point where the grid line meets the front edge, hence the
        // - d.
        const double x = m.x(l.pos) - d - textWidth(ax.oFontL, l.text) / 2.0;
        DrawSay(0, 0, 0, r.bottom + gp / 2.0, x, l.text, ax.nClrL, ax.oFontL);
    }
    double y = r.bottom + gp / 2.0 + lh + gp / 2.0;
    if (!ax.cHeader.empty())
        DrawSay(0, 0, 0, y, r.right - d - textWidth(ax.oFontH, ax.cHeader), ax.cHeader, ax.nClrH, ax.oFontH);
    if (!ax.cVToScale.empty()) {
        const int w = textWidth(ax.oFontS, ax.cVToScale);
        const double x = ax.nAlign == kAliLeft    ? r.left - d
                         : ax.nAlign == kAliRight ? r.right - d - w
                                                  : (r.left + r.right - w) / 2.0 - d;
        DrawSay(0, 0, 0, y, x, ax.cVToScale, ax.nClrS, ax.oFontS);
    }
    // Header and scale text share one line, so the title moves down by the taller of the two plus
    // the gap. With heights 15 and 12 and gp = 8 that is 23; with both empty it doesn't move.
    if (!ax.cVToScale.empty() || !ax.cHeader.empty())
        y += std::max(ax.cVToScale.empty() ? 0 : textHeight(ax.oFontS), ax.cHeader.empty() ? 0 : textHeight(ax.oFontH)) +
             gp;
    if (!ax.cText.empty()) {
        const int w = textWidth(ax.oFontT, ax.cText);
        const double x = ax.nAlign == kAliLeft    ? r.left - d
                         : ax.nAlign == kAliRight ? r.right - d - w
                                                  : (r.left + r.right - w) / 2.0 - d;
        GraElemen title = ax;
        drawTitle(title, {true, int(x), int(y)});
    }
}

void ChartPainter::drawVerticalAxis(const GraElemen &ax, const Mapper &m, bool right)
{
    const Rect &r = page.plot;
    const int d = page.d, gp = page.g;
    // The left axis stands at the front edge and the right one at the back wall. That is why the
    // left axis line and its labels are lowered by d and the right ones are not.
    const double axisX = right ? r.right : r.left - d;
    if (right)
        DrawLine(r.top, axisX, r.bottom - d, axisX, ax.nClrAxis, ax.nPenWidth);
    else
        DrawLine(r.top + d, axisX, r.bottom, axisX, ax.nClrAxis, ax.nPenWidth);
    for (const AxisLabel &l : ax.aSeries) {
        const double y = m.y(l.pos);
        if (ax.lGrid) {
            DrawLine(y, r.left, y, r.right, ax.nClrAxis, ax.nPenGrid, ax.lDottedGrid);
            if (g.l3D && !right) DrawLine(y, r.left, y + d, r.left - d, ax.nClrAxis, ax.nPenGrid, ax.lDottedGrid);
        }
    }
    if (ax.lVAxisBase && ax.nAxisType != kAxisX) {
        const double y = m.y(ax.nAxisBase);
        if (g.l3D) {
            // In 3D the base is a slanted plane across the box, from y on the back wall to y + d
            // at the front.
            DrawPoly({{double(r.left), y}, {double(r.right), y}, {double(r.right - d), y + d}, {double(r.left - d), y + d}},
                     ax.nClrZ);
            DrawLine(y + d, r.left - d, y + d, r.right - d, kBlack);
            DrawLine(y, r.left, y, r.right, kGrey);
        } else {
            DrawLine(y, r.left, y, r.right, ax.nClrZ, ax.nPenWidth);
        }
    }
    if (!ax.lShow) return;
    int widest = 0;
    for (const AxisLabel &l : ax.aSeries) widest = std::max(widest, textWidth(ax.oFontL, l.text));
    const int lh = textHeight(ax.oFontL);
    // All labels start at the same x, set by the widest, so that they stay clear of the axis and
    // the columns of text below can be placed outside them.
    const double labelX = right ? r.right + gp / 2.0 : r.left - d - gp / 2.0 - widest;
    for (const AxisLabel &l : ax.aSeries)
        if (!l.text.empty()) DrawSay(0, 0, 0, m.y(l.pos) + (right ? 0 : d) - lh / 2.0, labelX, l.text, ax.nClrL, ax.oFontL);
    if (!ax.cHeader.empty()) DrawSay(0, 0, 0, r.top - lh, labelX, ax.cHeader, ax.nClrH, ax.oFontH);
    double x = right ? labelX + widest + gp / 2.0 : labelX - gp / 2.0;
    const int bw = textWidth(ax.oFontS, "B");
    // Writes a text as a column of upright letters, each a text height below the last, and moves x
    // outwards for the next column. On the left x steps before drawing, on the right after it.
    // With labelX = 100, gp = 8 and bw = 6, the left columns come at 86 and 76.
    auto column = [&](const std::string &text, const FontSpec &font, Colour colour) {
        if (!right) x -= bw + gp / 2.0;
        const double h = double(text.size()) * textHeight(font);
        const double y = ax.nAlign == kAliLeft ? r.top : ax.nAlign == kAliRight ? r.bottom - d - h : (r.top + r.bottom - d - h) / 2;
        DrawSay(270, 0, 0, y, x, text, colour, font);
        if (right) x += bw + gp / 2.0;
    };
    if (!ax.cVToScale.empty()) column(ax.cVToScale, ax.oFontS, ax.nClrS);
    if (!ax.cText.empty()) column(ax.cText, ax.oFontT, ax.nClrT);
}

void ChartPainter::drawFreeTexts()
{
    if (!g.lViewTexts) return;
    const Rect &r = page.plot;
    const int gp = page.g;
    const double left = r.left + gp, right = r.right - gp, top = r.top + gp, bottom = r.bottom - page.d - gp;
    // Each side keeps its own cursor, so texts on the same side stack: downwards from the top, or
    // upwards from the bottom edge.
    double fromTop = top, fromBottom = bottom, fromLeft = top, fromRight = top;
    bool first = true;
    for (const GraElemen &t : g.aFreeTexts) {
        if (!t.lShow || t.cText.empty()) {
            // The place in page.freeText belongs to the first entry of the list. A hidden or empty
            // first entry uses it up, and a later fixed text takes its own pixels, scaled by sx
            // and sy.
            first = false;
            continue;
        }
        const int w = textWidth(t.oFontT, t.cText), h = textHeight(t.oFontT);
        const double along = t.nAlign == kAliLeft ? left : t.nAlign == kAliRight ? right - w : (left + right - w) / 2;
        int gapX = t.nGapX;
        // The sine of 180 degrees is not exactly 0 in floating point, so a small tolerance keeps 0
        // and 180 out of the rotated case.
        const bool rotated = std::abs(std::sin(t.nAngleDeg * M_PI / 180)) > 1e-9;
        // Rotated characters follow each other by the text height.
        if (rotated && gapX == 0) gapX = h + t.nGapY - textWidth(t.oFontT, "B");
        double x = left, y = top;
        switch (t.nPos) {
        case kPosFixed:
            if (first) {
                x = page.freeText.x, y = page.freeText.y;
            } else {
                x = t.nPixX * sx, y = t.nPixY * sy;
            }
            break;
        case kPosTop:
            x = along, y = fromTop, fromTop += h;
            break;
        case kPosBottom:
            fromBottom -= h, x = along, y = fromBottom;
            break;
        case kPosRight:
            x = right - w, y = fromRight, fromRight += h;
            break;
        case kPosCenter:
            x = (left + right - w) / 2, y = (top + bottom - h) / 2;
            break;
        default:
            x = left, y = fromLeft, fromLeft += h;
            break;
        }
        first = false;
        DrawSay(t.nAngleDeg, gapX, t.nGapY, y, x, t.cText, t.nClrT, t.oFontT);
    }
}

void ChartPainter::drawLabels()
{
    for (const ValueLabel &l : labels) DrawSay(0, 0, 0, l.y, l.x, l.text, l.colour, l.font);
    labels.clear();
}

} // namespace graphics
