// The selection window "Selected releves" and the dialog "Select_Random", offscreen.
#include "core_ui/drive.h"
#include "mainwin/test_selection_env.h"

#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>

#include "mainwin/frame.h"
#include "mainwin/select_random.h"
#include "mainwin/selection_window.h"

using namespace selection_test;
using mainwin::SELECTION;

namespace
{

// Reads the titles through the model with the display role, so the test compares the text the view
// shows and not the field names of the table.
QStringList headers(QTableView *view)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

// The cells of one row as text. The first cell is the relevé number, by which the test tells the
// rows apart.
QStringList row(QTableView *view, int r)
{
    QStringList out;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        out << view->model()->index(r, c).data().toString();
    return out;
}

} // namespace

TEST(SelectionWindow, ShowsTheEntriesAndCannotBeClosedByTheUser)
{
    struct Case {
        const char *name;
        bool networked;
        QStringList headers;
        // The row expected at index 1 of the view, which is not the second entry written.
        QStringList second;
    };
    const std::vector<Case> cases = {
        {"single_user", false, {"Releve nr", "Source", "Folder"}, {"12", "Beta", ""}},
        {"networked", true, {"Releve nr", "Source", "Folder", "Area"}, {"12", "Beta", "", "Common"}},
    };
    for (const Case &c : cases) {
        SelectionEnv env(c.networked);
        // The table must exist before SELECTION is built, which then opens it. The numbers go in
        // as 12, 3 and are expected as 3, 12, so the view has to follow the key order and not the
        // record order. In the single-user case the layout has no area and writeTable() drops it.
        SelectionEnv::writeTable(env.dbf(), mainwin::selectionStruct(c.networked),
                                 {{12, "Beta", "", "C"}, {3, "Alpha", "Grp", "P"}});
        mainwin::MainFrame frame;
        drive::HelpPages help;
        // The distribution map as start-up installs it.
        int mapRuns = 0;
        // The function is set on the class and not on one window, and it refers to a local of this
        // pass. The pass therefore ends by setting an empty one, so that no later call reaches a
        // mapRuns that is gone.
        SELECTION::setDistributionMap([&mapRuns] { ++mapRuns; });
        auto selection = std::make_unique<SELECTION>(&frame);
        mainwin::SelectionWindow *window = selection->window();
        ASSERT_NE(window, nullptr) << c.name;
        EXPECT_EQ(window->objectName(), "Selected releves") << c.name;
        EXPECT_EQ(window->windowTitle(), "Selected releves: 2") << c.name;
        EXPECT_EQ(frame.childWindow(core::FramePort::Child::Selection), window) << c.name;
        // The window is 225 wide and touches the right edge of the 1000 pixels given by
        // SelectionEnv: it starts at 775, and as right() is the last pixel inside, it ends at 775
        // + 225 - 1 = 999.
        EXPECT_EQ(window->geometry().x(), 1000 - 225) << c.name;
        EXPECT_EQ(window->geometry().right(), 1000 - 1) << c.name;
        QTableView *view = window->browse();
        EXPECT_EQ(headers(view), c.headers) << c.name;
        EXPECT_EQ(view->model()->rowCount(), 2) << c.name;
        EXPECT_EQ(row(view, 0).first(), "3") << c.name;
        EXPECT_EQ(row(view, 1), c.second) << c.name;
        EXPECT_EQ(window->itemText(), "Rec: 1/2") << c.name;

        // The bar: tooltips, the distribution map, help topic 90.
        const std::vector<std::pair<const char *, const char *>> tips = {{"_Del", "Unselect releve"},
                                                                         {"_clear", "Unselect all releves"},
                                                                         {"_show", "View selected releves"},
                                                                         {"_world", "Show distribution of selected releves"},
                                                                         {"_help", "Show help"}};
        for (const auto &[bitmap, tip] : tips) {
            // The buttons carry the name of their bitmap as object name, which is how they are
            // found here.
            auto *button = window->findChild<QToolButton *>(bitmap);
            ASSERT_NE(button, nullptr) << c.name << bitmap;
            EXPECT_EQ(button->toolTip(), tip) << c.name << bitmap;
            EXPECT_TRUE(button->isEnabled()) << c.name << bitmap;
        }
        window->findChild<QToolButton *>("_world")->click();
        EXPECT_EQ(mapRuns, 1) << c.name;
        window->findChild<QToolButton *>("_help")->click();
        // An ASSERT, because the next check reads the first page and needs it to exist.
        ASSERT_EQ(help.pages.size(), 1u) << c.name;
        EXPECT_NE(help.pages[0].find("topic_90.html"), std::string::npos) << c.name;

        // A row change moves the selection table; Delete removes that entry.
        view->setCurrentIndex(view->model()->index(1, 0));
        EXPECT_EQ(long(core::workspace().area("sel").get("RELEVE_NR").num()), 12) << c.name;
        // The first number is the place in the key order: relevé 12 is record 1 of the table but
        // row 2 of 2 in the view.
        EXPECT_EQ(window->itemText(), "Rec: 2/2") << c.name;
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        // sendEvent() delivers the key before it returns, so the title and the remaining row can
        // be checked without running the event loop.
        QApplication::sendEvent(view, &del);
        EXPECT_EQ(window->windowTitle(), "Selected releves: 1") << c.name;
        EXPECT_EQ(row(view, 0).first(), "3") << c.name;

        // The user cannot close it; shut-down can.
        EXPECT_FALSE(window->close()) << c.name;
        EXPECT_EQ(env.prompt.scripted.texts("alert"),
                  std::vector<std::string>{"You can not close this window"})
            << c.name;
        // Close() may delete the window, after which the plain pointer must not be used. The
        // QPointer turns null in that case, so the check accepts a deleted window as well as a
        // hidden one.
        QPointer<mainwin::SelectionWindow> watched(window);
        selection->Close();
        EXPECT_TRUE(!watched || !watched->isVisible()) << c.name;
        // Closing must end the work area as well, not just take the window away.
        EXPECT_EQ(core::workspace().find("sel"), nullptr) << c.name;
        selection.reset();
        SELECTION::setDistributionMap({});
    }
}

TEST(SelectRandom, NumberCheckedThenDrawnWithOnlyCancelLeft)
{
    struct Case {
        const char *name;
        std::vector<QString> typed; // each followed by "&Select"; the last one runs when accepted
        bool cancelDuring;
        bool cancelFirst;
        long drawn; // the count handed to the draw, 0 none
    };
    // Three relevés are on offer, so 5 is too many and 0 too few; both leave the dialog open for
    // the next text. 3 and 1 are accepted, which makes the full count the upper limit and one the
    // lower.
    const std::vector<Case> cases = {
        {"too_many_refused_then_fits", {"5", "3"}, false, false, 3},
        {"zero_refused_then_one", {"0", "1"}, false, false, 1},
        {"cancel_during_draw", {"2"}, true, false, 2},
        {"cancel_before", {}, false, true, 0},
    };
    for (const Case &c : cases) {
        drive::HelpPages help;
        long drawn = 0;
        bool sawAbort = false;
        QStringList disabled;
        // The dialog is modal and holds SELECTRANDOM() until it ends, so the user's steps are
        // registered beforehand and run from inside that call.
        drive::whenShown([&](QWidget *dialog) {
            EXPECT_EQ(dialog->objectName(), "Select_Random") << c.name;
            EXPECT_EQ(dialog->windowTitle(), "Select releves random") << c.name;
            EXPECT_TRUE(drive::labels(dialog).contains("Number of releves to select")) << c.name;
            EXPECT_NE(drive::child<QProgressBar>(dialog, "102"), nullptr) << c.name;
            // Help opens its page and leaves the dialog up for the Cancel that follows. The draw
            // function is not called, so drawn stays 0.
            if (c.cancelFirst) {
                drive::click(dialog, "998");
                drive::click(dialog, "2");
                return;
            }
            for (const QString &text : c.typed) {
                drive::type(dialog, "101", text);
                drive::click(dialog, "1");
                // The addresses are compared, so the last text is recognised even if an earlier
                // one had the same value. That text is accepted, and the dialog need not be
                // visible after it.
                if (&text != &c.typed.back()) {
                    EXPECT_TRUE(dialog->isVisible()) << c.name << text.toStdString();
                }
            }
        });
        const bool ran = mainwin::SELECTRANDOM(3, [&](long count, core::Progress &meter, bool &abort) {
            drawn = count;
            // The draw runs while the dialog is still up and modal, so its controls can be read in
            // the middle of the work.
            QWidget *dialog = QApplication::activeModalWidget();
            for (const char *id : {"101", "1", "998"})
                if (!dialog->findChild<QWidget *>(id)->isEnabled()) disabled << id;
            EXPECT_TRUE(dialog->findChild<QWidget *>("2")->isEnabled()) << c.name;
            meter.setTotal(count);
            if (c.cancelDuring) drive::click(dialog, "2");
            // A cancel has to arrive both ways, through the meter and through the abort flag; if
            // one of them is missing, sawAbort stays false and the cancel case fails.
            sawAbort = meter.cancelled() && abort;
            EXPECT_TRUE(dialog->isVisible()) << c.name;
        });
        // The result tells that a draw was started, not that it was completed: cancel_during_draw
        // expects true as well.
        EXPECT_EQ(ran, c.drawn > 0) << c.name;
        EXPECT_EQ(help.pages.size(), c.cancelFirst ? 1u : 0u) << c.name;
        // A wrong number of pages is reported by the check above; testing for empty keeps pages[0]
        // valid in that case.
        if (c.cancelFirst && !help.pages.empty()) {
            EXPECT_NE(help.pages[0].find("topic_101.html"), std::string::npos) << c.name;
        }
        EXPECT_EQ(drawn, c.drawn) << c.name;
        EXPECT_EQ(sawAbort, c.cancelDuring) << c.name;
        // The list is filled inside the draw function, so there is nothing to compare when no draw
        // ran.
        if (c.drawn > 0) {
            EXPECT_EQ(disabled, (QStringList{"101", "1", "998"})) << c.name;
        }
    }
}

TEST(SelectRandom, RandomSelectsFromTheOpenDatabase)
{
    SelectionEnv env;
    env.openDatabase({4, 8, 15, 16, 23, 42});
    mainwin::MainFrame frame;
    // Declared last and so destroyed first, while the frame and the environment are still there.
    SELECTION selection(&frame);
    drive::whenShown([](QWidget *dialog) {
        drive::type(dialog, "101", "7");
        drive::click(dialog, "1"); // more than the six relevés: refused
        drive::type(dialog, "101", "4");
        drive::click(dialog, "1");
    });
    selection.Random();
    // The draw is random, so the count is checked and not the numbers: 4 in the table and 4 in the
    // title.
    EXPECT_EQ(SelectionEnv::entries().size(), 4u);
    EXPECT_EQ(selection.window()->windowTitle(), "Selected releves: 4");
}
