// The header-table wizard's windows offscreen: "Import_Scanned_Header" through both steps of
// a semicolon file with the column dialog "Import_Scanned_Fields" naming the key, the
// enabling of each step, the close question, help, and the column dialog's rules.
#include "../import/headtable_env.h"

#include "core_ui/drive.h"
#include "import/import.h"
#include "import/ui/headtable_dialogs.h"
#include "import/ui/xml_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

using drive::child;
using drive::click;
using drive::whenNamedShown;
using drive::whenShown;
using header_import_test::HeadEnv;

namespace
{

// Importing calls block while their window is open, so a test queues a handler with whenNamedShown
// first and then starts the import; the handler drives the window from inside that call. Whatever
// the handler needs, such as the scripted file path and answers, must be set before the import
// starts.
class HeadTableDialogs : public ::testing::Test
{
  protected:
    // The registration lives outside the fixture, so TearDown takes it back and the next test
    // starts without it.
    void SetUp() override { importing::ui::registerImporters(nullptr); }
    void TearDown() override { importing::ui::removeImporters(); }

    HeadEnv t;

    // Reads the controls in the fixed order of the id list, so position matters in the expected
    // vectors: index 2 is 1001, index 3 is 1002 and index 4 is 1003.
    static std::vector<bool> enabled(QWidget *d)
    {
        std::vector<bool> out;
        for (const char *id : {"103", "104", "1001", "1002", "1003", "102", "1004", "998"})
            out.push_back(child<QWidget>(d, id)->isEnabled());
        return out;
    }
    // Goes through the view's model, so the text checked is what the table offers its header,
    // including the "*" marks.
    static QString header(QWidget *d, int column)
    {
        return child<QTableView>(d, "101")->model()->headerData(column, Qt::Horizontal).toString();
    }
};

} // namespace

TEST_F(HeadTableDialogs, BothStepsNameTheKeyAndComplete)
{
    // The plots come first because the file's key values 1 and 2 have to find them when the import
    // completes.
    t.plots({{1}, {2}});
    const std::string file = t.write("plots.txt", "releve_nr;alt\n1;40\n2;7\n");
    drive::HelpPages help;
    t.scripted().paths = {file};
    bool ran = false;
    whenNamedShown("Import_Scanned_Header", [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Import Ascii header data table - Step 1/2");
        // In step 1 the only controls off are 1001 and 1003, so the user can neither go back nor
        // complete yet.
        EXPECT_EQ(enabled(d), (std::vector<bool>{true, true, false, true, false, true, true, true}));
        EXPECT_EQ(header(d, 0), "*");
        auto *format = child<QComboBox>(d, "103");
        EXPECT_EQ(format->count(), 5);
        format->setCurrentIndex(3);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // emits it by hand to make the wizard split the lines again.
        emit format->activated(3);
        EXPECT_EQ(header(d, 9), "*"); // "releve_nr" padded: the second column starts at 9
        // Step 2 then shows the first line's "releve_nr" and "alt" as headings, and just the two
        // lines after it arrive as records.
        child<QSpinBox>(d, "104")->setValue(1);
        drive::snapshot(d, "Import_Scanned_Header_1");
        click(d, "998");
        click(d, "1002");
        EXPECT_EQ(d->windowTitle(), "Import Ascii header data table - Step 2/2");
        // Step 2 turns 103, 104 and 1002 off and 1001 and 1003 on, while the last three controls
        // stay as they were.
        EXPECT_EQ(enabled(d), (std::vector<bool>{false, false, true, false, true, true, true, true}));
        EXPECT_EQ(header(d, 0), "releve_nr");
        EXPECT_EQ(header(d, 1), "alt");
        // Completing without a key keeps the wizard open.
        click(d, "1003");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"None of the columns are marked as key field"});
        // Queued inside the wizard's own handler because the column dialog opens on top of the
        // wizard, at the header click further down.
        whenNamedShown("Import_Scanned_Fields", [&](QWidget *m) {
            EXPECT_EQ(m->windowTitle(), "Select or enter field name");
            // The dialog proposes the file's "releve_nr" in upper case and selects the matching
            // first row of its list.
            EXPECT_EQ(child<QLineEdit>(m, "102")->text(), "RELEVE_NR");
            EXPECT_EQ(child<QListWidget>(m, "101")->currentRow(), 0);
            // Ticking the key switches off both 105 and 106, which the next two checks confirm.
            child<QCheckBox>(m, "104")->setChecked(true);
            EXPECT_FALSE(child<QLineEdit>(m, "105")->isEnabled());
            EXPECT_FALSE(child<QComboBox>(m, "106")->isEnabled());
            drive::snapshot(m, "Import_Scanned_Fields");
            click(m, "1");
        });
        // The column dialog opens and closes within this emit, so the key's "*" is already in the
        // heading on the next line, in front of the file's own spelling.
        emit child<QTableView>(d, "101")->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(header(d, 0), "*releve_nr");
        drive::snapshot(d, "Import_Scanned_Header_2");
        click(d, "1003");
        ran = true;
        EXPECT_FALSE(d->isVisible());
    });
    importing::_IMPORT(4);
    // The checks in the handler count only if it ran; a wizard that never opened would skip them
    // without a failure.
    EXPECT_TRUE(ran);
    EXPECT_EQ(help.pages, std::vector<std::string>{PLOTDESK_SOURCE_DIR "/resources/help/topic_95.html"});
    // The rows are joined on the key: the line "1;40" puts 40 in ALT of relevé 1, and "2;7" puts 7
    // in relevé 2.
    EXPECT_EQ(t.header({"RELEVE_NR", "ALT"}), (std::vector<std::string>{"RELEVE_NR=1|ALT=40", "RELEVE_NR=2|ALT=7"}));
}

TEST_F(HeadTableDialogs, ClosingAsksAndCancelDoesNot)
{
    t.plots({{1}});
    const std::string file = t.write("plots.txt", "1;40\n");
    for (const bool viaCancel : {false, true}) {
        SCOPED_TRACE(viaCancel);
        // The prompt log adds up over both passes, so it is emptied to let each pass count its own
        // questions.
        t.scripted().log.clear();
        t.scripted().paths = {file};
        // The first close is answered No and the wizard stays; the second is answered Yes and it
        // goes. The Cancel pass asks nothing and leaves both answers unused.
        t.scripted().answers = {false, true};
        whenNamedShown("Import_Scanned_Header", [&](QWidget *d) {
            if (viaCancel) {
                click(d, "1004");
                return;
            }
            d->close();
            EXPECT_TRUE(d->isVisible());
            d->close();
            EXPECT_FALSE(d->isVisible());
        });
        importing::IMP_HEADTABLE();
        const std::vector<std::string> asked =
            viaCancel ? std::vector<std::string>{} : std::vector<std::string>{"Abort import?", "Abort import?"};
        EXPECT_EQ(t.scripted().texts("yesno"), asked);
        // Drops the answers that the Cancel pass did not use.
        t.scripted().answers.clear();
    }
}

TEST_F(HeadTableDialogs, TheColumnDialogsRules)
{
    t.plots({{1}});
    importing::HEADTABLE w;
    // The second column already holds the key, which is why 104 is disabled in each of the cases
    // below.
    w.columns = {{"", false, 1}, {"PLOTCODE", true, 1}};
    struct Case {
        QString name;
        bool tickKey;
        std::vector<bool> enabled; // 104 105 106
        std::vector<std::string> alerts;
        bool accepted;
        importing::HeadColumn stored;
    };
    // DATE enables the format box 106 and NEWFIELD does not. "9X" is refused, and its expected
    // alert is taken from fieldNameFault, so the test follows that function's wording.
    const Case cases[] = {
        {"DATE", false, {false, true, true}, {}, true, {"DATE", false, 1}},
        {"NEWFIELD", false, {false, true, false}, {}, true, {"NEWFIELD", false, 1}},
        {"9X", false, {false, true, false}, {core::fieldNameFault("9X")->text}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        t.scripted().log.clear();
        // Clears what the previous case stored, so a name left over from it can't satisfy the
        // checks.
        w.columns[0] = {};
        whenNamedShown("Import_Scanned_Fields", [&](QWidget *m) {
            drive::type(m, "102", c.name);
            EXPECT_EQ((std::vector<bool>{child<QWidget>(m, "104")->isEnabled(), child<QWidget>(m, "105")->isEnabled(),
                                         child<QWidget>(m, "106")->isEnabled()}),
                      c.enabled);
            if (c.name == "DATE") child<QComboBox>(m, "106")->setCurrentText("dd/mm/yy");
            click(m, "1");
            // A refused name leaves the dialog open, and markColumn would not return until it
            // closes, so the test cancels it.
            if (m->isVisible()) click(m, "2");
        });
        EXPECT_EQ(importing::ui::markColumn(nullptr, w, 0), c.accepted);
        EXPECT_EQ(t.scripted().texts("alert"), c.alerts);
        if (c.accepted) {
            EXPECT_EQ(w.columns[0].name, c.stored.name);
            EXPECT_EQ(w.columns[0].key, c.stored.key);
        }
    }
    // The format chosen in the DATE case is kept in the wizard's state, not in the column, so the
    // two later cases leave it in place.
    EXPECT_EQ(w.cDateFormat, "dd/mm/yy");

    // With no key yet, a name the dictionary lacks cannot be the key.
    w.columns[1].key = false;
    t.scripted().log.clear();
    whenNamedShown("Import_Scanned_Fields", [&](QWidget *m) {
        drive::type(m, "102", "NEWFIELD");
        auto *key = child<QCheckBox>(m, "104");
        EXPECT_TRUE(key->isEnabled());
        // The refusal comes at once: the box clears itself and the alert is given before the
        // dialog is closed.
        key->setChecked(true);
        EXPECT_FALSE(key->isChecked());
        click(m, "2");
    });
    EXPECT_FALSE(importing::ui::markColumn(nullptr, w, 0));
    EXPECT_EQ(t.scripted().texts("alert"),
              std::vector<std::string>{"NEWFIELD is NOT a valid key field\r\nSelect one from the list of 'existing fields'"});
}
