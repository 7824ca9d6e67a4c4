// The state of one paint: the chart, the painter, the layout and the mapping, with the
// drawing primitives every part of the paint uses.
#pragma once

#include <QPainter>

#include <string>
#include <vector>

#include "graphics/model/layout.h"
#include "graphics/paint.h"

namespace graphics
{

struct ValueLabel {
    double x = 0, y = 0;
    std::string text;
    Colour colour = 0;
    FontSpec font;
};

class ChartPainter
{
public:
    ChartPainter(TGraphData &graph, QPainter &painter, double sx, double sy, bool print);

    void paint(Rect area);

    // Primitives.
    void DrawLine(double y1, double x1, double y2, double x2, Colour colour, int width = 1, bool dotted = false);
    void DrawBar(double x, double y, double height, double width, int depth, Colour colour, bool fill,
                 int penWidth = 1, bool dotted = false);
    void DrawPoint(double x, double y, Colour colour, int style);
    void DrawPoly(const std::vector<PointF> &points, Colour colour);
    void DrawFrame(double x1, double y1, double x2, double y2, std::optional<Colour> fill, Colour c1, Colour c2);
    void FillRect(double top, double left, double bottom, double right, Colour colour);
    // Text with its top-left corner at (x, y); angle 270 stacks the characters downwards.
    void DrawSay(int angle, int gapX, int gapY, double y, double x, const std::string &text, Colour colour,
                 const FontSpec &font);
    int textWidth(const FontSpec &font, const std::string &text) const { return measure.width(font, text); }
    int textHeight(const FontSpec &font) const { return measure.height(font); }
    int pen(int width) const;

    // Parts of the paint (draw_data.cpp).
    void DrawData();
    void DrawPie(Rect r, bool noSide);

    TGraphData &g;
    QPainter &p;
    double sx, sy;
    bool print;
    QtMeasure measure;
    PageLayout page;
    std::vector<ValueLabel> labels;

private:
    void drawBackground(Rect area);
    void drawFrame();
    void drawTitle(const GraElemen &t, const TextPlace &place);
    void drawLegend();
    void drawPies();
    void drawAxes();
    void drawHorizontalAxis(const GraElemen &ax, const Mapper &m);
    void drawVerticalAxis(const GraElemen &ax, const Mapper &m, bool right);
    void drawFreeTexts();
    void drawLabels();
    void drawSeriesSet(const std::vector<Series> &series, std::vector<std::vector<double>> &data,
                       const GraElemen &axis, const Mapper &m, int barsBefore, int barsTotal);
};

} // namespace graphics
