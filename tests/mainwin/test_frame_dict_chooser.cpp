// The tool bar's dictionary chooser in the frame: an open database decides the dictionary, so
// the chooser is disabled from the opening of a database until it closes, whether the window
// is closed by a command or by its own close box.
#include "mainwin/test_browse_env.h"

#include <QMdiSubWindow>
#include <QToolBar>

#include "core/ui/dict_chooser.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/toolbar.h"

using namespace browse_test;

namespace
{

struct FrameChooser : ::testing::Test, BrowseEnv {
    mainwin::MainFrame frame;
    core::ui::DictChooserBox *chooser = nullptr;

    FrameChooser()
    {
        core::installMainWindow(&frame);
        // As start-up wires it: the end of every command updates the frame.
        mainwin::setBlockedListener([this] { frame.updateMenus(); });
        mainwin::TOOLBAR(frame);
        chooser = frame.toolBar()->findChild<core::ui::DictChooserBox *>();
        frame.resize(1200, 800);
        frame.show();
    }
    ~FrameChooser() override
    {
        closeBrowse();
        mainwin::setBlockedListener({});
        g().oComboDict = nullptr;
        core::installMainWindow(nullptr);
    }
    // Opens the database and its browse in the frame as the Open command does.
    void openInFrame()
    {
        mainwin::runAction("open", [&] {
            open({Releve{1}, Releve{2}}, {});
            mainwin::WBROWSE()->OpenHab(frame.mdiArea());
        });
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(FrameChooser, DisabledWhileADatabaseIsOpen)
{
    ASSERT_NE(chooser, nullptr);
    chooser->setDictionaries({"Alpine"});
    mainwin::enableToolbar(frame);
    EXPECT_TRUE(chooser->isEnabled());

    struct Closing {
        const char *name;
        std::function<void(FrameChooser &)> close;
    };
    const std::vector<Closing> closings = {
        {"close box", [](FrameChooser &) { mainwin::OBROWSE()->oWndHab->close(); }},
        {"Database > Close",
         [](FrameChooser &) {
             mainwin::runAction("close", [] { database::headerBrowseOpener()->closeHeaderBrowse(); });
         }},
    };
    for (const Closing &c : closings) {
        openInFrame();
        ASSERT_NE(mainwin::OBROWSE(), nullptr) << c.name;
        EXPECT_FALSE(chooser->isEnabled()) << c.name;
        c.close(*this);
        QApplication::processEvents();
        EXPECT_TRUE(g().aDbfSels.empty()) << c.name;
        EXPECT_TRUE(chooser->isEnabled()) << c.name;
    }

    // With a single dictionary it stays disabled after the close too.
    chooser->setDictionaries({});
    openInFrame();
    mainwin::OBROWSE()->oWndHab->close();
    QApplication::processEvents();
    EXPECT_FALSE(chooser->isEnabled());
}

TEST_F(FrameChooser, TheDisabledBarKeepsItDisabled)
{
    chooser->setDictionaries({"Alpine"});
    mainwin::enableToolbar(frame, false);
    EXPECT_FALSE(chooser->isEnabled());
    mainwin::enableToolbar(frame, true);
    EXPECT_TRUE(chooser->isEnabled());
}
