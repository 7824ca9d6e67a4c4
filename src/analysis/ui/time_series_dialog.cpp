// The time-series analyses' dialog, chart and export (time_series_dialog.h).
#include "analysis/ui/time_series_dialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/office.h"
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "graphics/ui/analysis_chart.h"
#include "graphics/ui/gra_wnd.h"
#include "xbase/runtime.h"

namespace analysis::ui
{

// Lets the user pick a time-series analysis, computes it and shows the result as a chart or writes
// it to a file. Analyse takes the choice made in AnalyseDlg, has the SeriesResult calculated under
// a wait message and passes it to GRAPH or Export2SprSh. The choice carries the radio button's
// position in the dialog's list, and Analyse depends on the indicator analyses being the last two.
// For those the chart stays live after GRAPH returns: a handler on its window rebuilds the rows
// whenever another indicator is chosen.
std::optional<AnalysisChoice> AnalyseDlg(QWidget *parent)
{
    QDialog d(parent);
    d.setObjectName("pq_analyse");
    d.setWindowTitle("Methods for analysing Permanent Plots");
    auto *layout = new QVBoxLayout(&d);
    auto *grid = new QGridLayout;
    auto *group = new QButtonGroup(&d);
    // The order decides the analysis number, counted from 1; the strings are only object names.
    // "114" is thus analysis 2, and the two mean indicator entries are 13 and 14. Inserting or
    // moving an entry renumbers those after it, which Analyse would then misread.
    const std::pair<const char *, const char *> radios[] = {
        {"101", "Cover of selected species"},
        {"114", "Cover of selected species (+ total score)"},
        {"102", "Species richness"},
        {"103", "Species richness + cumulative species richness"},
        {"104", "Cover vegetation layer (%) "},
        {"105", "Cumulative species cover (%) "},
        {"107", "Qualitative change/difference value"},
        {"108", "Quantitative change/difference value"},
        {"111", "Qualitative similarity index"},
        {"113", "Quantitative similarity index"},
        {"115", "Qualitative dissimilarity index"},
        {"116", "Quantitative dissimilarity index"},
        {"109", "Mean qualitative indicator values"},
        {"110", "Mean quantitative indicator values"}};
    int number = 1;
    for (const auto &[id, caption] : radios) {
        auto *b = new QRadioButton(caption, &d);
        b->setObjectName(id);
        group->addButton(b, number);
        // Fills two columns of seven from top to bottom: number 7 lands in row 6, column 0, and
        // number 8 in row 0, column 1.
        grid->addWidget(b, (number - 1) % 7, (number - 1) / 7);
        ++number;
    }
    // One button of the exclusive group is checked from the start, so checkedId gives a real
    // analysis number even when the user clicks no radio button.
    group->button(1)->setChecked(true);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *graphics = new QPushButton("&Graphics", &d);
    graphics->setObjectName("1");
    graphics->setDefault(true);
    auto *save = new QPushButton("&Export", &d);
    save->setObjectName("117");
    save->setToolTip("Export results to a comma delimited file");
    auto *cancel = new QPushButton("&Cancel", &d);
    cancel->setObjectName("2");
    auto *help = new QPushButton("&Help", &d);
    help->setObjectName("998");
    for (QPushButton *b : {graphics, save, cancel, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // The handlers capture this by reference, which holds because they run only inside exec below,
    // while the locals still exist.
    std::optional<AnalysisChoice> choice;
    QObject::connect(graphics, &QPushButton::clicked, &d, [&] {
        choice = AnalysisChoice{group->checkedId(), true};
        d.accept();
    });
    QObject::connect(save, &QPushButton::clicked, &d, [&] {
        choice = AnalysisChoice{group->checkedId(), false};
        d.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &d, [] { core::ui::MYHELPTOPIC(130); });
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return choice;
}

namespace
{

// The rows of the chart: every series per label, or with tabs the chosen indicator's.
std::vector<graphics::Row> chartRows(const SeriesResult &result, std::optional<size_t> tab, double &largest)
{
    std::vector<graphics::Row> rows;
    // Starts at zero, so an empty result, or one with only negative values, reports 0 as its
    // largest value.
    largest = 0;
    for (size_t i = 0; i < result.labels.size(); ++i) {
        graphics::Row row{xbase::Value::character(result.labels[i])};
        for (size_t s = 0; s < result.data.size(); ++s) {
            if (tab && s != *tab) continue;
            // A series shorter than the label list counts as 0 for the missing points, which keeps
            // the rows equally long.
            const double v = i < result.data[s].size() ? result.data[s][i] : 0;
            row.push_back(xbase::Value::number(v));
            largest = std::max(largest, v);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string titleFor(const SeriesResult &result, std::optional<size_t> tab)
{
    // Without a tab, or with one that has no series name, the plain title is used.
    if (!tab || *tab >= result.series.size()) return result.title;
    return result.title + " voor " + xbase::Lower(result.series[*tab]);
}

std::function<std::string(double)> labelOf(const std::string &picture)
{
    // The picture is copied into the function, because the axis keeps calling it after the
    // caller's string is gone.
    return [picture](double v) { return xbase::Transform(xbase::Value::number(v), picture); };
}

} // namespace

void GRAPH(const SeriesResult &result, bool tabs)
{
    graphics::ui::AnalysisChart chart;
    chart.caption = "PQ-analyse";
    const std::optional<size_t> first = tabs ? std::optional<size_t>(0) : std::nullopt;
    chart.title = titleFor(result, first);
    chart.subtitle = result.axis;
    double largest = 0;
    chart.rows = chartRows(result, first, largest);
    // The step and the number picture come from the largest value actually charted; with tabs that
    // is the first indicator's alone.
    const SeriesSteps steps = GETVALUES(largest);
    chart.step = steps.step;
    chart.picture = steps.picture;
    if (tabs) {
        // This maximum is given once for the tabbed chart; the handler below replaces step and
        // labels but sets no new maximum.
        chart.max = 12;
        chart.tabs = result.series;
        chart.columnsInView = 1;
        chart.seriesTitles = {result.axis};
    } else {
        // Stays at least 1 when the result holds no series.
        chart.columnsInView = std::max<int>(1, int(result.data.size()));
        chart.seriesTitles = result.series.empty() ? std::vector<std::string>{result.axis} : result.series;
    }
    // The window outlives this call, so the handler set below holds its own copy of the result
    // rather than a reference to the caller's.
    graphics::ui::GraWnd *wnd = graphics::ui::openAnalysisChart(chart);
    if (!tabs) return;
    // Choosing an indicator recomputes the values, the step, the picture and the title.
    wnd->bMethod = [wnd, result](int i) {
        // A negative index means no indicator is selected; the chart then stays as it is.
        if (i < 0) return;
        graphics::TGraphData &g = wnd->data();
        double top = 0;
        g.oData = graphics::GraServer(chartRows(result, size_t(i), top));
        const SeriesSteps s = GETVALUES(top);
        g.oAxisYL.nStepOne = s.step;
        g.oAxisYL.bToLabel = labelOf(s.picture);
        g.oTitle.cText = titleFor(result, size_t(i));
    };
}

namespace
{

// A cell holding the separator or a quote is quoted, its quotes doubled.
std::string quoted(const std::string &cell)
{
    // A cell such as 5" pot becomes "5"" pot", while a cell with neither character is returned
    // unchanged.
    if (cell.find_first_of(";\"") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

bool Export2SprSh(const SeriesResult &result, const std::string &sortName, bool indicator)
{
    const std::string file = core::prompt().saveFile(
        "Save as...", "MS Excel files (*.xlsx)|*.xlsx|Semicolon delimited text files (*.csv)|*.csv|", {});
    if (file.empty()) return false;
    // The test ignores case, so PLOT.XLSX counts as Excel. A name with another extension, or none,
    // is written as semicolon-delimited text.
    const bool excel = xbase::Lower(file).ends_with(".xlsx") || xbase::Lower(file).ends_with(".xls");
    if (excel) {
        std::string text;
        for (const std::string &line : seriesExportLines(result, sortName, '\t', indicator)) text += line + "\r\n";
        return core::WRITE2EXCEL(file, text, false).has_value();
    }
    // Quoting is done on a copy, cell by cell, before the lines are joined: afterwards a semicolon
    // inside a label could not be told from a separator.
    SeriesResult cells = result;
    for (auto &s : cells.series) s = quoted(s);
    for (auto &l : cells.labels) l = quoted(l);
    cells.title = quoted(cells.title);
    cells.axis = quoted(cells.axis);
    // Binary mode keeps the explicit CR LF endings from being translated a second time on Windows.
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) {
        core::prompt().alert("Unable to create '" + file + "'!");
        return false;
    }
    bool ok = true;
    for (const std::string &line : seriesExportLines(cells, quoted(sortName), ';', indicator)) {
        const std::string out = line + "\r\n";
        // After the first short write the remaining lines are skipped, since ok is tested before
        // fwrite.
        ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    }
    // fclose stands first so that the file is closed even after a failed write; it can itself fail
    // when the last buffered data is flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) core::prompt().alert("Unable to create '" + file + "'!");
    return ok;
}

void Analyse(const SeriesTable &table, const AnalysisChoice &choice, size_t row, const std::string &sortName)
{
    // Analyses 13 and 14 become indicator analyses 1 and 2, which cover the table without using
    // row; numbers 1 to 12 go to seriesAnalysis with the selected row.
    const bool indicator = choice.analysis >= 13;
    std::optional<SeriesResult> result;
    core::prompt().wait("Calculating...", {}, [&] {
        result = indicator ? indicatorAnalysis(table, choice.analysis - 12) : seriesAnalysis(table, choice.analysis, row);
    });
    // Either calculation can come back empty, in which case neither chart nor file is made.
    if (!result) return;
    if (choice.chart)
        GRAPH(*result, indicator);
    else
        Export2SprSh(*result, sortName, indicator);
}

} // namespace analysis::ui
