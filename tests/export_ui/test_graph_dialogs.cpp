// The dialogs of the chart analyses offscreen: their controls, runs that leave them open,
// the chart window each draw replaces, the file of the Export button, and Cancel.
#include "core_ui/drive.h"
#include "export/export_env.h"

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
#include <QPointer>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

class GraphDialogs : public ::testing::Test
{
  protected:
    ExportEnv env;
    core::ScopedPrompt prompt;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerAnalysisDialogs();
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 6}}}, {2, {{2, "r", 6}}}, {3, {{1, "r", 6}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Alpha"}});
    }
    void TearDown() override { core::installDatabasePort(nullptr); }
};

std::vector<graphics::ui::GraWnd *> chartWindows()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<graphics::ui::GraWnd *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *g = qobject_cast<graphics::ui::GraWnd *>(w); g && g->isVisible()) out.push_back(g);
    return out;
}

int row(QListWidget *list, const QString &label)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == label) return i;
    ADD_FAILURE() << "no item " << label.toStdString();
    return 0;
}

} // namespace

TEST_F(GraphDialogs, DrawsReplacesTheChartExportsAndStaysOpen)
{
    const std::string file = env.out() + "species.del";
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
        QPointer<graphics::ui::GraWnd> first = windows[0];
        EXPECT_EQ(first->windowTitle(), "Header data analysis");
        graphics::TGraphData &g = first->data();
        EXPECT_EQ(g.oTitle.cText, "Frequency 'Number of species'");
        EXPECT_EQ(g.oData.RecCount(), 2);
        EXPECT_TRUE(d->isVisible());
        child<QLineEdit>(d, "103")->setText("Second");
        click(d, "1");
        windows = chartWindows();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(first.isNull());
        EXPECT_EQ(windows[0]->windowTitle(), "Second");
        drive::snapshot(windows[0], "header-data-chart");
        click(d, "109");
        EXPECT_TRUE(chartWindows().empty());
        // Numbers keep their width: X is only right-trimmed.
        EXPECT_EQ(ExportEnv::slurp(file), "X\tY_01\t\r\n"
                                          "  1\t      2.00\t\r\n"
                                          "  2\t      1.00\t\r\n");
        EXPECT_TRUE(child<QWidget>(d, "1")->isEnabled());
        click(d, "1");
        EXPECT_EQ(chartWindows().size(), 1u);
        click(d, "2");
    });
    exporting::EXPORT run(17);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(chartWindows().empty());
}
