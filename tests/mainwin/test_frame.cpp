// The action wrapper and the busy guard: an exception leaving an action is written to
// error.log in the private temporary folder and shown; while an action, a meter or a wait box
// runs, or while start-up runs, the frame's menus are disabled and closing is refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/global.h"
#include "core/globals.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/frame_prompt.h"
#include "xbase/error.h"

namespace
{

// A file that cannot be opened gives an empty string, because nothing is streamed from it; a
// missing log therefore fails the text searches below instead of stopping the test.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts itself in as the program-wide viewer of the error log. The callback holds this object's
// address, so the destructor sets an empty viewer before the list of paths is gone.
struct Viewer {
    std::vector<std::string> opened;
    Viewer()
    {
        mainwin::setErrorLogViewer([this](const std::string &path) { opened.push_back(path); });
    }
    ~Viewer() { mainwin::setErrorLogViewer({}); }
};

} // namespace

TEST(ActionWrapper, ExceptionsGoToErrorLogAndAreShown)
{
    ProgramEnv env;
    core::GLOBAL &global = env.newGlobal();
    // The folder has to be there before the log's path is asked for: errorLogPath() is expected to
    // give a name inside cTempDir.
    ASSERT_TRUE(global.GetTempDir());
    core::ScopedPrompt prompt;
    Viewer viewer;
    const std::string log = mainwin::errorLogPath();
    ASSERT_EQ(log, global.cTempDir + "error.log");

    struct Case {
        const char *name;
        std::function<void()> action;
        std::string written; // "" : nothing written
    };
    // Three kinds of thrown value: a standard exception, the engine's own error, and a plain int,
    // which carries no text and must be reported as "unknown exception".
    const std::vector<Case> cases = {
        {"fine", [] {}, ""},
        {"runtime", [] { throw std::runtime_error("index out of reach"); }, "index out of reach"},
        {"engine", [] { throw xbase::Error(xbase::ErrorKind::CorruptFile, "pwhabita.dbf: bad header"); },
         "pwhabita.dbf: bad header"},
        {"other", [] { throw 42; }, "unknown exception"},
    };
    for (const Case &c : cases) {
        // The log, the recorded prompts and the opened paths start empty for each case, since the
        // checks below expect exactly one message and one opened file.
        std::remove(log.c_str());
        prompt.scripted.log.clear();
        viewer.opened.clear();
        const bool ran = mainwin::runAction(c.name, c.action);
        // The result is true when the action ended normally: "fine" gives true, the three throwing
        // cases false. The busy count must be back at 0 in both outcomes, or the menus would stay
        // disabled after an error.
        EXPECT_EQ(ran, c.written.empty()) << c.name;
        EXPECT_EQ(mainwin::busyCount(), 0) << c.name;
        if (c.written.empty()) {
            EXPECT_TRUE(prompt.scripted.log.empty()) << c.name;
            EXPECT_TRUE(viewer.opened.empty()) << c.name;
            continue;
        }
        const std::string text = readFile(log);
        EXPECT_NE(text.find(c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.written), std::string::npos) << text;
        EXPECT_EQ(prompt.scripted.texts("stop"), std::vector<std::string>{mainwin::errorReportMessage(log)});
        EXPECT_EQ(viewer.opened, std::vector<std::string>{log});
    }
    // Reports are added, never overwritten.
    mainwin::runAction("first", [] { throw std::runtime_error("one"); });
    mainwin::runAction("second", [] { throw std::runtime_error("two"); });
    const std::string text = readFile(log);
    // The log is not removed between these two calls. If the second report replaced the first,
    // find("one") would give npos, the largest value, and the comparison would fail.
    EXPECT_LT(text.find("one"), text.find("two"));
}

TEST(BusyGuard, MenusFollowStartupActionsMetersAndWaitBoxes)
{
    ProgramEnv env;
    core::GLOBAL &global = env.newGlobal();
    mainwin::MainFrame frame;
    core::installMainWindow(&frame);
    auto *bar = new QMenuBar(&frame);
    for (const char *caption : {"&Database", "&Help"})
        bar->addMenu(caption);
    frame.setMenuBar(bar);
    // The listener refreshes the menus when the busy state changes. It refers to the local frame,
    // so it is cleared at the end of the test, as is the installed main window.
    mainwin::setBlockedListener([&] { frame.updateMenus(); });
    auto menusEnabled = [&] {
        int enabled = 0;
        for (QAction *top : bar->actions())
            enabled += top->isEnabled();
        return enabled;
    };
    frame.updateMenus();
    EXPECT_EQ(menusEnabled(), 0) << "lWait is set from the start";
    global.lWait = false;
    frame.updateMenus();
    EXPECT_EQ(menusEnabled(), 2);

    // Inside an action, and inside the meter and wait box the program's prompt shows.
    mainwin::FramePrompt prompt;
    core::setPrompt(&prompt);
    std::vector<int> seen;
    mainwin::runAction("outer", [&] {
        seen.push_back(menusEnabled());
        prompt.wait("Please, wait...", {}, [&] { seen.push_back(mainwin::busyCount()); });
    });
    prompt.meter("Processing...", "Please, wait", [&](core::Progress &) { seen.push_back(mainwin::busyCount()); });
    core::setPrompt(nullptr);
    // The action counts as 1 and disables both menus, so 0 are enabled; the wait box inside it
    // raises the count to 2; the meter, run after the action has ended, counts 1 by itself.
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(menusEnabled(), 2);
    mainwin::setBlockedListener({});
    core::installMainWindow(nullptr);
}

TEST(Frame, WindowArrangementsTileAsColumnsOrRowsAndRememberTheChoice)
{
    ProgramEnv env;
    core::GLOBAL &global = env.newGlobal();
    mainwin::MainFrame frame;
    frame.resize(800, 600);
    frame.show();
    QMdiSubWindow *a = frame.mdiArea()->addSubWindow(new QWidget);
    QMdiSubWindow *b = frame.mdiArea()->addSubWindow(new QWidget);
    a->show();
    b->show();
    QApplication::processEvents();
    const QSize area = frame.mdiArea()->viewport()->size();
    // The halves are rounded down and the second window takes the rest, so an area 801 wide is
    // split into 400 and 401 with no gap.
    const int halfWidth = area.width() / 2, halfHeight = area.height() / 2;

    frame.tileVertical();
    EXPECT_EQ(global.nMozaiek, 2);
    EXPECT_EQ(a->geometry(), QRect(0, 0, halfWidth, area.height()));
    EXPECT_EQ(b->geometry(), QRect(halfWidth, 0, area.width() - halfWidth, area.height()));
    frame.tileHorizontal();
    EXPECT_EQ(global.nMozaiek, 3);
    EXPECT_EQ(a->geometry(), QRect(0, 0, area.width(), halfHeight));
    EXPECT_EQ(b->geometry(), QRect(0, halfHeight, area.width(), area.height() - halfHeight));
    frame.cascade();
    EXPECT_EQ(global.nMozaiek, 1);
    EXPECT_LT(a->geometry().topLeft().x(), b->geometry().topLeft().x());
    frame.defaultWindows();
    EXPECT_EQ(global.nMozaiek, 0);
}
