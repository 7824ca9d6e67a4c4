// Drawing a chart with QPainter: the one paint path of the screen, the clipboard image,
// the printer and the SVG and PDF files.
#pragma once

#include <QColor>
#include <QFont>

#include "graphics/model/layout.h"

class QPainter;

namespace graphics
{

QColor qColor(Colour c);
// The font the chart names, its width scaled by sx and its height by sy. The Windows faces
// are stood in for by their metric twins.
QFont qFont(const FontSpec &font, double sx = 1, double sy = 1);

class QtMeasure : public TextMeasure
{
public:
    QtMeasure(double sx = 1, double sy = 1) : sx_(sx), sy_(sy) {}
    int width(const FontSpec &font, std::string_view text) const override;
    int height(const FontSpec &font) const override;

private:
    double sx_, sy_;
};

// Rebuilds the view and paints the whole chart in the area (a control of width by height
// pixels paints in startRect). In print mode fonts and pens follow sx and sy and the
// background bitmap is left out.
void Paint3(TGraphData &graph, QPainter &painter, Rect area, double sx = 1, double sy = 1, bool print = false);
// Paints a control of this size.
void paintControl(TGraphData &graph, QPainter &painter, int width, int height);

} // namespace graphics
