// The export dialogs offscreen: the Cornell dialog's controls and enabling rules, its run
// through the real writer, Cancel before a run, Cancel during a run of a writer that waits
// for the flag, the file gate that asks but erases nothing, and the layer dialog.
#include "core_ui/drive.h"
#include "export/export_env.h"

#include "database/dict_entries.h"
#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/export_dialog.h"
#include "platform/profile_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Runs each dialog for real and drives it from inside. A test queues a callback with whenShown,
// then makes the call that opens the dialog; that call blocks until a click in the callback closes
// it, so results are checked after it returns. Every test starts from the same state: two species,
// the database Alpha with relevés 1 and 2, and both relevés selected. Files go to the folder
// env.out(), questions and alerts to the script in env, whose answers must be set before the
// dialog asks. Code placed after the blocking call can no longer reach the controls.
class ExportDialogs : public ::testing::Test
{
  protected:
    // Owns the output folder, the species list and the scripted prompts of one test; gtest builds
    // a new fixture for each test, so answers and logs do not carry over.
    ExportEnv env;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerExportDialogs();
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        // Relevé 1 holds both species and relevé 2 only species 2. The 6 in each entry is the
        // layer, which comes back in the Cornell file as the digit behind the species name, as in
        // POA-ANN6.
        env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 6}}}, {2, {{2, "r", 6}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}});
    }
    // The port is global to the process, so it is cleared here and the next test's SetUp installs
    // it again.
    void TearDown() override { core::installDatabasePort(nullptr); }
    // Joins the folder and the name without a separator, so env.out() has to end with one. The
    // name equals the Cornell dialog's default, which the tests rely on when they leave the file
    // field alone.
    std::string target() { return env.out() + "pwexport.cc!"; }
};

// Tells whether the control with this id can be used. A control that is not found reads as
// disabled instead of being dereferenced, and Qt also answers false when a parent of the control
// is disabled.
bool enabled(QWidget *d, const char *id)
{
    auto *w = child<QWidget>(d, id);
    return w && w->isEnabled();
}

} // namespace

// Checks the start state first, then the enabling rules, and exports last, because the click on
// 1001 ends the dialog and its widgets must not be used after that.
TEST_F(ExportDialogs, CornellDialogControlsRulesAndRun)
{
    // Set inside the callback and checked after the run. Without it, a dialog that never opened
    // would skip every expectation in the callback and the test could still pass.
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Cornell");
        drive::snapshot(d, "Dialog_Export_Cornell");
        EXPECT_EQ(d->windowTitle(), "Export to Cornell condensed file ");
        for (const char *id : {"101", "112", "102", "1010", "114", "1001", "1002", "998", "106"})
            child<QWidget>(d, id);
        // The captions are compared with their trailing spaces and with the & of the shortcut key,
        // since text() returns the string as it was set.
        const std::vector<std::pair<const char *, const char *>> captions = {
            {"120", "7 characters"},
            {"121", "8 characters"},
            {"104", "Classic "},
            {"125", "CANOCO"},
            {"110", "VESPAN"},
            {"108", "Percentages"},
            {"109", "User defined"},
            {"113", "Logaritmic"},
            {"115", "Square root"},
            {"116", "Stand. to site total"},
            {"124", "Absence/Presence"},
            {"118", "Exclude empty releves"},
            {"123", "Add a dummy species in case of an empty releve"},
            {"111", "Combine/Exclude layers >>"},
            {"122", "Exclude species >>"},
            {"1001", "&Export"}};
        // The null test keeps one missing button from crashing the loop, so the other captions are
        // still compared.
        for (const auto &[id, caption] : captions)
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
            }
        EXPECT_EQ(child<QWidget>(d, "112")->toolTip(), "Select a directory");
        EXPECT_EQ(child<QLineEdit>(d, "102")->text(), "pwexport.cc!");
        // Enabling rules: a list without old codes, with layers, no ecological database, and
        // species tables of the four basic fields only.
        struct Rule {
            const char *id;
            bool on;
        };
        // 123 starts disabled because it depends on 118, which the clicks below switch on and off.
        // The id is streamed into each failure, since all six checks share one line.
        for (const Rule &r : std::vector<Rule>{{"120", false},
                                               {"121", false},
                                               {"117", false},
                                               {"111", true},
                                               {"122", false},
                                               {"123", false}})
            EXPECT_EQ(enabled(d, r.id), r.on) << r.id;
        auto *empty = child<QCheckBox>(d, "118");
        auto *dummy = child<QCheckBox>(d, "123");
        // The first click on 118 enables 123, which is then checked. The second click on 118 must
        // disable 123 and clear its check mark too, so that a dummy species cannot stay chosen
        // while empty relevés are kept.
        empty->click();
        EXPECT_TRUE(dummy->isEnabled());
        dummy->click();
        empty->click();
        EXPECT_FALSE(dummy->isEnabled());
        EXPECT_FALSE(dummy->isChecked());
        // Chooses the CANOCO layout, on which the file contents expected below depend.
        click(d, "125");
        child<QLineEdit>(d, "106")->setText("Test run");
        click(d, "1001");
    });
    // The constructor itself scans the selection, shows the dialog of mode 2 and returns after it
    // closes, so the callback has to be queued before this line. dialogResult tells whether the
    // dialog ended with an export.
    exporting::EXPORT run(2);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    const std::string file = ExportEnv::slurp(target());
    // The title is padded to a fixed width: 8 characters of "Test run" plus 62 spaces make 70, and
    // the line end brings it to the 72 compared here.
    EXPECT_EQ(file.substr(0, 72), std::string("Test run") + std::string(62, ' ') + "\r\n");
    // A line of 0000 stands before the species names. Each name takes 8 places, 7 for the code and
    // 1 for the layer, so POA-ANN6 and PHRAAUS6 follow each other without a gap.
    EXPECT_NE(file.find("\r\n0000\r\nPOA-ANN6PHRAAUS6\r\n"), std::string::npos) << file;
    // A finished run stores its folder in the ini file, with the closing separator that env.out()
    // also has.
    EXPECT_EQ(platform::getProfileString(env.access().cIniFile, "Directories", "ExportDir"), env.out());
}

// Closes the dialog with its Cancel button before anything is exported; the result must be false
// and the default file must not exist.
TEST_F(ExportDialogs, CancelBeforeTheRunWritesNothing)
{
    whenShown([](QWidget *d) { click(d, "1002"); });
    exporting::EXPORT run(2);
    EXPECT_FALSE(run.dialogResult);
    EXPECT_FALSE(std::filesystem::exists(target()));
}

// Follows an existing file through a confirmed overwrite and a cancelled run. Agreeing to the
// overwrite is not enough to touch the file; the old bytes have to survive the question, the
// writing and the cancel.
TEST_F(ExportDialogs, GateAsksButErasesNothingAndCancelMidRunKeepsTheFile)
{
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the dialog looks for the file. Binary mode keeps the line end as written, which the
        // exact comparisons below need.
        std::ofstream(target(), std::ios::binary) << "earlier\r\n";
    }
    // An empty entry for mode 14 keeps the constructor on the next line from opening a dialog of
    // its own, so that the test can build one by hand on the same owner.
    exporting::registerModeDialog(14, {});
    exporting::EXPORT owner(14); // the scan alone
    exporting::ui::ExportDialog dlg(owner, "Dialog_Test", "Test", 28);
    dlg.addFileEdit("pwexport.cc!");
    // Agrees to the overwrite question. One answer is enough, because the gate is passed once.
    env.scripted().answers = {true};
    bool waited = false;
    // Stands in for the writer. The dialog calls it once the file gate has let the Export click
    // through, and the test stays inside it until Cancel is noticed.
    dlg.run = [&](exporting::ui::ExportDialog &d) {
        // Ties the run to the dialog's lCancel, the flag that a click on Cancel raises and that
        // cancelled() reports.
        exporting::ExportRun run(d, d.lCancel);
        // Asks the run for an output under the final name. The old contents read back below show
        // that the new text is held elsewhere until the run completes.
        exporting::TextOut *out = run.outputs.text(target());
        ASSERT_NE(out, nullptr);
        out->line("partial");
        // The writer sees the file untouched while it runs.
        EXPECT_EQ(ExportEnv::slurp(target()), "earlier\r\n");
        // The click is queued first because the loop below keeps control. click() does nothing on
        // a disabled button, so this also needs Cancel to stay enabled during the run. With &d as
        // context the timer is dropped if the dialog goes away.
        QTimer::singleShot(30, &d, [&d] { child<QAbstractButton>(&d, "1002")->click(); });
        // The timer can fire only while events are processed, and cancelled() is the only call in
        // the loop, so it has to process them itself; otherwise the loop would not end. waited
        // becomes true only if at least one call came before the cancel.
        while (!run.cancelled())
            waited = true;
        // Export is disabled while a run is going on. Since events are handled during the run, an
        // enabled button could start a second run inside the first.
        EXPECT_FALSE(child<QWidget>(&d, "1001")->isEnabled());
        // Gives up the outputs, so that "partial" neither replaces the old file nor stays behind.
        run.outputs.abandon();
    };
    // exec() blocks, so the click is queued beforehand and fires once the dialog's event loop
    // runs. The whole writer then executes inside this click.
    QTimer::singleShot(0, &dlg, [&dlg] { click(&dlg, "1001"); });
    // Nothing else in the test closes the dialog, so a return from exec() already shows that
    // cancelling the run ends it.
    dlg.exec();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(dlg.lCancel);
    // Comparing the whole list proves that the question came exactly once and named the full path.
    EXPECT_EQ(env.scripted().texts("yesno"),
              std::vector<std::string>{"File '" + target() + "' exists. Overwrite ?"});
    EXPECT_EQ(ExportEnv::slurp(target()), "earlier\r\n");
    // The old file must be the only entry in the folder, which would fail if the abandoned run
    // left a working file there.
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(env.out()))
        ++files;
    EXPECT_EQ(files, 1u);
}

// Calls the file gate directly, without showing the dialog, so that each return value can be
// checked by itself: false keeps the dialog open, true lets the run start.
TEST_F(ExportDialogs, EmptyNameAndRefusedOverwriteKeepTheDialogOpen)
{
    exporting::EXPORT owner(14);
    exporting::ui::ExportDialog dlg(owner, "Dialog_Test", "Test", 28);
    auto *file = dlg.addFileEdit("");
    // An empty name is refused with an alert, before any question about overwriting.
    EXPECT_FALSE(dlg.fileGate());
    EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{"Empty file name"});
    {
        std::ofstream(target(), std::ios::binary) << "earlier\r\n";
    }
    file->setText("pwexport.cc!");
    // The answers are used in order: No makes the first call return false, Yes the second true.
    // The second call has to ask again, so a refusal is not remembered.
    env.scripted().answers = {false, true};
    EXPECT_FALSE(dlg.fileGate());
    EXPECT_TRUE(dlg.fileGate());
    EXPECT_TRUE(dlg.fileGate()); // an agreed name is not asked about again
    // Three calls with a name gave two questions, because the third call used the agreement of the
    // second.
    EXPECT_EQ(env.scripted().texts("yesno").size(), 2u);
    EXPECT_EQ(ExportEnv::slurp(target()), "earlier\r\n");
}

// Makes the same clicks twice and ends once with OK and once with Cancel. OK stores what the
// clicks made; Cancel returns default options, not those the dialog was opened with.
TEST_F(ExportDialogs, LayerDialogKeepsOrResets)
{
    struct Case {
        const char *button;
        core::LayerOptions expected;
    };
    // The expected result of OK. The start value excludes index 0, and the click on 103 takes that
    // away again; 108, the herb layer, sets index 5. The index of a layer is thus its button id
    // minus 103.
    core::LayerOptions herbOut;
    herbOut.combineAll = true;
    herbOut.exclude[5] = true;
    for (const Case &c : std::vector<Case>{{"1001", herbOut}, {"1002", {}}}) {
        core::LayerOptions options;
        // Starts from something other than the defaults. Otherwise the second case could not tell
        // a reset from options that were left alone.
        options.exclude[0] = true;
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Combine_Layers");
            drive::snapshot(d, "Combine_Layers");
            EXPECT_EQ(d->windowTitle(), "Combine and/or exclude layers");
            EXPECT_EQ(child<QAbstractButton>(d, "108")->text(), "Herb layer");
            click(d, "101");
            click(d, "103");
            click(d, "108");
            click(d, c.button);
        });
        // Changes options in place, so each pass of the loop needs a new object.
        exporting::ui::Combine(options);
        EXPECT_EQ(options, c.expected) << c.button;
    }
}

// The species-exclusion list over a list with an ecological database: its items, the
// value's start and picture per item, Add and Remove, and what OK, Cancel and an empty list
// give back.
TEST_F(ExportDialogs, ExclusionListOfEcologicalValues)
{
    env.ecoDatabase({{"SPECIES_NR", 'N', 5, 0}, {"GROUP", 'C', 3, 0}, {"MOIST", 'N', 2, 0}},
                    {{"1", "GRA", "5"}, {"2", "REE", "9"}});
    // The dialog takes its items from the connected database, so nothing below makes sense without
    // the connection. It is released at the end of the test.
    ASSERT_TRUE(env.flora.EcoConnect());
    // The earlier list that the dialog is given: item 1 with the number 7. Items count from 1
    // while the combo box counts from 0, so index 1 comes back as item 2.
    const species::EcoExclusion old{1, {xbase::Value::number(7)}};
    // Turns the values into texts with their type in front, so that the number 9 ("N 9") differs
    // from the text 9 ("C 9"). Texts are not trimmed here, so spaces left by the dialog would
    // show.
    const auto values = [](const species::EcoExclusion &e) {
        std::vector<std::string> out;
        for (const auto &v : e.values)
            out.push_back(v.type() == xbase::Type::Numeric ? "N " + xbase::AllTrim(xbase::Str(v.num(), 5, 0))
                                                           : "C " + v.str());
        return out;
    };
    // One way through the dialog: the steps have to close it, and item and values are what Exclude
    // must return afterwards.
    struct Case {
        const char *name;
        std::function<void(QWidget *)> steps;
        int item;
        std::vector<std::string> values;
    };
    const auto add = [](QWidget *d, const char *text) {
        child<QLineEdit>(d, "101")->setText(text);
        click(d, "102");
    };
    const std::vector<Case> cases = {
        {"two groups, one removed",
         [&](QWidget *d) {
             auto *item = child<QComboBox>(d, "105");
             item->setCurrentIndex(1);
             // The field is filled to the width of the item: GROUP is 3 characters wide, giving
             // three spaces and a picture of three X.
             EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "   ");
             EXPECT_EQ(child<QLineEdit>(d, "101")->property("picture").toString(), "@ XXX");
             add(d, "REE");
             EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "   ");
             EXPECT_TRUE(enabled(d, "103"));
             add(d, "GR ");
             // Remove acts on the current row. Row 0 is REE, the first one added, so GR is left;
             // it was typed as "GR " and comes back without the trailing space.
             child<QListWidget>(d, "104")->setCurrentRow(0);
             click(d, "103");
             click(d, "1");
         },
         2,
         {"C GR"}},
        {"moisture values as numbers",
         [&](QWidget *d) {
             // Fills the list for one item first, so that the change of item below has something
             // to empty. Values of GROUP would have no meaning for a numeric item.
             child<QComboBox>(d, "105")->setCurrentIndex(1);
             add(d, "REE");
             // Another item empties the list.
             child<QComboBox>(d, "105")->setCurrentIndex(2);
             EXPECT_EQ(child<QListWidget>(d, "104")->count(), 0);
             EXPECT_FALSE(enabled(d, "103"));
             // A numeric item starts at 0 instead of blanks. Its picture has two nines, for the
             // width 2 of MOIST.
             EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "0");
             EXPECT_EQ(child<QLineEdit>(d, "101")->property("picture").toString(), "@R 99");
             // Entered as text but returned as numbers, in the order of entry and not sorted: 9,
             // then 5.
             add(d, "9");
             add(d, "5");
             click(d, "1");
         },
         3,
         {"N 9", "N 5"}},
        {"cancel keeps the earlier list",
         [&](QWidget *d) {
             // The added 3 must not reach the result; Cancel gives back item 1 with the 7 it was
             // opened with.
             add(d, "3");
             click(d, "2");
         },
         1,
         {"N 7"}},
        {"OK with an empty list keeps the earlier list", [&](QWidget *d) { click(d, "1"); }, 1, {"N 7"}},
    };
    for (const Case &c : cases) {
        // Adds the name of the case to each failure, since all cases run through the same lines.
        SCOPED_TRACE(c.name);
        bool looked = false;
        whenShown([&](QWidget *d) {
            looked = true;
            EXPECT_EQ(d->objectName(), "Dialog_Export_Cornell_Exclude");
            EXPECT_EQ(d->windowTitle(), "Create list ");
            auto *item = child<QComboBox>(d, "105");
            // One item for each field of the ecological database. The check stops the callback
            // here if the count is wrong, before the texts are read by index.
            ASSERT_EQ(item->count(), 3);
            EXPECT_EQ(item->itemText(0), "Species_nr");
            EXPECT_EQ(item->itemText(1), "Group");
            EXPECT_EQ(child<QLineEdit>(d, "101")->text(), "0");
            for (const auto &[id, caption] :
                 std::vector<std::pair<const char *, const char *>>{{"102", "&Add >>"},
                                                                    {"103", "&Remove <<"},
                                                                    {"1", "&OK"},
                                                                    {"2", "&Cancel"},
                                                                    {"998", "&Help"}})
                EXPECT_EQ(child<QAbstractButton>(d, id)->text(), caption) << id;
            // The list starts empty even though the dialog was given the value 7, so there is
            // nothing to remove yet.
            EXPECT_FALSE(enabled(d, "103"));
            // One picture is enough, since every case opens the dialog in the same state.
            if (std::string(c.name) == "two groups, one removed")
                drive::snapshot(d, "Dialog_Export_Cornell_Exclude");
            // Comes last because the steps close the dialog.
            c.steps(d);
        });
        const auto got = exporting::ui::Exclude(old);
        EXPECT_TRUE(looked);
        // Cancel also returns a value, the earlier list, so all four cases must pass this check
        // before got is dereferenced.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->item, c.item);
        EXPECT_EQ(values(*got), c.values);
    }
    // With an ecological database of items the Cornell dialog offers the exclusion.
    whenShown([&](QWidget *d) {
        // The opposite of the first test, where no ecological database was connected and 122 was
        // disabled.
        EXPECT_TRUE(enabled(d, "122"));
        click(d, "1002");
    });
    exporting::EXPORT run(2);
    env.flora.EcoDisConnect();
}

// Follows the four controls that depend on the header data through one session: choose an item,
// save the choice, load it back, then leave header data out and export.
TEST_F(ExportDialogs, JuiceDialogRulesSavedChoiceAndRun)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Juice");
        drive::snapshot(d, "Dialog_Export_Juice");
        EXPECT_EQ(d->windowTitle(), "Export to JUICE input files");
        EXPECT_EQ(child<QLineEdit>(d, "104")->text(), "pwexport");
        EXPECT_EQ(child<QAbstractButton>(d, "102")->text(), "Include header data");
        EXPECT_EQ(child<QAbstractButton>(d, "105")->text(), "Combine/Exclude layers >>");
        EXPECT_EQ(child<QWidget>(d, "107")->toolTip(), "Load preferences");
        EXPECT_EQ(child<QWidget>(d, "108")->toolTip(), "Save preferences");
        auto *items = child<QListWidget>(d, "103");
        auto *header = child<QCheckBox>(d, "102");
        // The expected state of the item list and of the Load, Save and Export buttons at one
        // step; the text names the step in failures.
        struct Rule {
            const char *state;
            bool list, load, save, run;
        };
        const auto check = [&](const Rule &r) {
            EXPECT_EQ(items->isEnabled(), r.list) << r.state;
            EXPECT_EQ(enabled(d, "107"), r.load) << r.state;
            EXPECT_EQ(enabled(d, "108"), r.save) << r.state;
            EXPECT_EQ(enabled(d, "1001"), r.run) << r.state;
        };
        // With header data on and no item chosen, Export is disabled. Load is disabled as well,
        // because no choice is stored yet.
        check({"nothing chosen, nothing saved", true, false, false, false});
        items->item(0)->setSelected(true);
        check({"an item chosen", true, false, true, true});
        click(d, "108");
        check({"the choice saved", true, true, true, true});
        // The choice is undone by hand first, so that the selection found after Load can only come
        // from the stored text.
        items->item(0)->setSelected(false);
        click(d, "107");
        EXPECT_TRUE(items->item(0)->isSelected());
        header->click();
        // Without header data the list, Load and Save have no use and are disabled, while Export
        // no longer needs a chosen item.
        check({"header data off", false, false, false, true});
        click(d, "1001");
    });
    exporting::EXPORT run(23);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    // The choice is stored as item numbers that count from 1, so the first item is 1.
    EXPECT_EQ(platform::getProfileString(env.access().cIniFile, "Preferences", "Header data"), "1");
    EXPECT_TRUE(std::filesystem::exists(env.out() + "pwexport.cc!"));
    // Header data was off, so the .cc! file is written and no .exp file beside it.
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.exp"));
}

// Switches through the formats, checks the file names each one proposes, then runs the last one,
// which writes two files.
TEST_F(ExportDialogs, HeaderDialogFormatsAndRun)
{
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Header");
        drive::snapshot(d, "Dialog_Export_Header");
        EXPECT_EQ(d->windowTitle(), "Export to header data file");
        // The dialog is narrow by its controls, but the folder shows whole.
        auto *folder = child<QLineEdit>(d, "101");
        EXPECT_GE(folder->width(), folder->fontMetrics().horizontalAdvance(folder->text()))
            << folder->text().toStdString();
        auto *format = child<QComboBox>(d, "106");
        auto *file1 = child<QLineEdit>(d, "102");
        auto *file2 = child<QLineEdit>(d, "104");
        EXPECT_EQ(file1->text(), "pwhabitx.xlsx");
        EXPECT_FALSE(file2->isEnabled());
        struct Rule {
            int format;
            const char *file1, *file2;
            bool second;
        };
        // The order matters. Index 0 comes after two others, so its .xlsx name is a real change
        // and not the text from the start, and index 1 comes last so that the run uses the format
        // with a second file.
        for (const Rule &r : std::vector<Rule>{{3, "pwhabitx.dbf", "", false},
                                               {4, "pwhabitx.cc!", "", false},
                                               {0, "pwhabitx.xlsx", "", false},
                                               {1, "pwhabitx.exp", "pwhabitx.str", true}}) {
            format->setCurrentIndex(r.format);
            EXPECT_EQ(file1->text(), r.file1) << r.format;
            EXPECT_EQ(file2->text(), r.file2) << r.format;
            EXPECT_EQ(file2->isEnabled(), r.second) << r.format;
        }
        // Export waits for at least one chosen item, whatever the format.
        EXPECT_FALSE(enabled(d, "1001"));
        child<QListWidget>(d, "103")->item(0)->setSelected(true);
        EXPECT_TRUE(enabled(d, "1001"));
        click(d, "1001");
    });
    exporting::EXPORT run(4);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    // One line for each selected relevé.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwhabitx.exp"), ExportEnv::crlf({"    1     1", "    2     2"}));
    // The second file describes the columns. Its first line takes exactly 20 characters: 4 for the
    // number, 2 spaces, 12 for the name and 2 for the line end.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwhabitx.str").substr(0, 20), "   1  Table number\r\n");
}

// Defines one field as a number and one as classes, each in a dialog opened from the main one, so
// callbacks are queued inside a callback.
TEST_F(ExportDialogs, VariableDialogsDefineNumericalAndNominal)
{
    const std::vector<core::DictRow> chosen = {database::EXTENDHABDEF({"HEIGHT_CM", 'N', 5, 1}),
                                               database::EXTENDHABDEF({"SOIL", 'C', 2, 0})};
    // One list of values for each chosen field, in the same order as chosen.
    const std::vector<std::vector<std::string>> values = {{"  3.5", "  0.0"}, {"sa", "cl", "lo"}};
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "_Dialog_Export_Header_Cornell");
        drive::snapshot(d, "_Dialog_Export_Header_Cornell");
        EXPECT_EQ(d->windowTitle(), "Define variables");
        EXPECT_FALSE(enabled(d, "1"));
        auto *fields = child<QListWidget>(d, "101");
        // The definition buttons act on the current field (the list may make its first one
        // current when it takes the focus).
        EXPECT_EQ(enabled(d, "103"), fields->currentRow() >= 0);
        fields->setCurrentRow(0);
        EXPECT_EQ(child<QListWidget>(d, "102")->count(), 2);
        // Has to be queued before the click on 103, which blocks until the inner dialog is closed.
        whenShown([](QWidget *num) {
            EXPECT_EQ(num->objectName(), "Handle_As_Numerical");
            drive::snapshot(num, "Handle_As_Numerical");
            // The proposed label is the field name cut to 8 characters, so HEIGHT_CM loses its
            // last letter.
            EXPECT_EQ(child<QLineEdit>(num, "101")->text(), "HEIGHT_C");
            // This check box is what sets missing in the resulting definition.
            click(num, "102");
            click(num, "1");
        });
        click(d, "103");
        fields->setCurrentRow(1);
        whenShown([](QWidget *nom) {
            EXPECT_EQ(nom->objectName(), "Handle_As_Nominal32");
            drive::snapshot(nom, "Handle_As_Nominal32");
            EXPECT_EQ(nom->windowTitle(), "Define classes");
            auto *table = child<QTableWidget>(nom, "102");
            // Rows 0 and 2 get a label and row 1 is left alone, to show what happens to a class
            // without one.
            table->item(0, 1)->setText("SAND");
            table->item(2, 1)->setText("LOAM");
            click(nom, "1001");
        });
        click(d, "104");
        // OK becomes available now that both fields have a definition.
        EXPECT_TRUE(enabled(d, "1"));
        click(d, "1");
    });
    const auto defs = exporting::ui::CORNELL_DIALOG(values, chosen);
    ASSERT_TRUE(defs);
    ASSERT_EQ(defs->size(), 2u);
    EXPECT_EQ((*defs)[0].kind, exporting::VariableDef::Kind::Numerical);
    EXPECT_EQ((*defs)[0].label, "HEIGHT_C");
    EXPECT_TRUE((*defs)[0].missing);
    // Class 1 had no label and takes SAND from the row above. Labels are padded to 8 characters.
    EXPECT_EQ((*defs)[1].labels, (std::vector<std::string>{"SAND    ", "SAND    ", "LOAM    "}));
}

// Loads a stored choice in which only one number fits the list; the other two must neither select
// anything nor stop the loading.
TEST_F(ExportDialogs, SavedNumbersBeyondTheListAreIgnored)
{
    // Written before the dialog opens, because the dialog looks for stored text when it decides
    // whether Load is enabled. Numbers count from 1: 2 means item(1), 999 lies past the end and 0
    // before the first.
    ASSERT_TRUE(platform::writeProfileString(env.access().cIniFile, "Preferences", "Header data", "2,999,0"));
    whenShown([&](QWidget *d) {
        EXPECT_TRUE(enabled(d, "107"));
        click(d, "107");
        auto *items = child<QListWidget>(d, "103");
        EXPECT_EQ(items->selectedItems().size(), 1);
        EXPECT_TRUE(items->item(1)->isSelected());
        click(d, "1002");
    });
    exporting::EXPORT run(23);
    EXPECT_FALSE(run.dialogResult);
}
