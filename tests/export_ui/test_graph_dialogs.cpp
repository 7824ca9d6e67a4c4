// The dialogs of the chart analyses offscreen: their controls, runs that leave them open,
// the chart window each draw replaces, the file of the Export button, and Cancel.
#include "core_ui/drive.h"
#include "export/export_env.h"
#include "export/spectra_env.h"

#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/ui/graph_dialogs.h"
#include "graphics/ui/gra_wnd.h"
#include "graphics/ui/tgraph.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// The export state with the analyses' dialogs registered.
class AnalysisDialogs : public ::testing::Test
{
  protected:
    ExportEnv env;
    // Answers the prompts of these dialogs: tests put file paths and answers into its script
    // before the click that asks. Declared after env, it is built later and destroyed first.
    core::ScopedPrompt prompt;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        // Shared by both fixtures below; each adds its own species and relevés after this.
        exporting::ui::registerAnalysisDialogs();
    }
    void TearDown() override { core::installDatabasePort(nullptr); }
};

// Adds three relevés with 2, 1 and 1 species. The number of species then has the two values 1 and
// 2, which become the two classes of the chart.
class GraphDialogs : public AnalysisDialogs
{
  protected:
    void SetUp() override
    {
        // gtest calls only the most derived SetUp, so the shared one has to be called by hand,
        // before the data is built.
        AnalysisDialogs::SetUp();
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 6}}}, {2, {{2, "r", 6}}}, {3, {{1, "r", 6}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}});
    }
};

// Returns the chart windows now on screen. It also completes pending deletions, so a plain pointer
// to a replaced window must not be used after a call.
std::vector<graphics::ui::GraWnd *> chartWindows()
{
    QApplication::processEvents();
    // Qt leaves deferred deletions of an outer event loop alone while events are processed in a
    // nested call such as this. They are sent explicitly here, or a replaced window would still
    // exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<graphics::ui::GraWnd *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) out.push_back(g);
    return out;
}

// Finds a row by its label. Without a match it records a failure and returns 0, so the test goes
// on with a valid row and reports the missing label.
int row(QListWidget *list, const QString &label)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == label) return i;
    ADD_FAILURE() << "no item " << label.toStdString();
    return 0;
}

} // namespace

// Uses one dialog for several actions in a row, to show that neither Draw nor Export closes it and
// that there is never more than one chart window.
TEST_F(GraphDialogs, DrawsReplacesTheChartExportsAndStaysOpen)
{
    const std::string file = env.out() + "species.del";
    // The answer to the file question of the Export button, queued before anything is clicked.
    prompt.scripted.paths.push_back(file);
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->windowTitle(), "Define items for X and Y axis");
        for (const auto &[id, caption] : std::vector<std::pair<const char *, const char *>>{
                 {"1", "&Draw"}, {"109", "&Export"}, {"2", "&Cancel"}, {"104", "Sort labels"},
                 {"105", "Exclude empty entries"}})
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
            }
        EXPECT_EQ(child<QWidget>(d, "109")->toolTip(), "Save data to file");
        EXPECT_TRUE(child<QCheckBox>(d, "104")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(d, "105")->isChecked());
        EXPECT_EQ(child<QDoubleSpinBox>(d, "108")->value(), 0);
        EXPECT_EQ(child<QDoubleSpinBox>(d, "108")->singleStep(), 0.5);
        for (const char *id : {"101", "102", "103", "1010", "114", "998"}) child<QWidget>(d, id);
        auto *x = child<QListWidget>(d, "101");
        auto *y = child<QListWidget>(d, "102");
        EXPECT_EQ(x->currentRow(), 0);
        // The number of species per relevé: 2, 1, 1.
        x->setCurrentRow(row(x, "Number of species"));
        y->setCurrentRow(row(y, "Number of species"));
        drive::snapshot(d, "_Dialog_Export_Graphics");
        click(d, "1");
        auto windows = chartWindows();
        ASSERT_EQ(windows.size(), 1u);
        // A QPointer turns null when its window is destroyed, which makes the replacement
        // checkable further down without touching freed memory.
        QPointer<graphics::ui::GraWnd> first = windows[0];
        EXPECT_EQ(first->windowTitle(), "Header data analysis");
        graphics::TGraphData &g = first->data();
        EXPECT_EQ(g.oTitle.cText, "Frequency 'Number of species'");
        // One record for each different value: 1 species, found twice, and 2 species, found once.
        EXPECT_EQ(g.oData.RecCount(), 2);
        EXPECT_TRUE(d->isVisible());
        // A text typed here becomes the window title in place of the default.
        child<QLineEdit>(d, "103")->setText("Second");
        click(d, "1");
        windows = chartWindows();
        ASSERT_EQ(windows.size(), 1u);
        // The first window has really been destroyed, not just hidden behind the new one.
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(windows[0]->windowTitle(), "Second");
        drive::snapshot(windows[0], "header-data-chart");
        click(d, "109");
        // Export also takes the open chart away.
        EXPECT_TRUE(chartWindows().empty());
        // Numbers keep their width: X is only right-trimmed.
        EXPECT_EQ(ExportEnv::slurp(file), "X\tY_01\t\r\n"
                                          "  1\t      2.00\t\r\n"
                                          "  2\t      1.00\t\r\n");
        EXPECT_TRUE(child<QWidget>(d, "1")->isEnabled());
        // Draws once more after the export, so that a chart is open when Cancel is clicked; the
        // check after the run then shows that Cancel closes it too.
        click(d, "1");
        EXPECT_EQ(chartWindows().size(), 1u);
        click(d, "2");
    });
    exporting::EXPORT run(17);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(chartWindows().empty());
}

namespace
{

// Adds three species with ecological values. Relevé 1 holds species 1, with the values 5 and 7,
// and species 2, with 10; relevé 2 holds species 3, with 9.
class SpectraDialogs : public AnalysisDialogs
{
  protected:
    void SetUp() override
    {
        AnalysisDialogs::SetUp();
        spectraList(env, {{1, "5", "7", 2}, {2, "10", "", 4}, {3, "9", "", 6}});
        env.database("Alpha", {{1, {{1, "r", 1}, {2, "1", 1}}}, {2, {{3, "r", 1}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
};

// Sends a key press straight to the widget and returns after it has been handled, without needing
// the focus. Space carries its character as text, since a handler may look at the text and not the
// key code.
void key(QWidget *w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(w, &press);
}

} // namespace

// Goes from the parameters dialog to the result table, from there to a chart and a file, and back.
// The table opens inside a click of the first dialog, so its checks run nested in the first
// callback.
TEST_F(SpectraDialogs, ParametersTableMarksGraphAndExport)
{
    bool looked = false, table = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Spectra");
        EXPECT_EQ(d->windowTitle(), "Analysis ecological parameters");
        for (const auto &[id, caption] : std::vector<std::pair<const char *, const char *>>{
                 {"122", "Analysis per releve"}, {"123", "Overall analysis "}, {"131", "Nominal"},
                 {"132", "Numerical"}, {"133", "Remove non-numerical characters"}})
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
            }
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "pwexport.del");
        auto *params = child<QListWidget>(d, "110");
        // Stops here if the count is wrong, because items are read by index below.
        ASSERT_EQ(params->count(), 4);
        EXPECT_EQ(params->item(1)->text(), "Class");
        // Nothing is selected yet, and the analysis needs at least one parameter.
        EXPECT_FALSE(child<QWidget>(d, "1001")->isEnabled());
        click(d, "132");
        // Numerical analysis forces the removal of non-numerical characters, so the box is checked
        // and locked. Going back to nominal unlocks it.
        EXPECT_TRUE(child<QAbstractButton>(d, "133")->isChecked());
        EXPECT_FALSE(child<QWidget>(d, "133")->isEnabled());
        click(d, "131");
        EXPECT_TRUE(child<QWidget>(d, "133")->isEnabled());
        child<QAbstractButton>(d, "133")->setChecked(false);
        params->item(1)->setSelected(true);
        params->item(3)->setSelected(true);
        EXPECT_TRUE(child<QWidget>(d, "1001")->isEnabled());
        drive::snapshot(d, "Dialog_Export_Spectra");
        // Waits for the table by name, as the parameters dialog is already on screen. It is queued
        // before the click on 1001, which blocks until the table closes.
        drive::whenNamedShown("dialog_spectra", [&](QWidget *t) {
            table = true;
            EXPECT_EQ(t->objectName(), "dialog_spectra");
            EXPECT_EQ(t->windowTitle(), "Ecological spectrum");
            auto *view = child<QTableView>(t, "Browse");
            QAbstractItemModel *m = view->model();
            // Two leading columns, for the mark and the relevé number, and one for each class.
            ASSERT_EQ(m->columnCount(), 2 + 4); // classes 5, 7, 9, 10
            EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), ".");
            EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Releve nr");
            EXPECT_EQ(m->headerData(5, Qt::Horizontal).toString(), "10");
            // Row 1 is relevé 1, and column 2 is class 5. Species 1 has the two classes 5 and 7
            // and counts half in each, hence 0.50.
            EXPECT_EQ(m->data(m->index(1, 2)).toString(), "0.50");
            // Only the legend in row 0 can be edited; the computed rows below it are fixed.
            EXPECT_TRUE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
            EXPECT_FALSE(m->flags(m->index(1, 2)) & Qt::ItemIsEditable);
            // Mark relevé 2, then relevé 1: the series follow that order.
            view->setCurrentIndex(m->index(2, 1));
            key(view, Qt::Key_Space);
            view->setCurrentIndex(m->index(1, 1));
            key(view, Qt::Key_Space);
            // Space marks the row and moves on to the next one, so after marking row 1 the current
            // row is 2.
            EXPECT_EQ(view->currentIndex().row(), 2);
            // The mark has no cell text to compare, so it is read from the text meant for
            // accessibility.
            EXPECT_EQ(m->data(m->index(1, 0), Qt::AccessibleTextRole).toString(), "marked");
            drive::snapshot(t, "dialog_spectra");
            click(t, "3");
            auto windows = chartWindows();
            ASSERT_EQ(windows.size(), 1u);
            graphics::TGraphData &g = windows[0]->data();
            EXPECT_EQ(windows[0]->windowTitle(), "Ecological spectrum");
            ASSERT_EQ(g.aColumns.size(), 2u);
            // The series come in the order of marking, not of the rows, so relevé 2 stands first.
            EXPECT_EQ(g.aColumns[0].cTitle, "Releve nr     2");
            EXPECT_EQ(g.aColumns[1].cTitle, "Releve nr     1");
            EXPECT_EQ(g.nColView, 2);
            EXPECT_EQ(g.oTitle.cText, "");
            drive::snapshot(windows[0], "spectra-chart");
            // Closed here so that the chart does not stay open beside the table.
            windows[0]->close();
            // A legend with an empty cell asks first; "No" writes nothing.
            m->setData(m->index(0, 2), "low");
            prompt.scripted.answers = {false};
            click(t, "1");
            EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.del"));
            // Completes the legend: columns 2 and 3 (classes 5 and 7) are low, columns 4 and 5
            // (classes 9 and 10) are high.
            for (int c = 3; c < 6; ++c) m->setData(m->index(0, c), c < 4 ? "low" : "high");
            click(t, "1");
            // Classes with the same legend text are added up. For relevé 1, low is 0.50 + 0.50 =
            // 1.00, and high is 1.00 from class 10; relevé 2 has only class 9, so low is 0.00 and
            // high 1.00.
            EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.del"), "Releve nr\tlow\thigh\r\n"
                                                                    "1\t1.00\t1.00\r\n"
                                                                    "2\t0.00\t1.00\r\n");
            click(t, "2");
        });
        click(d, "1001");
        // The click on 1001 returns after the table has closed, so the inner callback must have
        // run by now.
        EXPECT_TRUE(table);
        EXPECT_TRUE(d->isVisible());
        // Coming back clears the selection, and with it Export is disabled again until a parameter
        // is chosen.
        EXPECT_TRUE(params->selectedItems().isEmpty());
        EXPECT_FALSE(child<QWidget>(d, "1001")->isEnabled());
        EXPECT_TRUE(child<QWidget>(d, "1002")->isEnabled());
        click(d, "1002");
    });
    exporting::EXPORT run(27);
    EXPECT_TRUE(looked);
    // One question in all: the second export had a complete legend and did not ask.
    EXPECT_EQ(prompt.scripted.texts("noyes").size(), 1u);
}
