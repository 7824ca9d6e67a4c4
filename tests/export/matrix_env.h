// The small fixture of the matrix writers: a list with layers (or one without), relevés 12
// and 345 on scale "01" (r + 1 2 3 4 5) and a relevé of the selection that is not found.
#pragma once

#include "export_env.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace export_test
{

inline std::string rep(const std::string &s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

inline std::string pad(std::string s, size_t n)
{
    s.resize(n, ' ');
    return s;
}

class MatrixExport : public ::testing::Test
{
  protected:
    ExportEnv env;
    Meter meter;
    bool cancel = false;

    const std::vector<Species> kList = {{1, "QUERROB", "Quercus robur"},
                                        {2, "CORYAVE", "Corylus avellana"},
                                        {3, "FAGUSYL", "Fagus sylvatica"}};

    bool withLayers = true;

    // A scale row {code, name, identity, then code and percentage per class}.
    static core::DictRow scaleRow(const std::string &code,
                                  std::vector<std::pair<const char *, double>> classes)
    {
        core::DictRow row = {Value::character(code), Value::character("Scale " + code),
                             Value::character("Scale " + code)};
        for (const auto &[c, perc] : classes) {
            row.push_back(Value::character(xbase::PadR(c, 2))); // as the table stores them
            row.push_back(Value::number(perc, 5, 1));
        }
        return row;
    }
    // Scales "01" (r + 1 2 3 4 5), "02" (two-character codes) and "08" (Domin) replace the
    // loaded rows of those codes.
    void loadScales()
    {
        auto &rows = env.global().aHelpLst.at(0);
        const std::vector<core::DictRow> mine = {
            scaleRow("01", {{"r", 1}, {"+", 2}, {"1", 3}, {"2", 13}, {"3", 38}, {"4", 68}, {"5", 88}}),
            scaleRow("02", {{"r", 1},
                            {"+", 2},
                            {"1", 3},
                            {"2m", 4},
                            {"2a", 8},
                            {"2b", 18},
                            {"3", 38},
                            {"4", 68},
                            {"5", 88}}),
            scaleRow("08", {{"+", 0.1}, {"1", 0.3}, {"2", 0.7}, {"3", 2.5}, {"4", 7}, {"5", 18}})};
        for (const auto &row : mine) {
            const auto same = [&](const core::DictRow &r) {
                return !r.empty() && r[0].str() == row[0].str();
            };
            rows.erase(std::remove_if(rows.begin(), rows.end(), same), rows.end());
            rows.push_back(row);
        }
    }

    // Relevé 12: oak 1 in layer 1, hazel r in layer 4; relevé 345: oak + in layer 1, beech 5 in layer 6.
    void SetUp() override
    {
        loadScales();
        if (withLayers)
            env.speciesList(kList);
        else
            env.speciesList({{1, "QUERROBU", "Quercus robur"}, {2, "CORYAVEL", "Corylus avellana"}}, false,
                            false);
        DbShape shape;
        shape.extraAbu = {{"HEIGHT", 'N', 5, 1}};
        env.database("Alpha",
                     {{12, {{1, "1", 1, 12.5}, {2, "r", 4, 3}}, {}, "01"},
                      {345, {{1, "+", 1, 7}, {3, "5", 6, 20}}, {}, "01"}},
                     shape);
        env.select({{12, "Alpha"}, {99, "Alpha"}, {345, "Alpha"}});
    }

    // A database "Wide" of `n` relevés numbered from 1, each with one row of species 1.
    void manyReleves(long n, const std::string &scale, const std::string &code)
    {
        std::vector<Plot> plots;
        std::vector<std::pair<long, std::string>> sel;
        for (long r = 1; r <= n; ++r) {
            plots.push_back({r, {{1, code, 1}}, {}, scale});
            sel.emplace_back(r, "Wide");
        }
        env.database("Wide", plots);
        env.select(sel);
    }

    std::string file(const std::string &name) { return ExportEnv::slurp(env.out() + name); }
};

} // namespace export_test
