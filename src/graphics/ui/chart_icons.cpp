// Chart button images (chart_icons.h).
#include "graphics/ui/chart_icons.h"

#include <QPainter>
#include <QPixmap>

#include "core/ui/bar_button.h"

namespace graphics::ui
{

// Draws the known chart buttons on a 20 by 20 pixmap and passes any other name on to bitmapIcon.
// Names are compared exactly, including case.
QIcon chartIcon(const std::string &bitmap)
{
    constexpr int n = 20;
    QPixmap pixmap(n, n);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(128, 128, 255), orange(255, 100, 10), green(50, 200, 50);
    if (bitmap == "Bars") {
        p.fillRect(3, 9, 4, 9, blue);
        p.fillRect(8, 4, 4, 14, orange);
        p.fillRect(13, 11, 4, 7, green);
    } else if (bitmap == "Lines") {
        p.setPen(QPen(blue, 2));
        p.drawPolyline(QPolygon({QPoint(2, 15), QPoint(7, 8), QPoint(12, 12), QPoint(18, 3)}));
    } else if (bitmap == "Points") {
        p.setBrush(orange);
        p.setPen(Qt::NoPen);
        for (QPoint pt : {QPoint(4, 14), QPoint(9, 7), QPoint(14, 11), QPoint(17, 4)}) p.drawEllipse(pt, 2, 2);
    } else if (bitmap == "Pie") {
        p.setPen(Qt::black);
        p.setBrush(blue);
        // Qt counts in sixteenths of a degree, and a negative span runs clockwise. The sectors go
        // from 90 to -30, on to -180 and from 180 back to 90: 120, 150 and 90 degrees, together a
        // full circle.
        p.drawPie(QRect(2, 2, 16, 16), 90 * 16, -120 * 16);
        p.setBrush(orange);
        p.drawPie(QRect(2, 2, 16, 16), -30 * 16, -150 * 16);
        p.setBrush(green);
        p.drawPie(QRect(2, 2, 16, 16), 180 * 16, -90 * 16);
    } else if (bitmap == "3D") {
        p.setPen(Qt::black);
        p.setBrush(blue);
        p.drawRect(3, 7, 10, 10);
        p.setBrush(QColor(62, 64, 255));
        // The side and top faces share their corners with the 10 by 10 front and are moved 4 right
        // and 4 up.
        p.drawPolygon(QPolygon({QPoint(13, 7), QPoint(17, 3), QPoint(17, 13), QPoint(13, 17)}));
        p.setBrush(QColor(94, 96, 255));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(7, 3), QPoint(17, 3), QPoint(13, 7)}));
    } else if (bitmap == "yGrid" || bitmap == "xGrid") {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // The lines come at 5, 10 and 15, upright for "yGrid" and level for "xGrid".
        for (int i = 5; i < n; i += 5)
            bitmap == "yGrid" ? p.drawLine(i, 2, i, 17) : p.drawLine(2, i, 17, i);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(2, 2, 2, 18);
        p.drawLine(2, 18, 18, 18);
    } else {
        p.end();
        return core::ui::bitmapIcon(bitmap);
    }
    // Painting ends before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace graphics::ui
