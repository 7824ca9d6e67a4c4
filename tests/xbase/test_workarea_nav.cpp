// Work-area navigation: natural and tag order, scopes, filters, hidden deleted records, seeks,
// EOF/BOF edges and key numbers, over one small species table.
#include <gtest/gtest.h>

#include "workarea_test_util.h"
#include "xbase/cdx_tag.h"
#include "xbase/error.h"
#include "xbase/keep_place.h"

using namespace xbase;
using watest::Row;

namespace
{

// Over watest::kRows: in tag "releve_nr" (FOR ! Deleted()) the order is 2 6 5 8 1 4; in
// "species" (no FOR) 7 4 3 2 5 6 1 8; in "combined" (numeric, descending) 4 7 1 8 5 6 2 3.
using watest::kRows;

// Builds the table and its three tags afresh for each test, so a test may change order, scope,
// filter or record freely. Members are destroyed in reverse order, so ws goes before dir, and the
// work area is gone before the directory object it lives in.
class WorkAreaNav : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        watest::makeSpeciesTable(dir.path("pwabund.dbf"), kRows);
        area = &ws.open(dir.path("pwabund.dbf"), "abu", {false, false});
        const std::string bag = dir.path("pwabund.cdx");
        ASSERT_TRUE(area->createTag(bag, {"releve_nr", watest::kReleveKey, "! Deleted()"}));
        ASSERT_TRUE(area->createTag(bag, {"species", "str(species_nr, 5)", ""}));
        // The key packs three fields into one number: releve 2, species 300, layer 1 gives 20000 +
        // 3000 + 1 = 23001. The last flag makes the tag descending, so larger numbers come first.
        ASSERT_TRUE(area->createTag(
            bag, {"combined", "releve_nr * 10000 + species_nr * 10 + layer", "", false, true}));
        // Creating a tag can leave it in control, so natural order is set here as the common
        // starting point.
        area->setOrder(size_t{0});
    }

    dbftest::TempDir dir;
    Workspace ws;
    WorkArea *area = nullptr;
};

// One walk: the settings to apply, then the records that must be visited, in order. An absent
// scope value leaves that side open.
struct WalkCase {
    const char *name;
    const char *order; // "" natural
    bool showDeleted;
    const char *filter;
    std::optional<Value> scopeTop, scopeBottom;
    std::vector<uint32_t> expected;
    // Counts the keys of the order inside its scope, not the records shown. Filters and hidden
    // deleted records do not lower it: natural order shows six records but counts 8. Only a FOR
    // condition or a scope does.
    uint64_t keyCount;
};

TEST_F(WorkAreaNav, WalksEveryOrderScopeAndFilterBothWays)
{
    auto c = [](const char *s) { return Value::character(s); };
    auto n = [](double v) { return Value::number(v); };
    // Character scope values work as prefixes: "     2" at both ends takes in each key that starts
    // with it, records 5, 8 and 1. In the descending tag the top is the larger number, so 23001
    // comes before 12001.
    const std::vector<WalkCase> cases = {
        {"natural, deleted hidden", "", false, "", {}, {}, {1, 2, 4, 5, 6, 8}, 8},
        {"natural, deleted shown", "", true, "", {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
        {"tag with FOR", "releve_nr", false, "", {}, {}, {2, 6, 5, 8, 1, 4}, 6},
        {"scope on one releve", "releve_nr", false, "", c("     2"), c("     2"), {5, 8, 1}, 3},
        {"scope top only", "releve_nr", false, "", c("     2"), {}, {5, 8, 1, 4}, 4},
        {"scope bottom only", "releve_nr", false, "", {}, c("     1"), {2, 6}, 2},
        {"scope between keys", "releve_nr", false, "", c("     1  150"), c("     2  200"), {6, 5}, 2},
        {"empty scope", "releve_nr", false, "", c("     9"), c("     9"), {}, 0},
        {"tag without FOR, deleted shown", "species", true, "", {}, {}, {7, 4, 3, 2, 5, 6, 1, 8}, 8},
        {"tag without FOR, deleted hidden", "species", false, "", {}, {}, {4, 2, 5, 6, 1, 8}, 8},
        {"filter text, natural", "", false, "cover_code = '1'", {}, {}, {1, 6, 8}, 8},
        {"filter text in tag order", "releve_nr", false, "layer = 1", {}, {}, {2, 6, 5, 1}, 6},
        {"filter refusing all", "releve_nr", false, ".F.", {}, {}, {}, 6},
        {"descending numeric tag", "combined", false, "", {}, {}, {4, 1, 8, 5, 6, 2}, 8},
        {"descending with scope", "combined", true, "", n(23001), n(12001), {1, 8, 5, 6}, 4},
    };
    for (const WalkCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        // The setting belongs to the workspace and outlasts a case, so each case sets it anew.
        ws.setDeletedHidden(!tc.showDeleted);
        area->setOrder(std::string_view(tc.order).empty() ? size_t{0} : area->orderPosition(tc.order));
        // Scopes belong to the controlling order, so the order must be chosen first. Clearing
        // before setting matters because a case may give only one end, and the other must not come
        // from an earlier case.
        area->clearScope();
        if (tc.scopeTop) area->setScopeTop(*tc.scopeTop);
        if (tc.scopeBottom) area->setScopeBottom(*tc.scopeBottom);
        // An empty text means no filter, which also drops the one set by the case before.
        area->setFilter(std::string_view(tc.filter));
        EXPECT_EQ(watest::walkForward(*area), tc.expected);
        // Walking back must give the exact reverse, so skipping over hidden records has to agree
        // in both directions.
        EXPECT_EQ(watest::walkBackward(*area), watest::reversed(tc.expected));
        EXPECT_EQ(area->keyCount(), tc.keyCount);
        area->clearScope();
    }
}

TEST_F(WorkAreaNav, PredicateFilterHidesRecords)
{
    // The predicate is asked with the area standing on the record in question. It adds to the
    // hiding of deleted records and does not replace it: after clearFilter, 3 and 7 are still
    // missing.
    area->setFilter([](const WorkArea &a) { return a.recNo() % 2 == 0; });
    EXPECT_EQ(watest::walkForward(*area), (std::vector<uint32_t>{2, 4, 6, 8}));
    area->clearFilter();
    EXPECT_EQ(watest::walkForward(*area), (std::vector<uint32_t>{1, 2, 4, 5, 6, 8}));
}

TEST_F(WorkAreaNav, EndAndBeginningFollowXBaseRules)
{
    // The same edge rules must hold with and without a tag. Natural order runs from record 1 to 8,
    // the tag from 2 to 4, so first and last are taken from a walk.
    for (const char *order : {"", "releve_nr"}) {
        SCOPED_TRACE(order);
        area->setOrder(std::string_view(order).empty() ? size_t{0} : area->orderPosition(order));
        const uint32_t first = watest::walkForward(*area).front();
        const uint32_t last = watest::walkForward(*area).back();

        area->goBottom();
        area->skip(1);
        EXPECT_TRUE(area->eof());
        EXPECT_FALSE(area->bof());
        EXPECT_EQ(area->recNo(), 9u); // the phantom after the last record
        EXPECT_EQ(area->get("RELEVE_NR").num(), 0);
        // Skipping on from the end stays there; one step back from it reaches the last visible
        // record, not the one before.
        area->skip(1);
        EXPECT_TRUE(area->eof());
        area->skip(-1);
        EXPECT_FALSE(area->eof());
        EXPECT_EQ(area->recNo(), last);

        // The two ends differ. Moving before the first record sets bof but stays on that record,
        // as there is no phantom in front. The next forward skip clears the flag.
        area->goTop();
        area->skip(-1);
        EXPECT_TRUE(area->bof());
        EXPECT_FALSE(area->eof());
        EXPECT_EQ(area->recNo(), first);
        area->skip(1);
        EXPECT_FALSE(area->bof());

        // Skips larger than the table stop at the ends just as single steps do.
        area->goTop();
        area->skip(100);
        EXPECT_TRUE(area->eof());
        area->goBottom();
        area->skip(-100);
        EXPECT_TRUE(area->bof());
        EXPECT_EQ(area->recNo(), first);

        // A skip counts visible records only: two steps from the top reach record 4 in natural
        // order, as 3 is hidden, and record 5 in the tag. The way back must be just as long.
        area->goTop();
        area->skip(2);
        const uint32_t third = area->recNo();
        area->skip(-2);
        EXPECT_EQ(area->recNo(), first);
        area->skip(2);
        EXPECT_EQ(area->recNo(), third);
    }
}

// goTo addresses a record by number whatever the order or the hiding of deleted records. Key
// number 0 says that the record has no place in the tag.
TEST_F(WorkAreaNav, GoToReachesHiddenRecordsAndSkipsFromTheirPlace)
{
    area->setOrder("releve_nr");
    area->goTo(3); // deleted, so not in the tag; its key 1/50/0 would come first
    EXPECT_FALSE(area->eof());
    EXPECT_EQ(area->recNo(), 3u);
    EXPECT_TRUE(area->deleted());
    EXPECT_EQ(area->keyNo(), 0u);
    // The skip starts from where the record's key would stand. Nothing sorts before it, so forward
    // gives the first key, record 2, and backward gives bof on that same record.
    area->skip(1);
    EXPECT_EQ(area->recNo(), 2u);
    area->goTo(3);
    area->skip(-1);
    EXPECT_TRUE(area->bof());
    EXPECT_EQ(area->recNo(), 2u);

    // Numbers outside the table, 0 as well as 42, lead to the phantom, which is record 9 for eight
    // rows.
    area->goTo(0);
    EXPECT_TRUE(area->eof());
    area->goTo(42);
    EXPECT_TRUE(area->eof());
    EXPECT_EQ(area->recNo(), 9u);
}

TEST_F(WorkAreaNav, KeyNumbersCountWithinTheScope)
{
    area->setOrder("releve_nr");
    std::vector<uint64_t> numbers;
    for (area->goTop(); !area->eof(); area->skip())
        numbers.push_back(area->keyNo());
    EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 2, 3, 4, 5, 6}));

    // A single value sets both ends of the scope. Numbering starts again at 1 inside it, so
    // records 5, 8 and 1 become keys 1 to 3.
    area->setScope(Value::character("     2"));
    numbers.clear();
    for (area->goTop(); !area->eof(); area->skip())
        numbers.push_back(area->keyNo());
    EXPECT_EQ(numbers, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(area->keyNo(), 0u); // at the end

    // In natural order the key number is the record number, and the count takes in deleted
    // records. The scope left on the tag has no effect here.
    area->setOrder(size_t{0});
    area->goTo(5);
    EXPECT_EQ(area->keyNo(), 5u);
    EXPECT_EQ(area->keyCount(), 8u);
}

// A pass that must read every record (LiftFilter) lifts the filter and the scope of every
// order for its time and puts them back with the order and the record; KeepFilter leaves
// them on.
TEST_F(WorkAreaNav, KeepPlaceLiftsScopesAndFilterOnlyForItsTime)
{
    // Changes the order and leaves the area at its end, so a walk inside the guarded block
    // disturbs just what KeepPlace has to put back.
    const auto walk = [&](const char *order) {
        area->setOrder(order);
        std::vector<uint32_t> seen;
        for (area->goTop(); !area->eof(); area->skip())
            seen.push_back(area->recNo());
        return seen;
    };
    // The scopes alone would give 5, 8, 1 and 1, 8. The filter on the layer then removes record 8
    // from both.
    const std::vector<uint32_t> releveScoped = {5, 1}, speciesScoped = {1};
    // Lifting does not reveal deleted records: 3 and 7 are absent from the species list even then.
    const struct {
        KeepPlace::Filter mode;
        std::vector<uint32_t> releve, species; // what a pass reads in each order
    } cases[] = {
        {KeepPlace::KeepFilter, releveScoped, speciesScoped},
        {KeepPlace::LiftFilter, {2, 6, 5, 8, 1, 4}, {4, 2, 5, 6, 1, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode == KeepPlace::LiftFilter ? "lifted" : "kept");
        // Each scope is set while its tag controls. The releve tag comes last because it is the
        // order expected back afterwards.
        area->setOrder("species");
        area->setScope(Value::character("  300"));
        area->setOrder("releve_nr");
        area->setScope(Value::character("     2"));
        area->setFilter("LAYER > 0");
        area->goTo(1);
        {
            // The place is restored when keep leaves this block, so the checks on the restored
            // state must stand after the closing brace.
            KeepPlace keep(*area, c.mode);
            EXPECT_EQ(walk("releve_nr"), c.releve);
            EXPECT_EQ(walk("species"), c.species);
        }
        // Order and record are checked before the walks below, which move both.
        EXPECT_EQ(area->orderName(area->order()), "RELEVE_NR");
        EXPECT_EQ(area->recNo(), 1u);
        EXPECT_EQ(area->filterText(), "LAYER > 0");
        EXPECT_EQ(walk("releve_nr"), releveScoped);
        EXPECT_EQ(walk("species"), speciesScoped);
    }
}

// One seek and where it must leave the area. With soft, found may be false while recno is still a
// real record.
struct SeekCase {
    const char *name;
    const char *order;
    bool showDeleted;
    std::optional<Value> scope;
    Value key;
    bool soft;
    bool found;
    uint32_t recno; // 9: the phantom
};

TEST_F(WorkAreaNav, SeeksExactSoftAndByPrefix)
{
    auto c = [](const char *s) { return Value::character(s); };
    // A key matches by prefix and lands on the first such record in order; text beyond the 12
    // places of the tag's key is ignored. A soft miss goes to the next key in the tag's own
    // direction: for 21000 in the descending tag that is the next lower key, record 6, after
    // 21001. Below a scope it lands on the scope's first record, and hidden records are passed
    // over.
    const std::vector<SeekCase> cases = {
        {"releve prefix", "releve_nr", false, {}, c("     2"), false, true, 5},
        {"releve and species", "releve_nr", false, {}, c("     2  300"), false, true, 8},
        {"whole key", "releve_nr", false, {}, c("     2  3001"), false, true, 1},
        {"empty key finds the first", "releve_nr", false, {}, c(""), false, true, 2},
        {"deleted row is not in the tag", "releve_nr", false, {}, c("     1   50"), false, false, 9},
        {"soft lands on the next key", "releve_nr", false, {}, c("     1   50"), true, false, 2},
        {"soft before every key", "releve_nr", false, {}, c("     0"), true, false, 2},
        {"past every key", "releve_nr", false, {}, c("     4"), false, false, 9},
        {"soft past every key", "releve_nr", false, {}, c("     4"), true, false, 9},
        {"longer than the key", "releve_nr", false, {}, c("     2  3001xyz"), false, true, 1},
        {"below the scope", "releve_nr", false, c("     2"), c("     1"), false, false, 9},
        {"soft below the scope", "releve_nr", false, c("     2"), c("     1"), true, false, 5},
        {"soft above the scope", "releve_nr", false, c("     2"), c("     3"), true, false, 9},
        {"within the scope", "releve_nr", false, c("     2"), c("     2  300"), false, true, 8},
        {"hidden deleted duplicate", "species", false, {}, c("   50"), false, false, 9},
        {"soft over a hidden record", "species", false, {}, c("   50"), true, false, 2},
        {"deleted shown", "species", true, {}, c("   50"), false, true, 3},
        {"first of equal keys", "species", false, {}, c("  300"), false, true, 1},
        {"numeric key", "combined", false, {}, Value::number(21001), false, true, 5},
        {"numeric soft in descending order", "combined", false, {}, Value::number(21000), true, false, 6},
    };
    for (const SeekCase &tc : cases) {
        SCOPED_TRACE(tc.name);
        ws.setDeletedHidden(!tc.showDeleted);
        area->setOrder(tc.order);
        area->clearScope();
        if (tc.scope) area->setScope(*tc.scope);
        // The result and found() must agree. A caller of a soft seek has to look at eof() to learn
        // whether it landed on a record, since a miss returns false either way.
        EXPECT_EQ(area->seek(tc.key, tc.soft), tc.found);
        EXPECT_EQ(area->found(), tc.found);
        EXPECT_EQ(area->recNo(), tc.recno);
        EXPECT_EQ(area->eof(), tc.recno == 9);
        area->clearScope();
    }
    area->skip(0);
    EXPECT_FALSE(area->found()); // moves forget the last seek
}

TEST_F(WorkAreaNav, SeekRefusesKeysOfTheWrongTypeAndNaturalOrder)
{
    // Natural order has no keys to search, so a seek is refused outright instead of merely finding
    // nothing.
    area->setOrder(size_t{0});
    EXPECT_THROW(area->seek(Value::character("     1")), Error);
    area->setOrder("combined");
    try {
        area->seek(Value::character("1"));
        FAIL() << "a character key was taken by a numeric tag";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Argument);
    }
    // A scope value is checked against the key type when it is set, not at the next move.
    EXPECT_THROW(area->setScopeTop(Value::date(Date{2460000})), Error);
}

// Positions start at 1 in the order of creation, and 0 stands for natural order. Lookups answer an
// unknown tag with "" or 0, while selecting one throws.
TEST_F(WorkAreaNav, OrderListByNameAndPosition)
{
    EXPECT_EQ(area->orderCount(), 3u);
    EXPECT_EQ(area->orderName(1), "RELEVE_NR");
    EXPECT_EQ(area->orderName(3), "COMBINED");
    EXPECT_EQ(area->orderName(4), "");
    EXPECT_EQ(area->orderPosition("Species"), 2u);
    EXPECT_EQ(area->orderPosition("nothing"), 0u);
    EXPECT_THROW(area->setOrder("nothing"), Error);
    EXPECT_THROW(area->setOrder(size_t{4}), Error);
    area->setOrder("species");
    EXPECT_EQ(area->order(), 2u);
    EXPECT_EQ(area->controllingTag()->name(), "SPECIES");
    // Each tag keeps its own scope.
    area->setScope(Value::character("  300"));
    area->setOrder("releve_nr");
    EXPECT_EQ(watest::walkForward(*area).size(), 6u);
    area->setOrder("species");
    EXPECT_EQ(watest::walkForward(*area), (std::vector<uint32_t>{1, 8}));
}

// With no records, both flags are set at once, whichever way the area moves. The phantom is then
// record 1, one past a count of 0.
TEST(WorkAreaEmpty, EmptyTableIsAtBothEnds)
{
    dbftest::TempDir dir;
    watest::makeSpeciesTable(dir.path("empty.dbf"), {});
    Workspace ws;
    WorkArea &a = ws.open(dir.path("empty.dbf"), "e", {false, false});
    ASSERT_TRUE(a.createTag(dir.path("empty.cdx"), {"releve_nr", watest::kReleveKey, "! Deleted()"}));
    EXPECT_EQ(a.controllingTag()->keyLength(), 12u); // from the blank record's key
    for (size_t order : {0, 1}) {
        a.setOrder(order);
        a.goTop();
        EXPECT_TRUE(a.eof());
        EXPECT_TRUE(a.bof());
        a.goBottom();
        EXPECT_TRUE(a.eof());
        EXPECT_TRUE(a.bof());
        EXPECT_EQ(a.recNo(), 1u);
        EXPECT_EQ(a.keyCount(), 0u);
    }
    // The loop leaves the tag in control, which seek needs; natural order would throw here. Even a
    // soft seek finds no key to land on.
    EXPECT_FALSE(a.seek(Value::character("1"), true));
    EXPECT_TRUE(a.eof());
}

// Opening an area makes it the current one. Aliases are kept in capitals and found in either case.
TEST(Workspace, AliasesAreCaseInsensitiveAndUnique)
{
    dbftest::TempDir dir;
    watest::makeSpeciesTable(dir.path("a.dbf"), {{1, 1, "1", 0}});
    watest::makeSpeciesTable(dir.path("b.dbf"), {{2, 2, "2", 0}});
    Workspace ws;
    WorkArea &a = ws.open(dir.path("a.dbf"), "hab");
    EXPECT_EQ(a.alias(), "HAB");
    EXPECT_EQ(ws.current(), &a);
    WorkArea &b = ws.open(dir.path("b.dbf"), "Abu");
    EXPECT_EQ(ws.current(), &b);
    EXPECT_EQ(ws.find("HAB"), &a);
    EXPECT_EQ(ws.find("abu"), &b);
    EXPECT_EQ(ws.find("rem"), nullptr);
    EXPECT_THROW(ws.area("rem"), Error);
    // The alias in use is refused even though a different table is named, so the check is on the
    // alias and not on the file.
    try {
        ws.open(dir.path("b.dbf"), "HAB");
        FAIL() << "an alias was opened twice";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Argument);
    }
    EXPECT_THROW(ws.open(dir.path("a.dbf"), ""), Error);
    EXPECT_TRUE(ws.select("hab"));
    EXPECT_EQ(ws.current(), &a);
    // A failed select returns false and leaves the current area as it was.
    EXPECT_FALSE(ws.select("rem"));
    EXPECT_EQ(ws.current(), &a);
    // The list follows the order of opening, and the two refused opens have left nothing in it.
    EXPECT_EQ(ws.aliases(), (std::vector<std::string>{"HAB", "ABU"}));
    // A field of another area by alias, as dictionary rules and relations write it.
    Expression e = Expression::compile("hab->releve_nr + abu->releve_nr", &b);
    EXPECT_EQ(e.eval(&b).num(), 3);
    // Closing the current area leaves none selected; the workspace does not fall back to ABU,
    // which is still open.
    ws.close("HAB");
    EXPECT_EQ(ws.current(), nullptr);
    EXPECT_EQ(ws.find("hab"), nullptr);
    EXPECT_THROW(e.eval(&b), Error); // the alias is gone
    ws.closeAll();
    EXPECT_TRUE(ws.aliases().empty());
}

} // namespace
