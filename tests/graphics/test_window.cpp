// The chart window: its buttons, pop-up menu, keys, clipboard, [Graphs], and printing.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

#include "core/prompt.h"
#include "core_ui/drive.h"
#include "graphics/ui/analysis_chart.h"
#include "graphics/ui/gra_wnd.h"
#include "graphics/ui/print.h"
#include "graphics/ui/tgraph.h"
#include "platform/profile_file.h"

using namespace graphics;
using namespace graphics::ui;

namespace
{

// Drives real chart windows through their buttons, menus, keys and dialogs, then checks the chart
// data, the stored settings, the clipboard or a printed PDF. Each test gets a temporary folder
// with its own ini file. Options put there with setting() must come before open(), as the window
// takes them up when it opens, and changes made in the window reach stored() once it has closed.
// Windows are held by QPointer, because a test may close one itself before TearDown closes the
// rest; a PdfJob redirects printing for as long as it lives.
class ChartWindow : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::string ini;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ini = (dir.path() + "/pwdesk.ini").toStdString();
        // The unnamed stream is closed at the end of this statement, so the section is on disk
        // before the profile functions read or write the file.
        std::ofstream(ini) << "[Graphs]\r\n";
    }

    void setting(const char *key, const char *value) { platform::writeProfileString(ini, "Graphs", key, value); }
    std::string stored(const char *key) { return platform::getProfileString(ini, "Graphs", key); }

    GraWnd *open(std::vector<Row> rows = {}, int series = 2)
    {
        // Default data: 30 rows labelled x1 to x30, where series s holds r * (s + 1). With two
        // series the last row is x30, 30, 60. Rows passed in need a label and as many values as
        // series says, since columnsInView is set from it.
        if (rows.empty())
            for (int r = 1; r <= 30; ++r) {
                Row row{xbase::Value::character("x" + std::to_string(r))};
                for (int s = 0; s < series; ++s) row.push_back(xbase::Value::number(r * (s + 1)));
                rows.push_back(std::move(row));
            }
        AnalysisChart chart;
        chart.caption = "Analysis";
        chart.title = "Frequency 'Cover total (%)'";
        chart.subtitle = "Number";
        chart.rows = std::move(rows);
        chart.step = 5;
        chart.columnsInView = series;
        chart.iniFile = ini;
        GraWnd *w = openAnalysisChart(chart);
        windows.push_back(w);
        return w;
    }

    void TearDown() override
    {
        // Closing writes the options, so it has to happen here, while the temporary folder still
        // exists; dir is destroyed only after TearDown. A pointer is null once its window is gone.
        for (QPointer<GraWnd> &w : windows)
            if (w) w->close();
        QApplication::processEvents();
    }

    std::vector<QPointer<GraWnd>> windows;
};

QToolButton *tool(GraWnd *w, const char *name) { return w->findChild<QToolButton *>(name); }

TEST_F(ChartWindow, OpensAsATopLevelWindowAtItsPlace)
{
    GraWnd *w = open();
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->geometry(), QRect(8, 16, 792, 544));
    EXPECT_EQ(w->windowTitle(), "Analysis");
    EXPECT_EQ(w->oBar->height(), 25);
    drive::snapshot(w, "chart-window");
}

TEST_F(ChartWindow, StoredPieTypeShowsThePieButtonPressed)
{
    setting("Type", "4");
    GraWnd *w = open();
    QToolButton *pie = tool(w, "Pie");
    ASSERT_NE(pie, nullptr);
    EXPECT_TRUE(pie->isChecked());
    EXPECT_FALSE(tool(w, "Lines")->isChecked());
    QAction *series = nullptr;
    for (QAction *a : pie->menu()->actions())
        if (a->text() == "Series") series = a;
    ASSERT_NE(series, nullptr);
    series->trigger();
    EXPECT_TRUE(pie->isChecked());
    EXPECT_TRUE(w->data().IsGPieSerie());
    tool(w, "Bars")->click();
    EXPECT_FALSE(pie->isChecked());
    EXPECT_TRUE(tool(w, "Bars")->isChecked());
}

TEST_F(ChartWindow, ThreeDTwiceIsOffAgain)
{
    GraWnd *w = open();
    QToolButton *solid = tool(w, "3D");
    EXPECT_FALSE(solid->isChecked());
    solid->click();
    EXPECT_TRUE(solid->isChecked());
    EXPECT_TRUE(w->data().l3D);
    solid->click();
    EXPECT_FALSE(solid->isChecked());
    EXPECT_FALSE(w->data().l3D);
}

// Labels of one submenu in menu order, without separators. An absent submenu gives an empty list,
// so the caller's comparison fails instead of crashing.
QStringList entries(QMenu *menu, const QString &sub)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->text() == sub && a->menu())
            for (QAction *e : a->menu()->actions())
                if (!e->isSeparator()) out << e->text();
    return out;
}

TEST_F(ChartWindow, PopMenuEntriesFollowTheChart)
{
    GraWnd *w = open();
    struct Case {
        const char *name;
        int type;
        bool rightSeries;
        QStringList look;
    };
    const QStringList axes = {"&Waarden X-as", "&Lijnen X-as", "&Waarden Y-as Links", "&Lijnen Y-as Links"};
    const Case cases[] = {
        {"pie", kPie, false, {"&3D", "&Gevuld", "&Titel", "&Subtitel", "&Legenda"}},
        {"bars", kBars, false, QStringList{"&3D", "&Gevuld", "&Titel", "&Subtitel"} + axes + QStringList{"&Data", "&Legenda"}},
        {"barsRight", kBars, true,
         QStringList{"&3D", "&Gevuld", "&Titel", "&Subtitel"} + axes +
             QStringList{"&Waarden Y-as Rechts", "&Lijnen Y-as Rechts", "&Data", "&Legenda"}},
    };
    for (const Case &c : cases) {
        w->data().nType = c.type;
        // Putting one column on the right axis is what adds the two "Rechts" entries. The menu is
        // built from the data as they are now, so each case needs a new one.
        w->data().aColumns[1].lAxisYL = !c.rightSeries;
        auto menu = w->oGraph->makePopMenu();
        EXPECT_EQ(entries(menu.get(), "&Opmaak"), c.look) << c.name;
        EXPECT_EQ(entries(menu.get(), "&Grafiektype"),
                  (QStringList{"&Staven", "&Lijnen", "&Punten", "&Gecombineerd", "Sectoren (Kolommen)",
                               "Sectoren (Rijen)", "&XY", "&Max-Min", "&Gestapeld", "&Gestapeld (%)", "&Gebied"}))
            << c.name;
        EXPECT_EQ(entries(menu.get(), "&Achtergrond"), (QStringList{"&Selecteer", "&Verwijder"})) << c.name;
    }
    // A type chosen in the menu is the chart's, and the buttons follow.
    auto menu = w->oGraph->makePopMenu();
    for (QAction *a : menu->actions())
        if (a->text() == "&Grafiektype")
            for (QAction *e : a->menu()->actions())
                if (e->text() == "&Staven") e->trigger();
    EXPECT_EQ(w->data().nType, kBars);
    EXPECT_TRUE(tool(w, "Bars")->isChecked());
}

TEST_F(ChartWindow, PagingKeys)
{
    GraWnd *w = open();
    w->data().nRowView = 10;
    // Ten of the 30 rows are in view: page down goes from 1 to 11 and 21, page up returns to 11,
    // End selects the last record 30 rather than the start of the last page, Home the first, and a
    // letter key leaves the place alone.
    const std::pair<int, int> keys[] = {
        {Qt::Key_PageDown, 11}, {Qt::Key_PageDown, 21}, {Qt::Key_PageUp, 11}, {Qt::Key_End, 30}, {Qt::Key_Home, 1},
        {Qt::Key_A, 1}};
    for (auto [key, row] : keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        EXPECT_EQ(w->data().oData.RecNo(), row) << key;
    }
}

TEST_F(ChartWindow, CancelledBackgroundChoiceKeepsTheBitmap)
{
    core::ScopedPrompt prompt;
    // Queued before the action is triggered, as the action asks for the path straight away; the
    // empty answer must leave cBitmap as it was.
    prompt.scripted.paths.push_back(""); // the user cancels the file dialog
    GraWnd *w = open();
    w->data().cBitmap = "/somewhere/back.bmp";
    auto menu = w->oGraph->makePopMenu();
    for (QAction *a : menu->actions())
        if (a->text() == "&Achtergrond") a->menu()->actions().front()->trigger();
    EXPECT_EQ(w->data().cBitmap, "/somewhere/back.bmp");
    ASSERT_EQ(prompt.scripted.log.size(), 1u);
    EXPECT_EQ(prompt.scripted.log[0].kind, "open");
    EXPECT_EQ(prompt.scripted.log[0].title, "Select background image");
}

TEST_F(ChartWindow, CopyPutsTheRenderedChartOnTheClipboard)
{
    GraWnd *w = open();
    QApplication::processEvents();
    tool(w, "Copy")->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage rendered = w->oGraph->render();
    ASSERT_FALSE(copied.isNull());
    // QImage equality also compares the format, and the clipboard may hand back another one, so
    // the copy is brought to RGB32 first.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), rendered);
}

TEST_F(ChartWindow, ClosingWritesTheOptions)
{
    setting("YLGrid", "0");
    GraWnd *w = open();
    EXPECT_FALSE(w->data().oAxisYL.lGrid);
    tool(w, "3D")->click();
    // Flips the grid that was stored as 0, so YLGrid is written back as 1; XGrid stays 0 in spite
    // of the button's name.
    tool(w, "xGrid")->click(); // "Grid Y-as"
    tool(w, "Bars")->click();
    // The settings are read only after this, as closing writes them. The window isn't used again.
    w->close();
    EXPECT_EQ(stored("3D"), "1");
    EXPECT_EQ(stored("YLGrid"), "1");
    EXPECT_EQ(stored("Type"), "1");
    EXPECT_EQ(stored("Inversie"), "0");
    EXPECT_EQ(stored("XGrid"), "0");
}

// Prints into a PDF file of the folder.
struct PdfJob {
    QString file;
    // The print job in force before, put back by the destructor so that later tests don't print
    // into this file.
    PrintJob previous;
    int jobs = 0;
    explicit PdfJob(const QString &path) : file(path)
    {
        // The handler keeps the this pointer, so a PdfJob has to stay where it was built. The
        // output file must be set before paint starts drawing on the printer.
        previous = setPrintJob([this](QPrinter &printer, const std::function<void(QPrinter &)> &paint) {
            ++jobs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            paint(printer);
        });
    }
    ~PdfJob() { setPrintJob(previous); }
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that can't be started leaves the output empty, so the caller's text checks fail.
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(ChartWindow, PrintsALandscapePage)
{
    GraWnd *w = open();
    PdfJob job(dir.path() + "/chart.pdf");
    PRINT(*w->oGraph);
    ASSERT_EQ(job.jobs, 1);
    const QString text = run("pdftotext", {job.file, "-"});
    EXPECT_TRUE(text.contains("Frequency 'Cover total (%)'")) << text.toStdString();
    EXPECT_TRUE(text.contains("x30")) << text.toStdString();
    EXPECT_TRUE(text.contains("60")) << text.toStdString();
    const QString info = run("pdfinfo", {job.file});
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+)").match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
}

TEST_F(ChartWindow, PageSetupAcceptsAndCancels)
{
    GraWnd *w = open();
    PdfJob job(dir.path() + "/setup.pdf");
    // Registered before GetPrtCoors, which returns only once the dialog is closed. Button 106
    // turns 101 off, and after cancelling with 2 nothing may be printed.
    drive::whenShown([](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Imprimir ...");
        auto *fit = drive::child<QAbstractButton>(dlg, "106");
        EXPECT_TRUE(drive::child<QWidget>(dlg, "101")->isEnabled());
        fit->click();
        EXPECT_FALSE(drive::child<QWidget>(dlg, "101")->isEnabled());
        EXPECT_TRUE(drive::child<QAbstractButton>(dlg, "105")->isChecked());
        drive::snapshot(dlg, "imprimir");
        drive::click(dlg, "2");
    });
    EXPECT_FALSE(w->GetPrtCoors());
    EXPECT_EQ(job.jobs, 0);
    drive::whenShown([](QWidget *dlg) { drive::click(dlg, "1"); });
    EXPECT_TRUE(w->GetPrtCoors());
    EXPECT_EQ(job.jobs, 1);
    EXPECT_TRUE(QFile::exists(job.file));
}

} // namespace
