// The header browse window offscreen: its frozen columns while the rest scrolls, the items of
// its message bar, the buttons of its bar, and the keys it answers.
#include "mainwin/test_browse_env.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolButton>

#include "platform/profile_file.h"

using namespace browse_test;

namespace
{

// Drives a browse of 60 relevés with key events, clicks and scroll bars, and compares what its
// window shows with the relevé that is current. Each test starts from dozen(), which numbers the
// relevés 1 to 60, so relevé n stands at row n - 1 and the expected numbers follow from the row.
// The frozen view, the model and the labels of the message bar are all reached through that
// browse. Switching the edit mode opens the database again, so the browse has to be fetched anew
// after it.
struct BrowseWindow : ::testing::Test, BrowseEnv {
    // Sixty rows do not fit a window 400 pixels high, nor the fields a width of 700, so there is
    // something to scroll both ways. The events are processed so that the layout is done before a
    // test reads positions.
    mainwin::BROWSE *dozen()
    {
        std::vector<Releve> releves;
        for (long n = 1; n <= 60; ++n) releves.push_back({n});
        mdi.show();
        mainwin::BROWSE *b = show(releves);
        b->oWndHab->resize(700, 400);
        QApplication::processEvents();
        return b;
    }
    static void key(QWidget *to, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(to, &press);
    }
    // A label that is not in the window gives a marker text, which keeps it apart from one with an
    // empty text.
    static QString item(mainwin::BROWSE &b, const char *name)
    {
        auto *label = b.oWndHab->findChild<QLabel *>(name);
        return label ? label->text() : QString("<none>");
    }
};

} // namespace

TEST_F(BrowseWindow, FrozenColumnsStayWhileTheRestScrolls)
{
    mainwin::BROWSE *b = dozen();
    auto *view = qobject_cast<mainwin::FrozenTableView *>(b->oBrwHab.data());
    ASSERT_NE(view, nullptr);
    // The frozen part is a table view of its own with the same column numbers: the loop below
    // expects 1 to 3 shown in it and 0, 4 and 5 hidden.
    QTableView *frozen = view->frozenView();
    EXPECT_TRUE(view->isColumnHidden(0)); // the provenance quality
    // The deletion and selection marks and the relevé number are frozen, nothing else.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(frozen->isColumnHidden(c), c == 0 || c > 3) << c;
    const QRect before = frozen->geometry();
    const int firstField = view->columnViewportPosition(3);
    EXPECT_EQ(frozen->columnViewportPosition(3), firstField);

    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    // With no range to scroll, the checks that the frozen part stayed in place would pass for no
    // reason.
    ASSERT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_LT(view->columnViewportPosition(3), firstField); // the view scrolled
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_EQ(frozen->geometry(), before);
    EXPECT_EQ(frozen->columnViewportPosition(3), firstField); // the frozen part did not
    EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);

    // Rows scroll together.
    view->verticalScrollBar()->setValue(20);
    EXPECT_EQ(frozen->verticalScrollBar()->value(), 20);
    EXPECT_EQ(frozen->rowAt(0), view->rowAt(0));
    // Columns may be moved, but not into the frozen part.
    QHeaderView *header = view->horizontalHeader();
    // moveSection takes visual positions: column 6 goes to position 5 and stays there, while the
    // later move from 5 to 2 must have no effect, leaving column 2 at position 2.
    header->moveSection(6, 5);
    EXPECT_EQ(header->logicalIndex(5), 6);
    header->moveSection(5, 2);
    EXPECT_EQ(header->logicalIndex(2), 2);
}

TEST_F(BrowseWindow, MessageBarItemsAndButtons)
{
    mainwin::BROWSE *b = dozen();
    EXPECT_EQ(b->oWndHab->windowTitle(), "Database: Ops");
    EXPECT_EQ(item(*b, "Prompt"), "Header data");
    EXPECT_EQ(item(*b, "Counter"), "1/60");
    EXPECT_EQ(b->oRecordHab->toolTip(), "Search a releve");
    EXPECT_EQ(item(*b, "Date").toStdString(), xbase::DToC(xbase::Today()));
    EXPECT_EQ(item(*b, "ReadWrite"), "ReadWrite");
    EXPECT_EQ(item(*b, "Mode"), "Form edit");
    EXPECT_EQ(b->oWndHab->findChild<QLabel *>("Mode")->toolTip(), "Choose form editing or table editing");
    EXPECT_EQ(b->oRecordAdmin->toolTip(), "Show meta data");
    EXPECT_EQ(item(*b, "Filter"), "<none>");

    // The filter adds its item; clicking it switches the filter off again.
    select({{3, "Ops", ""}});
    b->Filter();
    EXPECT_EQ(item(*b, "Filter"), "Filter");
    EXPECT_EQ(item(*b, "Counter"), "1/1");
    // After the click the item must be gone from the window, not just hidden, since item() would
    // still find a hidden label.
    static_cast<mainwin::ClickLabel *>(b->oFilter.data())->click();
    EXPECT_FALSE(b->filterOn());
    EXPECT_EQ(item(*b, "Filter"), "<none>");
    EXPECT_EQ(item(*b, "Counter"), "1/60");

    // Buttons whose windows are not built yet are disabled.
    const std::vector<std::pair<const char *, bool>> buttons = {
        {"_edit", false}, {"_new", false}, {"_del", true}, {"_gotop", true}, {"_gobottom", true},
        {"_query", false}, {"_filter", true}, {"_help", true}, {"_close", true}};
    for (const auto &[name, enabled] : buttons) {
        auto *button = b->oWndHab->findChild<QToolButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->isEnabled(), enabled) << name;
    }
    b->oWndHab->findChild<QToolButton *>("_gobottom")->click();
    EXPECT_EQ(current(), 60);
    EXPECT_EQ(item(*b, "Counter"), "60/60");
    EXPECT_EQ(b->oBrwHab->currentIndex().row(), 59);
}

TEST_F(BrowseWindow, Keys)
{
    mainwin::BROWSE *b = dozen();
    select({});
    auto *view = qobject_cast<mainwin::FrozenTableView *>(b->oBrwHab.data());
    const int page = view->pageRows();
    // From relevé 1 at row 0 a page down lands on row page, which shows relevé 1 + page. That
    // holds only if a page ends before the last row, 59.
    ASSERT_GT(page, 1);
    ASSERT_LT(page, 59);
    key(view, Qt::Key_PageDown);
    EXPECT_EQ(current(), 1 + page);
    EXPECT_EQ(view->currentIndex().row(), page);
    key(view, Qt::Key_PageUp);
    EXPECT_EQ(current(), 1);
    key(view, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(current(), 60);
    EXPECT_EQ(view->currentIndex().row(), 59);
    key(view, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(current(), 1);

    // Space marks for the selection, Delete for deletion; each moves one row down.
    key(view, Qt::Key_Space);
    // The selection was emptied above, so relevé 1 is its only entry. The step down makes relevé 2
    // the one Delete marks, and the next step ends on relevé 3 at row 2.
    EXPECT_EQ(selection(), (std::vector<SelEntry>{{1, "Ops", ""}}));
    EXPECT_EQ(current(), 2);
    key(view, Qt::Key_Delete);
    EXPECT_EQ(b->aDeleted, std::vector<long>{2});
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(view->currentIndex().row(), 2);
    EXPECT_EQ(b->counterText().toStdString(), "3/60");
    // The marks show in their columns.
    mainwin::BrowseModel *m = b->model();
    EXPECT_TRUE(m->data(m->index(0, 2), mainwin::BrowseModel::MarkRole).toBool());
    EXPECT_TRUE(m->data(m->index(1, 1), mainwin::BrowseModel::MarkRole).toBool());
    EXPECT_FALSE(m->data(m->index(2, 1), mainwin::BrowseModel::MarkRole).toBool());
}

TEST_F(BrowseWindow, SwitchingTheEditModeOpensTheDatabaseAgainInTheOtherMode)
{
    mainwin::BROWSE *b = dozen();
    go(7);
    EXPECT_FALSE(b->lTableEdit);
    mainwin::switchEditMode();
    // Delivers what the switch may have posted, as no event loop runs here. The browse is then
    // taken from OBROWSE(), because b may belong to the window before the switch.
    QCoreApplication::sendPostedEvents();
    mainwin::BROWSE *now = mainwin::OBROWSE();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->lTableEdit);
    // The default is an empty text, so a missing key fails: the mode has to be written to the
    // settings in both directions.
    EXPECT_EQ(platform::getProfileString(access().cIniFile, "Browse", "TableEdit", ""), "1");
    EXPECT_EQ(item(*now, "Mode"), "Table edit");
    EXPECT_EQ(now->oBrwHab->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_EQ(now->model()->rowCount(), 60);
    EXPECT_EQ(mdi.subWindowList().count(QPointer<QMdiSubWindow>(now->oWndHab).data()), 1);
    mainwin::switchEditMode();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(mainwin::OBROWSE()->lTableEdit);
    EXPECT_EQ(platform::getProfileString(access().cIniFile, "Browse", "TableEdit", ""), "0");
}

TEST_F(BrowseWindow, NarrowWindowsShrinkTheMessageBarItemsWithoutOverlap)
{
    mainwin::BROWSE *b = dozen();
    auto *window = qobject_cast<mainwin::BrowseWindow *>(b->oWndHab.data());
    ASSERT_NE(window, nullptr);
    QStatusBar *bar = window->messageBar();
    for (const int width : {1100, 700, 480, 320}) {
        SCOPED_TRACE(width);
        b->oWndHab->resize(width, 400);
        QApplication::processEvents();
        drive::snapshot(b->oWndHab, ("browse-" + std::to_string(width)).c_str());
        std::vector<QLabel *> items;
        // findChildren also looks inside nested widgets, hence the test on the parent. Its order
        // need not be the order on screen, so the labels are sorted by x before neighbours are
        // compared.
        for (QLabel *label : bar->findChildren<QLabel *>())
            if (label->isVisible() && label->parentWidget() == bar) items.push_back(label);
        ASSERT_GE(items.size(), 6u);
        std::sort(items.begin(), items.end(), [](QLabel *l, QLabel *r) { return l->x() < r->x(); });
        for (size_t i = 0; i < items.size(); ++i) {
            // QRect::right() is left + width - 1: an item at x 10 with width 90 ends at 99, and
            // the next may start at 100. A width of 0 is accepted.
            const QRect at = items[i]->geometry();
            EXPECT_LE(at.right(), bar->width()) << items[i]->objectName().toStdString();
            EXPECT_GE(at.width(), 0);
            if (i + 1 < items.size()) {
                EXPECT_LE(at.right(), items[i + 1]->geometry().left())
                    << items[i]->objectName().toStdString() << " over "
                    << items[i + 1]->objectName().toStdString();
            }
        }
    }
    // Wide enough, every item has its full width again and shows its whole text.
    b->oWndHab->resize(1300, 400);
    QApplication::processEvents();
    EXPECT_EQ(b->oWndHab->findChild<QLabel *>("Date")->width(), 90);
    EXPECT_EQ(b->oRecordAdmin->width(), 250);
}
