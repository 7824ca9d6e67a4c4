// The pickers over the default dictionary as the first run makes and loads it: the aspect
// list of the exposition field, the cover scales, and the empty reference table with the two
// tags the loader builds.
#include "core/dictionary.h"
#include "core/popup.h"
#include "core/test_popup_tables.h"
#include "core/ui/pick_list.h"
#include "drive.h"
#include "xbase/runtime.h"

#include <QKeyEvent>
#include <QTableView>
#include <QTableWidget>

using namespace popup_test;

namespace
{

// Number of the list in the default dictionary, used both for the direct lookup and for the
// picker.
constexpr int kAspect = 6;

class ShippedDictionary : public ::testing::Test
{
  protected:
    ShippedDictionary()
    {
        // The files have to be in place before the lists are loaded from them. EXPECT is used
        // because GoogleTest's ASSERT macros cannot return from a constructor.
        EXPECT_TRUE(core::installDefaultDictionary(lists.popupDir, PLOTDESK_SOURCE_DIR "/data/popup/"));
        EXPECT_TRUE(core::loadPopupLists(*lists.global));
    }
    PopupEnv lists;
};

void press(QWidget *dialog, int key, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(drive::child<QTableView>(dialog, "101"), &event);
}

TEST_F(ShippedDictionary, AspectOfTheExpositionField)
{
    // Looks up the text of a code without any window.
    EXPECT_EQ(core::AGETSTRING(kAspect, "360"), "N");
    EXPECT_EQ(core::AGETSTRING(kAspect, "315"), "NW");

    QString title;
    int opened = -1;
    drive::whenShown([&](QWidget *w) {
        title = w->windowTitle();
        opened = drive::child<QTableView>(w, "101")->currentIndex().row();
        // Searches from the row of 225 by typing, then steps through the matches with Space; Enter
        // must take the row whose code is 315.
        press(w, Qt::Key_N, "n");
        press(w, Qt::Key_O, "o");
        press(w, Qt::Key_Space, " ");
        press(w, Qt::Key_Space, " ");
        press(w, Qt::Key_Return, "\r");
    });
    const std::string chosen = core::ui::BUTTONCLICK(kAspect, "225");
    EXPECT_EQ(title, "Popup list for Aspect");
    EXPECT_EQ(opened, 5);
    // Trailing blanks are removed so that the comparison does not depend on the width of the code
    // field.
    EXPECT_EQ(xbase::RTrim(chosen), "315"); // NW
}

TEST_F(ShippedDictionary, CoverScalesShowTheirNames)
{
    int visible = 0;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), "Popup list for Cover scales");
        auto *browse = drive::child<QTableView>(w, "101");
        // The loaded rows must show two columns, just as the lists built by hand do.
        for (int c = 0; c < browse->model()->columnCount(); ++c)
            visible += !browse->isColumnHidden(c);
        drive::click(w, "2");
    });
    EXPECT_EQ(core::ui::POPUP(1, "02"), "02");
    EXPECT_EQ(visible, 2);
}

// A table without records still opens the picker and raises no alert, unlike a missing table.
// Switching the order has to cope with zero rows, and button 1 must not close the dialog, so only
// the cancel ends it and R1 comes back.
TEST_F(ShippedDictionary, EmptyReferenceTable)
{
    drive::whenShown([](QWidget *w) {
        auto *browse = drive::child<QTableWidget>(w, "101");
        EXPECT_EQ(browse->rowCount(), 0);
        drive::click(w, "102");
        drive::click(w, "1"); // nothing to choose: the picker stays
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "2");
    });
    EXPECT_EQ(core::ui::BUTTONCLICK(-1, "R1"), "R1");
    EXPECT_TRUE(lists.ui.scripted.texts("alert").empty());
}

} // namespace
