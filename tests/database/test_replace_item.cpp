// Search and replace in a header column over a real database: one table of cases over the
// kinds of replacement, the remarks cases, a growth the field cannot hold, a lock another
// process holds, and the automatic conversion against the coordinate functions themselves.
#include "database/test_rebuild_env.h"

#include <gtest/gtest.h>

#include "database/quiet_meter.h"

#include "core/geo.h"
#include "database/foreign_lock.h"
#include "database/remarks.h"
#include "database/replace_item.h"
#include "database/tadmin.h"
#include "database/validators.h"

#include <map>

namespace
{

using namespace rebuild_test;
using xbase::Value;

// Header structure for these tests: the fields of memoHeader plus the columns the replacements
// work on, so one table serves text, numbers, coordinates, kilometre squares and districts. TEXT
// is 10 wide and NUM is 5 wide with 1 decimal, and expected values below depend on those widths.
xbase::DbStruct replaceHeader()
{
    auto s = RebuildEnv::memoHeader();
    // A field is appended only when memoHeader has none of that name, so the structure never gets
    // the same name twice and an existing definition keeps its own width.
    for (const xbase::FieldDef &f : std::vector<xbase::FieldDef>{{"TEXT", 'C', 10, 0},
                                                                 {"NUM", 'N', 5, 1},
                                                                 {"AUTHOR", 'C', 20, 0},
                                                                 {"LATITUDE", 'N', 11, 6},
                                                                 {"LONGITUDE", 'N', 11, 6},
                                                                 {"UTM_X", 'N', 10, 1},
                                                                 {"UTM_Y", 'N', 10, 1},
                                                                 {"UTM_ZONE", 'C', 3, 0},
                                                                 {"KM_HOK_X", 'N', 3, 0},
                                                                 {"KM_HOK_Y", 'N', 3, 0},
                                                                 {"PGDISTRICT", 'C', 6, 0}})
        if (std::none_of(s.begin(), s.end(), [&](const xbase::FieldDef &g) { return g.name == f.name; }))
            s.push_back(f);
    return s;
}

// Fixture shared by the table of cases and the single tests. Each test fills chosen columns with
// open, runs a replacement and compares the stored text through column. GoogleTest builds a new
// object per test, so the environment and the meter start afresh.
class Replace : public ::testing::Test
{
  protected:
    // Relevés 1-4; `values` per field the stored values of relevés 1-4 (texts or numbers).
    core::DbfEntryPtr open(const std::map<std::string, std::vector<Value>> &values,
                           const std::string &name = "replace")
    {
        auto entry = t.memoDatabase(name, 4, {}, replaceHeader());
        {
            // The values are put in through a separate table object that is closed before
            // _OPENDATABASE, so the database is opened over finished records.
            auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {false, false});
            for (const auto &[field, column] : values)
                for (uint32_t r = 1; r <= column.size(); ++r) {
                    hab->go(r);
                    hab->put(field, column[r - 1]);
                }
            hab->close();
        }
        EXPECT_TRUE(database::_OPENDATABASE(entry));
        t.g().aDbfSels = {entry};
        return entry;
    }
    // Jobs and the data dictionary count fields from 1 while fieldIndex counts from 0, hence the +
    // 1. It needs an open database, so call it after open.
    int fieldNumber(const std::string &name) { return core::workspace().area("hab").fieldIndex(name) + 1; }
    // The field's values of relevés 1-4 as text, right-trimmed.
    std::vector<std::string> column(const std::string &name)
    {
        // Reads the raw record text and not the typed value, so the padding of numbers counts: 9
        // in NUM comes back as "  9.0". The loop leaves the work area on relevé 4; a test that
        // reads the current record afterwards has to go to its relevé first.
        xbase::WorkArea &hab = core::workspace().area("hab");
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= 4; ++r) {
            hab.goTo(r);
            out.push_back(xbase::RTrim(std::string(hab.table().raw(hab.fieldIndex(name)))));
        }
        return out;
    }
    RebuildEnv t;
    QuietMeter meter;
};

Value C(const char *text)
{
    return Value::character(text);
}

// One row of the table of replacements. `before` and `after` list relevés 1-4, with `after` in the
// form column returns. The field number in `job` stays 0 here because numbers are known only once
// the database is open; `otherField` is given only when the value comes from another column.
struct Case {
    const char *name;
    std::string field;
    std::vector<Value> before;
    database::ReplaceJob job; // field filled from `field`
    std::vector<std::string> after;
    std::string otherField = {};
};

// Joins the fixture with the parameter interface, so the cases use the same open and column as the
// single tests.
class ReplaceCases : public Replace, public ::testing::WithParamInterface<Case>
{
};

TEST_P(ReplaceCases, ChangeTheRangeOnly)
{
    const Case &c = GetParam();
    // AUTHOR is filled for each case though only OtherItem copies from it. Its third value is
    // empty, to show that an empty source is copied as well.
    open({{c.field, c.before}, {"AUTHOR", {C("Abels"), C("Bakker"), C(""), C("Cats")}}});
    // The parameter is const, so the field numbers go into a copy of the job.
    database::ReplaceJob job = c.job;
    job.field = fieldNumber(c.field);
    if (!c.otherField.empty()) job.otherField = fieldNumber(c.otherField);
    EXPECT_TRUE(database::_REPLACEITEM(job, meter));
    EXPECT_EQ(column(c.field), c.after);
}

// 0.2 and 0.3 as NUM stores them, width 5 with 1 decimal.
const Value N1 = Value::number(0.2, 5, 1), N2 = Value::number(0.3, 5, 1);

// The last number of a job picks the way of matching. With 2, "ab" is replaced wherever it occurs:
// "abcab" gives "xycxy". With 1 the whole value must match, so "abcd" stays when "abc" is sought,
// while "*" takes even an empty value. With 3 the leading blanks give the position: "  cd" matches
// only at the third character, so "abcdcd" becomes "abXYcd". NumbersByValue finds 0.2 from "0.20",
// and relevé 4 keeps it, being outside 1-3.
INSTANTIATE_TEST_SUITE_P(Table, ReplaceCases,
                         ::testing::Values(Case{"AnyPart",
                                                "TEXT",
                                                {C("abcab"), C("abcab"), C("cab"), C("abcab")},
                                                {1, 4, "ab", "xy", 0, false, false, 0, 2},
                                                {"xycxy", "xycxy", "cxy", "xycxy"}},
                                           Case{"EveryValueInTheRange",
                                                "TEXT",
                                                {C("a"), C(""), C("b"), C("c")},
                                                {2, 3, "*", "X", 0, false, false, 0, 1},
                                                {"a", "X", "X", "c"}},
                                           Case{"WholeField",
                                                "TEXT",
                                                {C("abc"), C("abcd"), C("abc"), C("ab")},
                                                {1, 4, "abc", "zz", 0, false, false, 0, 1},
                                                {"zz", "abcd", "zz", "ab"}},
                                           Case{"ExactPosition",
                                                "TEXT",
                                                {C("abcd"), C("cdab"), C("abcdcd"), C("ab")},
                                                {1, 4, "  cd", "  XY", 0, false, false, 0, 3},
                                                {"abXY", "cdab", "abXYcd", "ab"}},
                                           Case{"NumbersByValue",
                                                "NUM",
                                                {N1, N2, N1, N1},
                                                {1, 3, "0.20", "9", 0, false, false, 0, 0},
                                                {"  9.0", "  0.3", "  9.0", "  0.2"}},
                                           Case{"OtherItem",
                                                "TEXT",
                                                {C("a"), C("b"), C("c"), C("d")},
                                                {1, 4, "", "", 0, false, true, 0, 1},
                                                {"Abels", "Bakker", "", "Cats"},
                                                "AUTHOR"}),
                         [](const auto &info) { return std::string(info.param.name); });

// TEXT holds 10 characters. Six times "a" to "bb" would need 12, so relevé 1 keeps its whole old
// value and gets one log line, while "aa" grows to "bbbb". The call still returns true: a value
// that does not fit does not stop the run.
TEST_F(Replace, AGrowthThatDoesNotFitIsLoggedAndNotMade)
{
    open({{"TEXT", {C("aaaaaa"), C("aa"), C("b"), C("a")}}});
    database::ReplaceJob job{1, 4, "a", "bb", fieldNumber("TEXT"), false, false, 0, 2};
    EXPECT_TRUE(database::_REPLACEITEM(job, meter));
    EXPECT_EQ(column("TEXT"), (std::vector<std::string>{"aaaaaa", "bbbb", "b", "bb"}));
    ASSERT_EQ(t.log().size(), 1u);
    EXPECT_NE(t.log()[0].find("does not fit"), std::string::npos);
}

TEST_F(Replace, RemarksLineBreaksAndAnotherField)
{
    // 75 characters with both kinds of line break. The header field takes the first 56 and the
    // other 19 go to the remarks table, so the replacement has to work on the joined text.
    const std::string long1 =
        "first line\r\nsecond line\nand a third line that runs on past the header width";
    open({{"REMARKS", {C("short\r\nnote"), C(""), C(""), C("")}}});
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.goTo(2);
    hab.lockFile();
    // SAVEREMARKS stores only what follows the first 56 characters; the header part is written
    // here first, under the file lock.
    hab.replace("REMARKS", Value::character(long1.substr(0, 56)));
    ASSERT_TRUE(database::SAVEREMARKS(2, long1));
    hab.unlock();
    // Goes to the relevé before reading, as GETREMARKS takes the current record. Called without an
    // argument it reads the stored text again and not a kept copy, so a change is seen.
    const auto remarksOf = [&](uint32_t r) {
        hab.goTo(r);
        return database::GETREMARKS();
    };
    ASSERT_EQ(remarksOf(2), long1);
    // "<Enter>" stands for a line break, either "\r\n" or a lone "\n". The new text is empty, yet
    // each break leaves one blank, so the words on both sides do not run together.
    EXPECT_TRUE(
        database::_REPLACEITEM({1, 2, "<Enter>", "", fieldNumber("REMARKS"), false, false, 0, 0}, meter));
    EXPECT_EQ(remarksOf(1), "short note");
    EXPECT_EQ(remarksOf(2), "first line second line and a third line that runs on past the header width");

    t.scripted().log.clear();
    // With no old text, "$AUTHOR" appends the label and the value of that field to the remarks,
    // after " /" when there is text already.
    EXPECT_TRUE(
        database::_REPLACEITEM({1, 3, "", "$AUTHOR", fieldNumber("REMARKS"), false, false, 0, 0}, meter));
    // Relevé 1 has no author: the stored text is trimmed.
    EXPECT_EQ(remarksOf(1), "short note /Author:");
    // An empty text gets no separator.
    EXPECT_EQ(remarksOf(3), "Author:");
}

TEST_F(Replace, ALockHeldByAnotherProcessChangesNothing)
{
    const auto entry = open({{"TEXT", {C("a"), C("a"), C("a"), C("a")}}});
    {
        // The block limits the foreign lock to the replacement; it is released before the column
        // is read below.
        dbfolder_test::ForeignLock other(entry->path + "pwhabita.dbf");
        // One refusal is scripted, so the command gives up instead of trying again. "*" would have
        // changed all four relevés, so four unchanged values show that nothing was written.
        t.scripted().answers.push_back(false); // "Can not lock file. Retry ?"
        EXPECT_FALSE(
            database::_REPLACEITEM({1, 4, "*", "X", fieldNumber("TEXT"), false, false, 0, 1}, meter));
    }
    EXPECT_EQ(t.stops(), std::vector<std::string>{"Unable to lock the database"});
    EXPECT_EQ(column("TEXT"), (std::vector<std::string>{"a", "a", "a", "a"}));
}

TEST_F(Replace, AutomaticConversionBothWays)
{
    open({{"LONGITUDE", {Value::number(5.1, 11, 6), Value::number(6.5, 11, 6)}},
          {"LATITUDE", {Value::number(52.1, 11, 6), Value::number(53.2, 11, 6)}}});
    // The target field sets the direction: UTM_X asks for UTM values from longitude and latitude,
    // LATITUDE further down for the reverse. One call fills all fields of the target system, not
    // just the one named.
    EXPECT_TRUE(database::_REPLACEITEM({1, 2, "", "", fieldNumber("UTM_X"), true, false, 0, 0}, meter));
    xbase::WorkArea &hab = core::workspace().area("hab");
    for (uint32_t r = 1; r <= 2; ++r) {
        hab.goTo(r);
        std::string zone;
        double x = 0, y = 0;
        ASSERT_TRUE(core::LNGLATTOUTMXY(hab.get("LONGITUDE").num(), hab.get("LATITUDE").num(), zone, x, y));
        EXPECT_EQ(xbase::AllTrim(hab.get("UTM_ZONE").str()), zone);
        // UTM_X and UTM_Y keep one decimal, so rounding alone can differ by 0.05; the tolerance
        // lies just above that.
        EXPECT_NEAR(hab.get("UTM_X").num(), x, 0.051);
        EXPECT_NEAR(hab.get("UTM_Y").num(), y, 0.051);
    }
    // Back: the coordinates from the stored UTM values.
    EXPECT_TRUE(database::_REPLACEITEM({1, 2, "", "", fieldNumber("LATITUDE"), true, false, 0, 0}, meter));
    hab.goTo(2);
    // Rounding a UTM value to 0.1 m shifts a coordinate by less than a millionth of a degree at
    // this latitude, and the column keeps six decimals, so 1e-5 leaves ample room.
    EXPECT_NEAR(hab.get("LONGITUDE").num(), 6.5, 1e-5);
    EXPECT_NEAR(hab.get("LATITUDE").num(), 53.2, 1e-5);
    // Relevés without coordinates are out of the range here: 3 and 4 keep their blanks.
    hab.goTo(3);
    EXPECT_EQ(xbase::AllTrim(std::string(hab.table().raw(hab.fieldIndex("UTM_ZONE")))), "");
}

} // namespace

namespace
{

// The dialog answered by the test: it sees the form, sets old and new, and runs when the
// check lets it.
struct ScriptedReplace : database::ReplaceWindow {
    // Copied before the answers are filled in, so tests see the form as the command offered it.
    database::ReplaceForm shown;
    std::string typed = "Z";
    std::string checkedValue; // the new value as the check left it
    // Lets a test tell whether the dialog was opened at all.
    int calls = 0;
    bool replace(database::ReplaceForm &form, const std::function<bool(database::ReplaceForm &)> &check,
                 const std::function<std::optional<std::string>(const std::string &)> &,
                 const database::ColumnRun<database::ReplaceForm> &run) override
    {
        ++calls;
        shown = form;
        form.oldValue = "*";
        form.newValue = typed;
        QuietMeter meter;
        // The check may rewrite form.newValue, so the run must come after it and use the same
        // form. When the check refuses, run is not called and the table stays as it was.
        const bool accepted = check(form);
        checkedValue = form.newValue;
        return accepted && run(form, meter);
    }
};

// The new value meets the field's dictionary rule as the header form's control does: a value
// it refuses changes nothing, one it accepts (or puts into form) is what every relevé gets.
TEST_F(Replace, TheNewValuePassesTheFieldsRule)
{
    struct Case {
        const char *name;
        std::string rule; // %d: the field's number
        std::string typed;
        std::vector<std::string> column;
        std::string message;
    };
    // The cases start on relevé 3, so relevés 1 and 2 keep "a" and "b" throughout. CHECK_3 pads
    // "7" with zeros to the field's 10 characters, and that padded form is what gets stored. An
    // empty new value clears the field without a message from the rule.
    const std::vector<Case> cases = {
        {"refused", "CHECK_4(%d, 'XYZ')", "Q", {"a", "b", "c", "d"}, "Illegal character 'Q'"},
        {"accepted", "CHECK_4(%d, 'XYZ')", "XY", {"a", "b", "XY", "XY"}, ""},
        {"put into form", "CHECK_3(%d)", "7", {"a", "b", "0000000007", "0000000007"}, ""},
        {"empty not checked", "CHECK_4(%d, 'XYZ')", "", {"a", "b", "", ""}, ""},
    };
    database::registerFieldValidators(); // as start-up does before the dictionary's rules compile
    int n = 0;
    for (const Case &c : cases) {
        // Every case gets a database under its own name, so no case sees the values of the one
        // before.
        open({{"TEXT", {C("a"), C("b"), C("c"), C("d")}}}, "rule" + std::to_string(++n));
        const int field = fieldNumber("TEXT");
        std::string rule = c.rule;
        rule.replace(rule.find("%d"), 2, std::to_string(field));
        // Taken by reference, so the rule lands in the dictionary the command reads. The row is
        // only ever lengthened, enough to reach the rule's column.
        auto &row = t.g().aDictHab.at(size_t(field - 1));
        row.resize(std::max(row.size(), core::kDicColumns));
        row[core::kDicEval] = xbase::Value::block(core::COMPILE(rule));
        ScriptedReplace window;
        window.typed = c.typed;
        database::installReplaceWindow(&window);
        core::workspace().area("hab").goTo(3);
        // Alerts pile up over the cases, so only those added after this count are compared.
        const size_t alerts = t.alerts().size();
        database::REPLACEITEM(field);
        // The window is a local object; the installed pointer has to be cleared before it goes out
        // of scope.
        database::installReplaceWindow(nullptr);
        EXPECT_EQ(column("TEXT"), c.column) << c.name;
        const std::vector<std::string> all = t.alerts();
        const std::vector<std::string> shown(all.begin() + long(alerts), all.end());
        EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector{c.message}) << c.name;
        database::CLOSEDATABASE();
    }
}

TEST_F(Replace, TheCommandOffersTheFieldAndRunsFromTheCurrentReleve)
{
    open({{"TEXT", {C("a"), C("b"), C("c"), C("d")}}});
    ScriptedReplace window;
    database::installReplaceWindow(&window);
    xbase::WorkArea &hab = core::workspace().area("hab");
    // The current relevé becomes the lower end of the offered range and the last relevé the upper
    // end, hence "3" and "4" below.
    hab.goTo(3);
    database::REPLACEITEM(fieldNumber("TEXT"));
    database::installReplaceWindow(nullptr);
    ASSERT_EQ(window.calls, 1);
    EXPECT_EQ(window.shown.range.min, "3");
    EXPECT_EQ(window.shown.range.max, "4");
    EXPECT_TRUE(window.shown.matchable);
    EXPECT_FALSE(window.shown.remarks);
    EXPECT_FALSE(window.shown.convertible);
    EXPECT_EQ(window.shown.newWidth, 10);
    EXPECT_EQ(column("TEXT"), (std::vector<std::string>{"a", "b", "Z", "Z"}));

    // The conversion is offered for a coordinate when the table has the other three fields.
    database::installReplaceWindow(&window);
    database::REPLACEITEM(fieldNumber("UTM_X"));
    EXPECT_TRUE(window.shown.convertible);
    EXPECT_FALSE(window.shown.matchable);
    // At this level the command is refused before the dialog opens: calls stays at 2 and only the
    // stop message appears.
    t.access().nLevel = 4;
    database::REPLACEITEM(fieldNumber("TEXT"));
    database::installReplaceWindow(nullptr);
    EXPECT_EQ(window.calls, 2);
    EXPECT_EQ(t.stops(),
              std::vector<std::string>{"You have NO permission to replace data in the database REPLACE"});
}

// Relevé 2 lies in the range without a match and relevé 4 has a match outside the range, so a
// stamp on either would show that the wrong relevés were marked.
TEST_F(Replace, ChangedRelevesAreStampedInTheProvenanceTable)
{
    const auto entry = open({{"TEXT", {C("a"), C("b"), C("a"), C("a")}}});
    // The open of the database opened the provenance table beside it.
    ASSERT_TRUE(t.admin.relationSet());
    // Relevé 2 holds no "a": only 3 changes within the range 2-3.
    EXPECT_TRUE(database::_REPLACEITEM({2, 3, "a", "c", fieldNumber("TEXT"), false, false, 0, 1}, meter));
    EXPECT_TRUE(t.alerts().empty());
    std::map<long, std::string> users;
    auto admin = xbase::DbfTable::open(entry->path + t.admin.provenanceTable() + ".dbf", {true, true});
    for (uint32_t r = 1; r <= admin->recCount(); ++r) {
        admin->go(r);
        users[long(admin->get("RELEVE_NR").num())] = xbase::AllTrim(admin->get("MOD_USER").str());
    }
    // A relevé without a stamp may have no row or an empty user; both pass. The count is asked
    // first because users[2] would insert an entry.
    EXPECT_EQ(users.count(2) ? users[2] : "", "");
    EXPECT_EQ(users.at(3), database::networkUserName());
    EXPECT_EQ(users.count(4) ? users[4] : "", "");
}

TEST_F(Replace, DistrictsOfTheKilometreSquareAndTheClosingCall)
{
    const std::string table = t.access().cPopUpDir + "floradistricten.dbf";
    xbase::DbfTable::create(
        table, {{"X", 'N', 3, 0}, {"Y", 'N', 3, 0}, {"KMHOK", 'C', 6, 0}, {"FLDCODE", 'C', 2, 0}});
    {
        auto d = xbase::DbfTable::open(table, {false, false});
        // Square 120/480 occurs twice with another square between, so its codes must be gathered
        // over the whole table: "Hz" and "Du" join to "HzDu" in table order. KMHOK stays blank, so
        // the match rests on X and Y.
        for (const auto &[x, y, code] : std::vector<std::tuple<int, int, const char *>>{
                 {120, 480, "Hz"}, {121, 480, "Fl"}, {120, 480, "Du"}}) {
            d->appendBlank();
            d->put("X", Value::number(x, 3));
            d->put("Y", Value::number(y, 3));
            d->put("FLDCODE", Value::character(code));
        }
    }
    // Relevé 2 has a square that the table lacks and gets no district.
    open({{"KM_HOK_X", {Value::number(120, 3), Value::number(5, 3)}},
          {"KM_HOK_Y", {Value::number(480, 3), Value::number(5, 3)}}});
    xbase::WorkArea &hab = core::workspace().area("hab");
    for (uint32_t r = 1; r <= 2; ++r) {
        hab.goTo(r);
        // Works on the current record, and leaves the district table open between relevés, as the
        // check for "pgdistrict" below shows.
        database::ADDPLANTENGEOGRAFISCHDISTRICT();
    }
    EXPECT_EQ(column("PGDISTRICT"), (std::vector<std::string>{"HzDu", "", "", ""}));
    EXPECT_NE(core::workspace().find("pgdistrict"), nullptr);
    // Every replacement ends by closing it.
    EXPECT_TRUE(database::_REPLACEITEM({1, 1, "*", "X", fieldNumber("TEXT"), false, false, 0, 1}, meter));
    EXPECT_EQ(core::workspace().find("pgdistrict"), nullptr);
}

} // namespace
