// [Graphs] of the settings file.
#include "graphics/graph_settings.h"

#include <charconv>

#include "core/access.h"
#include "core/globals.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

namespace graphics
{

namespace
{

// The reader and SAVE2INI share this name, so a saved option is found again in the same section.
constexpr const char *kSection = "Graphs";

// Reads a whole number from the front of the text: "2" and "2abc" both give 2. Missing,
// non-numeric or overflowing text leaves v at 0, which the flags take as off.
int number(const std::string &iniFile, const char *key)
{
    const std::string text = xbase::AllTrim(core::readSetting(iniFile, kSection, key));
    int v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

std::string chartIniFile()
{
    const core::ACCESS *access = core::OACCESS();
    // The empty name makes both the reader and SAVE2INI return early.
    return access ? access->cIniFile : std::string();
}

GraphSettings readGraphSettings(const std::string &iniFile)
{
    GraphSettings s;
    // Without a file the defaults of the struct stand: lines, with the y grid on.
    if (iniFile.empty()) return s;
    s.l3D = number(iniFile, "3D") == 1;
    s.type = number(iniFile, "Type");
    // A type the chart does not know draws lines, as a missing key does.
    if (s.type < kBars || s.type > kArea) s.type = kLines;
    // Each flag is on for exactly 1; a stored 2 counts as off.
    s.inverted = number(iniFile, "Inversie") == 1;
    s.xGrid = number(iniFile, "XGrid") == 1;
    s.yGrid = number(iniFile, "YLGrid") == 1;
    return s;
}

void applyGraphSettings(TGraphData &graph, const GraphSettings &settings)
{
    graph.l3D = settings.l3D;
    graph.nType = settings.type;
    graph.lAxisInv = settings.inverted;
    graph.oAxisX.lGrid = settings.xGrid;
    graph.oAxisYL.lGrid = settings.yGrid;
}

void SAVE2INI(const TGraphData &graph, const std::string &iniFile)
{
    if (iniFile.empty()) return;
    // Must stay "1" and "0", since readGraphSettings compares the parsed number with 1.
    auto flag = [](bool b) { return b ? "1" : "0"; };
    platform::writeProfileString(iniFile, kSection, "3D", flag(graph.l3D));
    platform::writeProfileString(iniFile, kSection, "Type", std::to_string(graph.nType));
    platform::writeProfileString(iniFile, kSection, "Inversie", flag(graph.lAxisInv));
    platform::writeProfileString(iniFile, kSection, "XGrid", flag(graph.oAxisX.lGrid));
    platform::writeProfileString(iniFile, kSection, "YLGrid", flag(graph.oAxisYL.lGrid));
}

} // namespace graphics
