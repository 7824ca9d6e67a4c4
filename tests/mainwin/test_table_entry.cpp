// Table entry's logic: the work table's name and fields, the cell rule and the cursor's next
// cell, the incremental search, the species rows, resuming, and the save into a real database
// (read back by python3-dbfread), with a lock another process holds and a failing rename.
#include "mainwin/test_browse_ops_env.h"

#include <deque>
#include <set>

#include "mainwin/table_entry.h"

namespace
{

using namespace browse_ops_test;
using mainwin::AddTableChoice;
using mainwin::TableCell;
using mainwin::TableEntry;

// The two dialogs: "Add_Table_Dialog" answers from a queue, the table window runs `work`.
struct FakeTableWindows : mainwin::TableEntryWindows {
    // Each call of addTable takes one answer from the front. A test that runs ADDTABLE twice
    // queues two answers, or assigns a new queue between the runs.
    std::deque<std::optional<AddTableChoice>> choices;
    // Calls of addTable, cancelled ones included. Tests read it to tell a resumed table from a new
    // one: a resumed table leaves the count as it was.
    int asked = 0;
    // The copy flag of the latest call, which tells a test whether the dialog was offered the
    // species list of a written table.
    bool copyEnabled = false;
    std::vector<mainwin::CoverScaleName> scales;
    // Stands for what the user does in the table window. It receives the open session, and while
    // it is unset the window returns at once without saving or closing anything.
    std::function<void(TableEntry &)> work;

    std::optional<AddTableChoice> addTable(const std::vector<mainwin::CoverScaleName> &shown,
                                           bool copy) override
    {
        ++asked;
        scales = shown;
        copyEnabled = copy;
        // An exhausted queue acts as the Cancel button, so an unexpected further dialog ends the
        // command instead of popping from an empty deque.
        if (choices.empty()) return std::nullopt;
        auto next = choices.front();
        choices.pop_front();
        return next;
    }
    void table(TableEntry &session) override
    {
        if (work) work(session);
    }
};

// The attributes dialog, counted.
struct CountingCommands : commands_test::FakeCommands {
    int attributes = 0;
    bool modifyAttributes(database::AttributesForm &) override
    {
        // The call is counted and false returned with the form left as it was, so the allowed
        // range a test has set stays in force after the dialog.
        ++attributes;
        return false;
    }
};

// The pick list of a scale's codes: answers `answer`, or is cancelled when it is empty.
struct FakeCovers : core::CoverWindows {
    std::string answer;
    int offered = 0;
    bool selectCover(const std::vector<std::string> &, std::string &code) override
    {
        // Counted before the answer is looked at, so a cancelled list counts as an offer too. On
        // cancel the code is left untouched.
        ++offered;
        if (answer.empty()) return false;
        code = answer;
        return true;
    }
};

// One row in the column order the species picker returns: species number, layer, name. The same
// number with another layer makes a different row of the table.
xbase::Array pickRow(long nr, long layer, const std::string &name)
{
    return {Value::number(double(nr)), Value::number(double(layer)), Value::character(name)};
}

// Takes the place of the file rename through setTableRename. It reports failure and leaves the
// disk alone, so the table keeps its old name as after a real failure.
bool failingRename(const std::string &, const std::string &)
{
    return false;
}

class TableEntryTest : public ::testing::Test, public OpsEnv
{
  protected:
    TableEntryTest()
    {
        // A nine-class scale beside the dictionary's scales.
        g().aHelpLst[0].push_back({Value::character("09"), Value::character("Nine classes"),
                                   Value::character("Nine"), Value::character("r"), Value::number(1, 5, 1),
                                   Value::character("+"), Value::number(2, 5, 1), Value::character("1"),
                                   Value::number(5, 5, 1), Value::character("2"), Value::number(15, 5, 1)});
        // The program is given the addresses of this fixture's members, so the destructor has to
        // take them back before those members are destroyed.
        mainwin::setTableEntryWindows(&windows);
        database::setCommandWindows(&commands);
        core::setCoverWindows(&covers);
        // Each Add consumes one queued list of rows, and an empty queue means the user cancelled
        // the picker. The list has to be queued before Add is called.
        mainwin::setSpeciesTablePicker([this]() -> std::optional<xbase::Array> {
            if (picks.empty()) return std::nullopt;
            xbase::Array rows;
            for (const auto &r : picks.front())
                rows.push_back(Value::array(r));
            picks.pop_front();
            return rows;
        });
    }
    // The body runs while the members are still alive, so the program loses its pointers to them,
    // and the picker its captured this, before they go. The command windows return to windowsOf,
    // not to null.
    ~TableEntryTest() override
    {
        mainwin::setSpeciesTablePicker({});
        // Undone here and not in the test that sets it, so that an assertion ending that test
        // early cannot leave the failing rename to the tests after it.
        mainwin::setTableRename(nullptr);
        core::setCoverWindows(nullptr);
        database::setCommandWindows(&windowsOf);
        mainwin::setTableEntryWindows(nullptr);
        // A test may end with the work table still open; the next one starts with its alias free.
        core::closeAreaQuietly(mainwin::kTableAlias);
    }

    // The database with relevés 38 and 40; a private one keeps its table as "table".
    void openDb(bool privateArea = true, core::ReleveRange allowed = {1, 1000})
    {
        open({{38}, {40}}, {{38, 7, "1 ", 0}}, allowed);
        if (privateArea) entry->area = "P";
    }
    // The path has no extension. Tests add .dbf for the table in progress, .cdx for its index and
    // .dbs for the written table. It is worked out from the current entry, so its result changes
    // when another database is opened.
    std::string workFile() const { return mainwin::workTableFile(*entry, core::OACCESS()->cLocPwDir); }

    // Two species; the cells of the first row, the second row, in table order.
    void fill(TableEntry &s, const std::vector<std::string> &first, const std::vector<std::string> &second)
    {
        // The species are queued first because Add takes them from the picker. A failing ASSERT
        // here leaves fill but not the calling test, which goes on with an empty table.
        picks.push_back({pickRow(101, 0, "Achillea millefolium"), pickRow(102, 1, "Betula pendula T1")});
        ASSERT_TRUE(s.Add());
        // Rows count from 0 and relevé columns from 1. fill(s, {"=", "1"}, {"+"}) edits {0,1},
        // {0,2} and {1,1}; cells beyond the end of a list are not edited and stay blank.
        for (size_t row = 0; row < 2; ++row) {
            const auto &cells = row == 0 ? first : second;
            for (size_t c = 0; c < cells.size(); ++c)
                s.Edit({row, int(c) + 1}, cells[c], false);
        }
    }
    // The covers of every row, "|"-joined per row.
    static std::vector<std::string> shown(TableEntry &s)
    {
        // Rows come in the order the table shows them, and cells keep their padding: a row with r
        // and 2 at width two gives "Achillea millefolium|r |2 ".
        std::vector<std::string> out;
        for (uint32_t r : s.rows()) {
            std::string line = s.name(r);
            for (int c = 1; c <= s.nCols; ++c)
                line += "|" + s.cell(r, c);
            out.push_back(line);
        }
        return out;
    }
    // "species:cover:layer" of the relevé's rows in pwabund.
    std::vector<std::string> speciesOf(long releve)
    {
        std::vector<std::string> out;
        for (const std::string &line : rowsOf("pwabund.dbf", releve))
            out.push_back(value(line, "SPECIES_NR") + ":" + value(line, "COVER_CODE") + ":" +
                          value(line, "LAYER"));
        return out;
    }
    std::vector<long> headers() { return commands_test::numbersOf(database::dbFile(folder, "pwhabita.dbf")); }

    FakeTableWindows windows;
    CountingCommands commands;
    FakeCovers covers;
    // One inner vector for each expected Add, used up from the front.
    std::deque<std::vector<xbase::Array>> picks;
};

// ---- pure -----------------------------------------------------------------------------------

TEST(TableEntryPure, FieldsFollowTheScale)
{
    struct Case {
        int count;
        std::string scale;
        std::vector<std::string> fields; // name type width
    };
    // The cover fields carry their column number and the scale, as in _2_09, and their width
    // depends on the scale: 2 for 09 and 97, 3 for 00, 5 for 98 and 99. The name, number and layer
    // fields surround them whatever the scale.
    const Case cases[] = {
        {3, "09", {"SPECNAME C 25", "_1_09 C 2", "_2_09 C 2", "_3_09 C 2", "SPECIES_NR N 5", "LAYER N 1"}},
        {1, "00", {"SPECNAME C 25", "_1_00 C 3", "SPECIES_NR N 5", "LAYER N 1"}},
        {2, "98", {"SPECNAME C 25", "_1_98 C 5", "_2_98 C 5", "SPECIES_NR N 5", "LAYER N 1"}},
        {1, "99", {"SPECNAME C 25", "_1_99 C 5", "SPECIES_NR N 5", "LAYER N 1"}},
        {1, "97", {"SPECNAME C 25", "_1_97 C 2", "SPECIES_NR N 5", "LAYER N 1"}},
    };
    for (const Case &c : cases) {
        const xbase::DbStruct fields = mainwin::workTableStruct(c.count, c.scale);
        std::vector<std::string> shown;
        for (const auto &f : fields)
            shown.push_back(f.name + " " + f.type + " " + std::to_string(f.width));
        EXPECT_EQ(shown, c.fields) << c.scale;
        // The way back: the scale is recovered from the fields alone, so a work table found on
        // disk can tell which scale it was made for.
        EXPECT_EQ(mainwin::workTableScale(fields), c.scale);
    }
}

TEST(TableEntryPure, NextCellInRowAndColumnMode)
{
    struct Case {
        TableCell at;
        bool rowEdit;
        TableCell next;
    };
    // Three rows, two relevé columns.
    const Case cases[] = {
        {{0, 1}, true, {0, 2}},  {{0, 2}, true, {1, 1}},  {{2, 2}, true, {2, 2}},
        {{0, 1}, false, {1, 1}}, {{2, 1}, false, {0, 2}}, {{2, 2}, false, {2, 2}},
    };
    // With 3 rows and 2 columns, row mode goes from {0,2} to the start of the next row, {1,1}, and
    // column mode from {2,1} to the top of the next column, {0,2}. The last cell, {2,2}, has no
    // successor and returns itself in both modes.
    for (const Case &c : cases)
        EXPECT_EQ(mainwin::nextCell(c.at, 3, 2, c.rowEdit), c.next)
            << c.at.row << "," << c.at.column << " " << c.rowEdit;
}

TEST(TableEntryPure, IncrementalSearchWrapsFromTheTop)
{
    const std::vector<std::string> names = {"Achillea", "Betula", "Achillea ptarmica", "Carex"};
    struct Case {
        size_t current;
        std::string text;
        std::optional<size_t> found;
    };
    // The search begins after the current row and ignores case. From 0, ACH passes over Achillea
    // at 0 and finds 2; from 2 it wraps to 0. The current row is tried last, so CAREX from 3 finds
    // 3 again, and a text that matches nothing gives nullopt.
    const Case cases[] = {
        {0, "ACH", 2},   {2, "ACH", 0},          {0, "b", 1},
        {3, "CAREX", 3}, {1, "Z", std::nullopt}, {0, "ACHILLEA P", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mainwin::incrementalMatch(names, c.current, c.text), c.found)
            << c.text << " from " << c.current;
}

TEST(TableEntryPure, WorkTablesOfDatabasesNeverMeet)
{
    const std::string local = "/home/u/data/";
    auto entry = [](std::string name, std::string path, std::string area) {
        core::DbfEntry e;
        e.name = std::move(name);
        e.path = std::move(path);
        e.area = std::move(area);
        return e;
    };
    // The entries are chosen to collide under simple naming: one name in two folders, paths that
    // differ in case alone, a name equal to the program's own selected file, and a name containing
    // a slash.
    const core::DbfEntry dbs[] = {entry("Ops", "/c/a/Ops/", "C"), entry("Ops", "/c/b/Ops/", "C"),
                                  entry("Ops", "/c/a/ops/", ""), entry("Selected", "/c/Selected/", "C"),
                                  entry("G/sub", "/c/G/sub/", "C")};
    std::set<std::string> files;
    for (const auto &e : dbs) {
        const std::string file = mainwin::workTableFile(e, local);
        EXPECT_TRUE(file.starts_with(local)) << file;
        // No further slash after the local folder: a name such as G/sub must not turn into a
        // subfolder that may not exist.
        EXPECT_EQ(file.find('/', local.size()), std::string::npos) << file;
        EXPECT_NE(platform::asciiLower(file), local + "selected");
        files.insert(file);
    }
    // The set drops equal paths, so a smaller size means two databases would share one work table.
    EXPECT_EQ(files.size(), std::size(dbs));
    // A private database, area P, keeps its table in its own folder, where the fixed name table is
    // enough.
    EXPECT_EQ(mainwin::workTableFile(entry("Ops", "/home/u/priv/Ops/", "P"), local),
              "/home/u/priv/Ops/table");
}

// ---- over a database ----------------------------------------------------------------------

TEST_F(TableEntryTest, CellRuleOfTheScale)
{
    openDb();
    windows.choices = {AddTableChoice{1, "09", false}};
    struct Case {
        std::string scale;
        std::string typed;
        std::string offered; // the pick list's answer ("" cancels)
        std::string stored;  // the cell afterwards
        int offers;
    };
    const Case cases[] = {
        {"09", "=", "", "+ ", 0},   // "=" alone is "+"
        {"09", "1", "", "1 ", 0},   // a code of the scale
        {"09", "x", "2", "2 ", 1},  // unknown: the scale's codes are offered
        {"09", "x", "", "1 ", 1},   // the offer declined leaves the cell
        {"09", "", "", "  ", 0},    // an emptied cell is blank
        {"00", "xx", "5", "1 ", 0}, // a percentage is never offered a list
    };
    windows.work = [&](TableEntry &s) {
        picks.push_back({pickRow(101, 0, "Achillea")});
        ASSERT_TRUE(s.Add());
        // The record number is kept because cell reads by record, while Edit and EVALEDIT address
        // the cell by its row and column on screen.
        const uint32_t record = s.rows().at(0);
        for (const Case &c : cases) {
            // The rule follows the cover object handed to EVALEDIT, not the scale of the open
            // table. That lets the last case try scale 00 on a table made for 09.
            core::TCOVER cover;
            ASSERT_TRUE(cover.Set(c.scale));
            // The cell holds "1" before each case (the first case starts empty).
            if (&c != &cases[0]) s.Edit({0, 1}, "1", false);
            // Both are set anew for each case, so an offer counted earlier cannot satisfy a later
            // check. In the 00 case the answer 5 is ready, and the cell staying at 1 shows that it
            // was not asked for.
            covers.offered = 0;
            covers.answer = c.offered;
            const TableCell next = mainwin::EVALEDIT({0, 1}, c.typed, false, cover, true);
            EXPECT_EQ(s.cell(record, 1).substr(0, c.stored.size()), c.stored)
                << c.scale << " '" << c.typed << "'";
            EXPECT_EQ(covers.offered, c.offers) << c.typed;
            EXPECT_EQ(next, (TableCell{0, 1})); // one row, one column: the cursor stays
        }
        // Escape changes nothing.
        EXPECT_EQ(s.Edit({0, 1}, "2", true), (TableCell{0, 1}));
        EXPECT_EQ(s.cell(record, 1), "1 ");
    };
    // The table window, and with it the work function, runs inside this call. The function may
    // therefore capture the test's locals by reference, and checks placed after the call see the
    // finished session.
    mainwin::ADDTABLE();
}

TEST_F(TableEntryTest, ThreeColumnsSaveAsRelevesAfterTheLastOne)
{
    openDb();
    windows.choices = {AddTableChoice{3, "09", false}};
    windows.work = [&](TableEntry &s) {
        EXPECT_EQ(s.nCols, 3);
        EXPECT_EQ(s.caption(), "Add table to database OPS, coverscale is 'Nine classes'");
        fill(s, {"=", "1"}, {"+"});
        scripted().answers = {true};
        EXPECT_TRUE(s.Save());
    };
    mainwin::ADDTABLE();
    // The highest number in the database is 40, so the three columns become 41, 42 and 43 in
    // column order.
    EXPECT_EQ(headers(), (std::vector<long>{38, 40, 41, 42, 43}));
    for (const std::string &line : records("pwhabita.dbf"))
        if (std::stol(value(line, "RELEVE_NR")) > 40) {
            EXPECT_EQ(value(line, "COVERSCALE"), "09");
        }
    // Column 1 held = for species 101 and + for species 102, and both are stored as +. The third
    // part is the layer given by pickRow, 0 and 1.
    EXPECT_EQ(speciesOf(41), (std::vector<std::string>{"101:+:0", "102:+:1"}));
    EXPECT_EQ(speciesOf(42), (std::vector<std::string>{"101:1:0"}));
    // Column 3 was left blank. Its relevé still gets a header, but blank cells write no species
    // rows.
    EXPECT_TRUE(speciesOf(43).empty());
    // Each relevé has its provenance record, written under the lock the save took first.
    for (const long releve : {41, 42, 43})
        EXPECT_EQ(rowsOf("PwAdmin.dbf", releve).size(), 1u) << releve;
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{});

    // The written table under its own name, as another reader opens it.
    const std::string file = workFile();
    EXPECT_EQ(std::filesystem::path(file).filename(), "table");
    // After a save the table exists as .dbs and no longer as .dbf. The missing .dbf is what makes
    // the next ADDTABLE ask for a new table instead of resuming this one.
    EXPECT_FALSE(std::filesystem::exists(file + ".dbf"));
    const std::vector<std::string> dumped = dump(file + ".dbs");
    ASSERT_FALSE(dumped.empty());
    EXPECT_EQ(dumped[0],
              "fields|SPECNAME C 25 0|_1_09 C 2 0|_2_09 C 2 0|_3_09 C 2 0|SPECIES_NR N 5 0|LAYER N 1 0");
    EXPECT_EQ(value(dumped[1], "SPECNAME"), "Achillea millefolium");

    // The next table may copy that species list, and a new save replaces the written table.
    windows.choices = {AddTableChoice{1, "09", true}};
    windows.work = [&](TableEntry &s) {
        EXPECT_EQ(shown(s), (std::vector<std::string>{"Achillea millefolium|  ", "Betula pendula T1|  "}));
        s.Edit({1, 1}, "2", false);
        scripted().answers = {true};
        EXPECT_TRUE(s.Save());
    };
    mainwin::ADDTABLE();
    EXPECT_TRUE(windows.copyEnabled);
    // The copied list brings names without covers, and just the second row was filled, so relevé
    // 44 has the single species 102.
    EXPECT_EQ(speciesOf(44), (std::vector<std::string>{"102:2:1"}));
    // One cover field where the first save had three shows that the older .dbs was replaced, not
    // kept or appended to.
    EXPECT_EQ(dump(file + ".dbs").at(0), "fields|SPECNAME C 25 0|_1_09 C 2 0|SPECIES_NR N 5 0|LAYER N 1 0");
}

TEST_F(TableEntryTest, StoredEqualsSignSavesAsPlus)
{
    openDb();
    windows.choices = {AddTableChoice{1, "09", false}};
    windows.work = [&](TableEntry &s) {
        // Two species and no covers: the cell is written below the level of Edit, which would turn
        // the sign into + at once and leave Save nothing to convert.
        fill(s, {}, {});
        // A cell that holds "=" itself (typed before the rule existed, or by another tool).
        xbase::WorkArea &tab = *s.area();
        tab.goTo(s.rows().at(0));
        // Field positions count from 0 here, so 1 is the first cover field, after SPECNAME. The
        // value is padded to the field's width of two.
        tab.replaceRaw(1, "= ");
        tab.commit();
        scripted().answers = {true};
        EXPECT_TRUE(s.Save());
    };
    mainwin::ADDTABLE();
    EXPECT_EQ(speciesOf(41), (std::vector<std::string>{"101:+:0"}));
}

TEST_F(TableEntryTest, DuplicateSpeciesIsRefusedWithItsMessage)
{
    openDb();
    windows.choices = {AddTableChoice{2, "09", false}};
    windows.work = [&](TableEntry &s) {
        // Species 101 appears twice with layers 0 and 1, and both rows are accepted: a duplicate
        // is the same number in the same layer.
        picks.push_back({pickRow(101, 0, "Achillea"), pickRow(101, 1, "Achillea T1")});
        EXPECT_TRUE(s.Add());
        picks.push_back({pickRow(101, 1, "Achillea T1"), pickRow(103, 0, "Carex")});
        // One row of the pick is a duplicate and one is new. The duplicate is reported and
        // skipped, Carex is still added, and Add returns true.
        EXPECT_TRUE(s.Add());
        EXPECT_EQ(shown(s), (std::vector<std::string>{"Achillea|  |  ", "Achillea T1|  |  ", "Carex|  |  "}));
        EXPECT_EQ(scripted().texts("alert"),
                  std::vector<std::string>{"Achillea T1 is already present in the table"});
        EXPECT_FALSE(s.Add()); // the picker cancelled
        s.Close();
    };
    mainwin::ADDTABLE();
}

TEST_F(TableEntryTest, CloseKeepsTheTableAndResumeShowsTheSameCovers)
{
    openDb(false);
    windows.choices = {AddTableChoice{2, "09", false}};
    std::vector<std::string> before;
    windows.work = [&](TableEntry &s) {
        fill(s, {"r", "2"}, {"", "+"});
        // Taken before Close, to be compared with what the resumed session reads back from the
        // file.
        before = shown(s);
        s.Close();
    };
    mainwin::ADDTABLE();
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_EQ(headers(), (std::vector<long>{38, 40}));

    std::vector<std::string> after;
    windows.work = [&](TableEntry &s) {
        after = shown(s);
        EXPECT_EQ(s.oCover.cScale, "09");
        EXPECT_EQ(s.nCols, 2);
        // Sorting shows the names alphabetically and back in entry order.
        picks.push_back({pickRow(100, 0, "acer")});
        ASSERT_TRUE(s.Add());
        // Sort is a switch and returns whether the names are now in alphabetical order. The
        // lower-case acer comes before Achillea, so case does not count in the order.
        EXPECT_TRUE(s.Sort());
        EXPECT_EQ(s.name(s.rows().at(0)), "acer");
        EXPECT_FALSE(s.Sort());
        EXPECT_EQ(s.name(s.rows().at(0)), "Achillea millefolium");
        // Back in entry order the rows are Achillea, Betula, acer. From row 0 the search passes
        // over the current row and Betula and finds row 2, which is also the row deleted below.
        EXPECT_EQ(s.Search(0, "ac"), std::optional<size_t>(2));
        scripted().answers = {true};
        EXPECT_TRUE(s.Delete(s.rows().at(2)));
        EXPECT_EQ(scripted().log.back().text, "Delete ACER");
    };
    mainwin::ADDTABLE();
    // Still one dialog after two runs: the second found the .dbf and went straight to the table
    // window.
    EXPECT_EQ(windows.asked, 1);
    EXPECT_EQ(after, before);
    EXPECT_EQ(before, (std::vector<std::string>{"Achillea millefolium|r |2 ", "Betula pendula T1|  |+ "}));

    // Cancel erases the table in progress after its question.
    windows.work = [&](TableEntry &s) {
        scripted().answers = {true};
        EXPECT_TRUE(s.Cancel());
    };
    mainwin::ADDTABLE();
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_EQ(headers(), (std::vector<long>{38, 40}));
}

TEST_F(TableEntryTest, ATableOpenElsewhereIsNeitherResumedNorTouched)
{
    openDb();
    windows.choices = {AddTableChoice{1, "09", false}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"1"}, {});
        s.Close();
    };
    mainwin::ADDTABLE();
    const std::string file = workFile();
    // The index must exist beforehand, or finding it after the refused attempt would prove
    // nothing.
    ASSERT_TRUE(std::filesystem::exists(file + ".cdx"));
    ChildHold other([&](xbase::Workspace &ws) {
        ws.open(file + ".dbf", "other", {true, false});
        return true;
    });
    ASSERT_TRUE(other.held());
    // This function fails the test if it runs at all, since the table window must not open while
    // the other process has the file.
    windows.work = [](TableEntry &) { ADD_FAILURE() << "resumed"; };
    mainwin::ADDTABLE();
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"Unable to create " + file + ".dbf"});
    EXPECT_TRUE(std::filesystem::exists(file + ".cdx"));
    // The attempt ended before the Add_Table_Dialog, so no new table was begun over the one in
    // use.
    EXPECT_EQ(windows.asked, 1);
}

// Another process holds the lock of one of the tables the save writes: the provenance table
// as much as the relevés' own, since relevés without provenance records cannot be told apart.
class TableEntryLock : public TableEntryTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(TableEntryLock, LockHeldElsewhereWritesNothingAndKeepsTheTable)
{
    openDb();
    // Without an open provenance table the PwAdmin.dbf case would not exercise its lock.
    ASSERT_TRUE(admin.lOpen);
    const std::vector<std::string> provenance = records("PwAdmin.dbf");
    LockHolder holder(folder, GetParam());
    ASSERT_TRUE(holder.held());
    windows.choices = {AddTableChoice{2, "09", false}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"1", "2"}, {"+"});
        scripted().answers = {true, false}; // save it; no retry of the lock
        EXPECT_FALSE(s.Save());
        // A refused save leaves the session open, so the entered covers can still be kept by Close
        // or saved later.
        EXPECT_TRUE(s.isOpen());
        s.Close();
    };
    mainwin::ADDTABLE();
    EXPECT_EQ(headers(), (std::vector<long>{38, 40}));
    EXPECT_TRUE(speciesOf(41).empty());
    // The full records are compared, not their number, so a changed provenance record would be
    // noticed as well.
    EXPECT_EQ(records("PwAdmin.dbf"), provenance);
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_FALSE(std::filesystem::exists(workFile() + ".dbs"));
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{
                  "Unable to lock the database\r\nNo releve has been written, the table is kept"});
}

INSTANTIATE_TEST_SUITE_P(HeldTables, TableEntryLock,
                         testing::Values("pwhabita.dbf", "pwabund.dbf", "PwAdmin.dbf"), [](const auto &info) {
                             std::string name = info.param;
                             // The extension is cut off because a GoogleTest parameter name may
                             // not contain a dot: pwhabita.dbf becomes pwhabita.
                             return name.substr(0, name.find('.'));
                         });

TEST_F(TableEntryTest, FailedRenameCannotLeadToASecondSave)
{
    openDb();
    mainwin::setTableRename(&failingRename);
    windows.choices = {AddTableChoice{2, "09", false}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"1"}, {"+"});
        scripted().answers = {true};
        // Save returns true although the rename fails, because the relevés are already in the
        // database. A false here would invite the user to save them a second time.
        EXPECT_TRUE(s.Save());
    };
    mainwin::ADDTABLE();
    EXPECT_EQ(headers(), (std::vector<long>{38, 40, 41, 42}));
    const std::string file = workFile();
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{
                  "The releves have been written to the database, but the table could not be kept "
                  "as " +
                  file + ".dbs\r\nThe work table has been removed"});
    EXPECT_FALSE(std::filesystem::exists(file + ".dbf"));
    // The next "Add a table" starts a new one: nothing is left to save again.
    windows.work = nullptr;
    mainwin::ADDTABLE();
    // The second run asked again, so it did not resume. With the queue empty that dialog is
    // cancelled, and the headers stay at 41 and 42.
    EXPECT_EQ(windows.asked, 2);
    EXPECT_EQ(headers(), (std::vector<long>{38, 40, 41, 42}));
}

TEST_F(TableEntryTest, ASecondTableInTheLocalFolderStartsFromAFreshIndex)
{
    // The database's name has capitals; the index of the written table must not come back.
    openDb(false);
    windows.choices = {AddTableChoice{3, "09", false}, AddTableChoice{2, "01", true}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"=", "1"}, {"+"});
        scripted().answers = {true};
        EXPECT_TRUE(s.Save());
    };
    mainwin::ADDTABLE();
    std::vector<std::string> second;
    windows.work = [&](TableEntry &s) {
        second = shown(s);
        s.Close();
    };
    mainwin::ADDTABLE();
    // Two blank columns from the second choice, where the first table had three with covers: the
    // names are copied through the new index and the covers are not.
    EXPECT_EQ(second, (std::vector<std::string>{"Achillea millefolium|  |  ", "Betula pendula T1|  |  "}));
}

TEST_F(TableEntryTest, TwoDatabasesOfOneNameKeepSeparateTables)
{
    openDb(false);
    // Stored now because workFile follows the current entry, which belongs to the other database
    // further down.
    const std::string first = workFile();
    windows.choices = {AddTableChoice{1, "09", false}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"1"}, {});
        s.Close();
    };
    mainwin::ADDTABLE();
    ASSERT_TRUE(std::filesystem::exists(first + ".dbf"));
    database::CLOSEDATABASE();

    // A database of the same name in another grouping folder.
    open({{5}}, {}, {1, 1000}, "group/ops");
    entry->name = "Ops";
    EXPECT_NE(workFile(), first);
    // A different column count from the first table, so a wrongly resumed table would show as
    // nCols 1 instead of 2.
    windows.choices = {AddTableChoice{2, "09", false}};
    int nCols = 0;
    windows.work = [&](TableEntry &s) {
        nCols = s.nCols;
        s.Close();
    };
    mainwin::ADDTABLE();
    EXPECT_EQ(windows.asked, 2); // not resumed from the other database's table
    EXPECT_EQ(nCols, 2);
    EXPECT_TRUE(std::filesystem::exists(first + ".dbf"));
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbf"));
}

TEST_F(TableEntryTest, OutOfRangeMessages)
{
    struct Case {
        int level;
        std::string area;
        long high;
        int count;
        bool fits;
        std::string message;
        int attributes;
    };
    const std::string manager =
        "The releves will be out of range. Redefine minimum and maximum releve number";
    const std::string user = "The releves will be out of range\r\nPlease contact the manager to redefine "
                             "minimum and maximum releve number";
    // The highest relevé is 40, so three more end at 43: a limit of 42 refuses them and a limit of
    // 43 just fits. Level 0, or level 1 in a private area, gets the manager's text and the
    // attributes dialog; level 1 elsewhere gets the other text and no dialog. A count of 0 is
    // refused before the range matters.
    const Case cases[] = {
        {0, "", 1000, 0, false, "Number of releves must be > than 0", 0},
        {0, "", 42, 3, false, manager, 1},
        {1, "", 42, 3, false, user, 0},
        {1, "P", 42, 3, false, manager, 1},
        {1, "", 43, 3, true, "", 0},
    };
    openDb(false);
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.goTop();
    // The check needs the highest relevé number but must leave the user's current record in place;
    // this is compared after each case.
    const uint32_t at = hab.recNo();
    for (const Case &c : cases) {
        access().nLevel = c.level;
        entry->area = c.area;
        entry->allowed = {1, c.high};
        // The log and the counter would otherwise carry the messages and dialogs of earlier cases
        // into this one.
        scripted().log.clear();
        commands.attributes = 0;
        // The result is true when the relevés fit, the opposite of what the name suggests.
        EXPECT_EQ(mainwin::OUTOFRANGE(c.count), c.fits) << c.level << c.area << c.high;
        EXPECT_EQ(scripted().texts("alert"),
                  c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        EXPECT_EQ(commands.attributes, c.attributes);
        EXPECT_EQ(hab.recNo(), at);
    }
}

TEST_F(TableEntryTest, RangeIsCheckedAgainAtSave)
{
    openDb();
    windows.choices = {AddTableChoice{3, "09", false}};
    windows.work = [&](TableEntry &s) {
        fill(s, {"1"}, {});
        entry->allowed = {1, 42}; // the numbers grew meanwhile
        scripted().answers = {true};
        // The dialog's check passed under the limit of 1000, but at save 40 plus 3 columns gives
        // 43, above 42. The attributes dialog is offered once and changes nothing, so Save gives
        // up before writing and the table stays for a later try.
        EXPECT_FALSE(s.Save());
        s.Close();
    };
    mainwin::ADDTABLE();
    EXPECT_EQ(headers(), (std::vector<long>{38, 40}));
    EXPECT_TRUE(std::filesystem::exists(workFile() + ".dbf"));
    EXPECT_EQ(commands.attributes, 1);
}

TEST_F(TableEntryTest, NoPermissionNoTable)
{
    openDb(false);
    access().nLevel = 3;
    mainwin::ADDTABLE();
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{"You have NO permission to add releves to the database OPS"});
    // The permission is checked before the dialog, so the user is not asked for a table that could
    // not be saved.
    EXPECT_EQ(windows.asked, 0);
}

} // namespace
