// Renders charts to SVG and images for the drawing tests, and reads the SVG back.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <vector>

#include "graphics/paint.h"

namespace graphics_test
{

// Draws a chart through graphics::paintControl, either into an SVG held in memory or into a pixel
// image, and turns the SVG back into data that can be counted. The usual path is renderSvg, then
// readSvg, then checks on the fill counts and texts of SvgShapes; renderImage serves checks on
// single pixels. Both renderers take the chart by non-const reference, so a test that needs an
// untouched chart keeps its own copy.
constexpr int kWidth = 640, kHeight = 480;

struct SvgShapes {
    std::map<std::string, int> fills; // shapes per fill colour ("#8080ff")
    std::vector<std::string> texts;
    int count(const std::string &text) const
    {
        int n = 0;
        for (const std::string &t : texts) n += t == text;
        return n;
    }
};

inline QByteArray renderSvg(graphics::TGraphData &g)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kWidth, kHeight));
    svg.setViewBox(QRect(0, 0, kWidth, kHeight));
    QPainter p(&svg);
    graphics::paintControl(g, p, kWidth, kHeight);
    // Ending the painter completes the SVG document; data taken from the buffer before this would
    // be cut short.
    p.end();
    return buffer.data();
}

// Every shape with its fill (its own or its group's) and every text.
inline SvgShapes readSvg(const QByteArray &data)
{
    SvgShapes out;
    QXmlStreamReader xml(data);
    // Stack of inherited fills. Each g pushes its own fill or the one around it, and its end tag
    // pops it, so back() has a value even outside the groups.
    std::vector<QString> fills{"none"};
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const auto attrs = xml.attributes();
            QString fill = attrs.hasAttribute("fill") ? attrs.value("fill").toString() : fills.back();
            if (name == "g") {
                fills.push_back(fill);
            } else if (name == "text") {
                out.texts.push_back(xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString());
            } else if (name == "rect" || name == "path" || name == "polygon" || name == "ellipse" ||
                       name == "circle") {
                out.fills[fill.toLower().toStdString()]++;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            fills.pop_back();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

inline QImage renderImage(graphics::TGraphData &g, int w = kWidth, int h = kHeight)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    graphics::paintControl(g, p, w, h);
    p.end();
    return image;
}

} // namespace graphics_test
