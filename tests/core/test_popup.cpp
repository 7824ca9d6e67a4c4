// Popup-list look-ups, the incremental search of the pick list, and the second set of
// database tables with the identification results.
#include "core/dbfaccess.h"
#include "core/popup.h"
#include "test_popup_tables.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace popup_test;
using core::INCSEARCH;

namespace
{

// ---- INCSEARCH ----------------------------------------------------------------------------

const std::vector<std::string> kDescriptions = {
    "Grassland", "Heath", "Dune grassland", "Heathland forest", "Bog", "heather moor", "Hay meadow",
    "(Alno-Padion) fragment", "\"Open\" water", "& others", "! marked"};

// A key without a match expects nullopt; rows count from 0 in kDescriptions.
struct SearchStep {
    int key;
    std::optional<size_t> row; // what the key highlights
};
struct SearchCase {
    const char *name;
    std::vector<SearchStep> steps;
    std::string text; // the search text at the end
};

// Short names keep the key scripts below readable; both are int codes passed through the same
// key() call as typed characters.
constexpr int BS = INCSEARCH::kBackspace;
constexpr int SP = INCSEARCH::kSpace;

class IncSearch : public ::testing::TestWithParam<SearchCase>
{
};

// Replays one script on a fresh search object. The highlight is compared after each key, the text
// just once at the end, so a rejected character shows up as a text shorter than the keys typed.
TEST_P(IncSearch, HighlightsAndKeepsText)
{
    INCSEARCH search(kDescriptions);
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const SearchStep &step = GetParam().steps[i];
        EXPECT_EQ(search.key(step.key), step.row) << "step " << i << " key " << step.key;
    }
    EXPECT_EQ(search.text(), GetParam().text);
}

// Expected rows follow from the order of kDescriptions. "heath" still fits row 1, but "heathe"
// skips rows 1 and 3 and lands on 5. With "he" the space bar goes 1, 3, 5 and then finds nothing:
// it doesn't wrap round, and the text stays "he". In "b", "x", "o" the x matches nothing and is
// dropped, so the o extends "b" to "bo". GoogleTest builds the test names from the case names,
// which must therefore be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, IncSearch,
    ::testing::Values(
        SearchCase{"FirstDescriptionThatBegins", {{'h', 1}, {'e', 1}, {'a', 1}}, "hea"},
        SearchCase{"CaseIgnored", {{'H', 1}, {'E', 1}, {'A', 1}, {'T', 1}, {'H', 1}, {'E', 5}}, "heathe"},
        SearchCase{"NoMatchLeavesTextUnchanged", {{'b', 4}, {'x', std::nullopt}, {'o', 4}}, "bo"},
        SearchCase{"SpaceJumpsToTheNextMatch",
                   {{'h', 1}, {'e', 1}, {SP, 3}, {SP, 5}, {SP, std::nullopt}, {SP, std::nullopt}},
                   "he"},
        SearchCase{"SpaceWithoutTextDoesNothing", {{SP, std::nullopt}, {'g', 0}}, "g"},
        // Backspace sends the next jump back to the start, which it leaves out.
        SearchCase{"BackspaceRestartsTheJumps",
                   {{'h', 1}, {'e', 1}, {SP, 3}, {SP, 5}, {BS, std::nullopt}, {SP, 1}, {SP, 3}},
                   "h"},
        SearchCase{"BackspaceOnEmptyText", {{BS, std::nullopt}, {'d', 2}}, "d"},
        // Punctuation is typed text like any other character.
        SearchCase{"Punctuation",
                   {{'(', 7}, {'a', 7}, {'l', 7}, {BS, std::nullopt}, {BS, std::nullopt}, {BS, std::nullopt},
                    {'"', 8}, {'o', 8}, {BS, std::nullopt}, {BS, std::nullopt}, {'&', 9}, {BS, std::nullopt},
                    {'!', 10}},
                   "!"},
        // Control keys never search.
        SearchCase{"ControlKeysIgnored", {{'h', 1}, {9, std::nullopt}, {13, std::nullopt}, {27, std::nullopt}},
                   "h"},
        SearchCase{"AnsiCharacter", {{0xE9, std::nullopt}, {'d', 2}, {'u', 2}}, "du"}),
    [](const auto &info) { return std::string(info.param.name); });

// The label fills the text up to ten places, so "he" gets eight points, and the hint follows once
// there is text. The hint doesn't depend on a further match: the second object has a single
// description and shows it too.
TEST(IncSearchLabel, PadsWithPointsAndHintsAtSpace)
{
    INCSEARCH search(kDescriptions);
    EXPECT_EQ(search.label(), "..........");
    search.key('h');
    search.key('e');
    EXPECT_EQ(search.label(), "he........ (Press Space bar to jump to the next matching item)");
    // A text longer than ten characters is shown whole.
    INCSEARCH longer({"heathlandforest"});
    // Eleven characters, one more than the padded width. Each prefix has to match the description,
    // because a character that matches nothing would not be added to the text.
    for (char c : std::string("heathlandfo"))
        longer.key(c);
    EXPECT_EQ(longer.label(), "heathlandfo (Press Space bar to jump to the next matching item)");
    // A reset takes away the hint together with the text.
    longer.reset();
    EXPECT_EQ(longer.label(), "..........");
}

// ---- AGETSTRING -------------------------------------------------------------------------------

class PopupLookup : public ::testing::Test
{
  protected:
    // List n is element n - 1 of aHelpLst. A row holds the code, the description and, in some
    // rows, an extra text. The codes are chosen to collide: "10" stands before "1 ", and "AB"
    // before "ABC".
    PopupLookup()
    {
        lists.global->aHelpLst = {
            {row({"01", "Braun-Blanquet", "BB"})},
            // Ordered by description: "10" comes before "1".
            {row({"10", "Ten", "x10  "}),
             row({"1 ", "One", "x1  "}),
             {text("12"), text("Twelve"), number(3)},
             row({"AB", "Alpha"}),
             row({"ABC", "Alphabet", "abc"}),
             {xbase::Value::number(7, 2), text("Seven")}}, // a code kept as a number
        };
    }
    // GoogleTest builds a new fixture for each test, so a test may overwrite the lists without
    // affecting the others.
    PopupEnv lists;
};

// An exact code wins even when a longer one stands earlier: "1" gives One although the row of "10"
// comes first. Trailing blanks don't count, neither in the stored "1 " nor in the requested "1
// ". Without a match AGETSTRING hands back the code as it was given, blanks included, while
// AGETSTRINGEX gives an empty text.
TEST_F(PopupLookup, ExactCodeBeforeLongerCodes)
{
    struct Case {
        std::string code;
        std::string description; // AGETSTRING
        std::string described;   // AGETSTRINGEX
        std::string extra;       // "-" when left as it was
    };
    const Case cases[] = {
        {"1", "One", "One", "x1"},
        {"1   ", "One", "One", "x1"},
        {"10", "Ten", "Ten", "x10"},
        {"12", "Twelve", "Twelve", "-"}, // a third column that is no text
        {"A", "Alpha", "Alpha", "-"},    // no code is "A": the first that begins with it
        {"ABC", "Alphabet", "Alphabet", "abc"},
        {"7", "Seven", "Seven", "-"},
        {"Z", "Z", "", "-"},
        {"", "", "", "-"},
        {"   ", "   ", "", "-"},
        {" 1", " 1", "", "-"}, // a code is compared from its first byte
    };
    for (const Case &c : cases) {
        // The "-" tells an extra text that was never written from one that was set to empty.
        std::string extra = "-", extraEx = "-";
        EXPECT_EQ(core::AGETSTRING(2, c.code, &extra), c.description) << "'" << c.code << "'";
        EXPECT_EQ(core::AGETSTRINGEX(2, c.code, &extraEx), c.described) << "'" << c.code << "'";
        EXPECT_EQ(extra, c.extra) << "'" << c.code << "'";
        EXPECT_EQ(extraEx, c.extra) << "'" << c.code << "'";
    }
}

// With no code equal to "1", both "10" and "11" begin with it, and the first in list order is
// taken.
TEST_F(PopupLookup, PrefixOnlyWhenNoCodeIsExact)
{
    lists.global->aHelpLst[1] = {row({"10", "Ten"}), row({"11", "Eleven"}), row({"2", "Two"})};
    EXPECT_EQ(core::AGETSTRING(2, "1"), "Ten");
    EXPECT_EQ(core::AGETSTRINGEX(2, "1"), "Ten");
}

TEST_F(PopupLookup, ListThatDoesNotExist)
{
    // The fixture has two lists, so 0 and 3 are the numbers just outside the valid range. The
    // result is the same as for an unknown code: the code itself from one function, an empty text
    // from the other.
    for (int list : {0, -1, 3, 99}) {
        EXPECT_EQ(core::AGETSTRING(list, "01"), "01") << list;
        EXPECT_EQ(core::AGETSTRINGEX(list, "01"), "") << list;
    }
    EXPECT_EQ(core::AGETSTRING(1, "01"), "Braun-Blanquet");
}

TEST_F(PopupLookup, TitleIsTheFilesRowOfTheList)
{
    // The last argument is ARRAY_POS, and that is what the list number is matched with, not the
    // row's own number: list 1 finds row 6. The title comes from the description, so "Cover
    // scales" and not "pwscale".
    lists.global->aFiles = {filesRow(1, "dbasedic", "Dictionary", 0),
                            filesRow(5, "pwrefenc", "REFERENCES", 0),
                            filesRow(6, "pwscale", "Cover scales", 1), filesRow(7, "authors", "authors", 2)};
    EXPECT_EQ(core::listTitle(1), "Cover scales");
    EXPECT_EQ(core::listTitle(2), "authors");
    EXPECT_EQ(core::listTitle(3), "");
}

// ---- OPENSECOND / OPENASSOCIA --------------------------------------------------------------

const xbase::DbStruct kHabita = {{"RELEVE_NR", 'N', 6, 0}, {"COVERSCALE", 'C', 2, 0}};
// The field order matters to makeDatabase, which fills species number and layer by position (1 and
// 3). The widths 6 and 5 also shape the key sought in the test of the four tables.
const xbase::DbStruct kAbund = {
    {"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}, {"COVER_CODE", 'C', 2, 0}, {"LAYER", 'N', 1, 0}};
const xbase::DbStruct kRemarks = {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}};
const xbase::DbStruct kAdmin = {{"RELEVE_NR", 'N', 6, 0}, {"GUID", 'C', 38, 0}};

// Bit flags, so that a test can leave out a table by combining the others; all is 1 + 2 + 4 + 8.
enum Tables { habita = 1, abund = 2, remarks = 4, admin = 8, all = 15 };

// A database folder with the tables asked for; every table holds relevés 7 and 3 and a
// deleted relevé 5. The provenance table is spelled as Windows left it.
std::string makeDatabase(const std::string &folder, int tables, double firstReleve = 7)
{
    // The folder must end with a slash, since the file names are appended to it directly.
    std::filesystem::create_directories(folder);
    // Records are written as 7, 3, 5, out of numeric order, so that a walk giving 3, 7 can only
    // come from an index order that also hides the deleted 5. The resize pads the row with nil
    // values, which makeTable leaves blank.
    auto rows = [&](size_t width) {
        std::vector<TableRow> out;
        for (double r : {firstReleve, 3.0, 5.0}) {
            TableRow t{{number(r)}, r == 5};
            t.values.resize(width);
            out.push_back(t);
        }
        return out;
    };
    if (tables & habita) makeTable(folder + "pwhabita.dbf", kHabita, rows(2));
    if (tables & abund) {
        // Abundance records need a species number as well, because the test seeks on relevé and
        // species together.
        auto r = rows(4);
        for (auto &t : r)
            t.values[1] = number(100), t.values[3] = number(1);
        makeTable(folder + "pwabund.dbf", kAbund, r);
    }
    if (tables & remarks) makeTable(folder + "remarks.dbf", kRemarks, rows(2));
    if (tables & admin) makeTable(folder + "PWADMIN.DBF", kAdmin, rows(2));
    return folder;
}

// Relevé numbers in the area's controlling order.
std::vector<int> walk(const std::string &alias)
{
    // The alias must be open already; its case doesn't matter, as the tests pass lower case while
    // the workspace lists upper case.
    xbase::WorkArea &a = core::workspace().area(alias);
    std::vector<int> out;
    for (a.goTop(); !a.eof(); a.skip())
        out.push_back(int(a.get("RELEVE_NR").num()));
    return out;
}

class SecondDatabase : public ::testing::Test
{
  protected:
    // Ends with the slash that makeDatabase relies on.
    std::string folder(const std::string &name) { return lists.env.root.path() + "data/" + name + "/"; }
    // Read-only is the default here; the second argument of OPENSECOND is true in all these tests.
    bool open(const std::string &path, std::string &error, bool readOnly = true)
    {
        return core::OPENSECOND(path, true, readOnly, error);
    }
    PopupEnv lists;
};

// makeDatabase asks for no tags, so the orders found here come from the opening itself.
TEST_F(SecondDatabase, OpensTheFourTablesWithTheirTags)
{
    const std::string db = makeDatabase(folder("Dunes"), all);
    std::string error;
    // The folder is accepted with and without its final slash.
    for (const std::string &path : {db, db.substr(0, db.size() - 1)}) {
        ASSERT_TRUE(open(path, error)) << path;
        EXPECT_EQ(error, "");
        EXPECT_EQ(core::workspace().aliases(),
                  (std::vector<std::string>{"_HAB", "_ABU", "_REM", "_ADMIN01"}));
        for (const char *alias : {"_hab", "_rem", "_admin01"}) {
            xbase::WorkArea &a = core::workspace().area(alias);
            EXPECT_EQ(a.orderName(1), "RELEVE_NR") << alias;
            EXPECT_TRUE(a.table().readOnly()) << alias;
            // The tags leave deleted relevés out and order by number.
            EXPECT_EQ(walk(alias), (std::vector<int>{3, 7})) << alias;
        }
        // Checked apart from the others because it has a second tag.
        xbase::WorkArea &abu = core::workspace().area("_abu");
        EXPECT_EQ(abu.orderName(1), "RELEVE_NR");
        EXPECT_EQ(abu.orderName(2), "SPECIES_NR");
        // The key joins both numbers at their field widths: 7 in six places and 100 in five,
        // eleven characters in all.
        EXPECT_TRUE(abu.seek(text("     7  100")));
        // Closed so that the second pass has to open all four again to give the same alias list.
        for (const char *alias : {"_hab", "_abu", "_rem", "_admin01"})
            core::workspace().close(alias);
    }
}

// The alias is that of the provenance object with an underscore in front: "admin02" becomes
// "_ADMIN02".
TEST_F(SecondDatabase, TheProvenanceTableTakesTheAliasOfTheProvenanceObject)
{
    // Another database's provenance table holds "admin01": the object moved on to the next.
    struct Admin : core::AdminPort {
        std::string provenanceTable() const override { return "PwAdmin"; }
        std::string provenanceAlias() const override { return "admin02"; }
    } admin;
    core::installAdmin(&admin);
    const std::string db = makeDatabase(folder("Dunes"), all);
    std::string error;
    const bool opened = open(db, error);
    // The object is local to this test, so it is uninstalled before the assertion: a failing
    // ASSERT_TRUE returns at once and would leave a pointer to a destroyed object installed.
    core::installAdmin(nullptr);
    ASSERT_TRUE(opened);
    EXPECT_EQ(core::workspace().aliases(), (std::vector<std::string>{"_HAB", "_ABU", "_REM", "_ADMIN02"}));
    EXPECT_EQ(walk("_admin02"), (std::vector<int>{3, 7}));
}

TEST_F(SecondDatabase, WritableWhenAsked)
{
    const std::string db = makeDatabase(folder("Dunes"), all);
    std::string error;
    ASSERT_TRUE(open(db, error, false));
    EXPECT_FALSE(core::workspace().area("_hab").table().readOnly());
}

// The tables open in the order habita, abund, remarks, admin, and those opened before the missing
// one stay open. Without abund just "_HAB" is left, though remarks and admin exist. The error text
// is set for the provenance table alone; for habita and abund the caller's text stays as it was.
TEST_F(SecondDatabase, StopsAtTheFirstTableMissing)
{
    struct Case {
        int tables;
        std::vector<std::string> open;
        std::string error;
    };
    const Case cases[] = {
        {habita | abund | remarks, {"_HAB", "_ABU", "_REM"}, "Unable to open Admin table"},
        {habita | remarks | admin, {"_HAB"}, "as before"},
        {abund | remarks | admin, {}, "as before"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A new folder for each case, so that no table of an earlier case can fill the gap.
        const std::string db = makeDatabase(folder("db" + std::to_string(++n)), c.tables);
        std::string error = "as before";
        EXPECT_FALSE(open(db, error)) << n;
        EXPECT_EQ(error, c.error) << n;
        EXPECT_EQ(core::workspace().aliases(), c.open) << n;
        // Closes what the failed opening left behind; otherwise the next alias list would start
        // with it.
        core::resetWorkspace();
    }
}

TEST_F(SecondDatabase, ProvenanceAliasAlreadyOpenIsReplaced)
{
    // The older table holds 40, 3 and the deleted 5, so a walk over it would give 3, 40. Getting
    // 3, 7 shows that the alias now belongs to the new database.
    const std::string older = makeDatabase(folder("Older"), admin, 40);
    ASSERT_TRUE(core::OPENDBASE(older + "PwAdmin", "_admin01"));
    const std::string db = makeDatabase(folder("Dunes"), all);
    std::string error;
    ASSERT_TRUE(open(db, error));
    EXPECT_EQ(walk("_admin01"), (std::vector<int>{3, 7}));
}

TEST_F(SecondDatabase, IdentificationResults)
{
    const std::string first = folder("First"), second = folder("Second"), none = folder("None");
    const xbase::DbStruct associa = {{"RELEVE_NR", 'N', 6, 0}, {"ASSOCIA_01", 'C', 10, 0}};
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    std::filesystem::create_directories(none);
    // Stored as 2, 1, so that the walk giving 1, 2 proves the tag is in use.
    makeTable(first + "associa.dbf", associa, {{{number(2), text("16Aa")}}, {{number(1), text("14Bb")}}});
    makeTable(second + "ASSOCIA.DBF", associa,
              {{{number(9), text("5Ba")}}, {{number(8), text("5Ab")}, true}});

    ASSERT_TRUE(core::OPENASSOCIA(first));
    xbase::WorkArea *ass = core::workspace().find("ass");
    ASSERT_NE(ass, nullptr);
    EXPECT_EQ(ass->orderName(1), "RELEVE_NR");
    EXPECT_TRUE(ass->table().readOnly());
    EXPECT_EQ(walk("ass"), (std::vector<int>{1, 2}));

    // The next database's results replace the open ones; the tag has no FOR condition, but
    // deleted records stay hidden.
    ASSERT_TRUE(core::OPENASSOCIA(second));
    EXPECT_EQ(walk("ass"), (std::vector<int>{9}));

    // A folder without results fails and still closes the earlier ones, so results of another
    // database can't be taken for this one's.
    EXPECT_FALSE(core::OPENASSOCIA(none));
    EXPECT_EQ(core::workspace().find("ass"), nullptr);

    ASSERT_TRUE(core::OPENASSOCIA(first));
    core::CLOSEASSOCIA();
    EXPECT_EQ(core::workspace().find("ass"), nullptr);
    // Closing again with nothing open must do no harm.
    core::CLOSEASSOCIA();
}

} // namespace
