// Table editing in the header browse: a value passes the field's rule before anything is
// written (a rejecting rule leaves the file byte for byte as it was), an accepted value is
// written with the provenance record stamped, and the remarks editor keeps remarks of any
// length whole.
#include "mainwin/test_browse_env.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "core/dictionary.h"
#include "core/names.h"
#include "core/ui/picture_edit.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

using namespace browse_test;

namespace
{

// The edits go through the real cell editor and the real rule call, and the tests then look at the
// outcome from two sides: the model's text for what the browse shows, and the raw bytes or records
// of the files for what was written.
struct BrowseEdit : ::testing::Test, BrowseEnv {
    // Relevés 1..5 with table editing on; the rule of field F2 is `rule` ("" none).
    mainwin::BROWSE *editable(const std::string &rule)
    {
        // The setting, the open tables and the rule are all in place before showOpen builds the
        // browse; the check of lTableEdit below confirms that the setting was taken up.
        ini("Browse", "TableEdit", "1");
        open({{1}, {2}, {3}, {4}, {5}}, {});
        // The rule text has no argument of its own, while the test rules are registered with one,
        // so "2" is put in as the first. It matches index 1 here, counted from one.
        if (!rule.empty())
            g().aDictHab[1][core::kDicEval] = Value::block(core::COMPILE(xbase::insertFirstArgument(rule, "2")));
        mainwin::BROWSE *b = showOpen();
        EXPECT_TRUE(b->lTableEdit);
        return b;
    }
    // Types `text` into the cell of F2 of relevé 3 and leaves it with Enter.
    void editF2(mainwin::BROWSE &b, const QString &text)
    {
        mainwin::BrowseModel *m = b.model();
        int column = -1;
        for (size_t c = 0; c < m->columns().size(); ++c)
            if (m->columns()[c].name == "F2") column = int(c);
        // An ASSERT in a helper leaves only the helper; the test that called editF2 runs on and
        // reports its own checks as well.
        ASSERT_GE(column, 0);
        // Model rows count from zero and the relevés were opened as 1 to 5, so row 2 is relevé 3.
        const QModelIndex index = m->index(2, column);
        b.oBrwHab->setCurrentIndex(index);
        b.oBrwHab->edit(index);
        // The editor exists only once edit() has opened the cell, and it is found by its object
        // name, which is the field's name.
        auto *editor = b.oBrwHab->findChild<core::ui::PictureEdit *>("F2");
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        // sendEvent delivers the key before it returns; processEvents then runs whatever the key
        // press left in the event queue, so the edit is finished when the caller looks.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QApplication::processEvents();
    }
    std::string cellF2(mainwin::BROWSE &b)
    {
        mainwin::BrowseModel *m = b.model();
        for (size_t c = 0; c < m->columns().size(); ++c)
            if (m->columns()[c].name == "F2")
                return m->data(m->index(2, int(c)), Qt::DisplayRole).toString().trimmed().toStdString();
        return "<none>";
    }
    std::string header() { return fileBytes(database::dbFile(folder, "pwhabita.dbf")); }
    std::string admin() { return fileBytes(database::dbFile(folder, "PwAdmin.dbf")); }
};

// The program functions the test rules call: what the rule saw in the cell, and its answer.
std::vector<std::string> seen;
// The two rules differ only in their flags, which the inner function captures by value because the
// registry keeps it after this function has returned. `seen` is shared by the tests, so each one
// clears it before editing.
void registerRules()
{
    auto rule = [](bool accept, bool upper) {
        return [accept, upper](std::span<const Value>, const xbase::EvalContext &) {
            QLineEdit *edit = mainwin::ruleEdit();
            // Recorded before the upper-casing below, so an accepted "zz" is seen as "zz" although
            // the cell ends as "ZZ". A rule called without a cell leaves a text that fails the
            // comparison.
            seen.push_back(edit ? edit->text().toStdString() : "<no cell>");
            if (edit && upper) edit->setText(edit->text().toUpper());
            return Value::logical(accept);
        };
    };
    xbase::FunctionRegistry::global().add({"REJECTIT", 1, 1, rule(false, false)});
    xbase::FunctionRegistry::global().add({"UPPERIT", 1, 1, rule(true, true)});
}

std::string today()
{
    // Zero padding keeps the text at eight digits, the form in which the table stores a date:
    // month 3 and day 5 end it with "0305".
    const xbase::Ymd d = xbase::toYmd(xbase::Today());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
}

} // namespace

TEST_F(BrowseEdit, ARejectingRuleWritesNothing)
{
    registerRules();
    seen.clear();
    mainwin::BROWSE *b = editable("REJECTIT()");
    // Taken after the browse is open, so that only the edit itself can make a difference.
    const std::string before = header(), adminBefore = admin();
    editF2(*b, "zz");
    EXPECT_EQ(seen, std::vector<std::string>{"zz"});
    EXPECT_EQ(cellF2(*b), "h3");
    // Compared inside EXPECT_TRUE, so a failure prints the short message and not two binary files.
    EXPECT_TRUE(header() == before) << "the header table changed";
    EXPECT_TRUE(admin() == adminBefore) << "the provenance table changed";
}

TEST_F(BrowseEdit, AnAcceptedValueIsWrittenWithItsProvenance)
{
    registerRules();
    seen.clear();
    mainwin::BROWSE *b = editable("UPPERIT()");
    editF2(*b, "zz");
    EXPECT_EQ(seen, std::vector<std::string>{"zz"});
    EXPECT_EQ(cellF2(*b), "ZZ"); // the value the rule left in the cell
    closeBrowse();
    bool found = false;
    for (const std::string &line : records("pwhabita.dbf")) {
        const std::string nr = value(line, "RELEVE_NR");
        // The other four relevés must still hold their first value, such as "h4", which shows that
        // the edit reached one record only.
        EXPECT_EQ(value(line, "F2"), nr == "3" ? "ZZ" : "h" + nr) << line;
        found |= nr == "3";
    }
    EXPECT_TRUE(found);
    for (const std::string &line : records("PwAdmin.dbf")) {
        if (value(line, "RELEVE_NR") != "3") continue;
        EXPECT_EQ(value(line, "MOD_DATE"), today()) << line;
        EXPECT_EQ(value(line, "MOD_USER"), database::networkUserName()) << line;
    }
}

TEST_F(BrowseEdit, RemarksOfAnyLengthComeBackWhole)
{
    mainwin::BROWSE *b = editable("");
    go(3);
    std::string text;
    for (int i = 0; text.size() < 1500; ++i) text += "remark " + std::to_string(i) + "; ";
    // The cut at 1500 may fall on a blank, and a blank at the end can't be told from a field's
    // padding; the last character is therefore set to a letter.
    text.resize(1500);
    text.back() = 'x';
    bool shown = false;
    // Set up before MODIFYREMARKS opens the dialog. `shown` proves that the function ran, since
    // its checks would otherwise be skipped without a failure.
    drive::whenShown([&](QWidget *dialog) {
        shown = true;
        EXPECT_EQ(dialog->objectName(), "Edit_Record_Remarks");
        EXPECT_EQ(dialog->windowTitle(), "Edit remarks");
        auto *edit = drive::child<QPlainTextEdit>(dialog, "101");
        EXPECT_TRUE(edit->toPlainText().isEmpty());
        edit->setPlainText(QString::fromStdString(text));
        drive::click(dialog, "1");
    });
    mainwin::MODIFYREMARKS(b->oWndHab);
    EXPECT_TRUE(shown);
    // Dropped before going to the relevé again, so the comparison doesn't rest on the text the
    // editor left behind.
    database::forgetRemarks();
    go(3);
    EXPECT_EQ(database::GETREMARKS(), text);
    closeBrowse();
    for (const std::string &line : records("pwhabita.dbf")) {
        if (value(line, "RELEVE_NR") == "3") {
            EXPECT_EQ(value(line, "REMARKS"), text.substr(0, 56));
        }
    }
    size_t pieces = 0;
    for (const std::string &line : records("remarks.dbf")) pieces += value(line, "RELEVE_NR") == "3";
    // The header takes the first 56 characters and each remarks row 25 more, rounded up: 1444
    // characters are left, 57 full pieces and one of 19, so 58 rows.
    EXPECT_EQ(pieces, (1500 - 56 + 24) / 25);
}
