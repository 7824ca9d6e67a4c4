// The windows of a working program with a database open: after each arrangement of the Window
// menu, and after the header form was used, every child lies inside the client area and none
// is wholly covered; every button of the windows' bars carries a theme icon of the bitmap
// table. On a real display (PLOTDESK_SCREENSHOT_DIR set) each arrangement is saved as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <optional>

#include "core/global_ports.h"
#include "core/globals.h"
#include "core_ui/drive.h"
#include "database/dbcommands.h"
#include "mainwin/browse.h"
#include "mainwin/frame.h"
#include "mainwin/selection_window.h"
#include "mainwin/toolbar.h"
#include "test_icons.h"
#include "test_startup_env.h"

namespace
{

// Walks one running program through a chain of window arrangements and measures its child windows
// after each. The fixture starts the program and creates a database through the program's own
// command, so the browse exists before a test body runs. arrangements() supplies the steps;
// arrangeAll() runs one, lets the event loop settle, checks the geometry and may save a picture.
// The steps share one frame, so each begins with the layout the previous one left. Two further
// tests look at the same windows' bar icons and column widths.
void settle(int milliseconds = 50)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents() returns as soon as no events are pending, so the clock is what makes the
    // wait last; the body runs once even for a zero wait.
    do
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (clock.elapsed() < milliseconds);
}

// The name labels failures and becomes the picture's file name, so it must be unique and usable in
// a path.
struct Arrangement {
    const char *name;
    std::function<void(mainwin::MainFrame &)> run;
};

// The order matters: "default-again" runs after the cascade, so it checks that the default layout
// comes back from a different one.
const std::vector<Arrangement> &arrangements()
{
    static const std::vector<Arrangement> all = {
        {"start", [](mainwin::MainFrame &) {}},
        {"add-releve",
         [](mainwin::MainFrame &) {
             // The header form of the new relevé, filled and saved; the species entry after it
             // left without rows (its questions answered by the program's responder).
             drive::whenShown([](QWidget *form) {
                 if (auto *scale = form->findChild<QLineEdit *>("COVERSCALE")) {
                     scale->setText("1");
                     // setText() clears the line edit's modified flag; setting it again makes the
                     // text count as typed.
                     scale->setModified(true);
                 }
                 drive::click(form, "Save");
             });
             // The timer has to run before addReleve() is called, because it fires from the event
             // loops of the dialogs opened there. Being local, it stops when this step returns.
             QTimer leaveEntry;
             leaveEntry.setInterval(10);
             QObject::connect(&leaveEntry, &QTimer::timeout, [] {
                 QWidget *entry = QApplication::activeModalWidget();
                 // Ticks that find no modal window, or a different one such as the header form, do
                 // nothing.
                 if (!entry || entry->objectName() != "Species_Releve_4") return;
                 if (auto *cancel = entry->findChild<QAbstractButton *>("109"))
                     QMetaObject::invokeMethod(cancel, &QAbstractButton::click, Qt::QueuedConnection);
             });
             leaveEntry.start();
             mainwin::browseCommands().addReleve();
         }},
        {"default", [](mainwin::MainFrame &f) { f.defaultWindows(); }},
        {"vertical", [](mainwin::MainFrame &f) { f.tileVertical(); }},
        {"horizontal", [](mainwin::MainFrame &f) { f.tileHorizontal(); }},
        {"cascade", [](mainwin::MainFrame &f) { f.cascade(); }},
        {"default-again", [](mainwin::MainFrame &f) { f.defaultWindows(); }},
        {"header-form",
         [](mainwin::MainFrame &) {
             drive::whenShown([](QWidget *form) { drive::click(form, "Exit"); });
             mainwin::browseCommands().editHeader();
         }},
    };
    return all;
}

class WindowLayout : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        startup_test::firstRun(env);
        // The program is built only now, after firstRun() has prepared env, which is why run is an
        // optional.
        run.emplace();
        ASSERT_TRUE(run->ready);
        frame = run->program.frame();
        const std::vector<std::string> lists = core::OFLORA()->speciesLists();
        ASSERT_FALSE(lists.empty());
        database::CreateForm form;
        form.name = "Heath";
        form.flora = lists.front();
        form.min = 1;
        form.max = 1000;
        form.headerExtended = true;
        ASSERT_TRUE(database::createDatabase(form));
        // Creating the database must also have opened it, as the tests use the browse without
        // opening anything themselves.
        ASSERT_NE(mainwin::OBROWSE(), nullptr);
        settle();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when run may be empty or frame
        // still null.
        if (run && frame) frame->close();
        // The browse closed with the frame is deleted from the event loop.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // The shown children, bottom of the stack first.
    std::vector<QMdiSubWindow *> shownChildren() const
    {
        std::vector<QMdiSubWindow *> out;
        // Qt counts a minimized window as visible, so it is excluded separately.
        for (QMdiSubWindow *w : frame->mdiArea()->subWindowList(QMdiArea::StackingOrder))
            if (w->isVisible() && !w->isMinimized()) out.push_back(w);
        return out;
    }
    // Every child inside the client area, and some part of each not under the ones above it.
    void expectLaidOut(const std::string &step) const
    {
        // Child geometry is relative to the viewport, so the area starts at 0,0 and takes the
        // viewport's size.
        const QRect area(QPoint(0, 0), frame->mdiArea()->viewport()->size());
        const std::vector<QMdiSubWindow *> children = shownChildren();
        EXPECT_EQ(children.size(), 3u) << step;
        for (size_t i = 0; i < children.size(); ++i) {
            const QRect place = children[i]->geometry();
            const std::string name = children[i]->objectName().toStdString();
            EXPECT_TRUE(area.contains(place))
                << step << ": " << name << " " << place.x() << "," << place.y() << " " << place.width() << "x"
                << place.height() << " in " << area.width() << "x" << area.height();
            // The windows above are subtracted together: a 100x100 window under one covering its
            // top 60 rows keeps a 100x40 strip and passes, but a second one over that strip leaves
            // nothing and fails.
            QRegion seen(place);
            for (size_t above = i + 1; above < children.size(); ++above)
                seen -= QRegion(children[above]->geometry());
            EXPECT_FALSE(seen.isEmpty()) << step << ": " << name << " is wholly covered";
        }
    }
    void screenshot(const std::string &name) const
    {
        const char *folder = std::getenv("PLOTDESK_SCREENSHOT_DIR");
        // Without the variable the step ends here and skips the longer wait below.
        if (!folder) return;
        settle(700);
        // Window 0 means the whole screen, so the picture shows more than the frame if the frame
        // does not fill it.
        const QPixmap shot = frame->screen()->grabWindow(0);
        EXPECT_TRUE(
            shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromStdString(name) + ".png")));
    }
    void arrangeAll()
    {
        for (const Arrangement &a : arrangements()) {
            a.run(*frame);
            settle();
            expectLaidOut(a.name);
            screenshot(a.name);
        }
    }

    // Members are destroyed in reverse order, so the program in run goes before the environment it
    // uses; frame is only borrowed from run.
    ProgramEnv env;
    std::optional<startup_test::Started> run;
    mainwin::MainFrame *frame = nullptr;
};

} // namespace

TEST_F(WindowLayout, EveryArrangementKeepsEachWindowInsideAndInSight)
{
    arrangeAll();
}

TEST_F(WindowLayout, EveryButtonOfTheWindowBarsHasAThemeIconOfTheTable)
{
    mainwin::BROWSE *browse = mainwin::OBROWSE();
    const std::vector<std::pair<const char *, QWidget *>> windows = {
        {"header browse", browse->oWndHab.data()},
        {"species child", browse->oWndAbu.data()},
        {"selection", frame->childWindow(core::FramePort::Child::Selection)},
    };
    for (const auto &[window, widget] : windows) {
        ASSERT_NE(widget, nullptr) << window;
        // Requiring more than zero keeps a window without any bar buttons from passing unnoticed.
        EXPECT_GT(icons_test::expectTableIcons(widget, window), 0) << window;
    }
}

// Under a virtual X server: the arrangements as PNGs in PLOTDESK_SCREENSHOT_DIR.
TEST_F(WindowLayout, DISABLED_Screenshots)
{
    frame->showMaximized();
    settle(500);
    arrangeAll();
}

TEST_F(WindowLayout, EveryColumnIsAsWideAsItsCaption)
{
    mainwin::BROWSE *browse = mainwin::OBROWSE();
    QWidget *selection = frame->childWindow(core::FramePort::Child::Selection);
    ASSERT_NE(selection, nullptr);
    // A widget that is not a table view becomes null in the cast and is reported by the assertion
    // in the loop.
    const std::vector<std::pair<const char *, QTableView *>> views = {
        {"header browse", qobject_cast<QTableView *>(browse->oBrwHab.data())},
        {"species child", qobject_cast<QTableView *>(browse->oBrwAbu.data())},
        {"selection", selection->findChild<QTableView *>("Browse")},
    };
    for (const auto &[window, view] : views) {
        ASSERT_NE(view, nullptr) << window;
        const QFontMetrics metrics = view->horizontalHeader()->fontMetrics();
        int captions = 0;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
            if (view->isColumnHidden(c) || caption.isEmpty()) continue;
            ++captions;
            // The caption and the header's margins either side of it.
            const int margins = 2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin);
            // With a caption 60 pixels wide and a header margin of 4, the column must be at least
            // 68 wide.
            EXPECT_GE(view->columnWidth(c), metrics.horizontalAdvance(caption) + margins)
                << window << ": " << caption.toStdString();
        }
        // At least two columns must have been measured, so a view with its columns hidden or
        // uncaptioned fails.
        EXPECT_GT(captions, 1) << window;
    }
}
