// The SORT import's windows offscreen: the scan dialog choosing the first species row, the
// three mapping pages with a refused field name, the start and abort questions, and help.
#include "../import/headtable_env.h"

#include "core_ui/drive.h"
#include "import/import.h"
#include "import/sort_table.h"
#include "import/ui/xml_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenNamedShown;
using header_import_test::HeadEnv;

namespace
{

// The scan dialog opens the mapping window from its own button, so the handlers are nested: the
// inner one is queued while the outer one runs. The scripted answers are used up in the order in
// which the two windows ask.
class SortDialogs : public ::testing::Test
{
  protected:
    void SetUp() override { importing::ui::registerImporters(nullptr); }
    void TearDown() override { importing::ui::removeImporters(); }
    HeadEnv t;
};

// No "Artname" row: the scan dialog asks for the first species row.
const char *kFile = "T\r\n\r\nSORT\r\nKopf\tx\tx\r\n----------\r\nHoehe\t\t12\t3\r\nArten\r\n"
                    "Festuca rubra\t\t+\tr\r\n";

} // namespace

TEST_F(SortDialogs, ScanMapAndImport)
{
    const auto db = t.target();
    drive::HelpPages help;
    t.scripted().paths = {t.write("wiese.tab", kFile)};
    t.scripted().answers = {false, false, true}; // start? No; abort? No; start? Yes
    whenNamedShown("IMPORT_SORT_SCAN", [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "SORT export file scan");
        auto *rows = child<QTableWidget>(d, "102");
        // An ASSERT, because item(2, 1) would be null with fewer rows and the next line reads
        // through it. It leaves just the handler, not the whole test.
        ASSERT_EQ(rows->rowCount(), 3);
        EXPECT_EQ(rows->item(2, 1)->text(), "Festuca rubra");
        // The species line is the last of the three scanned rows, index 2, and is chosen as the
        // first species row.
        rows->selectRow(2);
        drive::snapshot(d, "IMPORT_SORT_SCAN");
        click(d, "998");
        // Has to be queued before the click on 1001 at the end of this handler, which opens the
        // mapping window.
        whenNamedShown("IMPORT_SORT", [&](QWidget *s) {
            EXPECT_EQ(s->windowTitle(), "Import SORT table");
            auto *tabs = child<QTabWidget>(s, "199");
            ASSERT_EQ(tabs->count(), 3);
            // In a Qt tab caption "&&" stands for one visible ampersand; a single one would mark a
            // shortcut key.
            EXPECT_EQ(tabs->tabText(2), "Layer && Cover data");
            EXPECT_EQ(tabs->widget(0)->objectName(), "IMPORT_SORT_1");
            EXPECT_TRUE(child<QLabel>(s, "1010")->text().startsWith("Processing "));
            auto *field = child<QComboBox>(s, "field0");
            field->setEditText("0AB");
            // setEditText does not emit editingFinished, so the test emits it to start the check
            // of the name.
            emit field->lineEdit()->editingFinished();
            EXPECT_EQ(t.alerts(), std::vector<std::string>{"First character can not be numeric"});
            // A refused name is also wiped from the box, so "0AB" can't reach the import.
            EXPECT_EQ(field->currentText(), "");
            field->setEditText("hoehe");
            emit field->lineEdit()->editingFinished();
            // An accepted name is put in upper case, the spelling of the HOEHE column read back at
            // the end.
            EXPECT_EQ(field->currentText(), "HOEHE");
            auto *species = child<QTableWidget>(s, "103");
            // "Festuca rubra" has already been matched to species 103, the number expected in the
            // stored record.
            EXPECT_EQ(species->item(0, 1)->text(), "103");
            drive::snapshot(s, "IMPORT_SORT_1");
            tabs->setCurrentIndex(2);
            auto *scales = child<QComboBox>(s, "105");
            const int braunBlanquet = scales->findData("02");
            // findData gives -1 when the scale is not listed, and going on with that would clear
            // the box.
            ASSERT_GE(braunBlanquet, 0);
            scales->setCurrentIndex(braunBlanquet);
            emit scales->activated(braunBlanquet);
            drive::snapshot(s, "IMPORT_SORT_3");
            // The first answer is No, so nothing is imported and the window stays.
            click(s, "1001");
            EXPECT_TRUE(s->isVisible());
            // The second answer is No as well, so this close is ignored.
            s->close();
            EXPECT_TRUE(s->isVisible());
            // The scale's codes are taken as they stand; "r" is left out by hand.
            EXPECT_EQ(child<QComboBox>(s, "cover0")->currentText(), "+");
            // An empty cover code leaves its observations out. "r" occurs only in the second
            // relevé, so that relevé ends up without a species record.
            child<QComboBox>(s, "cover1")->setCurrentText("");
            // The third answer is Yes, which starts the import.
            click(s, "1001");
        });
        click(d, "1001");
    });
    importing::_IMPORT(16);
    EXPECT_EQ(t.scripted().texts("noyes"),
              (std::vector<std::string>{"Do you want to start the import?", "Do you want to abort the import?",
                                        "Do you want to start the import?"}));
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_160.html"});
    // The two value columns of the file become relevés 1 and 2, and the "Hoehe" line gives them 12
    // and 3.
    EXPECT_EQ(t.header({"RELEVE_NR", "HOEHE"}), (std::vector<std::string>{"RELEVE_NR=1|HOEHE=12", "RELEVE_NR=2|HOEHE=3"}));
    // One record is left of the two covers: the "+" of relevé 1.
    EXPECT_EQ(HeadEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "COVER_CODE"}),
              std::vector<std::string>{"RELEVE_NR=1|SPECIES_NR=103|COVER_CODE=+"});
}
