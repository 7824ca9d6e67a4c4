// The real start-up in a temporary home: every program-wide object and port installed with its
// real object, the frame maximised and ready, and a start-up that must stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSplashScreen>
#include <QMenuBar>
#include <QStatusBar>
#include <QLabel>
#include <QToolBar>

#include "core/access.h"
#include "core/cover.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/access_dialogs.h"
#include "core/ui/dict_chooser.h"
#include "core/ui/global_dialogs.h"
#include "core/ui/select_cover.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "database/ui/db_dialogs.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/frame_prompt.h"
#include "mainwin/mru.h"
#include "mainwin/selection.h"
#include "mainwin/startup.h"
#include "database/catalogue.h"
#include "mainwin/browse.h"
#include "mainwin/menu.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "test_startup_env.h"

using startup_test::Responder;

TEST(Startup, FreshStartInstallsEveryObjectAndShowsTheWorkingFrame)
{
    ProgramEnv env;
    Responder responder;
    mainwin::Program program;
    ASSERT_TRUE(program.start());
    // The frame is up, still waiting for its init handler.
    ASSERT_NE(core::OGLOBAL(), nullptr);
    EXPECT_TRUE(core::OGLOBAL()->lWait);
    EXPECT_TRUE(mainwin::frameBlocked());
    ASSERT_TRUE(program.init()) << ::testing::PrintToString(responder.messages);
    // A new machine starts into the frame without a dialog or a question.
    EXPECT_TRUE(responder.dialogs.empty()) << ::testing::PrintToString(responder.dialogs);
    EXPECT_TRUE(responder.messages.empty()) << ::testing::PrintToString(responder.messages);

    // Every accessor holds the real object.
    core::GLOBAL *global = core::OGLOBAL();
    EXPECT_NE(dynamic_cast<database::TADMIN *>(core::OADMIN()), nullptr);
    ASSERT_NE(core::OACCESS(), nullptr);
    EXPECT_NE(dynamic_cast<species::FLORA *>(core::OFLORA()), nullptr);
    EXPECT_NE(core::OERRORS(), nullptr);
    EXPECT_EQ(core::OWNDMAIN(), static_cast<core::FramePort *>(program.frame()));
    ASSERT_NE(core::OSELECT(), nullptr);
    EXPECT_EQ(core::OSELECT(), program.selection());
    // The header browse opens with a database; the header form and its commands are wired.
    EXPECT_NE(database::headerBrowseOpener(), nullptr);
    EXPECT_TRUE(mainwin::browseCommands().editHeader && mainwin::browseCommands().addReleve);
    EXPECT_TRUE(mainwin::laterCommands().delReleves && mainwin::laterCommands().markSel);
    // And every port.
    EXPECT_NE(dynamic_cast<database::DatabaseRoutines *>(core::databasePort()), nullptr);
    EXPECT_TRUE(core::fieldEntryMakers().header && core::fieldEntryMakers().species);
    EXPECT_NE(dynamic_cast<mainwin::FramePrompt *>(&core::prompt()), nullptr);
    EXPECT_NE(dynamic_cast<core::ui::QtAccessWindows *>(&core::accessWindows()), nullptr);
    EXPECT_NE(dynamic_cast<core::ui::QtGlobalWindows *>(&core::globalWindows()), nullptr);
    EXPECT_NE(dynamic_cast<core::ui::QtCoverWindows *>(&core::coverWindows()), nullptr);
    EXPECT_NE(dynamic_cast<core::ui::QtDictWindows *>(&core::dictWindows()), nullptr);
    EXPECT_NE(dynamic_cast<database::ui::QtCommandWindows *>(&database::commandWindows()), nullptr);
    EXPECT_NE(dynamic_cast<mainwin::TMru *>(core::mruPopups()), nullptr);
    EXPECT_NE(dynamic_cast<mainwin::TMru *>(species::mruSpecies()), nullptr);
    EXPECT_NE(dynamic_cast<mainwin::TMru *>(database::databaseMru()), nullptr);
    EXPECT_EQ(database::databaseMru(), static_cast<database::DatabaseMru *>(mainwin::OMRUDBASES()));

    // The frame: maximised, titled, eight menus enabled, the tool bar enabled, the chooser
    // installed, the prompt in the message bar.
    mainwin::MainFrame *frame = program.frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frame->windowTitle(), "Plotwise for Windows 2.91c");
    EXPECT_FALSE(global->lWait);
    EXPECT_FALSE(mainwin::frameBlocked());
    ASSERT_NE(frame->menuBar(), nullptr);
    const auto menus = frame->menuBar()->actions();
    EXPECT_EQ(menus.size(), 8);
    QStringList captions;
    for (QAction *menu : menus)
        captions << menu->text();
    EXPECT_EQ(captions, QStringList({"&Database", "&Edit", "&Import", "&Select", "Ex&port", "&Manage", "&Window",
                                     "&Help"}));
    QToolBar *bar = frame->toolBar();
    ASSERT_NE(bar, nullptr);
    QStringList buttons;
    for (QAction *action : bar->actions())
        if (!action->isSeparator() && !action->objectName().isEmpty()) {
            buttons << action->objectName();
            EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
            EXPECT_NE(action->toolTip(), "Not available yet") << action->objectName().toStdString();
        }
    EXPECT_EQ(buttons, QStringList({"_open", "_search", "_a_z", "_tools", "_prop", "_cascade", "_vertical",
                                    "_horizon", "_default", "_doc", "_closedor"}));
    auto *chooser = bar->findChild<core::ui::DictChooserBox *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(static_cast<core::DictChooser *>(chooser), global->oComboDict);
    EXPECT_EQ(chooser->itemText(0), "Default dictionary");
    EXPECT_FALSE(chooser->isEnabled()); // a single dictionary
    EXPECT_EQ(frame->statusText(), "Press F1 for Help");

    // The loading ran: the shipped species list and dictionary, the run marker, the logo.
    EXPECT_FALSE(core::OFLORA()->speciesLists().empty());
    EXPECT_FALSE(global->aDict.empty());
    EXPECT_FALSE(global->aHelpLst.empty());
    EXPECT_TRUE(platform::findFile(core::OACCESS()->cLocPwDir, "pwdesk.log"));
    EXPECT_TRUE(platform::findFile(core::OACCESS()->cLocPwDir, "selected.dbf"));
    // The resize handler lays the selection window out at the right of the client area, from
    // its top to its foot (the 125 pixels the layout keeps for the frame's bars lie outside it).
    QMdiSubWindow *selectionWindow = frame->childWindow(core::FramePort::Child::Selection);
    ASSERT_NE(selectionWindow, nullptr);
    frame->showNormal();
    frame->resize(700, 500);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ASSERT_EQ(frame->size(), QSize(700, 500));
    const QSize client = frame->mdiArea()->viewport()->size();
    EXPECT_EQ(selectionWindow->geometry(), QRect(client.width() - 225, 1, 225, client.height() - 2));

    // The logo stayed up without holding the loading back, until clicked.
    QSplashScreen *logo = program.logo();
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->isVisible());
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(logo, &click);
    EXPECT_FALSE(logo->isVisible());
}

TEST(Startup, EditionWordsGiveTheTitleSuffix)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    Responder responder;
    mainwin::Program program(*mainwin::parseArguments({"/QRN"}).line);
    program.showLogo = false;
    ASSERT_TRUE(program.start());
    EXPECT_EQ(program.frame()->windowTitle(), "Plotwise for Windows 2.91c    [Quernholt]");
    EXPECT_TRUE(core::OGLOBAL()->lQrnVersion);
    EXPECT_EQ(core::OGLOBAL()->cCommandLine, "/QRN");
    // The settings were not looked for in a folder "/QRN".
    EXPECT_EQ(core::OACCESS()->cIniFile, env.configFolder() + "pwdesk.ini");
    EXPECT_TRUE(responder.messages.empty());
}

TEST(Startup, LoadingThatMustEndClosesTheProgram)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    // No species list any more: the scan tells the user and the program must end.
    std::filesystem::remove_all(env.baseFolder() + "SPECIES/Example");
    Responder responder;
    mainwin::Program program;
    program.showLogo = false;
    ASSERT_TRUE(program.start());
    const std::string local = core::OACCESS()->cLocPwDir;
    EXPECT_FALSE(program.init());
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_NE(std::find(responder.messages.begin(), responder.messages.end(),
                        "No species lists found. Redefine the species directory"),
              responder.messages.end())
        << ::testing::PrintToString(responder.messages);
    EXPECT_FALSE(program.frame()->isVisible());
    EXPECT_FALSE(platform::findFile(local, "pwdesk.log"));
    EXPECT_EQ(core::OSELECT(), nullptr);
}
