// GLOBAL's dialogs offscreen, driven through the methods that show them: the binding dialog
// "Define_Species_List", the format dialog "Define_Format" with its comma rule, and the
// cover-class dialog "Percentages_to_ordinal"; their accept and cancel paths.
#include "core/test_global_env.h"
#include "core/ui/global_dialogs.h"
#include "drive.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using drive::child;
using drive::click;
using drive::labels;
using drive::type;
using drive::whenShown;
using global_test::GlobalEnv;

namespace
{

// GLOBAL's environment with the Qt dialogs installed in place of the fakes.
struct QtEnv {
    // The constructor body runs after both members are built, so the Qt windows replace whatever
    // the environment installed while it was constructed. Keep the installing call in the body for
    // that reason.
    GlobalEnv t;
    core::ui::QtGlobalWindows windows;
    QtEnv() { core::setGlobalWindows(&windows); }
};

// Reads the entries in display order as UTF-8. A missing combo box gives an empty list, so a
// comparison with expected entries fails as a normal test failure instead of crashing on a null
// pointer.
std::vector<std::string> comboItems(QWidget *dialog, const char *name)
{
    std::vector<std::string> out;
    if (auto *combo = child<QComboBox>(dialog, name))
        for (int i = 0; i < combo->count(); ++i)
            out.push_back(combo->itemText(i).toStdString());
    return out;
}

// The text now showing in the combo box, or an empty string when the dialog has no combo box of
// that name.
std::string current(QWidget *dialog, const char *name)
{
    auto *combo = child<QComboBox>(dialog, name);
    return combo ? combo->currentText().toStdString() : std::string();
}

// False covers two cases, a widget that is disabled and a name that is not found, so a true result
// also proves that the widget exists.
bool enabled(QWidget *dialog, const char *name)
{
    auto *w = child<QWidget>(dialog, name);
    return w && w->isEnabled();
}

// Looks for a radio button only; a widget of another type under that name counts as not checked.
bool checked(QWidget *dialog, const char *name)
{
    auto *b = child<QRadioButton>(dialog, name);
    return b && b->isChecked();
}

// Sets the index from code, counted from 0. A missing combo box is skipped silently, so a wrong
// name shows up later as an unchanged result.
void choose(QWidget *dialog, const char *name, int index)
{
    if (auto *combo = child<QComboBox>(dialog, name)) combo->setCurrentIndex(index);
}

} // namespace

// Covers the whole accept path: what the dialog offers at first, the help button, one new choice
// in each combo box, and the strings handed back through the reference arguments.
TEST(GlobalDialogs, DefineSpeciesListOffersTheBindingsAndReturnsTheChoices)
{
    QtEnv e;
    core::GLOBAL &g = e.t.g();
    // Map names are held as ANSI bytes: \xe9 here must appear as U+00E9 in the combo box and come
    // back as the same single byte.
    g.aMaps = {"Nl", "W\xe9reld"};
    // The empty entry stands for the default dictionary and is shown under that caption, so index
    // 2 in the combo box is "Forest".
    g.aDictDirs = {"", "Veg", "Forest"};
    drive::HelpPages help;
    // The handler is registered before DefFlora is called, because it has to act while that call
    // is still showing the dialog. Its checks and clicks therefore run before the checks that
    // follow the call.
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Define_Species_List");
        EXPECT_EQ(d->windowTitle(), "ALPHA: define species list, dbase dictionary and distribution map");
        EXPECT_TRUE(labels(d).contains("Species list"));
        EXPECT_TRUE(labels(d).contains("Database dictionary"));
        EXPECT_TRUE(labels(d).contains("Distribution map"));
        EXPECT_EQ(comboItems(d, "101"), (std::vector<std::string>{"Floraned", "Heukels"}));
        EXPECT_EQ(comboItems(d, "103"), (std::vector<std::string>{"Default dictionary", "Veg", "Forest"}));
        EXPECT_EQ(comboItems(d, "102"), (std::vector<std::string>{"Nl", "W\u00e9reld"}));
        EXPECT_EQ(current(d, "101"), "Heukels"); // the species list offered
        EXPECT_EQ(current(d, "103"), "Default dictionary");
        EXPECT_EQ(current(d, "102"), "Nl");
        EXPECT_TRUE(enabled(d, "101") && enabled(d, "103") && enabled(d, "102"));
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&OK");
        EXPECT_EQ(child<QPushButton>(d, "998")->text(), "&Help");
        // Help is clicked first and leaves the dialog open, so the choices and OK below still work
        // on the same dialog.
        click(d, "998");
        // Each index differs from the one shown at first: 0 gives "Floraned" instead of "Heukels",
        // 2 gives "Forest" and 1 the accented map name. A value that was merely passed through
        // would be noticed.
        choose(d, "101", 0);
        choose(d, "103", 2);
        choose(d, "102", 1);
        click(d, "1");
    });
    // Only the species list is read on entry. The other two start with text that is in neither
    // list, and the dialog still opens on the default dictionary and the first map.
    std::string flora = "Heukels", dict = "ignored", map = "ignored";
    g.DefFlora("Alpha", flora, dict, map);
    EXPECT_EQ(flora, "Floraned");
    EXPECT_EQ(dict, "Forest");
    EXPECT_EQ(map, "W\xe9reld"); // the ANSI name as offered
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_111.html"});
    // The fakes' log stays empty, which shows that the call went to the Qt dialog and raised no
    // scripted prompt.
    EXPECT_TRUE(e.t.scripted().log.empty());
}

// Rejecting the dialog is not a cancel for the caller: the arguments still receive what the combo
// boxes show. The first half does this with nothing to choose, the second with a changed
// dictionary.
TEST(GlobalDialogs, DefineSpeciesListClosedWithoutOkKeepsWhatIsShown)
{
    QtEnv e;
    core::GLOBAL &g = e.t.g();
    // With no species lists, no maps and only the default dictionary, none of the three combo
    // boxes has a real choice. One dictionary entry is not enough to enable its box.
    e.t.flora.lists = {};
    g.aDictDirs = {""};
    g.aMaps = {};
    whenShown([&](QWidget *d) {
        // Nothing to choose: the combo boxes are disabled.
        EXPECT_FALSE(enabled(d, "101"));
        EXPECT_FALSE(enabled(d, "103"));
        EXPECT_FALSE(enabled(d, "102"));
        qobject_cast<QDialog *>(d)->reject();
    });
    // The outcomes differ for empty lists: the species list keeps the name it came with, while
    // dictionary and map lose their "x" and come back empty.
    std::string flora = "Floraned", dict = "x", map = "x";
    g.DefFlora("Beta", flora, dict, map);
    EXPECT_EQ(flora, "Floraned");
    EXPECT_EQ(dict, "");
    EXPECT_EQ(map, "");

    // Now "Floraned", still held in the variable from the first call, is no longer offered. The
    // dialog falls back to the first list, "Heukels", and that name is returned even though the
    // dialog is rejected.
    e.t.flora.lists = {"Heukels"};
    g.aDictDirs = {"", "Veg"};
    whenShown([&](QWidget *d) {
        EXPECT_EQ(current(d, "101"), "Heukels"); // an offered list that is not there shows the first
        EXPECT_TRUE(enabled(d, "103"));
        choose(d, "103", 1);
        qobject_cast<QDialog *>(d)->reject();
    });
    g.DefFlora("Beta", flora, dict, map);
    EXPECT_EQ(flora, "Heukels");
    EXPECT_EQ(dict, "Veg");
}

// The comma can't be both delimiter and decimal sign, so picking it in one group moves the other
// group away from it. The test then checks that OK stores the choice and Cancel does not.
TEST(GlobalDialogs, DefineFormatKeepsTheCommaOnOneSide)
{
    QtEnv e;
    core::GLOBAL &g = e.t.g();
    // The settings are written before the dialog opens and decide its first state: semicolon
    // checks 103 and the decimal comma checks 107.
    e.t.ini("Format", "Delimiter", ";");
    e.t.ini("Format", "Decimal", ",");
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Define_Format");
        EXPECT_EQ(d->windowTitle(), "Define delimiter and number format");
        QStringList groups;
        for (auto *box : d->findChildren<QGroupBox *>())
            groups << box->title();
        EXPECT_EQ(groups, (QStringList{"Delimiter", "Number format"}));
        const std::vector<std::pair<const char *, const char *>> captions = {
            {"101", "Comma"}, {"102", "Tab"},     {"103", "Semicolon"},
            {"104", "Blank"}, {"106", "123.456"}, {"107", "123,456"}};
        for (const auto &[id, caption] : captions)
            EXPECT_EQ(child<QRadioButton>(d, id)->text(), caption);
        EXPECT_TRUE(checked(d, "103"));
        EXPECT_TRUE(checked(d, "107"));
        // The comma as delimiter moves the decimal sign to the point ...
        click(d, "101");
        EXPECT_TRUE(checked(d, "106"));
        // ... and the comma as decimal sign moves the delimiter to the semicolon.
        click(d, "107");
        EXPECT_TRUE(checked(d, "103"));
        // Blank does not clash with a decimal comma, so this click must leave the number format
        // alone.
        click(d, "104");
        EXPECT_TRUE(checked(d, "107"));
        click(d, "1");
    });
    g.DefFormat();
    EXPECT_EQ(g.cDelimiter, " ");
    EXPECT_EQ(g.cDecimal, ",");
    // A second object that loads its defaults sees the blank and the comma, which proves that they
    // went to the settings and not just into g.
    core::GLOBAL next;
    next.Defaults();
    EXPECT_EQ(next.cDelimiter, " ");
    EXPECT_EQ(next.cDecimal, ",");

    // The dialog reopens on the saved blank. Tab is picked and then cancelled, so both g and a
    // fresh load of the defaults must still give the blank.
    whenShown([&](QWidget *d) {
        EXPECT_TRUE(checked(d, "104"));
        click(d, "102");
        EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
        click(d, "2");
    });
    g.DefFormat();
    EXPECT_EQ(g.cDelimiter, " ");
    next.Defaults();
    EXPECT_EQ(next.cDelimiter, " ");
}

// Save and Cancel are run one after the other on the same settings, so the second dialog starts
// from what the first one saved.
TEST(GlobalDialogs, PercentagesToOrdinalSavesOrFallsBackToTheFixedList)
{
    QtEnv e;
    core::GLOBAL &g = e.t.g();
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Percentages_to_ordinal");
        EXPECT_EQ(d->windowTitle(), "Transformation cover values to ordinal scale");
        const QStringList shown = labels(d);
        EXPECT_EQ(shown.count("<="), 10);
        // The ten rows are numbered from 0 to 9, while their edits are named "101" to "110".
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(shown.contains(QString("  --> %1 ").arg(i))) << i;
        EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "0.01");
        EXPECT_EQ(child<QLineEdit>(d, "110")->text(), "100");
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Save");
        EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
        // Only what the picture allows gets in: five places (six in the second edit) and two decimals.
        auto *first = child<QLineEdit>(d, "101");
        first->setText("");
        // The characters go in as separate key presses so that each one passes the edit's input
        // check. Of "123456.789" the 6 is refused as a sixth place and the 9 as a third decimal,
        // leaving "12345.78".
        for (QChar c : QString("123456.789")) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(first, &key);
        }
        EXPECT_EQ(first->text(), "12345.78");
        type(d, "102", "100000.5");
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "100000.5");
        click(d, "1");
    });
    g.Perc2Ord();
    // Only the first two limits were edited; the other eight keep the values that the dialog
    // offered. The settings file holds the same ten numbers, joined by commas.
    EXPECT_EQ(g.aPerc2Ord, (std::array<double, 10>{12345.78, 100000.5, 2, 3, 6, 12, 25, 50, 75, 100}));
    EXPECT_EQ(platform::getProfileString(e.t.access().cIniFile, "Cover", "Perc2Ord"),
              "12345.78,100000.5,2,3,6,12,25,50,75,100");

    whenShown([&](QWidget *d) {
        EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "12345.78"); // read back from the settings file
        type(d, "103", "7");
        click(d, "2");
    });
    g.Perc2Ord();
    // Cancel does not restore the list saved before: the array in memory becomes the fixed cancel
    // list. The settings file keeps the saved values, and the typed 7 reaches neither.
    EXPECT_EQ(g.aPerc2Ord, core::kPerc2OrdCancel);
    EXPECT_EQ(platform::getProfileString(e.t.access().cIniFile, "Cover", "Perc2Ord"),
              "12345.78,100000.5,2,3,6,12,25,50,75,100");
}
