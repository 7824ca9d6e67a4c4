// The time-series analyses' dialog, its chart window and its two export forms.
#include "core_ui/drive.h"

#include "analysis/ui/time_series_dialog.h"
#include "core/prompt.h"
#include "graphics/ui/gra_wnd.h"
#include "graphics/ui/tgraph.h"
#include "support/command_output.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

analysis::SeriesResult result()
{
    analysis::SeriesResult r;
    r.title = "Soortenrijkdom per opname + cumulatieve soortenrijkdom";
    r.axis = "Soortenrijkdom per opname";
    r.series = {"Soortenrijkdom", "Cumulatieve; soortenrijkdom"};
    r.labels = {"2001", "2002"};
    r.data = {{2, 3}, {2, 4}};
    return r;
}

TEST(TimeSeriesDialog, ChoosesAnAnalysisOrCancels)
{
    whenShown([](QWidget *d) {
        EXPECT_EQ(d->objectName(), "pq_analyse");
        EXPECT_EQ(d->windowTitle(), "Methods for analysing Permanent Plots");
        const std::pair<const char *, const char *> captions[] = {
            {"101", "Cover of selected species"}, {"108", "Quantitative change/difference value"},
            {"116", "Quantitative dissimilarity index"}, {"1", "&Graphics"}, {"117", "&Export"}, {"2", "&Cancel"},
            {"998", "&Help"}};
        for (const auto &[id, caption] : captions)
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
            }
        EXPECT_TRUE(child<QRadioButton>(d, "101")->isChecked());
        EXPECT_EQ(child<QWidget>(d, "117")->toolTip(), "Export results to a comma delimited file");
        drive::snapshot(d, "pq_analyse");
        click(d, "113");
        click(d, "117");
    });
    auto choice = analysis::ui::AnalyseDlg();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->analysis, 10);
    EXPECT_FALSE(choice->chart);
    whenShown([](QWidget *d) { click(d, "2"); });
    EXPECT_FALSE(analysis::ui::AnalyseDlg());
}

TEST(TimeSeriesDialog, ChartWindow)
{
    analysis::ui::GRAPH(result());
    graphics::ui::GraWnd *wnd = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) wnd = g;
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->windowTitle(), "PQ-analyse");
    graphics::TGraphData &g = wnd->data();
    EXPECT_EQ(g.oSubTitle.cText, "Soortenrijkdom per opname");
    ASSERT_EQ(g.aColumns.size(), 2u);
    EXPECT_EQ(g.aColumns[1].cTitle, "Cumulatieve; soortenrijkdom");
    EXPECT_EQ(g.oAxisYL.nStepOne, 1);
    wnd->close();
}

TEST(TimeSeriesDialog, IndicatorChartChoosesItsIndicatorInTheToolBar)
{
    analysis::SeriesResult r;
    r.title = r.axis = "Gemiddelde qualitatieve indicatiewaarden";
    r.series = {"Moisture", "Nitrogen"};
    r.labels = {"2001", "2002"};
    r.data = {{6, 5}, {3, 11}};
    analysis::ui::GRAPH(r, true);
    graphics::ui::GraWnd *wnd = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) wnd = g;
    ASSERT_NE(wnd, nullptr);
    graphics::TGraphData &g = wnd->data();
    EXPECT_EQ(g.oTitle.cText, "Gemiddelde qualitatieve indicatiewaarden voor moisture");
    EXPECT_EQ(g.oAxisYL.nAxisMax, 12);
    ASSERT_NE(wnd->oMethod, nullptr);
    EXPECT_EQ(wnd->oMethod->count(), 2);
    drive::snapshot(wnd, "pq-indicator-chart");
    wnd->oMethod->setCurrentIndex(1);
    EXPECT_EQ(g.oTitle.cText, "Gemiddelde qualitatieve indicatiewaarden voor nitrogen");
    g.oData.GoTo(2);
    EXPECT_EQ(g.oData.FieldGet(2).num(), 11);
    EXPECT_EQ(g.oAxisYL.nStepOne, 2);
    wnd->close();
}

TEST(TimeSeriesDialog, ExportsASpreadsheetAndSemicolonText)
{
    QTemporaryDir dir;
    core::ScopedPrompt prompt;
    const std::string csv = (dir.path() + "/pq.csv").toStdString();
    const std::string xlsx = (dir.path() + "/pq.xlsx").toStdString();
    prompt.scripted.paths = {csv, xlsx};
    ASSERT_TRUE(analysis::ui::Export2SprSh(result(), "Jaar"));
    std::ifstream in(csv, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Titel: Soortenrijkdom per opname + cumulatieve soortenrijkdom\r\n\r\n"
                          "Jaar;2001;2002\r\n"
                          "Soortenrijkdom;2.00;3.00\r\n"
                          "\"Cumulatieve; soortenrijkdom\";2.00;4.00\r\n");
    ASSERT_TRUE(analysis::ui::Export2SprSh(result(), "Jaar"));
    const auto read = test_support::runCommand(
        "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
        "[print('|'.join('' if c is None else str(c) for c in r)) for r in ws.iter_rows(values_only=True)]\" " +
        xlsx);
    ASSERT_TRUE(read.ok()) << read.out;
    // The sheet is three columns wide: the shorter rows end in empty cells.
    EXPECT_EQ(read.out, "Titel: Soortenrijkdom per opname + cumulatieve soortenrijkdom||\n"
                        "||\n"
                        "Jaar|2001|2002\n"
                        "Soortenrijkdom|2|3\n"
                        "Cumulatieve; soortenrijkdom|2|4\n");
}

} // namespace
