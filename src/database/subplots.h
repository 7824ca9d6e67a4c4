// Combining subplots into plots: the relevés that share a value of the plot field (and have a
// subplot value) become one new relevé per plot.
#pragma once

#include <optional>
#include <string>

namespace database
{

// _SUBPLOTS2PLOTS on the one open database, the fields by name: covers averaged over the
// subplots, or summed with `sum`; numeric header values equal to `missing` do not count. True
// when the new relevés are in; the subplot relevés stay.
bool _SUBPLOTS2PLOTS(const std::string &plotField, const std::string &subplotField, bool sum,
                     std::optional<double> missing);

} // namespace database
