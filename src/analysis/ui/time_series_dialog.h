// The analyses of the time-series table: the dialog "pq_analyse" that picks one, and its
// run as a chart ("PQ-analyse") or as a spreadsheet or semicolon-delimited file.
#pragma once

#include <optional>
#include <string>

#include "analysis/time_series.h"

class QWidget;

namespace analysis::ui
{

struct AnalysisChoice {
    int analysis = 1;
    bool chart = true; // false: export
};

// The dialog; nothing when cancelled.
std::optional<AnalysisChoice> AnalyseDlg(QWidget *parent = nullptr);

// Runs an analysis of the table for the dialog's row: a chart window or the export.
void Analyse(const SeriesTable &table, const AnalysisChoice &choice, size_t row, const std::string &sortName);

// The chart window of a result; with tabs (the indicator analyses) one indicator at a time,
// chosen in the tool bar's combo box.
void GRAPH(const SeriesResult &result, bool tabs = false);
// Writes the result as the user names it: an Excel name through WRITE2EXCEL, another as
// semicolon-delimited text. False when nothing was written.
bool Export2SprSh(const SeriesResult &result, const std::string &sortName, bool indicator = false);

} // namespace analysis::ui
