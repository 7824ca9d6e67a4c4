// The numbers behind a chart: value conversion, axis-end rounding, the per-type
// transformation of the series (stacking, percentages, pie angles) and the scaling of the
// axes with their labels.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graphics/model/chart.h"

namespace graphics
{

// today is the Julian day dates count back from.
double ASNUMBER(const xbase::Value &v, int32_t today);
std::string ASSTRING(const xbase::Value &v);

// Rounds an axis end up to the next quarter of its leading power of ten.
double DETMAXVAL(double n, bool lSign = true);

// {maximum, minimum, sum, mean}; {0, 0, 0, 0} for no values.
std::array<double, 4> LimColumn(const std::vector<double> &values);

// Transforms the series for the chart's type and sets the axis's extremes.
void SetType(const TGraphData &graph, std::vector<std::vector<double>> &data, const std::vector<Series> &series,
             GraElemen &axis);

// Scales the X axis, then the left and (with right-axis series) the right Y axis.
void SetAxis(TGraphData &graph);

// The label the X axis's delta is multiplied by, per type.
double deltaFactor(int type);

// Blanks n labels after each kept one, from the second label on.
void skipLabels(std::vector<AxisLabel> &labels, int n);

// Relative comparisons for "divides exactly" and "falls short of".
bool nearlyWhole(double v);
bool fallsShort(double last, double max);

} // namespace graphics
