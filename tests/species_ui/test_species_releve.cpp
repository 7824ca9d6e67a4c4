// "Species_Releve_4" and "remarks" offscreen: resource names, control numbers and captions,
// which buttons are enabled when, keys of the list and the rows browse, the accept and cancel
// paths, the kept rows of a refused lock and the remarks stored or kept.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/remarks.h"
#include "core/ui/column_fit.h"
#include "species_ui/test_species_pick_drive.h"
#include "species/species_releve.h"
#include "species/test_species_entry_env.h"
#include "species/ui/species_releve_dialog.h"

using species::SPECIES;
using species::SpeciesEntryModel;
using drive::caption;
using drive::enabled;
using drive::speciesKeys;
using xbase::Value;

namespace
{

// Delivers one key press straight to the target, so the widget needs no focus. sendEvent handles
// it before returning, and the next line can already check the effect. No release follows.
void key(QWidget *target, int qtKey, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

using drive::whenNamedShown;

// A missing browse gives -1, which cannot be mistaken for the 0 of an empty one.
int rowCount(QWidget *dialog)
{
    auto *rows = drive::child<QTableView>(dialog, "102");
    return rows ? rows->model()->rowCount() : -1;
}

// A missing browse reads as an empty string, just like an empty cell, so a check against "" needs
// a row count beside it.
QString cell(QWidget *dialog, int row, int column)
{
    auto *rows = drive::child<QTableView>(dialog, "102");
    return rows ? rows->model()->index(row, column).data().toString() : QString();
}

// Adds a species found by number with a layer entry and a typed cover.
void addByNumber(QWidget *w, const QString &number, int layerEntry, const QString &cover)
{
    // Enter ends the number and picks the species before layer and cover are filled in. Where
    // Enter itself adds the row, as with lShVersion set, this helper does not fit.
    speciesKeys(w, number.toStdString() + "\r");
    // This is the position in the box, not the layer code: in the ten-entry box position 6 is
    // layer 6, in the five-entry QMN box position 2 is stored as layer 4.
    drive::child<QComboBox>(w, "107")->setCurrentIndex(layerEntry);
    drive::type(w, "103", cover);
    drive::click(w, "105");
}

// Flattens each returned row to "number|name|layer|cover", for example "2|Phragmites australis|6|+
// ", keeping the blank that pads a cover. A refused entry and an empty array both give an empty
// vector, so tests that must tell them apart use has_value(). Later columns of a row are not
// compared.
std::vector<std::string> rowsOf(const std::optional<xbase::Array> &rows)
{
    std::vector<std::string> out;
    if (!rows) return out;
    for (const Value &row : *rows) {
        const xbase::Array &a = row.arr();
        // The number of a placeholder row is nil and must not be read as a number; such a row
        // comes out as "nil|||".
        out.push_back((a[0].isNil() ? std::string("nil") : std::to_string(int(a[0].num()))) + "|" + a[1].str() + "|" +
                      a[2].str() + "|" + a[3].str());
    }
    return out;
}

// The default database holds two rows of relevé 7: species 3 with cover "1 " in layer 6 and two
// extra values, then species 1 with cover "2a" in layer 1. Tests count on this order: a newly
// added species lands at row index 2.
struct ReleveEnv : EntryEnv {
    ReleveEnv(const std::vector<AbuRow> &rows = {{7, 3, "1 ", 6, {Value::number(2.5, 5, 1), Value::character("low")}},
                                                 {7, 1, "2a", 1}},
              const DbShape &shape = {})
    {
        makeDatabase(rows, shape);
        // Whatever building the database logged is dropped, so a test can compare logged() with
        // exactly the messages its own steps caused.
        prompt.scripted.log.clear();
    }
};

// Looks over the freshly opened dialog, then leaves it by Cancel. The callback is registered
// before Releve is called, because Releve returns only after the callback has closed the dialog.
// The same pattern serves the tests below.
TEST(ReleveDialog, ControlsCaptionsAndCancelWithoutChanges)
{
    ReleveEnv env;
    drive::HelpPages help;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "Species_Releve_4");
        drive::snapshot(w, "Species_Releve_4");
        EXPECT_EQ(w->windowTitle(), "Edit species data releve 7     [Cover scale = Braun-Blanquet (new)]");
        const std::vector<std::pair<const char *, const char *>> buttons{
            {"105", "&Add >>"}, {"104", "&Modify <<"}, {"130", "&Undo"},  {"106", "&Remove <<"},
            {"120", "&Filter"}, {"200", "R&emarks"},   {"108", "&Save"}, {"109", "&Cancel"},
            {"998", "&Help"},   {"115", "&Language"}};
        for (const auto &[id, text] : buttons)
            EXPECT_EQ(caption(w, id), text) << id;
        // Two rows are loaded, so Modify and Remove are available; Undo waits until a row is being
        // modified.
        EXPECT_TRUE(enabled(w, "104"));
        EXPECT_FALSE(enabled(w, "130"));
        EXPECT_TRUE(enabled(w, "106"));
        EXPECT_FALSE(enabled(w, "115"));
        EXPECT_TRUE(enabled(w, "120")); // the list has groups
        auto *layer = drive::child<QComboBox>(w, "107");
        EXPECT_TRUE(layer->isEnabled());
        // Ten entries, where the position equals the digit the text begins with, so entry 6 is
        // layer 6.
        EXPECT_EQ(layer->count(), 10);
        EXPECT_EQ(layer->itemText(6), "6 - Herb layer (hl)");
        // Covers are two characters wide; a one-character code such as "+" is stored with a
        // trailing blank.
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->maxLength(), 2);
        EXPECT_EQ(drive::child<QLabel>(w, "1101")->text(), "Label of X05");
        EXPECT_TRUE(enabled(w, "1202"));
        // isVisibleTo asks whether the field itself is hidden, whatever the state of the dialog
        // around it.
        EXPECT_FALSE(drive::child<QLineEdit>(w, "1203")->isVisibleTo(w));
        EXPECT_EQ(drive::label(w, "1011"), "2");
        EXPECT_EQ(drive::label(w, "1010"), "...-...");
        ASSERT_EQ(rowCount(w), 2);
        auto *rows = drive::child<QTableView>(w, "102");
        EXPECT_EQ(rows->model()->headerData(0, Qt::Horizontal).toString(), "Species name");
        EXPECT_EQ(rows->model()->headerData(1, Qt::Horizontal).toString(), "Layer");
        EXPECT_EQ(rows->model()->headerData(2, Qt::Horizontal).toString(), "Cover");
        // Every caption is seen whole and the rows need no sideways scrolling.
        for (int column : {0, 1, 2})
            EXPECT_GE(rows->columnWidth(column), core::ui::captionWidth(*rows, column)) << column;
        // A scroll bar maximum of 0 means there is nothing to scroll to.
        EXPECT_EQ(rows->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(cell(w, 0, 0), "Calluna vulgaris");
        EXPECT_EQ(cell(w, 0, 1), "-hl");
        EXPECT_EQ(cell(w, 1, 0), "Poa annua");
        EXPECT_EQ(cell(w, 1, 2), "2a");
        drive::click(w, "998");
        drive::click(w, "109");
    });
    // Cancel returns no rows, and with nothing changed it does so without a question, as the empty
    // log confirms.
    EXPECT_FALSE(s.Releve(false).has_value());
    EXPECT_EQ(env.logged(), std::vector<std::string>{});
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(25)});
    // The list is left without filter or key range, on tag 1.
    EXPECT_EQ(s.area()->order(), 1u);
}

// Follows one added species from the typed number to the saved array, with a refused duplicate and
// refused attempts to close on the way.
TEST(ReleveDialog, AddByNumberAndSave)
{
    ReleveEnv env;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        addByNumber(w, "2", 6, "=");
        EXPECT_EQ(env.logged(), std::vector<std::string>{});
        ASSERT_EQ(rowCount(w), 3);
        EXPECT_EQ(cell(w, 2, 0), "Phragmites australis");
        // The typed "=" is turned into the scale's code "+" and padded to two characters.
        EXPECT_EQ(cell(w, 2, 2), "+ ");
        EXPECT_EQ(drive::label(w, "1011"), "3");
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->text(), "");
        // The same species and layer again is refused.
        addByNumber(w, "2", 6, "1");
        EXPECT_EQ(rowCount(w), 3);
        EXPECT_EQ(env.texts().back(), "Species already selected");
        // Escape does not close a changed entry.
        w->close();
        // close() goes through the close event while Escape calls reject(), so both ways out are
        // tried. The cast is needed because the callback gets a plain QWidget.
        static_cast<QDialog *>(w)->reject();
        EXPECT_TRUE(w->isVisible());
        drive::click(w, "108");
    });
    const auto rows = s.Releve(false);
    // Existing rows keep their order and the new one comes last.
    EXPECT_EQ(rowsOf(rows), (std::vector<std::string>{"3|Calluna vulgaris|6|1 ", "1|Poa annua|1|2a",
                                                      "2|Phragmites australis|6|+ "}));
    // The saved rows are also left in aSpecies, equal to the returned ones.
    EXPECT_EQ(rowsOf(s.aSpecies), rowsOf(rows));
}

// An empty cover and an unknown one take different paths: the first is refused with an alert, the
// second opens the cover picker, which the fake answers with "2b".
TEST(ReleveDialog, EmptyCoverAndUnknownCodeThroughThePicker)
{
    ReleveEnv env;
    FakeCoverWindows picker("2b");
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        addByNumber(w, "2", 6, "");
        EXPECT_EQ(env.logged(), std::vector<std::string>{"alert:Empty cover value"});
        addByNumber(w, "2", 6, "9");
        EXPECT_EQ(picker.offered.size(), 9u);
        // The picked code replaces the typed "9". That the row has index 2 also shows the attempt
        // with the empty cover added nothing.
        EXPECT_EQ(cell(w, 2, 2), "2b");
        drive::click(w, "108");
    });
    EXPECT_EQ(rowsOf(s.Releve(false)).size(), 3u);
}

// Takes a row into the edit fields and back by Undo, then replaces it, and finally removes rows
// until none is left.
TEST(ReleveDialog, ModifyUndoReplaceAndRemove)
{
    ReleveEnv env;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        auto *rows = drive::child<QTableView>(w, "102");
        rows->selectRow(0);
        drive::click(w, "104");
        EXPECT_EQ(caption(w, "105"), "&Replace >>");
        EXPECT_TRUE(enabled(w, "130"));
        EXPECT_FALSE(enabled(w, "104"));
        EXPECT_FALSE(enabled(w, "106"));
        // The stored cover "1 " appears in the field without its padding.
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->text(), "1");
        EXPECT_EQ(drive::child<QComboBox>(w, "107")->currentIndex(), 6);
        EXPECT_EQ(drive::child<QLineEdit>(w, "1201")->text(), "2.5");
        // Compared in upper case, so the check holds whichever letter case the field shows.
        EXPECT_EQ(drive::child<QLineEdit>(w, "1202")->text().toUpper(), "LOW");
        EXPECT_EQ(drive::label(w, "1010"), "3 - Calluna vulgaris");
        drive::click(w, "130");
        EXPECT_EQ(caption(w, "105"), "&Add >>");
        EXPECT_EQ(drive::child<QLineEdit>(w, "103")->text(), "");
        // Undo also puts the layer box back to its first entry, so the layer of the abandoned row
        // does not carry over to the next species.
        EXPECT_EQ(drive::child<QComboBox>(w, "107")->currentIndex(), 0);

        // Enter in the rows browse modifies; the row is replaced with its own species.
        rows->selectRow(0);
        key(rows, Qt::Key_Return, "\r");
        EXPECT_EQ(caption(w, "105"), "&Replace >>");
        drive::type(w, "103", "5");
        drive::type(w, "1201", "7");
        drive::click(w, "105");
        EXPECT_EQ(caption(w, "105"), "&Add >>");
        EXPECT_EQ(cell(w, 0, 2), "5 ");
        // Replacing writes into the row that was taken for editing; the count stays at two.
        EXPECT_EQ(rowCount(w), 2);

        // Delete in the rows browse removes; the last removal leaves an empty list.
        rows->selectRow(1);
        key(rows, Qt::Key_Delete);
        EXPECT_EQ(rowCount(w), 1);
        rows->selectRow(0);
        drive::click(w, "106");
        EXPECT_EQ(rowCount(w), 0);
        EXPECT_FALSE(enabled(w, "104"));
        EXPECT_FALSE(enabled(w, "106"));
        drive::click(w, "108");
    });
    const auto rows = s.Releve(false);
    // Saving an emptied list still returns a value: one row with a nil number and blank texts.
    // That sets it apart from Cancel, which returns no value.
    EXPECT_EQ(rowsOf(rows), std::vector<std::string>{"nil|||"}); // the placeholder
}

// Runs once per answer, each time with a fresh environment so that log and rows start over. Yes
// makes Cancel return the rows as Save would; no drops them.
TEST(ReleveDialog, CancelAsksOnlyAfterChanges)
{
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        ReleveEnv env;
        env.prompt.scripted.answers = {yes};
        SPECIES s;
        drive::whenShown([&](QWidget *w) {
            // In this layout the first layer entry is accepted and stored as layer 0, which the
            // QMN layout refuses.
            addByNumber(w, "4", 0, "r");
            drive::click(w, "109");
        });
        const auto rows = s.Releve(false);
        EXPECT_EQ(env.logged(), std::vector<std::string>{"yesno:Save changings ?"});
        EXPECT_EQ(rows.has_value(), yes);
        if (yes) {
            EXPECT_EQ(rowsOf(rows).back(), "4|Poa|0|r ");
        }
    }
}

// Letters typed on the rows browse or on a button reach the species search. The "h" from the
// second widget replaces the earlier "P" as the search key instead of extending it to "PH".
TEST(ReleveDialog, KeysOfTheRowsBrowseStartANewSearch)
{
    ReleveEnv env;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        speciesKeys(w, "p", "102");
        EXPECT_EQ(s.cKey, "P");
        speciesKeys(w, "h", "105");
        EXPECT_EQ(s.cKey, "H");
        EXPECT_EQ(drive::label(w, "1010"), "H..-...");
        drive::click(w, "109");
    });
    EXPECT_FALSE(s.Releve(false).has_value());
}

// With lQmnVersion set the box has five entries whose positions no longer match the layer codes:
// position 3 is layer 6 and position 2 is layer 4. The first entry counts as no layer and is
// refused.
TEST(ReleveDialog, QmnLayoutOffersFiveLayersAndWantsOne)
{
    ReleveEnv env;
    SPECIES s;
    s.lQmnVersion = true;
    drive::whenShown([&](QWidget *w) {
        auto *layer = drive::child<QComboBox>(w, "107");
        ASSERT_EQ(layer->count(), 5);
        EXPECT_EQ(layer->itemText(3), "6 - Kruidlaag (kl)");
        addByNumber(w, "2", 0, "1");
        EXPECT_EQ(env.logged(), std::vector<std::string>{"alert:A vegetation layer is mandatory"});
        addByNumber(w, "2", 2, "1");
        EXPECT_EQ(cell(w, 2, 1), "-s1");
        drive::click(w, "108");
    });
    EXPECT_EQ(rowsOf(s.Releve(false)).back(), "2|Phragmites australis|4|1 ");
}

// Fills the entry by shortcuts: a digit for the layer, a blank to open the cover picker and a
// double click for the species. The layer and cover chosen first survive the later choice of
// species.
TEST(ReleveDialog, LayerDigitsCoverBlankAndDoubleClick)
{
    ReleveEnv env;
    FakeCoverWindows picker("+ ");
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        auto *layer = drive::child<QComboBox>(w, "107");
        speciesKeys(w, "4", "107");
        EXPECT_EQ(layer->currentIndex(), 4);
        auto *cover = drive::child<QLineEdit>(w, "103");
        key(cover, Qt::Key_Space, " ");
        EXPECT_EQ(picker.offered.size(), 9u);
        // The picker returns "+ " and the field shows it trimmed; the padding is back in the row
        // added below.
        EXPECT_EQ(cover->text(), "+");
        auto *list = drive::child<QTableView>(w, "101");
        // The row is made current before the signal is emitted by hand, since no real mouse event
        // does it here. The expected label comes from the model's current record, so the test does
        // not depend on which species is listed first.
        list->setCurrentIndex(list->model()->index(0, 0));
        emit list->doubleClicked(list->currentIndex());
        EXPECT_EQ(drive::label(w, "1010"), QString::fromStdString(
                                                               std::to_string(s.CurrentNumber()) + " - " + s.CurrentName()));
        drive::click(w, "105");
        EXPECT_EQ(rowCount(w), 3);
        EXPECT_EQ(cell(w, 2, 1), "-s1");
        EXPECT_EQ(cell(w, 2, 2), "+ ");
        drive::click(w, "108");
    });
    EXPECT_EQ(rowsOf(s.Releve(false)).size(), 3u);
}

TEST(ReleveDialog, EnterAddsAtOnceInTheEditionThatAsksIt)
{
    ReleveEnv env;
    // The switch sits on the global object, not on SPECIES, and is set before the dialog opens.
    // With it, Enter on a found species adds the row at once with layer 0 and cover "1 ", and the
    // search label is cleared.
    core::OGLOBAL()->lShVersion = true;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        speciesKeys(w, "6\r");
        ASSERT_EQ(rowCount(w), 3);
        EXPECT_EQ(cell(w, 2, 0), "Hylocomium splendens");
        EXPECT_EQ(cell(w, 2, 2), "1 ");
        EXPECT_EQ(drive::label(w, "1010"), "...-...");
        drive::click(w, "108");
    });
    EXPECT_EQ(rowsOf(s.Releve(false)).back(), "6|Hylocomium splendens|0|1 ");
}

// Without layers the box is disabled, the layer is stored empty and a duplicate is judged by
// species alone: species 1 with "2m" is refused after species 1 with "1".
TEST(ReleveDialog, ListWithoutLayersAndANewRelevé)
{
    ReleveEnv env;
    ListShape flat;
    flat.codeWidth = 8;
    env.makeList("Flat", sampleRows(), flat);
    env.flora.Scan();
    // Stops the test if the new list cannot be selected, because the checks below hold only for a
    // list without layers.
    ASSERT_TRUE(env.flora.Set("Flat"));
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        EXPECT_FALSE(enabled(w, "107"));
        EXPECT_EQ(rowCount(w), 0); // a new relevé starts empty
        EXPECT_FALSE(enabled(w, "104"));
        addByNumber(w, "1", 0, "1");
        addByNumber(w, "1", 0, "2m");
        EXPECT_EQ(rowCount(w), 1);
        EXPECT_EQ(env.texts().back(), "Species already selected");
        EXPECT_EQ(cell(w, 0, 1), "");
        drive::click(w, "108");
    });
    // The argument true asks for a new relevé: the rows stored for relevé 7 are not loaded, and
    // only the added one is returned.
    EXPECT_EQ(rowsOf(s.Releve(true)), std::vector<std::string>{"1|Poa annua||1 "});
}

// Keys as the keyboard sends them, to whatever has the focus.
void typed(const QString &text)
{
    for (QChar c : text) {
        // Looked up anew for each character, since a key may move the focus. The ASSERT leaves
        // only this helper; the calling test goes on.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(focus, &release);
    }
}

// The dialog as the user has it: the active window, where focus changes reach the widgets.
void activate(QWidget *dialog)
{
    dialog->activateWindow();
    // The activation must be processed before focus is examined: while no window of the
    // application is active, focusWidget() is null.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), dialog);
}

// A click as the application delivers one from the window system: the focus by mouse (which
// selects nothing), then the press and release that put the cursor where the click was.
void mouseClick(QWidget *target)
{
    target->setFocus(Qt::MouseFocusReason);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The event names the left button both times, but the set of buttons still held is empty
        // on release, as Qt expects.
        QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

// The cover is typed after reaching the field by a mouse click or by Tab from the layer box,
// for the first species and after an Add.
TEST(ReleveDialog, TheCoverTakesTypingHoweverTheFieldIsReached)
{
    struct Case {
        const char *name;
        bool click;
        bool afterAdd;
    };
    // Both ways of reaching the field are crossed with both starting states, which gives four
    // runs; the name tells in a failure which one it was.
    for (const Case &c : {Case{"click, first species", true, false}, Case{"tab, first species", false, false},
                          Case{"click, after an add", true, true}, Case{"tab, after an add", false, true}}) {
        ReleveEnv env;
        SPECIES s;
        drive::whenShown([&](QWidget *w) {
            activate(w);
            if (c.afterAdd) addByNumber(w, "2", 6, "1");
            speciesKeys(w, "6\r");
            auto *cover = drive::child<QLineEdit>(w, "103");
            if (c.click) {
                mouseClick(cover);
            } else {
                auto *layer = drive::child<QComboBox>(w, "107");
                layer->setFocus();
                // Tab goes to the layer box as a key event, so the dialog's own tab order decides
                // where the focus lands.
                key(layer, Qt::Key_Tab);
            }
            EXPECT_EQ(QApplication::focusWidget(), cover) << c.name;
            typed("2a");
            EXPECT_EQ(cover->text(), "2a") << c.name;
            // Two or three rows, depending on the earlier add. The count before the click is also
            // the index of the row that the click appends.
            const int before = rowCount(w);
            drive::click(w, "105");
            EXPECT_EQ(env.logged(), std::vector<std::string>{}) << c.name;
            EXPECT_EQ(rowCount(w), before + 1) << c.name;
            EXPECT_EQ(cell(w, before, 2), "2a") << c.name;
            drive::click(w, "108");
        });
        s.Releve(false);
    }
}

// Enter on the layer box moves on to the cover; Enter on a focused button presses it.
TEST(ReleveDialog, EnterOnTheLayerBoxAndOnButtons)
{
    ReleveEnv env;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        activate(w);
        speciesKeys(w, "6\r");
        auto *layer = drive::child<QComboBox>(w, "107");
        // Enter on a found species has moved the focus to the layer box, the first step of the
        // chain from species to layer, cover and Add.
        EXPECT_EQ(QApplication::focusWidget(), layer);
        key(layer, Qt::Key_Return);
        auto *cover = drive::child<QLineEdit>(w, "103");
        EXPECT_EQ(QApplication::focusWidget(), cover);
        typed("2a");
        // Enter in the cover checks it and moves to "Add >>"; Enter there adds.
        key(cover, Qt::Key_Return);
        auto *add = drive::child<QPushButton>(w, "105");
        EXPECT_EQ(QApplication::focusWidget(), add);
        key(add, Qt::Key_Return);
        EXPECT_EQ(rowCount(w), 3);
        EXPECT_EQ(cell(w, 2, 2), "2a");
        // The row just added, removed by Enter on "Remove <<"; then Save by Enter.
        struct Press {
            const char *id;
            int key;
        };
        // Return and the keypad's Enter are different key codes, and both must press the button.
        // Each pass removes the last row, taking the count from 3 to 2 to 1.
        for (const Press &p : {Press{"106", Qt::Key_Return}, Press{"106", Qt::Key_Enter}}) {
            auto *rows = drive::child<QTableView>(w, "102");
            rows->setCurrentIndex(rows->model()->index(rowCount(w) - 1, 0));
            auto *button = drive::child<QPushButton>(w, p.id);
            button->setFocus();
            key(button, p.key);
        }
        EXPECT_EQ(rowCount(w), 1);
        auto *save = drive::child<QPushButton>(w, "108");
        save->setFocus();
        key(save, Qt::Key_Return);
    });
    EXPECT_EQ(rowsOf(s.Releve(false)), std::vector<std::string>{"3|Calluna vulgaris|6|1 "});
}

// The scale is checked before any dialog is made, so no callback is registered here; a dialog that
// did open would have nobody to close it.
TEST(ReleveDialog, UnknownScaleOpensNoDialog)
{
    ReleveEnv env({}, {.scale = "xx"});
    SPECIES s;
    EXPECT_FALSE(s.Releve(false).has_value());
    EXPECT_EQ(env.logged(), std::vector<std::string>{"alert:Unknow cover scale [xx]"});
}

// The caller could not lock the species table: the same model opens the dialog again with
// its rows, and Cancel now asks before dropping them.
TEST(ReleveDialog, RefusedLockRoundTripKeepsTheRows)
{
    ReleveEnv env;
    // Declared outside the inner block so that it outlives the first SPECIES: the rows are carried
    // over by this model, not by the SPECIES object.
    SpeciesEntryModel entry;
    std::vector<std::string> first;
    {
        SPECIES s;
        drive::whenShown([&](QWidget *w) {
            addByNumber(w, "2", 1, "3");
            drive::type(w, "1201", "4.5");
            drive::click(w, "108");
        });
        first = rowsOf(s.Releve(false, &entry));
        ASSERT_EQ(first.size(), 3u);
    }
    env.prompt.scripted.answers = {true};
    SPECIES again;
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(rowCount(w), 3);
        EXPECT_EQ(cell(w, 2, 0), "Phragmites australis");
        // Nothing was changed in this second dialog, yet Cancel asks, because the model still
        // holds rows that were saved but not stored. The scripted yes hands back the same three
        // rows.
        drive::click(w, "109");
    });
    EXPECT_EQ(rowsOf(again.Releve(false, &entry)), first);
    EXPECT_EQ(env.logged(), std::vector<std::string>{"yesno:Save changings ?"});
}

// The first round stores a changed text; the second tries the same while another holder has the
// table locked and expects the earlier text to remain.
TEST(RemarksDialog, StoresChangedTextAndKeepsItWhenTheLockIsRefused)
{
    ReleveEnv env;
    SPECIES s;
    ASSERT_TRUE(s.RemarksSave("first words"));
    drive::whenShown([&](QWidget *w) {
        EXPECT_EQ(w->objectName(), "remarks");
        EXPECT_EQ(w->windowTitle(), "Remarks");
        EXPECT_EQ(caption(w, "1"), "&OK");
        EXPECT_EQ(caption(w, "2"), "&Cancel");
        EXPECT_EQ(caption(w, "998"), "&Help");
        auto *text = drive::child<QPlainTextEdit>(w, "101");
        // The stored text is padded to 1000 characters for editing: the 11 of "first words" and
        // 989 blanks.
        EXPECT_EQ(text->toPlainText().size(), 1000);
        EXPECT_TRUE(text->toPlainText().startsWith("first words   "));
        // Longer than the padded width on purpose: all 1100 characters must come back, so 1000 is
        // no upper limit.
        text->setPlainText(QString(1100, 'x'));
        drive::click(w, "1");
    });
    s.Remarks();
    EXPECT_EQ(core::GETREMARKS(), std::string(1100, 'x'));

    // Another instance holds the header table: OK stores nothing and the dialog stays.
    LockHolder other(env.dbDir() + "pwhabita.dbf");
    ASSERT_TRUE(other.locked());
    env.prompt.scripted.answers = {false};
    drive::whenShown([&](QWidget *w) {
        auto *text = drive::child<QPlainTextEdit>(w, "101");
        text->setPlainText("changed");
        drive::click(w, "1");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(text->toPlainText(), "changed");
        // After the failed OK the dialog is still open, and only Cancel lets Remarks return.
        drive::click(w, "2");
    });
    s.Remarks();
    EXPECT_EQ(core::GETREMARKS(), std::string(1100, 'x'));
}

TEST(RemarksDialog, OpensFromTheEntryAndOkWithoutChangeStoresNothing)
{
    ReleveEnv env;
    SPECIES s;
    drive::whenShown([&](QWidget *w) {
        // Registered before the button is clicked, because the remarks dialog opens inside that
        // click and must be closed before the next line can cancel the entry.
        whenNamedShown("remarks", [&](QWidget *remarks) { drive::click(remarks, "1"); });
        drive::click(w, "200");
        drive::click(w, "109");
    });
    EXPECT_FALSE(s.Releve(false).has_value());
    // Nothing was locked or asked, and nothing was written.
    EXPECT_EQ(env.logged(), std::vector<std::string>{});
    EXPECT_EQ(core::GETREMARKS(), "");
}

} // namespace
