// The chart options kept in [Graphs] of the settings file: read when a chart window opens,
// written back when it closes, so the next chart looks like the last one.
#pragma once

#include <string>

#include "graphics/model/chart.h"

namespace graphics
{

struct GraphSettings {
    bool l3D = false;
    int type = kLines;
    bool inverted = false;
    bool xGrid = false;
    bool yGrid = true;
};

// The program's settings file; "" before it is known.
std::string chartIniFile();
GraphSettings readGraphSettings(const std::string &iniFile);
void applyGraphSettings(TGraphData &graph, const GraphSettings &settings);
// Writes the five options of the chart into [Graphs].
void SAVE2INI(const TGraphData &graph, const std::string &iniFile);

} // namespace graphics
