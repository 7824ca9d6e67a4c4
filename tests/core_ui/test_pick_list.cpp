// "PickList_" offscreen: the row it opens on, the incremental search typed into the browse,
// the ways to choose and to cancel, what a line edit gets, and BUTTONCLICK's dispatch.
#include "core/test_popup_tables.h"
#include "core/ui/pick_list.h"
#include "drive.h"
#include "test_pick_list_form.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

using namespace popup_test;

namespace
{

// Follows the search field in label 1010 once something has been typed; with nothing typed the
// label holds ten dots and no hint. The leading space is part of the expected text.
const char *const kHint = " (Press Space bar to jump to the next matching item)";

QTableView *browseOf(QWidget *dialog)
{
    return drive::child<QTableView>(dialog, "101");
}

// A row of -2 means that the browse was not found, which keeps it apart from the -1 Qt gives when
// a view has no current index.
int highlighted(QWidget *dialog)
{
    QTableView *browse = browseOf(dialog);
    return browse ? browse->currentIndex().row() : -2;
}

// A missing label yields a text that none of the expected values equals, so the comparison fails
// with a readable message instead of dereferencing null.
QString label(QWidget *dialog, const char *id)
{
    auto *l = drive::child<QLabel>(dialog, id);
    return l ? l->text() : QString("<none>");
}

// The event goes straight to the browse and is handled before this returns, so neither keyboard
// focus nor another pass of the event loop is needed.
void press(QWidget *dialog, int key, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(browseOf(dialog), &event);
}

void typeText(QWidget *dialog, const QString &text)
{
    // All characters but the space carry the key code of A, so a search that finds the right row
    // must have read the event's text and not its key. Space needs its real code because the
    // dialog treats that key as a jump to the next match.
    for (QChar c : text)
        press(dialog, c == ' ' ? int(Qt::Key_Space) : int(Qt::Key_A), c);
}

// Sets the current cell without a key event, so the search text plays no part in the move.
void moveTo(QWidget *dialog, int row)
{
    QTableView *browse = browseOf(dialog);
    browse->setCurrentIndex(browse->model()->index(row, 0));
}

// Fails the test when a modal window opens while it lives, and closes that window.
class NoDialog
{
  public:
    NoDialog()
    {
        // A window opened by mistake would block the caller in its modal loop, but timers still
        // fire there. The guard closes the window at its next 20 ms tick, so the test records a
        // failure and goes on instead of hanging.
        guard_.setInterval(20);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected " << w->objectName().toStdString();
                w->close();
            }
        });
        guard_.start();
    }

  private:
    QTimer guard_;
};

// List n is aHelpLst[n - 1], and the last argument of filesRow is the same n. List 4 is declared
// in aFiles but has no rows, and list 5 has neither; EmptyOrUnknownList rests on this. The tests
// address rows by position, so reordering a list here changes the row numbers they expect.
class PickListTest : public ::testing::Test
{
  protected:
    PickListTest()
    {
        lists.global->aFiles = {filesRow(1, "dbasedic", "Dictionary", 0),
                                filesRow(6, "pwscale", "cover scales", 1),
                                filesRow(7, "authors", "authors", 2), filesRow(8, "projects", "Projects", 3),
                                filesRow(9, "country", "Countries", 4)};
        lists.global->aHelpLst = {
            // The cover scales keep the table's OEM bytes: 0x82 is e-acute in code page 850.
            {row({"01", "Braun-Blanquet", "BB", "r", "1"}), row({"02", "Londo", "LO", "1", "0.5"}),
             row({"03", "Caf\x82", "CF"})},
            // Other lists were converted to ANSI when loaded: 0xE9 is e-acute there.
            {row({"001", "Smith, J.", "x"}), row({"002", "Brown, A.", "y"}),
             row({"003", "Smithson, K.", "z"}), row({"004", "Caf\xE9, M.", "w"}),
             row({"005", "Smit, P.", "v"})},
            {row({"P1", "Dunes", "a", "b", "c", "d"}), row({"P2", "Heath", "a", "b", "c", "d"}),
             row({"P3", "(Alno-Padion) fragment", "a", "b", "c", "d"})},
            {},
        };
    }

    // Opens the pick list of `list` with `value`, runs `step` inside it, returns the result.
    std::string popup(int list, const std::string &value, std::function<void(QWidget *)> step)
    {
        // The step has to be registered first, because POPUP does not return until its dialog is
        // closed. For the same reason a step must end by choosing or cancelling.
        drive::whenShown(std::move(step));
        return core::ui::POPUP(list, value);
    }

    PopupEnv lists;
};

// The value is compared without its outer blanks, so " 003  " opens on row 2. "00" is only the
// start of a code and "999" is no code at all, so both fall back to row 1, the second row. Code
// "01" shows that the first row is still reached by an exact match.
TEST_F(PickListTest, OpensOnTheCurrentCodeElseOnTheSecondRow)
{
    struct Case {
        int list;
        std::string value;
        int row;
    };
    const Case cases[] = {
        {2, "003", 2}, {2, " 003  ", 2}, {2, "00", 1}, // only a code equal to the value counts
        {2, "999", 1}, {2, "", 1},       {1, "02", 1}, {1, "01", 0}, {3, "P2", 1},
    };
    for (const Case &c : cases) {
        int row = -1;
        QString search;
        // Cancelling hands back the value exactly as it was passed, so " 003  " keeps its blanks
        // although they were ignored in the lookup.
        EXPECT_EQ(popup(c.list, c.value,
                        [&](QWidget *w) {
                            row = highlighted(w);
                            search = label(w, "1010");
                            drive::click(w, "2");
                        }),
                  c.value);
        EXPECT_EQ(row, c.row) << c.list << " '" << c.value << "'";
        EXPECT_EQ(search, "..........");
    }
    // A list of one row opens on it.
    lists.global->aHelpLst[2].resize(1);
    // Only P1 is left, so P9 is not found and there is no second row to fall back to; the
    // highlight has to stay within the list.
    int row = -1;
    popup(3, "P9", [&](QWidget *w) {
        row = highlighted(w);
        drive::click(w, "2");
    });
    EXPECT_EQ(row, 0);
}

TEST_F(PickListTest, ChoosesTheHighlightedRow)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> act;
        std::string result;
    };
    // Each case starts on 002 and is moved to row 3, code 004, before it acts. Accepting must
    // return 004, while button 2 and reject(), the slot QDialog runs for Escape, must return the
    // 002 that was passed in and ignore the moved highlight.
    const Case cases[] = {
        {"Enter", [](QWidget *w) { press(w, Qt::Key_Return); }, "004"},
        {"button 1", [](QWidget *w) { drive::click(w, "1"); }, "004"},
        {"double click",
         [](QWidget *w) {
             QTableView *b = browseOf(w);
             emit b->doubleClicked(b->currentIndex());
         },
         "004"},
        {"button 2", [](QWidget *w) { drive::click(w, "2"); }, "002"},
        {"Escape", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); }, "002"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(popup(2, "002",
                        [&](QWidget *w) {
                            moveTo(w, 3);
                            c.act(w);
                        }),
                  c.result)
            << c.name;
    }
}

// The three vectors get one entry for each call of note, so entry i of rows, labels and
// descriptions describes the same moment. The steps build on each other: inserting a key in the
// middle changes what later entries should be.
TEST_F(PickListTest, TypingSearchesTheDescriptions)
{
    std::vector<int> rows;
    std::vector<QString> labels, descriptions;
    auto note = [&](QWidget *w) {
        rows.push_back(highlighted(w));
        labels.push_back(label(w, "1010"));
        descriptions.push_back(label(w, "1020"));
    };
    const std::string chosen = popup(2, "002", [&](QWidget *w) {
        // The list opens on row 1, yet "SM" lands on row 0, above it, so typing does not merely
        // search downwards from the highlight. Case is ignored and the label shows the text in
        // lower case.
        typeText(w, "SM");
        note(w); // "Smith, J."
        typeText(w, "it");
        // The text is now "smit". From row 0 the jump skips row 1, which does not match, and stops
        // at row 2, although row 4 matches as well: one press moves one match.
        press(w, Qt::Key_Space);
        note(w); // the next that begins with "smit": "Smithson, K."
        typeText(w, "x");
        note(w); // nothing begins with "smitx": text and row stay
        press(w, Qt::Key_Down);
        note(w); // the arrow keys move the browse, not the search
        // Backspace shortens "smit" to "smi" but leaves the highlight on row 3, where the Down key
        // put it, even though row 0 begins with "smi". The "c" that follows is refused, so the
        // label keeps "smi".
        press(w, Qt::Key_Backspace);
        typeText(w, "c");
        note(w); // "smic" matches nothing
        // Three presses empty "smi" and the fourth meets an empty text, which has to be harmless.
        // If a letter were left over, the next search would not begin with "c".
        press(w, Qt::Key_Backspace);
        press(w, Qt::Key_Backspace);
        press(w, Qt::Key_Backspace);
        press(w, Qt::Key_Backspace);
        typeText(w, QString::fromUtf8("caf\u00e9"));
        note(w);
        press(w, Qt::Key_Return);
    });
    EXPECT_EQ(rows, (std::vector<int>{0, 2, 2, 3, 3, 3}));
    // The field is padded with dots to ten characters: two letters and eight dots, then four
    // letters and six dots. Refused letters leave no trace in it.
    EXPECT_EQ(labels, (std::vector<QString>{"sm........" + QString(kHint), "smit......" + QString(kHint),
                                            "smit......" + QString(kHint), "smit......" + QString(kHint),
                                            "smi......." + QString(kHint),
                                            QString::fromUtf8("caf\u00e9......") + kHint}));
    EXPECT_EQ(
        descriptions,
        (std::vector<QString>{"Smith, J.", "Smithson, K.", "Smithson, K.", QString::fromUtf8("Caf\u00e9, M."),
                              QString::fromUtf8("Caf\u00e9, M."), QString::fromUtf8("Caf\u00e9, M.")}));
    EXPECT_EQ(chosen, "004");
}

TEST_F(PickListTest, TitleAndColumns)
{
    struct Case {
        int list;
        QString title;
        int visible;
        QString description; // of the row it opens on, as the label shows it
    };
    // An empty value opens each list on its second row, and the description belongs to that row.
    // The titles also show that the first letter is raised, "authors" becoming "Authors".
    const Case cases[] = {
        {1, "Popup list for Cover scales", 2, "Londo"},
        {2, "Popup list for Authors", 3, "Brown, A."},
        {3, "Popup list for Projects", 4, "Heath"},
    };
    for (const Case &c : cases) {
        popup(c.list, "", [&](QWidget *w) {
            EXPECT_EQ(w->objectName(), "PickList_");
            EXPECT_EQ(w->windowTitle(), c.title);
            EXPECT_EQ(label(w, "1020"), c.description);
            const QList<QLabel *> labels = w->findChildren<QLabel *>();
            EXPECT_TRUE(
                std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Search:"; }));
            QTableView *b = browseOf(w);
            int visible = 0;
            // Hidden columns stay in the model, so columnCount alone would count too many. A cover
            // scale row here holds up to five values, of which two are shown; a project row holds
            // six, of which four are shown.
            for (int col = 0; col < b->model()->columnCount(); ++col)
                visible += !b->isColumnHidden(col);
            EXPECT_EQ(visible, c.visible) << c.list;
            EXPECT_EQ(b->model()->headerData(0, Qt::Horizontal).toString(), "Code");
            EXPECT_EQ(b->model()->headerData(1, Qt::Horizontal).toString(), "Description");
            EXPECT_EQ(b->columnWidth(0), 60);
            EXPECT_GE(b->columnWidth(1), 400); // the last shown one stretches to the frame
            drive::click(w, "2");
        });
    }
    // Descriptions of the cover scales are shown from the table's code page.
    popup(1, "03", [&](QWidget *w) {
        EXPECT_EQ(label(w, "1020"), QString::fromUtf8("Caf\u00e9"));
        drive::click(w, "2");
    });
}

// List 4 exists without rows, list 5 lies past the end and 0 lies before the first list. All three
// must return the value unchanged after a single alert and without opening a window.
TEST_F(PickListTest, EmptyOrUnknownList)
{
    NoDialog guard;
    for (int list : {4, 5, 0}) {
        // The log collects alerts across calls; without clearing it the second pass would find two
        // and fail.
        lists.ui.scripted.log.clear();
        EXPECT_EQ(core::ui::POPUP(list, "x1"), "x1");
        EXPECT_EQ(lists.ui.scripted.texts("alert"), std::vector<std::string>{"Popup list is empty"}) << list;
    }
}

// Cancelling leaves both the text and the focus alone, so the focus is still on the other edit.
// Choosing writes the code into the edit and moves the focus there.
TEST_F(PickListTest, LineEditGetsTheCodeAndTheFocus)
{
    PickerForm form("002");
    QLineEdit *edit = form.edit;

    drive::whenShown([](QWidget *w) { drive::click(w, "2"); });
    EXPECT_EQ(core::ui::POPUP(2, edit), "002");
    EXPECT_EQ(edit->text(), "002");
    EXPECT_EQ(form.window.focusWidget(), form.other);

    drive::whenShown([](QWidget *w) {
        EXPECT_EQ(highlighted(w), 1);
        moveTo(w, 3);
        drive::click(w, "1");
    });
    EXPECT_EQ(core::ui::POPUP(2, edit), "004");
    EXPECT_EQ(edit->text(), "004");
    EXPECT_EQ(form.window.focusWidget(), edit);

    // Codes reach the line edit from the tables' code page.
    lists.global->aHelpLst[1][0] = row({"\x82t\x82", "Summer"});
    drive::whenShown([](QWidget *w) {
        moveTo(w, 0);
        drive::click(w, "1");
    });
    // The return value keeps the table's bytes, while the edit shows them converted to Unicode.
    // The "t" ends the hex escape in the literal; a letter from a to f in its place would be read
    // as part of the number.
    EXPECT_EQ(core::ui::BUTTONCLICK(2, edit), "\x82t\x82");
    EXPECT_EQ(edit->text(), QString::fromUtf8("\u00e9t\u00e9"));
}

// Visibility is noted between the help click and the cancel, since afterwards the dialog is closed
// in any case.
TEST_F(PickListTest, HelpLeavesTheListOpen)
{
    drive::HelpPages help;
    bool open = false;
    popup(2, "", [&](QWidget *w) {
        drive::click(w, "998");
        open = w->isVisible();
        drive::click(w, "2");
    });
    EXPECT_TRUE(open);
    ASSERT_EQ(help.pages.size(), 1u);
    EXPECT_EQ(help.pages[0], PLOTDESK_SOURCE_DIR "/resources/help/topic_83.html");
}

TEST_F(PickListTest, ButtonClickByPopupNumber)
{
    {
        // The guard lives only in this block. If it were still alive below, it would close the
        // picker that BUTTONCLICK is meant to open and fail the test. The two calls together leave
        // one alert, not two.
        NoDialog guard;
        EXPECT_EQ(core::ui::BUTTONCLICK(0, "v"), "v");
        EXPECT_EQ(core::ui::BUTTONCLICK(-2, "v"), "v");
        EXPECT_EQ(lists.ui.scripted.texts("alert"), std::vector<std::string>{"No popup list available"});
    }
    QString opened;
    drive::whenShown([&](QWidget *w) {
        opened = w->objectName();
        moveTo(w, 0);
        drive::click(w, "1");
    });
    // A positive number selects the list of that number: list 3 opens, row 0 is taken and its code
    // P1 replaces P2.
    EXPECT_EQ(core::ui::BUTTONCLICK(3, "P2"), "P1");
    EXPECT_EQ(opened, "PickList_");
}

} // namespace

// The list opens on row 0, so only the search can bring it to row 2. Up then gives row 1, and Down
// returns to row 2 before Enter, hence P3.
TEST_F(PickListTest, PunctuationIsSearchedAndArrowsStillMove)
{
    int found = -1, moved = -1;
    QString description;
    const std::string chosen = popup(3, "P1", [&](QWidget *w) {
        typeText(w, "(al");
        found = highlighted(w);
        description = label(w, "1020");
        press(w, Qt::Key_Up);
        moved = highlighted(w);
        press(w, Qt::Key_Down);
        press(w, Qt::Key_Return);
    });
    EXPECT_EQ(found, 2);
    EXPECT_EQ(description, "(Alno-Padion) fragment");
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(chosen, "P3");
}

TEST_F(PickListTest, CoverScalesOpenWithWholeRowsAndFillTheirFrame)
{
    auto &scales = lists.global->aHelpLst[0];
    scales.clear();
    // Forty rows are meant to need scrolling, and the four values open at the top, in the middle
    // and at the very end. Codes under 10 get a leading zero, so 7 becomes "07" and "01" can be
    // found.
    for (int n = 1; n <= 40; ++n) {
        const std::string code = (n < 10 ? "0" : "") + std::to_string(n);
        const std::string name = "Scale " + code;
        scales.push_back(row({code.c_str(), name.c_str(), "S", "1", "1"}));
    }
    for (const char *value : {"01", "20", "33", "40"}) {
        SCOPED_TRACE(value);
        popup(1, value, [&](QWidget *w) {
            // Lets pending layout and scroll events run, so that the positions measured below are
            // the settled ones.
            QApplication::processEvents();
            QTableView *browse = browseOf(w);
            const QRect viewport = browse->viewport()->rect();
            // The top row starts at the top of the viewport, not half under the header.
            const int top = browse->rowAt(0);
            ASSERT_GE(top, 0);
            // The position would be negative if the top row were partly scrolled out of view.
            EXPECT_EQ(browse->rowViewportPosition(top), 0);
            // The highlighted row is wholly in sight.
            EXPECT_TRUE(viewport.contains(browse->visualRect(browse->currentIndex())));
            // The shown columns fill the width of the frame.
            int columns = 0;
            for (int c = 0; c < browse->model()->columnCount(); ++c)
                if (!browse->isColumnHidden(c)) columns += browse->columnWidth(c);
            // Equality rules out both an empty strip on the right and columns that run past the
            // frame.
            EXPECT_EQ(columns, viewport.width());
            drive::snapshot(w, (std::string("cover-pick-") + value).c_str());
            drive::click(w, "2");
        });
    }
}
