// Charts over small tables of values for the model's tests.
#pragma once

#include <string>
#include <vector>

#include "graphics/model/chart.h"

namespace graphics_test
{

// One row per X label "r1", "r2" ... with the given series values (series[s][row]).
inline graphics::TGraphData chartOf(const std::vector<std::vector<double>> &series, int type = graphics::kBars)
{
    std::vector<graphics::Row> rows;
    const size_t n = series.empty() ? 0 : series.front().size();
    for (size_t r = 0; r < n; ++r) {
        graphics::Row row{xbase::Value::character("r" + std::to_string(r + 1))};
        for (const auto &s : series) row.push_back(xbase::Value::number(s[r]));
        rows.push_back(std::move(row));
    }
    graphics::TGraphData g{graphics::GraServer(std::move(rows))};
    g.AutoData();
    g.nType = type;
    return g;
}

inline std::string trimmed(const std::string &s)
{
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace graphics_test
