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

#include "core/office.h"
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "graphics/ui/analysis_chart.h"
#include "xbase/runtime.h"

namespace analysis::ui
{

std::optional<AnalysisChoice> AnalyseDlg(QWidget *parent)
{
    QDialog d(parent);
    d.setObjectName("pq_analyse");
    d.setWindowTitle("Methods for analysing Permanent Plots");
    auto *layout = new QVBoxLayout(&d);
    auto *grid = new QGridLayout;
    auto *group = new QButtonGroup(&d);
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
        // The indicator analyses need the indicator values of the ecological database.
        if (number >= 13) {
            b->setEnabled(false);
            b->setToolTip("Not available yet");
        }
        grid->addWidget(b, (number - 1) % 7, (number - 1) / 7);
        ++number;
    }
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

void GRAPH(const SeriesResult &result)
{
    graphics::ui::AnalysisChart chart;
    chart.caption = "PQ-analyse";
    chart.title = result.title;
    chart.subtitle = result.axis;
    double largest = 0;
    for (size_t i = 0; i < result.labels.size(); ++i) {
        graphics::Row row{xbase::Value::character(result.labels[i])};
        for (const auto &s : result.data) {
            const double v = i < s.size() ? s[i] : 0;
            row.push_back(xbase::Value::number(v));
            largest = std::max(largest, v);
        }
        chart.rows.push_back(std::move(row));
    }
    const SeriesSteps steps = GETVALUES(largest);
    chart.step = steps.step;
    chart.picture = steps.picture;
    chart.columnsInView = std::max<int>(1, int(result.data.size()));
    chart.seriesTitles = result.series.empty() ? std::vector<std::string>{result.axis} : result.series;
    graphics::ui::openAnalysisChart(chart);
}

namespace
{

// A cell holding the separator or a quote is quoted, its quotes doubled.
std::string quoted(const std::string &cell)
{
    if (cell.find_first_of(";\"") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

} // namespace

bool Export2SprSh(const SeriesResult &result, const std::string &sortName)
{
    const std::string file = core::prompt().saveFile(
        "Save as...", "MS Excel files (*.xlsx)|*.xlsx|Semicolon delimited text files (*.csv)|*.csv|", {});
    if (file.empty()) return false;
    const bool excel = xbase::Lower(file).ends_with(".xlsx") || xbase::Lower(file).ends_with(".xls");
    if (excel) {
        std::string text;
        for (const std::string &line : seriesExportLines(result, sortName, '\t')) text += line + "\r\n";
        return core::WRITE2EXCEL(file, text, false).has_value();
    }
    SeriesResult cells = result;
    for (auto &s : cells.series) s = quoted(s);
    for (auto &l : cells.labels) l = quoted(l);
    cells.title = quoted(cells.title);
    cells.axis = quoted(cells.axis);
    std::FILE *f = std::fopen(file.c_str(), "wb");
    if (!f) {
        core::prompt().alert("Unable to create '" + file + "'!");
        return false;
    }
    bool ok = true;
    for (const std::string &line : seriesExportLines(cells, quoted(sortName), ';')) {
        const std::string out = line + "\r\n";
        ok = ok && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) core::prompt().alert("Unable to create '" + file + "'!");
    return ok;
}

void Analyse(const SeriesTable &table, const AnalysisChoice &choice, size_t row, const std::string &sortName)
{
    std::optional<SeriesResult> result;
    core::prompt().wait("Calculating...", {}, [&] { result = seriesAnalysis(table, choice.analysis, row); });
    if (!result) return;
    if (choice.chart)
        GRAPH(*result);
    else
        Export2SprSh(*result, sortName);
}

} // namespace analysis::ui
