// Combining subplots into plots: the relevés that share a value of the plot field (and have a
// subplot value) become one new relevé per plot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace database
{

// _SUBPLOTS2PLOTS on the one open database, the fields by name: covers averaged over the
// subplots, or summed with `sum`; numeric header values equal to `missing` do not count. True
// when the new relevés are in; the subplot relevés stay.
bool _SUBPLOTS2PLOTS(const std::string &plotField, const std::string &subplotField, bool sum,
                     std::optional<double> missing);

// What "Subplot2Plot" shows and returns.
struct SubplotsForm {
    std::vector<std::string> labels, names; // the header fields from the second on
    int plot = -1, subplot = -1;            // 101, 102
    bool sum = false;                       // 103 "Sum" / 105 "Average"
    std::string missing = "-999";           // 107
};

class SubplotsWindow
{
  public:
    virtual ~SubplotsWindow() = default;
    // True when "&Combine" closed the dialog (two different fields chosen).
    virtual bool show(SubplotsForm &form) = 0;
};
void installSubplotsWindow(SubplotsWindow *window); // the caller keeps ownership

// SUBPLOTS2PLOTS: the menu command.
void SUBPLOTS2PLOTS();

} // namespace database
