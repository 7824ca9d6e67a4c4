// The dialogs of the table-program writers offscreen: one table per dialog of its ids,
// captions and enabling rules, each run through the real writer and cancelled before a
// run; the SYNTAX format switch, the class-bounds dialog behind "Ordinal (0-9)", FuzPhy's
// "Combine layers", and Cancel pressed while a writer runs.
#include "core_ui/drive.h"
#include "export/export_env.h"

#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/ui/cornell_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace export_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// The class-bounds dialog: counts its openings and is cancelled.
struct BoundsWindows : opendb_test::BindingWindows {
    // Lets a test tell that the dialog opened exactly when "Ordinal (0-9)" was clicked, and not
    // earlier.
    int opened = 0;
    // Returning false stands for Cancel. The array is left untouched, so the writer goes on with
    // the bounds it already had.
    bool percToOrdinal(std::array<double, 10> &) override
    {
        ++opened;
        return false;
    }
};

// Runs the table-program writers over two releves with BoundsWindows in place of env's own
// windows, so that a click on an ordinal option cannot wait for a real user.
class TableProgramDialogs : public ::testing::Test
{
  protected:
    ExportEnv env;
    BoundsWindows windows;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerExportDialogs();
        core::setGlobalWindows(&windows);
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        // Species 2 stands twice in releve 1, as "+" in layer 4 and "r" in layer 6. That gives
        // three species columns when layers are kept apart and two when they are combined.
        env.database("Alpha", {{1, {{1, "r", 6}, {2, "+", 4}, {2, "r", 6}}}, {2, {{2, "r", 6}}}});
        env.select({{1, "Alpha"}, {2, "Alpha"}});
        // VEGTOOL's mapping table, without rows.
        xbase::DbfTable::create(env.access().cFloraDir + "floraned/cml.dbf",
                                {{"SPECIES_NR", 'N', 5, 0}, {"VERWIJS_NR", 'N', 5, 0}});
    }
    // Puts env's windows back before the members are destroyed, so no pointer to the fixture's
    // windows object outlives it.
    void TearDown() override
    {
        core::setGlobalWindows(&env.bindingWindows);
        core::installDatabasePort(nullptr);
    }
};

// Expected start state of a control. Whether it is checked is not covered here.
struct Control {
    const char *id;
    const char *caption; // "" a control without one
    bool enabled;
};

// One row drives two runs, Cancel and Export. The resource name serves both as the expected object
// name and as the snapshot name, and the mode is the number handed to EXPORT.
struct DialogCase {
    int mode;
    const char *resource;
    const char *caption;
    std::vector<Control> controls;
    std::vector<const char *> files; // what a run writes
    bool writes = true;              // false: the run refuses (a list without old codes)
};

// For a line edit the caption is its content, and for a combo box its first entry rather than the
// current one. Other widgets give an empty string.
QString captionOf(QWidget *w)
{
    if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->itemText(0);
    return {};
}

// Controls that the dialogs in the table have in common, put before each case's own list. An empty
// caption means that the text is not compared.
const std::vector<Control> kFrame = {
    {"101", "", true},         {"112", "", true},         {"1010", "", true},    {"114", "", true},
    {"1001", "&Export", true}, {"1002", "&Cancel", true}, {"998", "&Help", true}};

// File names must stay unique across the cases, because output of an earlier case is still there
// when a later one checks that Cancel wrote nothing. Modes 3, 13 and 7 use nearly the same
// resource name, but the comparison is case-sensitive, so the spelling of mode 7 matters.
const std::vector<DialogCase> kDialogs = {
    {8,
     "Dialog_Export_Espresso",
     "Export to TAB/ESPRESSO input file",
     {{"102", "pwexport.tab", true},
      {"103", "Exclude releves that have no species", false},
      {"104", "<no additional parameter>", false}},
     {"pwexport.tab"}},
    {9,
     "Dialog_Export_Mulva",
     "Export to MULVA input file",
     {{"102", "origda", true},
      {"103", "", true},
      {"105", "Original number", true},
      {"106", "Sequential number", true}},
     {"origda"}},
    {10,
     "Dialog_Export_Syntax",
     "Export to SYNTAX-5 input files",
     {{"110", "SYNTAX 5", true},
      {"111", "SYN-TAX 2000", true},
      {"102", "matrix.syn", true},
      {"103", "species.syn", true},
      {"104", "releves.syn", true},
      {"105", "info.syn", true},
      {"107", "Percentages (0-100)", true},
      {"108", "Ordinal (0-9)", true},
      {"109", "Absence/Presence", true}},
     {"matrix.syn", "species.syn", "releves.syn", "info.syn"}},
    {12,
     "Dialog_Export_Taxal",
     "Export to TAXAL input file",
     {{"102", "pwexport.tax", true},
      {"110", "", true},
      {"104", "Percentages (0-100)", true},
      {"105", "Ordinal (0-9)", true},
      {"106", "Absence/Presence", true},
      {"108", "Species codes", true},
      {"109", "Full species names", true}},
     {"pwexport.tax"}},
    {22,
     "Dialog_Export_FuzPhy",
     "Export to FuzPhy input files",
     {{"102", "pwexport.hab", true}, {"103", "pwexport.spe", true}, {"104", "Combine layers", true}},
     {"pwexport.hab", "pwexport.spe"}},
    {3,
     "Dialog_Export_Tabelkop",
     "Export to TABHEAD input file",
     {{"102", "pwhabitx.xas", true}, {"103", "Exclude releves that have no species", true}},
     {"pwhabitx.xas"}},
    {13,
     "Dialog_Export_Tabelkop",
     "Export to EVVEGETA format",
     {{"102", "pwexport.prj", true}, {"103", "Exclude releves that have no species", false}},
     {"pwexport.prj"},
     false},
    {7,
     "Dialog_Export_TabelKop",
     "Export to Vegtool input file",
     {{"102", "pwexport.opn", true}, {"103", "Exclude releves that have no species", false}},
     {"pwexport.opn"}},
};

} // namespace

TEST_F(TableProgramDialogs, ControlsRunAndCancel)
{
    for (const DialogCase &c : kDialogs) {
        SCOPED_TRACE(c.resource);
        // Cancel has to come first: after an Export run the files would exist and the check for
        // their absence would fail.
        for (const char *button : {"1002", "1001"}) {
            bool looked = false;
            whenShown([&](QWidget *d) {
                looked = true;
                EXPECT_EQ(d->objectName(), c.resource);
                EXPECT_EQ(d->windowTitle(), c.caption);
                if (std::string(button) == "1001") drive::snapshot(d, c.resource);
                std::vector<Control> all = kFrame;
                all.insert(all.end(), c.controls.begin(), c.controls.end());
                for (const Control &k : all) {
                    QWidget *w = child<QWidget>(d, k.id);
                    // Skipping a control that was not found avoids a null dereference and lets the
                    // rest of the list be checked.
                    if (!w) continue;
                    if (*k.caption) {
                        EXPECT_EQ(captionOf(w), k.caption) << k.id;
                    }
                    EXPECT_EQ(w->isEnabled(), k.enabled) << k.id;
                }
                click(d, button);
            });
            exporting::EXPORT run(c.mode);
            EXPECT_TRUE(looked);
            // Export alone is not enough: in mode 13 the run refuses, so dialogResult is false and
            // no file appears for either button.
            const bool written = c.writes && std::string(button) == "1001";
            EXPECT_EQ(run.dialogResult, written);
            for (const char *f : c.files)
                EXPECT_EQ(std::filesystem::exists(env.out() + f), written) << f;
        }
    }
}

TEST_F(TableProgramDialogs, EspressoRefusesMoreThan2044RelevesBeforeItsDialog)
{
    std::vector<std::pair<long, std::string>> many;
    // 2045 is one above the limit. Alpha holds just releves 1 and 2, so the refusal has to come
    // from the number of selected releves, not from their data.
    for (long n = 1; n <= 2045; ++n)
        many.emplace_back(n, "Alpha");
    env.select(many);
    // A dialog that opened anyway is closed at once; the check runs within this test.
    bool looked = false;
    // If a dialog did open, its own event loop would fire this timer and the click would close it,
    // so a failing test does not hang.
    QTimer::singleShot(0, [&looked] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            looked = true;
            click(d, "1002");
        }
    });
    exporting::_EXPORT(8);
    // Without a dialog no event loop has run yet and the timer is still pending. It must fire
    // here, while the looked variable it refers to exists.
    QApplication::processEvents();
    EXPECT_FALSE(looked);
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{
                  "Sorry, the maximum number of releves you can export for ESPRESSO/TAB/TABWIN is 2044"});
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.tab"));
}

TEST_F(TableProgramDialogs, SyntaxFormatSwitchAndClassBounds)
{
    whenShown([&](QWidget *d) {
        struct Rule {
            const char *button;
            const char *names[4];
            bool info;
        };
        // The dialog opens in the SYNTAX 5 state, so the order 111, 110, 111 tests the switch in
        // both directions and leaves SYN-TAX 2000 selected for the run.
        for (const Rule &r : {Rule{"111", {"matrix.dat", "columns.lab", "rows.lab", "info.syn"}, false},
                              Rule{"110", {"matrix.syn", "species.syn", "releves.syn", "info.syn"}, true},
                              Rule{"111", {"matrix.dat", "columns.lab", "rows.lab", "info.syn"}, false}}) {
            click(d, r.button);
            // Fields 102 to 105 match names 0 to 3; for example i = 2 reads field 104, which is
            // rows.lab under 111.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(child<QLineEdit>(d, std::to_string(102 + i).c_str())->text(), r.names[i])
                    << r.button;
            // Under SYN-TAX 2000 the info field keeps its name but is disabled, which agrees with
            // the missing info.syn after the run.
            EXPECT_EQ(child<QWidget>(d, "105")->isEnabled(), r.info) << r.button;
        }
        EXPECT_EQ(windows.opened, 0);
        click(d, "108");
        EXPECT_EQ(windows.opened, 1);
        click(d, "1001");
    });
    exporting::EXPORT run(10);
    EXPECT_TRUE(run.dialogResult);
    // SYN-TAX 2000 with ordinal classes of the cancelled bounds 1 2 3 4 5 12 25 50 75 100.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "columns.lab"),
              ExportEnv::crlf({"3", "POA-ANN6", "PHRAAUS4", "PHRAAUS6", ""}));
    // The first line is cut off before comparing. Then "2 3" is two releves by three species
    // columns. With the bounds starting 1 2, "r" falls in class 0 and "+" in class 1, so only
    // PHRAAUS4 in releve 1 shows 1; an absent species is also 0, which makes releve 2 all zeros.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "matrix.dat")
                  .substr(ExportEnv::slurp(env.out() + "matrix.dat").find("\r\n") + 2),
              ExportEnv::crlf({"2 3", "  0  1  0", "  0  0  0"}));
    EXPECT_FALSE(std::filesystem::exists(env.out() + "info.syn"));
}

TEST_F(TableProgramDialogs, FuzPhyCombineLayers)
{
    whenShown([&](QWidget *d) {
        // The inner callback must be set before 104 is clicked, because that click opens the
        // second dialog and the outer callback waits until it closes.
        whenShown([](QWidget *layers) {
            EXPECT_EQ(layers->objectName(), "Combine_Layers");
            click(layers, "101");
            click(layers, "1001");
        });
        click(d, "104");
        click(d, "1001");
    });
    exporting::EXPORT run(22);
    EXPECT_TRUE(run.dialogResult);
    // Combined species get layer 0 in their code. In releve 1 the "+" of layer 4 and the "r" of
    // layer 6 become a single PHRAAUS0 with "+"; releve 2 has one entry and keeps "r".
    EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.spe"),
              ExportEnv::crlf({"1 POA-ANN0 r PHRAAUS0 + ", "2 PHRAAUS0 r "}));
}

TEST_F(TableProgramDialogs, CancelWhileTheWriterRunsKeepsTheFile)
{
    {
        // The temporary stream is destroyed at the end of this statement, so the bytes are on disk
        // before the export starts. Binary mode keeps the line end as written.
        std::ofstream(env.out() + "origda", std::ios::binary) << "earlier\r\n";
    }
    // Queued in advance, since the whole run happens inside the constructor and leaves no later
    // moment to supply an answer.
    env.scripted().answers = {true};
    whenShown([&](QWidget *d) {
        auto *bar = child<QProgressBar>(d, "114");
        // The progress signal is the test's way to get control while the writer is busy. A value
        // of at least 1 means that work has begun, and a reset to 0 does not trigger the click.
        QObject::connect(bar, &QProgressBar::valueChanged, d, [d](int v) {
            if (v >= 1) child<QAbstractButton>(d, "1002")->click();
        });
        click(d, "1001");
    });
    exporting::EXPORT run(9);
    EXPECT_FALSE(run.dialogResult);
    // Equal bytes show that the cancelled run neither truncated nor replaced the earlier file.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "origda"), "earlier\r\n");
}
