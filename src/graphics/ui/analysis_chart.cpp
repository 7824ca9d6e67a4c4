// The analyses' chart window (analysis_chart.h).
#include "graphics/ui/analysis_chart.h"

#include <algorithm>

#include "graphics/graph_settings.h"
#include "graphics/model/scale.h"
#include "graphics/ui/gra_wnd.h"
#include "graphics/ui/tgraph.h"
#include "xbase/runtime.h"

namespace graphics::ui
{

// Opens the analyses' chart window with a fixed value axis. analysisMaximum skips the label in
// column 0, counts non-numbers as 0 and adds up just the positive values of a row: 30, -10 and 50
// give 80, and no rows give 0. openAnalysisChart first applies the stored settings, then puts its
// own choices over them, and shows the window last.
double analysisMaximum(const std::vector<Row> &rows)
{
    double top = 0;
    for (const Row &row : rows) {
        double sum = 0;
        for (size_t i = 1; i < row.size(); ++i) {
            const double v = row[i].isNumber() ? row[i].num() : 0;
            top = std::max(top, v);
            if (v > 0) sum += v;
        }
        top = std::max(top, sum);
    }
    return top;
}

GraWnd *openAnalysisChart(const AnalysisChart &chart, QWidget *parent)
{
    auto *wnd = new GraWnd(1, 1, 35, 100, chart.caption, GraServer(chart.rows), false, parent);
    TGraphData &g = wnd->data();
    const std::string ini = chart.iniFile.empty() ? chartIniFile() : chart.iniFile;
    // This has to come before the assignments below, which would otherwise be overwritten by the
    // stored settings.
    applyGraphSettings(g, readGraphSettings(ini));
    g.oAxisX.lDottedGrid = g.oAxisYL.lDottedGrid = false;
    g.nRowView = 100;
    g.nColView = std::max(1, chart.columnsInView);
    g.oAxisX.cText.clear();
    g.oAxisYL.cText.clear();
    g.oAxisYR.cText.clear();
    g.lPopUp = true;
    g.oLegend.lShow = true;
    g.oLegend.nClrT = 4934475;
    g.nClrBack = rgb(212, 208, 200);
    g.oTitle.cText = chart.title;
    g.oSubTitle.cText = chart.subtitle;
    g.oTitle.oFontT = {"Times New Roman", 16, true};
    g.oSubTitle.oFontT = {"Times New Roman", 13, true};
    g.oTitle.nClrT = g.GetClrWheel(4);
    g.oSubTitle.nClrT = g.GetClrWheel(8);
    g.oSubTitle.nAlign = kAliLeft;
    for (GraElemen *axis : {&g.oAxisX, &g.oAxisYL}) {
        axis->nClrT = axis->nClrL = axis->nClrAxis = g.GetClrWheel(4);
    }
    GraElemen &y = g.oAxisYL;
    y.lAutoSize = false;
    y.nAxisMin = 0;
    // A given maximum wins, even when it is smaller than the data.
    y.nAxisMax = chart.max ? *chart.max : analysisMaximum(chart.rows);
    y.nStepOne = chart.step;
    // The picture is copied into the function, because the axis goes on making labels after chart
    // is gone.
    y.bToLabel = [picture = chart.picture](double v) {
        return xbase::Transform(xbase::Value::number(v), picture);
    };
    g.AutoData();
    // Extra titles or extra columns are passed over; the shorter list ends the loop.
    for (size_t i = 0; i < chart.seriesTitles.size() && i < g.aColumns.size(); ++i)
        g.aColumns[i].cTitle = chart.seriesTitles[i];
    // ini is captured by value, so the settings go back to the file they were read from.
    wnd->onClose = [ini](GraWnd &w) { SAVE2INI(w.data(), ini); };
    wnd->Activate(chart.tabs);
    return wnd;
}

} // namespace graphics::ui
