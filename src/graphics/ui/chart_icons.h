// The images of the chart window's chart buttons, drawn as tiny charts.
#pragma once

#include <QIcon>

#include <string>

namespace graphics::ui
{

// "Bars", "Lines", "Points", "Pie", "3D", "xGrid", "yGrid"; the theme's icon otherwise.
QIcon chartIcon(const std::string &bitmap);

} // namespace graphics::ui
