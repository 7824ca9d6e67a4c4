// The ecological spectra: parameters of the species list's ecological database over the
// species of the selected relevés, as numbers (mean, standard deviation, median, count per
// relevé or overall, written to a file) or as nominal classes (each species' share per
// class, shown in a table where classes may be grouped under an alternative legend).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace exporting
{

class ExportRun;

struct SpectraInfo {
    std::string e1Folder;
    std::string e2File = "pwexport.del";
    int e3Analysis = 1;        // 1 per relevé, 2 overall
    std::vector<int> e4Params; // positions (from 1) in the ecological database's items
    int e5Treat = 1;           // 1 nominal, 2 numerical
    bool e6Remove = false;     // remove non-numerical characters
    std::string e7Title;
};

// The nominal result: row 0 is the alternative legend (one cell per class), the other rows
// a relevé each (the overall row has an empty key).
struct SpectraTable {
    bool perReleve = true;
    std::vector<std::string> classes;
    std::vector<std::string> legend;
    std::vector<std::string> keys; // Str(relevé, 6); "" overall
    std::vector<std::vector<double>> shares;
    // The categories a legend gives (names in order of first appearance) and each row's sums
    // over them; the classes themselves without a legend.
    std::vector<std::string> categories() const;
    std::vector<double> values(size_t row) const;
    bool hasLegend() const;
};

// {mean, standard deviation, median, count}; all 0 for fewer than two values.
std::array<double, 4> CALCULATE(std::vector<double> values);
// The same over {value, how often}.
std::array<double, 4> calculateCounted(std::vector<std::pair<double, long>> values);

// With some legend cells filled and some empty: asks whether to go on ("No" is the default).
bool LEGENDOKE(const std::vector<std::string> &legend);

// Writes the nominal table to the file of the options.
bool writeSpectraTable(ExportRun &run, const SpectraInfo &info, const SpectraTable &table);

// The series of the chart: the rows (from 1) in marking order, or the current row.
struct SpectraChart {
    std::string caption;
    std::vector<std::string> categories;
    std::vector<std::string> seriesTitles;
    std::vector<std::vector<double>> series; // per series, per category
};
SpectraChart spectraChart(const SpectraInfo &info, const SpectraTable &table, const std::vector<size_t> &marked,
                          size_t current);

// The analysis. A numerical one writes its file; a nominal one hands its table to `show`
// (which exports or draws it). False when cancelled or nothing was written.
bool EXP_SPECTRA(ExportRun &run, const SpectraInfo &info, const std::function<void(SpectraTable &)> &show);

} // namespace exporting
