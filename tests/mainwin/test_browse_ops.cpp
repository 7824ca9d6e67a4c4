// The browse operations on header records and whole relevés: column paste, header copy and
// paste, and relevé copy with its range check and its three locks.
#include "mainwin/test_browse_ops_env.h"

#include "database/remarks.h"
#include "mainwin/browse_paste.h"

using namespace browse_ops_test;

namespace
{

// A header table of its own for the paste cases, open as "hab" on one relevé.
void openPasteTable()
{
    // The table is made anew on each call, and every field but the number stays blank. It is
    // closed after filling and then opened as "hab", the alias that the paste works on. The fields
    // differ in type, width and decimals so that one clipboard text can be tried against several.
    const std::string path = core::GLOBAL::TempFolder() + "paste.dbf";
    std::filesystem::remove(path);
    xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0},
                                   {"LNG", 'N', 12, 7},
                                   {"XCOORD", 'N', 10, 2},
                                   {"SMALL", 'N', 3, 0},
                                   {"GRID", 'C', 8, 0},
                                   {"TEXT", 'C', 20, 0}});
    auto t = xbase::DbfTable::open(path, {false, false});
    t->appendBlank();
    t->put(0, Value::number(1, 6));
    t->close();
    ASSERT_TRUE(core::OPENDBASE(path, "hab"));
}

// Returns the field's bytes at full width, padding included, so the expected texts check alignment
// and decimals too. Going to record 1 first makes the result independent of where the paste left
// the table.
std::string stored(const std::string &field)
{
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.goTo(1);
    return std::string(hab.table().raw(hab.fieldIndex(field)));
}

} // namespace

// The messages and questions of the program are answered by a script and logged by kind, so the
// tests can check what the user would have been told as well as what was stored.
struct BrowseOps : ::testing::Test, OpsEnv {
};

TEST_F(BrowseOps, PasteIntoColumnStoresTheValueTheFieldTakes)
{
    openPasteTable();
    scripted().log.clear();
    // LONG and X take the part before the colon, LAT and Y the part after it, and a decimal comma
    // counts as a point: "5,123:52,456" gives 5.123 and 52.456. A numeric field rounds to its
    // decimals, so 12.6 in SMALL becomes 13.
    struct Case {
        const char *kind;
        const char *field;
        const char *clip;
        const char *stored;
    } cases[] = {
        {"LONG", "LNG", "PlotwiseLongLat_5,123:52,456", "   5.1230000"},
        {"LAT", "LNG", "PlotwiseLongLat_5,123:52,456", "  52.4560000"},
        {"X", "XCOORD", "PlotwiseXY_155000.5:463000,25", " 155000.50"},
        {"Y", "XCOORD", "PlotwiseXY_155000.5:463000,25", " 463000.25"},
        {"LONG", "LNG", "PlotwiseLongLat_5.1abc:52", "   5.1000000"},      // Val's prefix
        {"LAT", "LNG", "PlotwiseLongLat_nothing", "   0.0000000"},           // no ":" part
        {"Y", "XCOORD", "PlotwiseXY_1:  -12.004", "    -12.00"},             // leading blanks
        {"GRID", "GRID", "Plotwise5KmGrid_E39N32", "E39N32  "},
        {"GRID", "GRID", "Plotwise10KmGrid_E039N032_x", "E039N032"},         // cut to the width
        {"GRID", "TEXT", "PlotwiseKmGrid_a_b", "a_b                 "},     // after the first "_"
        {"LONG", "TEXT", "PlotwiseLongLat_5,123:52,456", "5.123               "},
        {"GRID", "SMALL", "PlotwiseKmGrid_12.6", " 13"},
    };
    // All cases write to the same record, so a later case also shows that it replaces the value an
    // earlier one left in that field.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.clip);
        EXPECT_TRUE(mainwin::PasteIntoColumn(c.field, c.clip, c.kind));
        EXPECT_EQ(stored(c.field), c.stored);
    }
    EXPECT_TRUE(scripted().texts("alert").empty());
}

TEST_F(BrowseOps, APasteTheFieldCannotHoldWritesNothing)
{
    openPasteTable();
    const std::string before = stored("SMALL");
    // 155000 needs six digits and SMALL has room for three; the paste is refused as a whole and
    // not cut, unlike a text that is too long.
    EXPECT_FALSE(mainwin::PasteIntoColumn("SMALL", "PlotwiseXY_155000:1", "X"));
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"An error occurd while pasting"});
    EXPECT_EQ(stored("SMALL"), before);
}

TEST_F(BrowseOps, PasteItemsFollowTheClipboardsBeginning)
{
    using Items = std::vector<std::pair<std::string, std::string>>;
    // Coordinates offer two items, one for each half of the text, and a grid code offers one. The
    // bare "Plotwise" offers none, so the shared beginning alone isn't enough. The item texts are
    // compared letter by letter, spelling included.
    struct Case {
        const char *clip;
        Items items;
    } cases[] = {
        {"PlotwiseXY_1:2",
         {{"Past X-coordinate from MapViewer into column 'Col'", "X"},
          {"Past Y-coordiante from MapViewer into column 'Col'", "Y"}}},
        {"PlotwiseKmGrid_A", {{"Past grid code (1x1 km)) from MapViewer into column 'Col'", "GRID"}}},
        {"Plotwise5KmGrid_A", {{"Past grid code (5x5 km)) from MapViewer into column 'Col'", "GRID"}}},
        {"Plotwise10KmGrid_A", {{"Past grid code (10x10km) from MapViewer into column 'Col'", "GRID"}}},
        {"PlotwiseLongLat_1:2",
         {{"Past Longitude from Google Maps into column 'Col'", "LONG"},
          {"Past Latitude from Google Maps into column 'Col'", "LAT"}}},
        {"Plotwise", {}},
        {"something else", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mainwin::pasteItems(c.clip, "Col"), c.items) << c.clip;
}

TEST_F(BrowseOps, CopyReleveGivesTheNextNumberWithTheSameData)
{
    // Fills the header's own 56 characters, so that the pieces given with it are the continuation
    // in the remarks table.
    const std::string longRemarks = std::string(56, 'r');
    open({{7, longRemarks, {"piece one................", "piece two"}}, {120, "short"}},
         {{7, 10, "r ", 1}, {7, 11, "+ ", 2}, {7, 12, "1 ", 0}, {120, 13, "2 ", 1}});
    go(7);
    FakeHost host;
    scripted().answers = {true};
    // The new number follows the highest in the database and not the copied one: 120 gives 121,
    // although relevé 7 is copied and 8 is free.
    EXPECT_EQ(mainwin::CopyReleve(host), 121);
    EXPECT_EQ(scripted().texts("noyes"), std::vector<std::string>{"Are you sure you want to copy releve 7"});
    EXPECT_EQ(scripted().texts("info"), std::vector<std::string>{"The new releve has number 121"});
    EXPECT_EQ(host.defOrdFilt, 1);
    EXPECT_EQ(long(core::workspace().area("hab").get("RELEVE_NR").num()), 121);
    // The tables are closed before their files are read, so the comparison sees what reached the
    // disk.
    database::CLOSEDATABASE(true);
    admin.Close();

    const auto header7 = rowsOf("pwhabita.dbf", 7);
    ASSERT_EQ(header7.size(), 1u);
    // The relevés differ in number, so these comparisons can hold only because rowsOf leaves the
    // number out of its rows.
    EXPECT_EQ(rowsOf("pwhabita.dbf", 121), header7);
    EXPECT_EQ(rowsOf("pwabund.dbf", 121), rowsOf("pwabund.dbf", 7));
    // The counts keep two empty results from passing as equal.
    EXPECT_EQ(rowsOf("pwabund.dbf", 121).size(), 3u);
    EXPECT_EQ(rowsOf("remarks.dbf", 121), rowsOf("remarks.dbf", 7));
    EXPECT_EQ(rowsOf("remarks.dbf", 121).size(), 2u);
    EXPECT_EQ(rowsOf("PwAdmin.dbf", 121).size(), 1u);
}

TEST_F(BrowseOps, ACopyOutOfRangeAsksNothingAndWritesNothing)
{
    struct Case {
        core::ReleveRange allowed;
        std::string message;
    } cases[] = {
        {{1, 120}, "The new releve number is out of range\r\nRedefine the range first"},
        {{0, 0}, "You must define the range for releves first"},
    };
    // In the first case the next number, 121, lies just past the upper limit of 120; in the second
    // no range is set. Both are refused before the question is asked, so no answer is scripted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        open({{7}, {120}}, {{7, 10, "r ", 1}}, c.allowed);
        go(7);
        const auto before = snapshot(folder);
        FakeHost host;
        scripted().log.clear();
        EXPECT_EQ(mainwin::CopyReleve(host), 0);
        EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{c.message});
        EXPECT_TRUE(scripted().texts("noyes").empty());
        database::CLOSEDATABASE(true);
        admin.Close();
        EXPECT_EQ(snapshot(folder), before);
        // The next case opens a database of its own, so the folder goes once its tables are closed
        // and compared.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(BrowseOps, ACopyThatCannotTakeAllThreeLocksWritesNothingAndHoldsNone)
{
    open({{7, "", {"piece"}}, {120}}, {{7, 10, "r ", 1}});
    go(7);
    {
        // Holding one table is enough to make the copy fail. The snapshot is taken with the holder
        // in place, and the inner block ends its hold before the last check; a lock found there
        // could only be one that the failed copy kept.
        LockHolder holder(folder, "remarks.dbf");
        ASSERT_TRUE(holder.held());
        const auto before = snapshot(folder);
        FakeHost host;
        scripted().answers = {true, false}; // copy: Yes; NETLOCK's "Retry ?": No
        EXPECT_EQ(mainwin::CopyReleve(host), 0);
        EXPECT_EQ(scripted().texts("yesno"), std::vector<std::string>{"Can not lock file. Retry ?"});
        EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"Unable to lock the database"});
        EXPECT_EQ(snapshot(folder), before);
    }
    EXPECT_TRUE(tablesFree(folder, true));
}

TEST_F(BrowseOps, PasteHeaderCopiesEverythingButTheNumberAndRecordsTheChange)
{
    // 82 characters: 56 for the header, one full piece of 25, and a last piece of one character,
    // so the copy has to cross both boundaries.
    const std::string remarks = std::string(56, 'a') + std::string(25, 'b') + "c";
    open({{7, remarks.substr(0, 56), {remarks.substr(56, 25), "c"}}, {120, "old"}}, {});
    go(7);
    const xbase::Array copied = mainwin::CopyHeader();
    ASSERT_EQ(copied.size(), core::workspace().area("hab").table().fieldCount() + 0u);
    // The copied array has one element per header field, but this one carries the whole remarks
    // and not only the 56 characters the header stores. PasteHeader can therefore write the
    // continuation rows without going back to relevé 7.
    EXPECT_EQ(copied[35].str(), remarks);
    go(120);
    EXPECT_TRUE(mainwin::PasteHeader(copied));
    EXPECT_EQ(database::GETREMARKS(), remarks);
    database::CLOSEDATABASE(true);
    admin.Close();
    auto header = rowsOf("pwhabita.dbf", 120);
    // Equal rows also mean that the remark "old" of relevé 120 is gone, not added to.
    EXPECT_EQ(header, rowsOf("pwhabita.dbf", 7));
    EXPECT_EQ(rowsOf("remarks.dbf", 120), rowsOf("remarks.dbf", 7));
    const auto adminRows = rowsOf("PwAdmin.dbf", 120);
    ASSERT_EQ(adminRows.size(), 1u);
    EXPECT_NE(value(adminRows[0], "MOD_USER"), "");
}
