// The header-data analysis: how one header item of the selected relevés is distributed (the
// number of relevés per value or class), or the mean of a second item per value or class of
// the first. The result is drawn as a chart (through the caller's drawing) or saved as a
// tab-delimited file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"

namespace exporting
{

class ExportRun;

struct GraphOptions {
    std::string title;         // the window title; "" gives "Header data analysis"
    int xItem = 1;             // positions (from 1) in the item list
    bool sortLabels = true;    // without effect: the rows are always ordered by X
    bool excludeEmpty = true;
    double interval = 0;       // 0: no classes
    int yItem = 1;
    bool draw = true;          // false: save to a file
};

// One row of the work table: the X text (the item's width; classes wider) and the number of
// relevés and the Y value, kept at two decimals as their table stores them.
struct GraphRow {
    std::string x;
    long nr = 0;
    double y = 0;
};

// What the chart shows.
struct GraphChart {
    std::string caption, title, subtitle;
    std::vector<GraphRow> rows;
    double step = 1;
    std::string picture;
};

// The value axis's step and label picture for the largest value m.
struct AxisSteps {
    double step = 1;
    std::string picture;
};
AxisSteps GETVALUES(double m);

// The classes of interval i over the rows (ordered by X). Nothing after "Interval NOT
// correct". numeric: the X item is numeric (labels become the midpoints).
std::optional<std::vector<GraphRow>> INTERVAL(const std::vector<GraphRow> &rows, double i, bool numeric,
                                              int width, bool frequency);

// Writes the rows as the ".del" file.
bool EXPORTDATA(ExportRun &run, const std::string &path, const std::vector<GraphRow> &rows);

// The analysis over the selection. `draw` shows the chart; the export asks for its file.
// False when nothing was drawn or written.
bool GRAPHICS(ExportRun &run, const GraphOptions &options, const std::vector<core::DictRow> &items,
              const std::function<void(const GraphChart &)> &draw);

} // namespace exporting
