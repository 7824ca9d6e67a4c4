// Fonts, colours, text measuring and the drawing primitives of the charts.
#include <QFontMetrics>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "graphics/chart_painter.h"
#include "platform/codepage.h"

namespace graphics
{

// Turns the chart's own units into QPainter calls. Text is measured and drawn with the same qFont,
// so for equal sx and sy the widths used for placing agree with what DrawSay paints. Lines, frames
// and outlined bars go through DrawLine, which scales the pen; filled shapes go through FillRect
// and DrawPoly. The line and rectangle calls take y before x, while DrawBar, DrawPoint and
// DrawFrame take x first. The primitives set the pen they need themselves, but rely on the brush
// being off between calls.
QColor qColor(Colour c) { return QColor(red(c), green(c), blue(c)); }

QFont qFont(const FontSpec &font, double sx, double sy)
{
    QString face = QString::fromStdString(font.face);
    // The metric twins of the Windows faces, when installed.
    if (face.compare("Arial", Qt::CaseInsensitive) == 0 || face.startsWith("Ms Sans", Qt::CaseInsensitive))
        face = "Liberation Sans";
    else if (face.compare("Times New Roman", Qt::CaseInsensitive) == 0)
        face = "Liberation Serif";
    QFont f(face);
    // Qt wants a pixel size above 0, so a very small scale still gives 1.
    f.setPixelSize(std::max(1, int(std::lround(font.height * sy))));
    f.setBold(font.bold);
    // The size follows sy, and the stretch, in percent, brings the width to sx: sx = 6 with sy = 5
    // gives 120. The limits are the range Qt accepts.
    if (sx != sy && sy > 0) f.setStretch(std::clamp(int(std::lround(100 * sx / sy)), 1, 4000));
    return f;
}

int QtMeasure::width(const FontSpec &font, std::string_view text) const
{
    return QFontMetrics(qFont(font, sx_, sy_)).horizontalAdvance(platform::ansiToUtf8(text));
}

int QtMeasure::height(const FontSpec &font) const { return QFontMetrics(qFont(font, sx_, sy_)).height(); }

int ChartPainter::pen(int width) const
{
    if (!print) return std::max(1, width);
    // In print the width follows the mean of both scales: width 2 at sx = 6 and sy = 5 gives 11.
    // The minimum of 1 matters because Qt takes width 0 as a hairline at any scale.
    return std::max(1, int(width * (sx + sy) / 2));
}

void ChartPainter::DrawLine(double y1, double x1, double y2, double x2, Colour colour, int width, bool dotted)
{
    QPen qpen(qColor(colour), pen(width));
    // Flat ends stop at the given coordinates; Qt's default square cap would lengthen each line
    // and dash by half the pen width at both ends.
    qpen.setCapStyle(Qt::FlatCap);
    p.setPen(qpen);
    if (!dotted) {
        p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        return;
    }
    // Dashes of 2 every 5 units: down a vertical line, along x on any other.
    if (x1 == x2) {
        const double dir = y2 >= y1 ? 1 : -1;
        // dir lets the loop run either way, and the last dash is cut at the end point: from 0 to
        // 11 the dashes are 0-2, 5-7 and 10-11.
        for (double y = y1; (y - y2) * dir <= 0; y += 5 * dir)
            p.drawLine(QPointF(x1, y), QPointF(x1, y + dir * std::min(2.0, std::abs(y2 - y))));
        return;
    }
    const double dir = x2 >= x1 ? 1 : -1;
    const double slope = (y2 - y1) / (x2 - x1);
    for (double x = x1; (x - x2) * dir <= 0; x += 5 * dir) {
        const double e = x + dir * std::min(2.0, std::abs(x2 - x));
        p.drawLine(QPointF(x, y1 + (x - x1) * slope), QPointF(e, y1 + (e - x1) * slope));
    }
}

void ChartPainter::FillRect(double top, double left, double bottom, double right, Colour colour)
{
    // A bar of negative height or width hands its corners over in reverse; normalized puts them in
    // order.
    p.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized(), qColor(colour));
}

void ChartPainter::DrawPoly(const std::vector<PointF> &points, Colour colour)
{
    QPolygonF poly;
    for (const PointF &pt : points) poly << QPointF(pt.x, pt.y);
    p.setPen(Qt::NoPen);
    p.setBrush(qColor(colour));
    p.drawPolygon(poly);
    // The brush is switched off again, as the hollow circles of DrawPoint would otherwise be
    // filled with this colour.
    p.setBrush(Qt::NoBrush);
}

void ChartPainter::DrawBar(double x, double y, double height, double width, int depth, Colour colour, bool fill,
                           int penWidth, bool dotted)
{
    // Depth 0 and 1 both mean a flat bar. With depth 11, x = 50, y = 200, width 20 and height 80,
    // the back face covers 50-70 by 120-200 and the front face 40-60 by 130-210.
    const double k = std::max(0, depth - 1);
    // Back face from (x, y) up by height; the front face k left and k down.
    const PointF bl{x, y}, br{x + width, y}, tl{x, y - height}, tr{x + width, y - height};
    auto front = [&](PointF q) { return PointF{q.x - k, q.y + k}; };
    if (fill) {
        const bool swapped = g.lAxisInv;
        if (k > 0) {
            // The right and top faces show just when they lie on the visible side. A negative bar
            // has its end at the bottom, or at the left when swapped, where that face is hidden.
            // The shades swap along, so the bar's end keeps 15 and its long side 30.
            if (!swapped || width > 0) DrawPoly({front(br), br, tr, front(tr)}, ClrShadow(colour, swapped ? 15 : 30));
            if (swapped || height > 0) DrawPoly({front(tl), tl, tr, front(tr)}, ClrShadow(colour, swapped ? 30 : 15));
        }
        const PointF a = front(tl), b = front(br);
        if (width != 0 && height != 0) FillRect(a.y, a.x, b.y, b.x, colour);
        return;
    }
    const PointF corners[] = {bl, br, tr, tl};
    for (int i = 0; i < 4; ++i) {
        const PointF a = corners[i], b = corners[(i + 1) % 4];
        DrawLine(front(a).y, front(a).x, front(b).y, front(b).x, colour, penWidth, dotted);
        if (k > 0) {
            DrawLine(a.y, a.x, b.y, b.x, colour, penWidth, dotted);
            DrawLine(a.y, a.x, front(a).y, front(a).x, colour, penWidth, dotted);
        }
    }
}

void ChartPainter::DrawPoint(double x, double y, Colour colour, int style)
{
    const QColor c = qColor(colour);
    p.setPen(QPen(c, 1));
    switch (style) {
    case 1: {
        // A ball: rings from dark to light towards a highlight up and left.
        const double r = 4 * std::max(sx, sy);
        // The largest disc comes first and each smaller one covers its middle. At scale 1 the
        // radii are 4, 3, 2 and 1, with the centre moved 0 to 1 pixel up and left.
        for (int i = 4; i >= 1; --i) {
            const double ri = r * i / 4;
            p.setPen(Qt::NoPen);
            p.setBrush(qColor(ClrShadow(colour, -12 * (4 - i))));
            p.drawEllipse(QPointF(x - (r - ri) / 3, y - (r - ri) / 3), ri, ri);
        }
        p.setBrush(Qt::NoBrush);
        break;
    }
    case 2:
        p.drawLine(QPointF(x - 5 * sx, y), QPointF(x + 5 * sx, y));
        p.drawLine(QPointF(x, y - 5 * sy), QPointF(x, y + 5 * sy));
        p.fillRect(QRectF(x - 2.5 * sx, y - 2.5 * sy, 5 * sx, 5 * sy), c);
        break;
    case 3:
        p.drawLine(QPointF(x - 4 * sx, y), QPointF(x + 4 * sx, y));
        p.drawLine(QPointF(x, y - 4 * sy), QPointF(x, y + 4 * sy));
        for (double d : {8.0, 6.0, 4.0}) p.drawEllipse(QPointF(x, y), d / 2 * sx, d / 2 * sy);
        break;
    default:
        p.drawEllipse(QPointF(x, y), 3 * sy, 3 * sy);
        break;
    }
}

void ChartPainter::DrawFrame(double x1, double y1, double x2, double y2, std::optional<Colour> fill, Colour c1,
                             Colour c2)
{
    // The fill precedes the edges, or it would cover them. Without a fill colour, what lies
    // underneath stays visible. c1 is for the left and bottom edges, c2 for the top and right.
    if (fill) FillRect(y1, x1, y2, x2, *fill);
    DrawLine(y1, x1, y2, x1, c1);
    DrawLine(y2, x1, y2, x2, c1);
    DrawLine(y1, x1, y1, x2, c2);
    DrawLine(y1, x2, y2, x2, c2);
}

void ChartPainter::DrawSay(int angle, int gapX, int gapY, double y, double x, const std::string &text,
                           Colour colour, const FontSpec &font)
{
    if (text.empty()) return;
    const QFont f = qFont(font, sx, sy);
    const QFontMetrics fm(f);
    p.setFont(f);
    p.setPen(qColor(colour));
    const double rad = angle * M_PI / 180;
    // Rounding to nine decimals turns the tiny remainders of sine and cosine at right angles into
    // exact zeros, which the test on dy below depends on.
    const double dx = (textWidth(font, "B") + gapX) * std::round(std::cos(rad) * 1e9) / 1e9;
    // y grows downwards on the page, so the minus makes angles run counter-clockwise: 90 climbs
    // and 270 goes down.
    const double dy = -(textHeight(font) + gapY) * std::round(std::sin(rad) * 1e9) / 1e9;
    const QString s = platform::ansiToUtf8(text);
    // Plain horizontal text is drawn in one call with the font's own letter widths. Any angle or
    // gap places the letters one by one, upright, at steps based on the width of "B". The ascent
    // turns the given top into the baseline Qt draws from.
    if (dy == 0 && dx > 0 && gapX == 0) {
        p.drawText(QPointF(x, y + fm.ascent()), s);
        return;
    }
    for (qsizetype i = 0; i < s.size(); ++i)
        p.drawText(QPointF(x + double(i) * dx, y + double(i) * dy + fm.ascent()), QString(s[i]));
}

} // namespace graphics
