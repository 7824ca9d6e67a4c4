// The header form offscreen: tabs and controls named by field, a new relevé saved with its
// number and cover scale, an edited field written alone, a refused lock that keeps the form
// on the relevé with the entry, and Exit without saving.
#include "core_ui/drive.h"
#include "database/dbfolder_env.h"
#include "database/foreign_lock.h"

#include "core/names.h"
#include "database/releve_layout.h"
#include "database/releve_save.h"
#include "database/remarks.h"
#include "database/ui/headerform.h"
#include "xbase/runtime.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>


namespace
{

using namespace dbfolder_test;

// Adds to the database environment what the header form needs: an open database with one selected
// entry, a number range, a field order and a screen width. The helpers field and count read the
// file back separately from the form's own work area.
class FormEnv : public DbEnv
{
  public:
    // The settings have to be written before the tables are opened. A test that changes the
    // dictionary or the screen size must do so after this call, since it sets both, and before the
    // form is opened. An empty order stands for the fields 1 to 36 in sequence.
    void open(const std::vector<Releve> &releves, long low = 0, long high = 500, std::vector<int> order = {})
    {
        folder = makeDb("form", releves);
        global_test::GlobalEnv::writeSettings(
            folder, global_test::GlobalEnv::settingsArray("Floraned", low, high, 0, 0, "", std::string()));
        ASSERT_TRUE(openTables(folder));
        g().aDictHab = g().aDict[1];
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = "Form";
        entry->path = folder;
        entry->allowed = {low, high};
        if (order.empty())
            for (int i = 1; i <= 36; ++i)
                order.push_back(i);
        entry->form = order;
        g().aDbfSels = {entry};
        g().nWinWidth = 1024; // the six-page form; the list form's tests make it narrower
        // Orders the records by relevé number before going to the top, so that the form starts on
        // the lowest number.
        hab().setOrder("releve_nr");
        hab().goTop();
    }
    static xbase::WorkArea &hab() { return core::workspace().area("hab"); }
    std::string field(long releve, const std::string &name)
    {
        xbase::Workspace other;
        xbase::WorkArea &a = other.open(folder + "pwhabita.dbf", "other", {true, true});
        for (a.goTop(); !a.eof(); a.skip())
            if (long(a.get("RELEVE_NR").num()) == releve) return std::string(a.table().raw(a.fieldIndex(name)));
        return "<none>";
    }
    long count()
    {
        xbase::Workspace other;
        return long(other.open(folder + "pwhabita.dbf", "other", {true, true}).recCount());
    }
    std::string folder;
};

QString text(QWidget *d, const char *name)
{
    auto *e = drive::child<QLineEdit>(d, name);
    return e ? e->text() : QString("<none>");
}

// QLineEdit clears its modified flag in setText, so the flag has to be set after the text. Without
// it the entry would not look like one typed by the user.
void put(QWidget *d, const char *name, const QString &value)
{
    if (auto *e = drive::child<QLineEdit>(d, name)) {
        e->setText(value);
        e->setModified(true);
    }
}

// The database starts empty with the range 0 to 500, so the new relevé must be stored under number
// 1.
TEST(HeaderForm, NewReleveSavedWithItsNumberAndCoverScale)
{
    FormEnv t;
    t.open({}, 0, 500);
    bool checked = false;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "New releve");
        auto *tabs = drive::child<QTabWidget>(d, "Form");
        // 35 fields and the remarks: one page.
        EXPECT_EQ(tabs ? tabs->count() : 0, 1);
        EXPECT_EQ(tabs ? tabs->tabText(0) : QString(), "Form &1");
        EXPECT_NE(drive::child<QPlainTextEdit>(d, "REMARKS"), nullptr);
        EXPECT_EQ(d->findChild<QLineEdit *>("RELEVE_NR") != nullptr, true);
        EXPECT_FALSE(drive::child<QWidget>(d, "Next")->isEnabled());
        put(d, "COVERSCALE", "3");
        put(d, "F2", "abc");
        drive::child<QPlainTextEdit>(d, "REMARKS")->setPlainText(QString(60, 'r'));
        // Set inside the script and tested afterwards; without it the test could not tell that the
        // script had really run.
        checked = true;
        drive::click(d, "Save");
    });
    EXPECT_TRUE(database::EDITHEADER(true));
    EXPECT_TRUE(checked);
    EXPECT_EQ(t.count(), 1);
    // The entry "3" is stored with a leading zero, as "03".
    EXPECT_EQ(t.field(1, "COVERSCALE"), "03");
    EXPECT_EQ(t.field(1, "F2"), "abc ");
    // GETREMARKS has no argument for a relevé, so the work area is first placed on the record just
    // saved.
    t.hab().goTop();
    EXPECT_EQ(database::GETREMARKS(), std::string(60, 'r'));
}

// The cover scale is left blank, so Save raises one alert and writes nothing. Exit then asks about
// the unsaved entry, and the answer No discards it, leaving the file without records.
TEST(HeaderForm, EmptyCoverScaleKeepsTheFormOpen)
{
    FormEnv t;
    t.open({}, 0, 500);
    drive::whenShown([&](QWidget *d) {
        put(d, "F2", "abc");
        drive::click(d, "Save");
        // Still open with the entry; then leave without saving.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(text(d, "F2"), "abc");
        drive::click(d, "Exit");
    });
    t.scripted().answers = {false}; // "Data has changed. Save ?" -> No
    EXPECT_FALSE(database::EDITHEADER(true));
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Field 'COVERSCALE label' is mandatory"});
    EXPECT_EQ(t.scripted().texts("yesno"), std::vector<std::string>{"Data has changed. Save ?"});
    EXPECT_EQ(t.count(), 0);
}

TEST(HeaderForm, NextWithARefusedLockStaysOnTheReleve)
{
    FormEnv t;
    t.open({{1}, {2}});
    // Declared outside the script so that the lock can be taken and released at chosen moments
    // while the form is open.
    std::unique_ptr<ForeignLock> other;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Edit releve 1");
        EXPECT_TRUE(drive::child<QWidget>(d, "Next")->isEnabled());
        EXPECT_FALSE(drive::child<QWidget>(d, "Previous")->isEnabled());
        put(d, "F3", "abc");
        // The lock is taken after the entry was made, so opening the form and typing are not
        // affected; the save on leaving the relevé is the step that meets it.
        other = std::make_unique<ForeignLock>(t.folder + "pwhabita.dbf");
        EXPECT_TRUE(other->held());
        // The answers are used up in the order of the questions. Refusing the retry must leave
        // title and entry as they were, so nothing typed is lost.
        t.scripted().answers = {true, false}; // save? yes; retry the lock? no
        drive::click(d, "Next");
        EXPECT_EQ(d->windowTitle(), "Edit releve 1");
        EXPECT_EQ(text(d, "F3"), "abc");
        // With the lock gone, the same click needs one answer, Yes to saving, and the form moves
        // on to relevé 2.
        other.reset();
        t.scripted().answers = {true};
        drive::click(d, "Next");
        EXPECT_EQ(d->windowTitle(), "Edit releve 2");
        EXPECT_EQ(text(d, "F3"), "");
        EXPECT_FALSE(drive::child<QWidget>(d, "Next")->isEnabled());
        drive::click(d, "Exit");
    });
    EXPECT_TRUE(database::EDITHEADER(false));
    EXPECT_EQ(t.field(1, "F3"), "abc ");
    // Four blanks: the entry was written to relevé 1 and did not travel along to the next one.
    EXPECT_EQ(t.field(2, "F3"), "    ");
}

TEST(HeaderForm, F5OnAFieldWithoutPopupList)
{
    FormEnv t;
    t.open({{1}});
    drive::whenShown([&](QWidget *d) {
        if (auto *e = drive::child<QLineEdit>(d, "F2")) {
            // The key event is sent straight to the field, so it needs no keyboard focus, which
            // may be missing offscreen. sendEvent is synchronous, so the event may live on the
            // stack.
            QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
            QApplication::sendEvent(e, &f5);
        }
        drive::click(d, "Exit");
    });
    EXPECT_FALSE(database::EDITHEADER(false));
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"No popup list available"});
}

TEST(HeaderForm, ExitWithoutSavingLeavesTheFileAlone)
{
    FormEnv t;
    t.open({{1}});
    // Taken after open, so that the files written during the setup are already part of the state
    // to compare with.
    const auto before = DbEnv::snapshot(t.folder);
    drive::whenShown([&](QWidget *d) {
        put(d, "F4", "zz");
        drive::click(d, "Exit");
    });
    t.scripted().answers = {false};
    EXPECT_FALSE(database::EDITHEADER(false));
    EXPECT_EQ(DbEnv::snapshot(t.folder), before);
}

// A text under "@R" is stored without the literals the form shows; opened again and left
// untouched, the form has nothing to save and asks nothing.
TEST(HeaderForm, ATextWithLiteralsIsHeldAsStored)
{
    FormEnv t;
    t.open({{1}});
    // The dictionary rows count from 0, so row 3 describes field F4. The picture is set after
    // open, which fills the dictionary, and before the form reads it.
    t.g().aDictHab[3][core::kDicPict] = xbase::Value::character("@R 99-99");
    drive::whenShown([&](QWidget *d) {
        put(d, "F4", "12-31");
        drive::click(d, "Save");
    });
    EXPECT_TRUE(database::EDITHEADER(false));
    EXPECT_EQ(t.field(1, "F4"), "1231");

    // Yes is kept ready on purpose: if the form wrongly saw a difference between "12-31" on screen
    // and "1231" in the file, it would ask, and the empty list of questions below would fail.
    t.scripted().answers = {true};
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(text(d, "F4"), "12-31");
        drive::click(d, "Exit");
    });
    database::EDITHEADER(false);
    EXPECT_TRUE(t.scripted().texts("yesno").empty());
    EXPECT_EQ(t.field(1, "F4"), "1231");
}

// The value cell of the list form's row of a field.
void putRow(QWidget *d, const QString &label, const QString &value)
{
    auto *table = drive::child<QTableWidget>(d, "101");
    if (!table) return;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 1)->text() == label) {
            table->item(r, 2)->setText(value);
            return;
        }
    ADD_FAILURE() << "no row " << label.toStdString();
}

TEST(ListForm, NarrowScreenSavesWithoutTheMandatoryChecks)
{
    struct Case {
        int height;
        const char *resource;
    };
    // The screen height picks the resource: 800 gives the one ending in 700, 600 gives 500, and
    // 400 gives 300. A new environment for each pass keeps the saved relevé of one from
    // influencing the next.
    for (const Case &c : {Case{800, "edit_record_700"}, Case{600, "edit_record_500"}, Case{400, "edit_record_300"}}) {
        FormEnv t;
        t.open({{1}, {2}});
        // Overrides the 1024 set by open; the narrow width is what selects the list form.
        t.g().nWinWidth = 640;
        t.g().nWinHeigth = c.height;
        // Field 9 mandatory: the header form would warn, the list form does not.
        auto &row = t.g().aDictHab[8];
        // The row is brought to full length first, because the index of the mandatory flag might
        // lie beyond its end.
        row.resize(core::kDicColumns);
        row[core::kDicObli] = xbase::Value::logical(true);
        drive::whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), c.resource);
            EXPECT_EQ(d->windowTitle(), "Edit releve 1");
            auto *table = drive::child<QTableWidget>(d, "101");
            EXPECT_EQ(table ? table->rowCount() : 0, 36);
            EXPECT_EQ(table ? table->horizontalHeaderItem(1)->text() : QString(), "Description");
            EXPECT_EQ(drive::child<QLabel>(d, "1002")->text(), "1/36");
            EXPECT_EQ(drive::child<QAbstractButton>(d, "104")->text(), "C&onfirm saving");
            EXPECT_EQ(drive::child<QAbstractButton>(d, "102")->text(), "&Next >>");
            EXPECT_FALSE(drive::child<QWidget>(d, "103")->isEnabled());
            putRow(d, "F3 label", "xy");
            // Leaves the mandatory field blank, so the absence of alerts after saving shows that
            // the check was not applied.
            putRow(d, "F9 label", "");
            drive::click(d, "1001");
        });
        EXPECT_TRUE(database::EDITHEADER(false));
        EXPECT_TRUE(t.scripted().texts("alert").empty());
        EXPECT_EQ(t.field(1, "F3"), "xy  ");
    }
}

// No script is registered, because the refusal must come before a dialog is shown.
TEST(HeaderForm, RefusedBeforeItOpens)
{
    struct Case {
        std::vector<Releve> releves;
        long high;
        bool lNew;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, 500, false, "Nothing to edit"},
        {{{500}}, 500, true, "The new releve number is out of range\r\nRedefine the range first"},
    };
    for (const Case &c : cases) {
        FormEnv t;
        t.open(c.releves, 0, c.high);
        EXPECT_FALSE(database::EDITHEADER(c.lNew));
        // Stops here if there was no alert, as the next line reads element 0 and would go out of
        // bounds on an empty list.
        ASSERT_FALSE(t.scripted().texts("alert").empty());
        EXPECT_EQ(t.scripted().texts("alert")[0], c.message);
    }
}

} // namespace

TEST(HeaderForm, EveryPageLaysItsFieldsOutFromTheTop)
{
    FormEnv t;
    // The remarks first: they take a place, so the last field falls on the second page.
    std::vector<int> order{database::kRemarksField};
    for (int i = 1; i < database::kRemarksField; ++i)
        order.push_back(i);
    t.open({}, 0, 500, order);
    int pagesSeen = 0;
    drive::whenShown([&](QWidget *d) {
        // A fixed size makes the pixel limits below comparable from run to run.
        d->resize(1000, 760);
        auto *tabs = drive::child<QTabWidget>(d, "Form");
        const int pages = tabs ? tabs->count() : 0;
        EXPECT_EQ(pages, 2);
        for (int page = 0; page < pages; ++page) {
            SCOPED_TRACE(page + 1);
            tabs->setCurrentIndex(page);
            // The page just selected gets its final geometry when pending events are handled;
            // positions read earlier could be stale.
            QApplication::processEvents();
            QWidget *sheet = tabs->widget(page);
            QLabel *note = nullptr;
            // Starts at the bottom edge of the sheet, so the minimum taken in the loop ends at the
            // topmost field label. Labels with a buddy count as field labels, and the note is
            // recognised by its text.
            int firstField = sheet->height();
            for (QLabel *label : sheet->findChildren<QLabel *>()) {
                if (label->text() == "* Mandatory fields")
                    note = label;
                else if (label->buddy())
                    firstField = std::min(firstField, label->y());
            }
            if (!note) {
                ADD_FAILURE() << "no note";
                continue;
            }
            // The note heads the page at its own height, the fields right below it.
            EXPECT_LT(note->y(), 20);
            // A note stretched by the layout would be far taller than its size hint, so 2 pixels
            // of tolerance are enough. The next check limits the gap between the note and the
            // first field to less than 30 pixels.
            EXPECT_LE(note->height(), note->sizeHint().height() + 2);
            EXPECT_LT(firstField - note->geometry().bottom(), 30);
            drive::snapshot(d, page == 0 ? "header-form-1" : "header-form-2");
            ++pagesSeen;
        }
        drive::click(d, "Exit");
    });
    database::EDITHEADER(true);
    // A page without a note is skipped before it is counted, and a missing tab widget gives no
    // pages, so 2 proves that both pages were measured.
    EXPECT_EQ(pagesSeen, 2);
}
