// The time-series analysis of a permanent plot: the relevés of the header browse (repeated
// records of one plot, in the browse's order) as a species-by-relevé table, and the
// analyses of the series drawn as charts or written as a table: covers of chosen species,
// species richness, total and summed cover, and the change and (dis)similarity between
// consecutive relevés.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace analysis
{

struct SeriesTable {
    struct Row {
        bool marked = false;
        std::string key;                 // Str(species, 5) + Str(layer, 1)
        std::string name;                // the species name with its layer suffix
        std::vector<std::string> codes;  // per relevé, blank when absent
        std::array<std::string, 6> eco;  // the three sociological groups, the two habitat groups, red list
    };
    std::vector<std::string> labels; // per relevé: the sort field's value in its picture
    std::vector<std::string> scales; // per relevé: its cover scale
    std::vector<double> totCover;    // per relevé: COV_TOTAL when above 0, else COV_HERBS
    std::vector<Row> rows;
};

struct SeriesResult {
    std::string title, axis;
    std::vector<std::string> series; // names; empty for a single unnamed series
    std::vector<std::string> labels; // per value: relevés, or pairs "previous - next"
    std::vector<std::vector<double>> data;
};

// The analyses 1 to 12 for the table (row: the dialog's row, counted as marked when none
// is). Covers are percentages in each relevé's own scale.
std::optional<SeriesResult> seriesAnalysis(const SeriesTable &table, int analysis, size_t row);

// The analyses 13 and 14: the mean indicator values of every relevé (method 1 presence,
// 2 cover-weighted), one series per indicator of the ecological database, its names the
// series names. A relevé without a value for an indicator gets 0.
std::optional<SeriesResult> indicatorAnalysis(const SeriesTable &table, int method);

// M / (A + B - M) over two lists of {key, value}: A and B their sums, M the sum of the
// smaller values of the keys both hold.
double Index(const std::vector<std::pair<std::string, double>> &a,
             const std::vector<std::pair<std::string, double>> &b);

std::string RodeLijst(const std::string &code);

// The value axis's step and picture for the largest value: above 100 from 12.5 up to 125,
// doubling both.
struct SeriesSteps {
    double step = 1;
    std::string picture;
};
SeriesSteps GETVALUES(double largest);

// Sorts the rows on a column from the name column (2) on: the name ascending, a later
// column (3 + relevé, then the groups) descending, as text.
void SORT(SeriesTable &table, int column);

// The lines of the exported result (cells separated by `sep`).
// Analyses 13 and 14 (indicator) start the heading with an empty cell and write the axis
// text after each indicator's name.
std::vector<std::string> seriesExportLines(const SeriesResult &result, const std::string &sortName, char sep,
                                           bool indicator = false);

} // namespace analysis
