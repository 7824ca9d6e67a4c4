// The chart window of the analyses (header data, ecological spectra, time series): all
// open it alike, with the options of [Graphs], a value axis from 0 in the analysis's step
// and picture, the same fonts and colours, and [Graphs] written back when it closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "graphics/model/gra_server.h"

class QWidget;

namespace graphics::ui
{

class GraWnd;

struct AnalysisChart {
    std::string caption; // the window title
    std::vector<Row> rows; // {X label, value 1, value 2, ...}
    std::string title, subtitle;
    double step = 0;
    std::string picture = "999,999";
    std::optional<double> max; // the value axis's top; the data's maximum when not given
    int columnsInView = 1;
    std::vector<std::string> seriesTitles; // the columns' titles; the server's names when empty
    std::vector<std::string> tabs;         // the combo box of the tool bar
    std::string iniFile;                   // [Graphs]; the program's settings file when empty
};

// The top of the value axis: the largest value or positive row sum, so stacked rows fit.
double analysisMaximum(const std::vector<Row> &rows);

GraWnd *openAnalysisChart(const AnalysisChart &chart, QWidget *parent = nullptr);

} // namespace graphics::ui
