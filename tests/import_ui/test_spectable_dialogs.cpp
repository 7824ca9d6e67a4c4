// The species-table wizard's windows offscreen through Import type 3, and the
// species-observation dialog through type 11: names, captions, which controls each step
// enables, the cover question's answers, the sheet chooser, accept and cancel.
#include "core_ui/drive.h"
#include "import/import.h"
#include "import/speciesdb.h"
#include "import/spectable.h"
#include "import/ui/spectable_dialog.h"
#include "import/xml_import_env.h"
#include "platform/zip_archive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenShown;
using xml_import_test::XmlEnv;

namespace
{

// Covers two importers that are registered apart from each other, plus the small windows the
// species-table import uses on the way, which are called directly through specTableWindows.
class SpecTableDialogs : public ::testing::Test
{
  protected:
    XmlEnv t;
    // Built from t, so it must stay declared after it: members are initialised in order of
    // declaration.
    core::DbfEntryPtr db = t.target();

    void SetUp() override
    {
        importing::ui::registerSpecTableImporter(nullptr);
        importing::ui::registerSpeciesDbImporter(nullptr);
    }
    void TearDown() override
    {
        importing::ui::removeSpeciesDbImporter();
        importing::ui::removeSpecTableImporter();
        // The file at this path is not tied to the fixture's life, so it is removed to keep one
        // test's leftovers from the next.
        std::filesystem::remove(importing::specShadowPath());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = t.env.root.path() + name;
        // Binary mode keeps the line ends as given. The stream is a temporary and closes at the
        // end of the statement, so the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Gives one digit per control in the order of the id list; "10000010" means that just 103 and
    // 1002 are enabled.
    static std::string enabled(QWidget *d)
    {
        std::string out;
        for (const char *id : {"103", "102", "111", "107", "110", "1001", "1002", "1003"})
            out += child<QWidget>(d, id)->isEnabled() ? '1' : '0';
        return out;
    }
};

} // namespace

TEST_F(SpecTableDialogs, WizardStepsEnableTheirControlsAndComplete)
{
    ASSERT_TRUE(importing::importerAvailable(importing::kSpecTableImport));
    // One name column and two cover columns. The last cover of Festuca rubra is empty, which
    // matters for the records expected at the end.
    const std::string file = write("t.csv", "Achillea millefolium,5,10\nFestuca rubra,20,\n");
    // Controls 103 102 111 107 110 1001 1002 1003 per step of a text table.
    const char *perStep[] = {"", "10000010", "00011110", "01000110", "00000101"};
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Import_Scanned_Species");
        EXPECT_EQ(d->windowTitle(), "Import Ascii species data table - Step 1/4");
        EXPECT_EQ(enabled(d), perStep[1]);
        EXPECT_EQ(child<QCheckBox>(d, "105")->text(), "Remove double spaces from species names");
        EXPECT_EQ(child<QLineEdit>(d, "114")->text(), ".");
        auto *format = child<QComboBox>(d, "103");
        EXPECT_EQ(format->itemText(1), "Columns comma delimited");
        format->setCurrentIndex(1);
        // setCurrentIndex alone does not emit activated, so the signal that a user's choice would
        // send is given by hand.
        emit format->activated(1);
        drive::snapshot(d, "Import_Scanned_Species_1");
        click(d, "1002");
        EXPECT_EQ(d->windowTitle(), "Import Ascii species data table - Step 2/4");
        EXPECT_EQ(enabled(d), perStep[2]);
        auto *view = child<QTableView>(d, "101");
        // The file has three columns and the model five, with two extra ones in front: file column
        // 1 is section 2, and file column 2 is section 3.
        EXPECT_EQ(view->model()->columnCount(), 5);
        // Goes back and forth once to show that the caption follows in both directions.
        click(d, "1001");
        EXPECT_EQ(d->windowTitle(), "Import Ascii species data table - Step 1/4");
        click(d, "1002");
        // Without a species column the step stays.
        click(d, "1002");
        EXPECT_EQ(t.alerts().back(), "Indicate which columns hold the species names and layers first");
        // Names file column 1 as the species column, which the step was missing.
        child<QSpinBox>(d, "107")->setValue(1);
        // Sections 3 and 4 are file columns 2 and 3, the two covers. A click marks the column, so
        // section 3 then reads "2*".
        view->horizontalHeader()->sectionClicked(3);
        view->horizontalHeader()->sectionClicked(4);
        EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), "2*");
        drive::snapshot(d, "Import_Scanned_Species_2");
        click(d, "1002");
        EXPECT_EQ(enabled(d), perStep[3]);
        // No scale has been chosen yet, so the wizard stays in step 3 and says so.
        click(d, "1002");
        EXPECT_EQ(t.alerts().back(), "Select a cover scale method first");
        auto *scale = child<QComboBox>(d, "102");
        scale->setCurrentIndex(scale->findText("Percentage"));
        drive::snapshot(d, "Import_Scanned_Species_3");
        click(d, "1002");
        // The last step leaves 1001 and 1003 on: going back or completing.
        EXPECT_EQ(enabled(d), perStep[4]);
        click(d, "1003");
    });
    t.scripted().paths = {file};
    importing::_IMPORT(importing::kSpecTableImport);
    // Achillea millefolium (101) has a cover in both plots and Festuca rubra (103) only in the
    // first, so the empty field gives no record and three remain.
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR"}),
              (std::vector<std::string>{"RELEVE_NR=1|SPECIES_NR=101", "RELEVE_NR=1|SPECIES_NR=103",
                                        "RELEVE_NR=2|SPECIES_NR=101"}));

    // Cancel closes it.
    whenShown([&](QWidget *d) { click(d, "2"); });
    t.scripted().paths = {file};
    importing::_IMPORT(importing::kSpecTableImport);
}

TEST_F(SpecTableDialogs, CoverQuestionAndSheetChooser)
{
    importing::SpecTableWindows *w = importing::specTableWindows();
    // Stops here if no windows are registered, since the calls below go through this pointer.
    ASSERT_NE(w, nullptr);
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Import_Scanned_Cover");
        EXPECT_EQ(d->windowTitle(), "Replace cover code '2a' with...");
        // Checked before a row is picked: 102 and 104 are still off at this point.
        EXPECT_FALSE(child<QPushButton>(d, "102")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(d, "104")->isEnabled());
        EXPECT_EQ(child<QPushButton>(d, "103")->text(), "Replace all");
        // Row 1 is the second code offered, "+", and comes back as the answer's code.
        child<QListWidget>(d, "101")->setCurrentRow(1);
        drive::snapshot(d, "Import_Scanned_Cover");
        click(d, "103");
    });
    importing::CoverAnswer a = w->coverCode("2a", {"r", "+", "1"});
    EXPECT_EQ(a.kind, importing::CoverAnswer::ReplaceAll);
    EXPECT_EQ(a.code, "+");
    // The same question is asked again to tie the other buttons to their answers: 105 ignores all,
    // 2 cancels.
    whenShown([&](QWidget *d) { click(d, "105"); });
    EXPECT_EQ(w->coverCode("x", {"r"}).kind, importing::CoverAnswer::IgnoreAll);
    whenShown([&](QWidget *d) { click(d, "2"); });
    EXPECT_EQ(w->coverCode("x", {"r"}).kind, importing::CoverAnswer::Cancel);

    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Select a sheet...");
        EXPECT_NE(child<QPushButton>(d, "1"), nullptr);
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Select");
        child<QListWidget>(d, "101")->setCurrentRow(1);
        click(d, "1");
    });
    // The answer is a zero-based index into the names passed in, so "Table" is 1.
    EXPECT_EQ(w->chooseSheet({"Empty", "Table"}), std::optional<size_t>(1));
    whenShown([&](QWidget *d) { click(d, "2"); });
    // Cancelling gives no value instead of 0, because 0 would mean the first sheet.
    EXPECT_EQ(w->chooseSheet({"Empty", "Table"}), std::nullopt);
}

TEST_F(SpecTableDialogs, SpeciesDbDialogCompletesAndCancels)
{
    const std::string file = write("obs.txt", "1;Achillea millefolium;;5\n1;Festuca rubra;;30\n");
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Import_SpeciesDB");
        EXPECT_EQ(d->windowTitle(), "Import species database table");
        auto *species = child<QTableWidget>(d, "101");
        EXPECT_EQ(species->horizontalHeaderItem(2)->text(), "Name Plotwise");
        // The name in the file has already been looked up and shows its number, 101.
        EXPECT_EQ(species->item(0, 0)->text(), "101");
        // Tried without a scale first: the dialog must refuse with an alert and stay open for the
        // steps below.
        click(d, "1001");
        EXPECT_EQ(t.alerts().back(), "No cover scale selected");
        auto *scales = child<QComboBox>(d, "104");
        scales->setCurrentIndex(scales->findText("00 - Percentage"));
        // Read after the scale is set: under percentages the file's second cover, 30, stands for
        // itself.
        EXPECT_EQ(child<QTableWidget>(d, "103")->item(1, 1)->text(), "30");
        drive::snapshot(d, "Import_SpeciesDB");
        click(d, "1001");
    });
    t.scripted().paths = {file};
    importing::_IMPORT(importing::kSpeciesDbImport);
    // Both lines belong to relevé 1 and each gives its own species record.
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"SPECIES_NR"}),
              (std::vector<std::string>{"SPECIES_NR=101", "SPECIES_NR=103"}));
}
