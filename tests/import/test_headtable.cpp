// The header-table wizard: dates by layout, the fields new columns become, the key lookup by
// relevé number and by a text field, new relevés on request, the remarks beyond the header
// field, text, dBASE and workbook input through the menu action, and the refusals that
// write nothing.
#include <gtest/gtest.h>

#include "child_hold.h"
#include "second_appender.h"
#include "headtable_env.h"
#include "platform/zip_archive.h"
#include "support/command_output.h"

using header_import_test::HeadEnv;
using importing::HEADTABLE;
using xbase::Value;

namespace
{

// Fixture for the tests that need a database. gtest builds a new one for each TEST_F, so tables,
// scripted answers and the log held in t start afresh per test. A test that loops over several
// databases has to clean up between rounds itself.
class HeadTable : public ::testing::Test
{
  protected:
    HeadEnv t;

    // The wizard over a semicolon file with the field names in row 1, at step 2.
    HEADTABLE wizard(const std::string &text)
    {
        // The checks here are EXPECT, not ASSERT, because an ASSERT returns without a value and so
        // can't be used in a function that returns the wizard.
        HEADTABLE w;
        // The year is fixed because two-digit years are read against it; with the clock's year the
        // expected dates would shift in time.
        w.currentYear = 2026;
        EXPECT_TRUE(w.New(t.write("head.txt", text)));
        w.nFieldRow = 1;
        EXPECT_TRUE(w.Load3(4));
        EXPECT_TRUE(w.next());
        return w;
    }
    static void key(HEADTABLE &w, const std::string &name)
    {
        // Sets or clears the mark on each column, so an earlier key does not survive. With an
        // empty name and no unnamed column, no key is left, which the "no key" refusal relies on.
        // Names are compared in capitals, as the wizard holds them: "plotcode" in the file is
        // matched by PLOTCODE.
        for (auto &c : w.columns)
            c.key = c.name == name;
    }
};

} // namespace

// Results are yyyymmdd text. The separator in the value need not be the one in the layout:
// 05-11-07 is read with dd/mm/yy and 07_11_05 with yy/mm/dd.
TEST(HeadTableRules, DatesByLayout)
{
    struct Case {
        const char *value, *layout;
        int year;
        const char *expected;
    };
    // The current year picks the century: 07 is 2007 when the year is 2026 or 2007, but 1907 when
    // it is 2006, since 2007 would then lie ahead. An empty layout returns the value as it came,
    // and leading blanks are dropped.
    const Case cases[] = {
        {"05-11-07", "dd/mm/yy", 2026, "20071105"}, {"05-11-07", "dd/mm/yy", 2006, "19071105"},
        {"05-11-07", "dd/mm/yy", 2007, "20071105"}, {"05-11-07", "", 2026, "05-11-07"},
        {"  2007/11/05", "yyyy/mm/dd", 2026, "20071105"}, {"11.05.2007", "mm/dd/yyyy", 2026, "20071105"},
        {"07_11_05", "yy/mm/dd", 2026, "20071105"},
        // Without leading zeros the characters slide: day 51, month 10, year 7.
        {"5-11-07", "dd/mm/yy", 2026, "01971051"},
    };
    // The last case gives eight digits even though they are no date: 01971051 reads as year 0197,
    // month 10, day 51. FORMATDATE does not refuse it, so the import has to; NewFieldsAndDates
    // follows the same value to the log.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.layout);
        EXPECT_EQ(importing::FORMATDATE(c.value, c.layout, c.year), c.expected);
    }
    // A layout added to or taken from the list has to be counted here too.
    EXPECT_EQ(importing::dateLayouts().size(), 6u);
}

TEST(HeadTableRules, NewFieldsHoldEveryValueAsStored)
{
    struct Case {
        std::vector<std::string_view> values;
        double multiplier;
        xbase::FieldDef expected;
    };
    // The width is that of the stored form, after the multiplier and with the decimals of the
    // column. 12 beside 1.5 is stored as 12.0, so the width is 4; 12.5 times 1000 is 12500, width
    // 5 without decimals; 0.125 times 10 is 1.25, width 4 with two. A comma counts as a decimal
    // point, an empty value does not turn the column into text, but one value such as ab1 does.
    const Case cases[] = {
        {{"1.5", "12"}, 1, {"X", 'N', 4, 1}},
        {{"12", "ab1", "7"}, 1, {"X", 'C', 3, 0}},
        {{"12.5"}, 1000, {"X", 'N', 5, 0}},
        {{"1,5"}, 1, {"X", 'N', 3, 1}},
        {{"-1.25", "3", ""}, 1, {"X", 'N', 5, 2}},
        {{"0.125"}, 10, {"X", 'N', 4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(importing::newFieldFor("X", c.values, c.multiplier), c.expected);
    }
    // The length is filled in even when the answer is no, and leaves out the blanks around the
    // text: " 12a " counts 3.
    int decimals = 0, length = 0;
    EXPECT_FALSE(importing::ISNUM(" 12a ", decimals, length, 1));
    EXPECT_EQ(length, 3);
}

TEST(HeadTableRules, StepsAndTheColumnDialog)
{
    struct Step {
        int step;
        bool dbase;
        importing::HeadStepControls c;
    };
    // The flags stand in the order format, field row, previous, next, complete. A dBASE file
    // brings its own field names and enters at step 2, so there is no step to go back to and
    // previous stays off.
    const Step steps[] = {{1, false, {true, true, false, true, false}},
                          {2, false, {false, false, true, false, true}},
                          {2, true, {false, false, false, false, true}}};
    for (const Step &s : steps) {
        const auto c = importing::headStepControls(s.step, s.dbase);
        EXPECT_EQ(std::tie(c.format103, c.fieldRow104, c.previous1001, c.next1002, c.complete1003),
                  std::tie(s.c.format103, s.c.fieldRow104, s.c.previous1001, s.c.next1002, s.c.complete1003))
            << s.step << s.dbase;
    }
    EXPECT_EQ(importing::headWizardTitle(2), "Import Ascii header data table - Step 2/2");

    struct Mark {
        importing::MarkForm form;
        bool otherKey;
        bool key, multiplier, date;
    };
    // The second member of the form is the key mark, and otherKey says that a key is marked. The
    // dialog of the key column itself keeps the key box, so that the mark can be taken off, but
    // loses the multiplier; another column then loses the key box. The date box follows the name,
    // in small letters too.
    const Mark marks[] = {{{"date", false, 1, ""}, false, true, true, true},
                          {{"ALT", true, 1, ""}, true, true, false, false},
                          {{"ALT", false, 1, ""}, true, false, true, false}};
    for (const Mark &m : marks) {
        const auto c = importing::markControls(m.form, m.otherKey);
        EXPECT_EQ(std::tie(c.key104, c.multiplier105, c.date106), std::tie(m.key, m.multiplier, m.date))
            << m.form.name;
    }
}

TEST_F(HeadTable, ColumnNamesAndKeys)
{
    t.plots({{1}});
    struct Case {
        importing::MarkForm form;
        std::optional<std::string> fault;
    };
    // A new name is fine for a plain column but not for the key, because relevés are looked up by
    // a value the header table already holds. The two malformed names must give the same text as
    // core::fieldNameFault, so a change of wording there needs no change here.
    const Case cases[] = {
        {{"PLOTCODE", true, 1, ""}, std::nullopt},
        {{"NEWNAME", false, 1, ""}, std::nullopt},
        {{"NEWNAME", true, 1, ""}, "NEWNAME is NOT a valid key field\r\nSelect one from the list of 'existing fields'"},
        {{"2ND", false, 1, ""}, core::fieldNameFault("2ND")->text},
        {{"A^B", false, 1, ""}, core::fieldNameFault("A^B")->text},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importing::markNameFault(c.form), c.fault) << c.form.name;
    const auto dict = importing::headerDictionary();
    // Stops the test on an empty dictionary, since front() on an empty container is undefined.
    ASSERT_FALSE(dict.empty());
    EXPECT_EQ(dict.front().name, "RELEVE_NR");
}

TEST_F(HeadTable, ATextKeyWritesTheFirstReleveOfAValue)
{
    // The values are chosen to trip a loose lookup. A10 comes first and begins with A1, so a match
    // on the beginning would write to relevé 1; A1 itself is held by relevés 2 and 4, of which the
    // lower one must win.
    t.plots({{1}, {2}, {3}, {4}}, {{1, {{"PLOTCODE", "A10"}}},
                                   {2, {{"PLOTCODE", "A1"}}},
                                   {3, {{"PLOTCODE", "B2"}}},
                                   {4, {{"PLOTCODE", "A1"}}}});
    HEADTABLE w = wizard("plotcode;alt;f2\nA1;120;ab\nB2;30;cd\nC9;5;ef\n");
    key(w, "PLOTCODE");
    ASSERT_TRUE(w.Complete());
    // A1 goes to relevé 2 and B2 to relevé 3. C9 matches nothing: with a text key it adds no fifth
    // relevé and, as the next check shows, leaves no line in the log.
    EXPECT_EQ(t.header({"RELEVE_NR", "PLOTCODE", "ALT", "F2"}),
              (std::vector<std::string>{"RELEVE_NR=1|PLOTCODE=A10|ALT=|F2=", "RELEVE_NR=2|PLOTCODE=A1|ALT=120|F2=ab",
                                        "RELEVE_NR=3|PLOTCODE=B2|ALT=30|F2=cd", "RELEVE_NR=4|PLOTCODE=A1|ALT=|F2="}));
    EXPECT_TRUE(t.logLines().empty());
}

TEST_F(HeadTable, UnknownNumbersAddedOrLogged)
{
    // Long enough to pass the end of the header's REMARKS field: 56 characters stay there and the
    // other 14 go to remarks.dbf.
    const std::string longRemarks(70, 'r');
    const std::string text = "releve_nr;alt;remarks\n1;100;" + longRemarks + "\n5;50;\n6;60;short\n";
    struct Case {
        bool answer;
        std::vector<std::string> header, log;
    };
    // Relevé 1 is known, 5 and 6 are not. Yes adds both and leaves the gap after 2; No skips both,
    // with one log line for each, while relevé 1 is still written.
    const Case cases[] = {
        {true,
         {"RELEVE_NR=1|ALT=100", "RELEVE_NR=2|ALT=", "RELEVE_NR=5|ALT=50", "RELEVE_NR=6|ALT=60"},
         {}},
        {false, {"RELEVE_NR=1|ALT=100", "RELEVE_NR=2|ALT="}, {"Releve not found", "Releve not found"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        t.plots({{1}, {2}});
        HEADTABLE w = wizard(text);
        key(w, "RELEVE_NR");
        // Drops the prompts of the wizard's first steps, so that the list checked below holds
        // those of Complete.
        t.scripted().log.clear();
        // One answer is enough for two unknown numbers, because the question is put once for the
        // whole file.
        t.scripted().answers = {c.answer};
        ASSERT_TRUE(w.Complete());
        EXPECT_EQ(t.scripted().texts("yesno"),
                  std::vector<std::string>{"Unknow releve numbers are found!\r\nWould you like to add these as new releves?"});
        EXPECT_EQ(t.header({"RELEVE_NR", "ALT"}), c.header);
        EXPECT_EQ(t.logLines(), c.log);
        const auto remarks = t.header({"RELEVE_NR", "REMARKS"});
        EXPECT_EQ(remarks[0], "RELEVE_NR=1|REMARKS=" + longRemarks.substr(0, 56));
        // The comparison is with the full table: the remark "short" of relevé 6 fits the header
        // field and must leave no row here.
        EXPECT_EQ(HeadEnv::rows(t.g().aDbfSels.front()->path + "remarks.dbf", {"RELEVE_NR", "REMARKS"}),
                  std::vector<std::string>{"RELEVE_NR=1|REMARKS=" + longRemarks.substr(56)});
        // The fourth row exists only after a Yes; without this condition the index would run past
        // the end in the second round.
        if (c.answer) {
            EXPECT_EQ(remarks[3], "RELEVE_NR=6|REMARKS=short");
        }
        // Both rounds use the same fixture and the same folder. The tables are closed before the
        // folder goes, and the list of names is emptied, so that plots() can build the database
        // again.
        database::CLOSEDATABASE();
        std::filesystem::remove_all(t.access().cLocPwDir + "plots");
        t.g().aDbfNames.clear();
    }
}

TEST_F(HeadTable, NewFieldsAndDates)
{
    // Relevé 2 starts with a date so that a refused value can be told from an emptied field:
    // 19990101 has to be there afterwards.
    const auto db = t.plots({{1}, {2}}, {{2, {{"DATE", "19990101"}}}});
    HEADTABLE w = wizard("releve_nr;date;newval;note;skipped\n1;05-11-07;1.5;x;q\n2;5-11-07;12;abc;q\n");
    key(w, "RELEVE_NR");
    w.cDateFormat = "dd/mm/yy";
    // The answers are used in column order: Yes for NEWVAL, Yes for NOTE, No for SKIPPED. DATE
    // exists already and both relevés are known, so nothing else is asked.
    t.scripted().answers = {true, true, false};
    ASSERT_TRUE(w.Complete());
    EXPECT_EQ(t.scripted().texts("yesno"), (std::vector<std::string>{"Add 'NEWVAL' as a new field",
                                                                     "Add 'NOTE' as a new field",
                                                                     "Add 'SKIPPED' as a new field"}));
    auto table = xbase::DbfTable::open(db->path + "pwhabita.dbf", {true, true});
    const auto structure = table->dbStruct();
    // Accepted fields are added behind the existing ones in column order, which makes them the
    // last two. A field for SKIPPED would shift both positions and fail the test.
    EXPECT_EQ(structure[structure.size() - 2], (xbase::FieldDef{"NEWVAL", 'N', 4, 1}));
    EXPECT_EQ(structure.back(), (xbase::FieldDef{"NOTE", 'C', 3, 0}));
    table->close();
    // 05-11-07 becomes 20071105. 5-11-07 slides to an impossible day 51, so relevé 2 keeps its old
    // date, but the rest of its line is still imported: 12 as 12.0 and abc.
    EXPECT_EQ(t.header({"RELEVE_NR", "DATE", "NEWVAL", "NOTE"}),
              (std::vector<std::string>{"RELEVE_NR=1|DATE=20071105|NEWVAL=1.5|NOTE=x",
                                        "RELEVE_NR=2|DATE=19990101|NEWVAL=12.0|NOTE=abc"}));
    // The log quotes the value as it stood in the file, not the slid digits, so the user can find
    // it there.
    EXPECT_EQ(t.logLines(), std::vector<std::string>{"Input error field 'DATE' (5-11-07)"});
}

TEST_F(HeadTable, RefusalsWriteNothing)
{
    struct Case {
        const char *name;
        std::string text;
        const char *key;
        std::deque<bool> answers;
        std::string kind, message;
    };
    // The answers tell how far a case gets. The first three are refused before any question;
    // "number too high" and "too wide" use up one Yes first, so their checks come after a question
    // and still before the first write. The last value of WIDE has 21 digits, one more than can be
    // added.
    const Case cases[] = {
        {"no key", "releve_nr;alt\n1;5\n", "", {}, "alert", "None of the columns are marked as key field"},
        {"bad name", "releve_nr;2nd\n1;5\n", "RELEVE_NR", {}, "alert", core::fieldNameFault("2ND")->text},
        {"new field as key", "plot;alt\n1;5\n", "PLOT", {}, "alert",
         "PLOT is NOT a valid key field\r\nSelect one from the list of 'existing fields'"},
        {"empty names declined", "releve_nr;;alt\n1;3;5\n", "RELEVE_NR", {false}, "yesno",
         "Empty column headers found. Continue ?"},
        {"number too high", "releve_nr;alt\n1;5\n1000000;5\n", "RELEVE_NR", {true}, "alert",
         "Releve number 1000000 is not a number from 1 to 999999; nothing has been imported"},
        {"too wide", "releve_nr;wide\n1;123456789012345678901\n", "RELEVE_NR", {true}, "alert",
         "The values of column 'WIDE' need a field of 21 characters; at most 20 can be added"},
    };
    // One database serves all the cases, since none may change it; a case that wrote something
    // would fail the comparison in its own round.
    const auto db = t.plots({{1}, {2}});
    const auto before = HeadEnv::snapshot(db->path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HEADTABLE w = wizard(c.text);
        key(w, c.key);
        t.scripted().log.clear();
        t.scripted().answers = c.answers;
        const bool done = w.Complete();
        // Must stop the test on an empty list, as back() below needs an element.
        ASSERT_FALSE(t.scripted().texts(c.kind).empty());
        EXPECT_EQ(t.scripted().texts(c.kind).back(), c.message);
        EXPECT_FALSE(done);
        // An answer left over would mean that the expected question was not asked and the refusal
        // came from somewhere else.
        EXPECT_TRUE(t.scripted().answers.empty());
        EXPECT_EQ(HeadEnv::snapshot(db->path), before);
    }

    // A line over 1024 characters stops at the start.
    HEADTABLE w;
    t.scripted().log.clear();
    // The second line is 1032 characters long: "1;" and 1030 digits. New refuses it, so no later
    // step is tried.
    EXPECT_FALSE(w.New(t.write("long.txt", "releve_nr;alt\n1;" + std::string(1030, '5') + "\n")));
    ASSERT_EQ(t.scripted().texts("stop").size(), 1u);
    EXPECT_NE(t.scripted().texts("stop")[0].find("The maximum line length exceeds 1024"), std::string::npos);

    // Another user's lock on the header table.
    {
        const std::string path = db->path + "pwhabita.dbf";
        // The lock lasts as long as this object; the inner block ends it before the last snapshot
        // is taken.
        ChildHold other([&](xbase::Workspace &ws) { return ws.open(path, "h", {true, false}).lockFile(); });
        ASSERT_TRUE(other.held());
        HEADTABLE locked = wizard("releve_nr;alt\n1;5\n");
        key(locked, "RELEVE_NR");
        t.scripted().log.clear();
        // The No ends the retries. Complete then reports that the data can't be written and
        // returns false.
        t.scripted().answers = {false};
        EXPECT_FALSE(locked.Complete());
        EXPECT_EQ(t.scripted().texts("yesno"), std::vector<std::string>{"Can not lock file. Retry ?"});
        EXPECT_EQ(t.scripted().texts("alert"),
                  std::vector<std::string>{"Unable to lock the database\r\nThe data can NOT be written to the database"});
    }
    EXPECT_EQ(HeadEnv::snapshot(db->path), before);
}

TEST_F(HeadTable, EveryInputThroughTheMenuAction)
{
    // The same two relevés are written as dBASE, xlsx, xls and tab-separated text, so one expected
    // result fits the four inputs.
    const std::string dir = t.env.root.path();
    // dBASE.
    {
        xbase::DbfTable::create(dir + "plots.dbf",
                                {{"RELEVE_NR", 'N', 6, 0}, {"ALT", 'N', 4, 0}, {"PLOTCODE", 'C', 10, 0}});
        auto d = xbase::DbfTable::open(dir + "plots.dbf", {false, false});
        for (const auto &[nr, alt, code] : std::vector<std::tuple<int, int, const char *>>{{1, 40, "K1"}, {2, 7, "K2"}}) {
            d->appendBlank();
            d->put("RELEVE_NR", Value::number(nr, 6));
            d->put("ALT", Value::number(alt, 4));
            d->put("PLOTCODE", Value::character(code));
        }
        // Closed before the import, so that the records are in the file and it is free to be
        // opened.
        d->close();
    }
    // A workbook of two sheets, the data on the second.
    {
        // A workbook reduced to three parts. No relationships part is written, so the sheet Plots
        // has to be matched with sheet2.xml without one.
        platform::ZipWriter z(dir + "plots.xlsx");
        z.addBytes("xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="Notes" r:id="x1"/>)"
                                      R"(<sheet name="Plots" r:id="x2"/></sheets></workbook>)");
        // The first sheet is empty: reading it by mistake would give no columns and fail the count
        // of three in the step handler.
        z.addBytes("xl/worksheets/sheet1.xml", "<worksheet><sheetData/></worksheet>");
        z.addBytes("xl/worksheets/sheet2.xml",
                   R"(<worksheet><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>releve_nr</t></is></c>)"
                   R"(<c r="B1" t="inlineStr"><is><t>alt</t></is></c><c r="C1" t="inlineStr"><is><t>plotcode</t></is></c></row>)"
                   R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>40</v></c><c r="C2" t="inlineStr"><is><t>K1</t></is></c></row>)"
                   R"(<row r="3"><c r="A3"><v>2</v></c><c r="B3"><v>7</v></c><c r="C3" t="inlineStr"><is><t>K2</t></is></c></row>)"
                   R"(</sheetData></worksheet>)");
        z.commit();
    }
    // The xls file is made by a script. Its error output is joined to the normal output, so that a
    // failure shows the reason.
    const auto made = test_support::runCommand("/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) +
                                               "/import/make_header_xls.py '" + dir + "plots.xls' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    t.write("plots.txt", "RELEVE_NR\tALT\tPLOTCODE\r\n1\t40\tK1\r\n2\t7\tK2\r\n");

    for (const char *file : {"plots.dbf", "plots.xlsx", "plots.xls", "plots.txt"}) {
        SCOPED_TRACE(file);
        // ".xls" is also found in ".xlsx", so this holds for both kinds of workbook.
        const bool sheet = std::string(file).find(".xls") != std::string::npos;
        t.plots({{1}, {2}});
        int refreshed = 0;
        // The hook refers to a local counter of this round, so it has to be taken away again
        // before the round ends.
        importing::importHooks().refreshBrowse = [&] { ++refreshed; };
        t.wizardWindows.sheetsOffered.clear();
        // Counted from 0, so 1 is the second sheet, Plots.
        t.wizardWindows.sheet = 1;
        // Plays the user: the menu action hands over its wizard, and the steps are done here. An
        // ASSERT in this function leaves only the function, not the test; the checks after the
        // action still run.
        t.wizardWindows.steps = [&](HEADTABLE &w) {
            if (!w.lDbase) {
                EXPECT_EQ(w.nWizard, 1);
                w.nFieldRow = 1;
                // Argument 3 goes with tab-separated text, as 4 does with semicolons in the
                // fixture. The workbooks are loaded with it as well.
                ASSERT_TRUE(w.Load3(3));
                ASSERT_TRUE(w.next());
            }
            EXPECT_EQ(w.nWizard, 2);
            ASSERT_EQ(w.columns.size(), 3u);
            // A sheet's columns are named in the column dialog; its first row is no relevé.
            if (sheet) {
                EXPECT_EQ(w.columns[0].name, "");
                w.columns[0].name = "RELEVE_NR", w.columns[1].name = "ALT", w.columns[2].name = "PLOTCODE";
            }
            EXPECT_EQ(w.columns[0].name, "RELEVE_NR");
            w.columns[0].key = true;
            // Shows that the multiplier works on the way from file to table for each input: 40 is
            // stored as 400 and 7 as 70.
            w.columns[1].multiplier = 10;
            EXPECT_TRUE(w.Complete());
        };
        t.scripted().paths = {dir + file};
        importing::IMP_HEADTABLE();
        importing::importHooks().refreshBrowse = nullptr;
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(t.header({"RELEVE_NR", "ALT", "PLOTCODE"}),
                  (std::vector<std::string>{"RELEVE_NR=1|ALT=400|PLOTCODE=K1", "RELEVE_NR=2|ALT=70|PLOTCODE=K2"}));
        if (std::string(file) == "plots.xlsx") {
            EXPECT_EQ(t.wizardWindows.sheetsOffered, (std::vector<std::vector<std::string>>{{"Notes", "Plots"}}));
        }
        // The next file needs relevés with an empty ALT again, otherwise values left by the
        // previous one could hide a failed import.
        database::CLOSEDATABASE();
        std::filesystem::remove_all(t.access().cLocPwDir + "plots");
        t.g().aDbfNames.clear();
    }
}

TEST_F(HeadTable, AReleveAnotherUserAppendedIsFound)
{
    const auto db = t.plots({{1}, {2}});
    // The wizard has loaded its file before relevé 3 exists. Complete must therefore look numbers
    // up in the table as it is at that moment, not in a list made earlier.
    HEADTABLE w = wizard("releve_nr;alt\n3;33\n");
    key(w, "RELEVE_NR");
    SecondAppender other(db->path + "pwhabita.dbf", "RELEVE_NR", 3, 6);
    ASSERT_TRUE(other.append());
    // The other process has ended before Complete starts, so the test is about finding its record,
    // not about waiting for a lock.
    ASSERT_EQ(other.stop(), 0);
    ASSERT_TRUE(w.Complete());
    // No question means that 3 counted as known; otherwise the wizard would have offered to add
    // it.
    EXPECT_TRUE(t.scripted().texts("yesno").empty());
    EXPECT_EQ(t.header({"RELEVE_NR", "ALT"}),
              (std::vector<std::string>{"RELEVE_NR=1|ALT=", "RELEVE_NR=2|ALT=", "RELEVE_NR=3|ALT=33"}));
}
