// The time-series analyses' dialog, its chart window and its two export forms.
#include "core_ui/drive.h"

#include "analysis/ui/time_series_dialog.h"
#include "analysis/ui/time_series_window.h"
#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/appearance.h"
#include "core/ui/frozen_table_view.h"
#include "graphics/ui/gra_wnd.h"
#include "graphics/ui/tgraph.h"
#include "platform/profile_file.h"
#include "support/command_output.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Binary mode keeps the "\r\n" line ends as written, so the comparisons check them too. A file
// that cannot be opened gives an empty string.
std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two series over two years, with `data` holding one row per series and one value per label. The
// second name contains a semicolon on purpose: it is also the separator of the text export, so
// that name has to be quoted there.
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
        // The null test only keeps the caption check from reading through a missing button; the id
        // is streamed so that a wrong caption can be traced to its control.
        for (const auto &[id, caption] : captions)
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
            }
        EXPECT_TRUE(child<QRadioButton>(d, "101")->isChecked());
        EXPECT_EQ(child<QWidget>(d, "117")->toolTip(), "Export results to a comma delimited file");
        drive::snapshot(d, "pq_analyse");
        // Picks another analysis than the one checked at the start, then leaves through Export.
        // The choice must therefore come back as analysis 10 with `chart` false.
        click(d, "113");
        click(d, "117");
    });
    auto choice = analysis::ui::AnalyseDlg();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->analysis, 10);
    EXPECT_FALSE(choice->chart);
    // The second round covers Cancel, which gives an empty result instead of a choice with default
    // values.
    whenShown([](QWidget *d) { click(d, "2"); });
    EXPECT_FALSE(analysis::ui::AnalyseDlg());
}

TEST(TimeSeriesDialog, ChartWindow)
{
    analysis::ui::GRAPH(result());
    graphics::ui::GraWnd *wnd = nullptr;
    // GRAPH hands back no window, so the test looks for it among the application's top-level
    // widgets. The visibility test passes over chart windows that an earlier test has closed.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) wnd = g;
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->windowTitle(), "PQ-analyse");
    graphics::TGraphData &g = wnd->data();
    EXPECT_EQ(g.oSubTitle.cText, "Soortenrijkdom per opname");
    // Stops the test here if the count is wrong, because the next line indexes the second column.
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
    // One row per indicator: Moisture is 6 and 5, Nitrogen 3 and 11. The different maxima let the
    // checks below tell which indicator is charted.
    r.data = {{6, 5}, {3, 11}};
    // The second argument asks for the indicator form, which charts one series at a time and gives
    // the window the `oMethod` box for choosing it.
    analysis::ui::GRAPH(r, true);
    graphics::ui::GraWnd *wnd = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) wnd = g;
    ASSERT_NE(wnd, nullptr);
    graphics::TGraphData &g = wnd->data();
    EXPECT_EQ(g.oTitle.cText, "Gemiddelde qualitatieve indicatiewaarden voor moisture");
    // Moisture reaches only 6, yet the axis runs to 12, so its end does not simply follow the
    // highest value on show.
    EXPECT_EQ(g.oAxisYL.nAxisMax, 12);
    ASSERT_NE(wnd->oMethod, nullptr);
    EXPECT_EQ(wnd->oMethod->count(), 2);
    drive::snapshot(wnd, "pq-indicator-chart");
    // Changing the index redraws the chart from the other series. `g` was taken before the change,
    // so the checks also show that the window updates its data in place.
    wnd->oMethod->setCurrentIndex(1);
    EXPECT_EQ(g.oTitle.cText, "Gemiddelde qualitatieve indicatiewaarden voor nitrogen");
    // Records are the years and field 2 holds the value: record 2 is 2002, where Nitrogen has 11
    // and Moisture would have given 5.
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
    // The scripted paths are used up in order, one for each export. The two calls below are the
    // same, so the file name's extension alone decides between text and spreadsheet.
    prompt.scripted.paths = {csv, xlsx};
    ASSERT_TRUE(analysis::ui::Export2SprSh(result(), "Jaar"));
    // Text values are written with two decimals, and only the name that contains the separator is
    // put in quotes.
    EXPECT_EQ(fileText(csv), "Titel: Soortenrijkdom per opname + cumulatieve soortenrijkdom\r\n\r\n"
                          "Jaar;2001;2002\r\n"
                          "Soortenrijkdom;2.00;3.00\r\n"
                          "\"Cumulatieve; soortenrijkdom\";2.00;4.00\r\n");
    ASSERT_TRUE(analysis::ui::Export2SprSh(result(), "Jaar"));
    // Reads the workbook back with an independent library, joining the cells of each row with '|'
    // and printing empty cells as nothing. Numbers come out as 2 and not 2.00, so they are stored
    // as numbers.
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

namespace
{

// The rows start in reverse alphabetical order, so a sort on the name must swap them. The first
// row has group values and the second an empty group list, which still has to fill six columns in
// the window and in the file.
analysis::SeriesTable seriesTable()
{
    analysis::SeriesTable t;
    t.labels = {"2001", "2002"};
    t.scales = {"00", "00"};
    t.totCover = {50, 60};
    t.rows = {{false, "    10", "Bbb", {"10", "  "}, {"A", "", "", "", "", "Kwetsbaar"}},
              {false, "    20", "Aaa", {"  ", "30"}, {}}};
    return t;
}

TEST(TimeSeriesWindow, TableMarksSortsAnalysesAndWrites)
{
    QTemporaryDir dir;
    core::ScopedPrompt prompt;
    auto *w = new analysis::ui::TimeSeriesWindow(seriesTable(), "DATE");
    w->resize(700, 300);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Time series analysis");
    QAbstractItemModel *m = w->browse()->model();
    // Three fixed columns (mark, a hidden one, name), two for the years and six for the groups.
    // That puts the second year at index 4, the first group at 5 and the last at 10.
    ASSERT_EQ(m->columnCount(), 3 + 2 + 6);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), ".");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "Species names/DATE");
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), "2002");
    EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), "SocGroep1");
    EXPECT_EQ(m->headerData(10, Qt::Horizontal).toString(), "Rode Lijst");
    EXPECT_TRUE(w->browse()->isColumnHidden(1));
    // Space marks the row and moves down; marked rows are yellow.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // sendEvent delivers the key at once, so the mark and the new current row can be checked on
    // the next lines without running the event loop.
    QApplication::sendEvent(w->browse(), &space);
    EXPECT_TRUE(w->table().rows[0].marked);
    EXPECT_EQ(w->browse()->currentIndex().row(), 1);
    EXPECT_EQ(m->data(m->index(0, 2), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
    drive::snapshot(w, "time-series-window");
    // A heading sorts: the names ascending.
    emit w->browse()->horizontalHeader()->sectionClicked(2);
    // The table's own rows are reordered, not just the view. Row indices taken before the sort now
    // point at other species.
    EXPECT_EQ(w->table().rows[0].name, "Aaa");
    // Enter opens the analyses' dialog for the row.
    bool asked = false;
    // The handler cancels the dialog, since the key event returns only after it closes. `asked`
    // proves that it was the analyses' dialog that opened.
    whenShown([&](QWidget *d) {
        asked = d->objectName() == "pq_analyse";
        click(d, "2");
    });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w->browse(), &enter);
    EXPECT_TRUE(asked);
    const std::string csv = (dir.path() + "/table.csv").toStdString();
    prompt.scripted.paths = {csv};
    ASSERT_TRUE(w->Write2File());
    // Rows are written in their sorted order, and both are written although only Bbb is marked.
    // The mark and the hidden column are left out, an empty cover keeps its two blanks, and every
    // line ends with a separator.
    EXPECT_EQ(fileText(csv), "Species names/DATE;2001;2002;SocGroep1;SocGroep2;SocGroep3;SocGroep Natte duinvalleien;"
                          "SocGroep Droge graslanden;Rode Lijst;\r\n"
                          "Aaa;  ;30;;;;;;;\r\n"
                          "Bbb;10;  ;A;;;;;Kwetsbaar;\r\n");
    w->close();
}

// The mark, the key and the names stay in place; the clicks on them work as on the rest, and
// the browses' font and background settings apply.
TEST(TimeSeriesWindow, NamesStayInPlaceInTheBrowsesFont)
{
    QTemporaryDir dir;
    core::ScopedPrompt prompt;
    core::ACCESS access;
    // Points the settings at a file in the temporary folder, so that the font and colour below
    // come from this test alone.
    access.cIniFile = (dir.path() + "/pwdesk.ini").toStdString();
    ASSERT_TRUE(platform::writeProfileString(access.cIniFile, "Fonts", "Browse", "Courier,0,-17,.F.,.T."));
    ASSERT_TRUE(platform::writeProfileString(access.cIniFile, "Colors", "Browse_back", "12632256"));
    core::ACCESS *before = core::OACCESS();
    // Installed before the window is built, so that the settings are there whenever the window
    // reads them.
    core::installAccess(&access);
    auto *w = new analysis::ui::TimeSeriesWindow(seriesTable(), "DATE");
    // Narrow on purpose: the columns must not all fit, or there would be nothing to scroll and the
    // check on the scroll bar would fail.
    w->resize(300, 200);
    w->show();
    auto *view = dynamic_cast<core::ui::FrozenTableView *>(w->browse());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frozenColumns(), 3);
    QTableView *names = view->frozenView();
    EXPECT_TRUE(names->isVisible());
    // The frozen view has the same columns as the main one and hides all but the mark (0) and the
    // name (2). Column 1 is within the frozen three but stays hidden here as well.
    for (int c = 0; c < names->model()->columnCount(); ++c)
        EXPECT_EQ(names->isColumnHidden(c), c != 0 && c != 2) << c;
    // Scrolled to the last column, the names are still in view.
    w->browse()->scrollTo(view->model()->index(0, view->model()->columnCount() - 1));
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(names->horizontalScrollBar()->value(), 0);
    // A click on the frozen mark column marks the row; the frozen name heading sorts.
    emit names->clicked(names->model()->index(1, 0));
    // Row 1 is Aaa before the sort. After the click on the name heading it is row 0 and still
    // marked, so the mark travels with the species and not with the position.
    EXPECT_TRUE(w->table().rows[1].marked);
    emit names->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(w->table().rows[0].name, "Aaa");
    EXPECT_TRUE(w->table().rows[0].marked);
    EXPECT_EQ(view->font().family(), "Courier");
    EXPECT_TRUE(view->font().italic());
    // The stored colour is one number: 12632256 is 192 * 65536 + 192 * 256 + 192, which gives 192
    // for red, green and blue.
    EXPECT_EQ(core::ui::backgroundOf(*view), QColor(192, 192, 192));
    drive::snapshot(w, "time-series-window-frozen");
    w->close();
    // `access` is a local object, so the former pointer has to be put back before the test
    // returns.
    core::installAccess(before);
}

} // namespace
