// The query builder's criteria: the condition texts built from ranges and lists (compiled
// and run on a record with the program's function whitelist), the defaults, the embargo
// pieces, the program functions BinScan and GetRemarks, criteria files (read back by an
// independent reader of the saved-array layout, and crafted ones refused) and value-list files.
#include <gtest/gtest.h>
#include "support/command_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "bounded_child.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "database/validators.h"
#include "mainwin/query.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/expr.h"
#include "xbase/expr_test_area.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

using mainwin::QUERY;
using xbase::Array;
using xbase::Value;

namespace
{

// Shorthand for a character value. The text is kept as given, trailing blanks included, because
// several cases depend on them: "SCH " as a range limit must lose its blank, while "SCH " as an
// embargo code must keep it.
Value C(std::string s)
{
    return Value::character(std::move(s));
}

// Shorthand for a number with its display width and decimals. They matter where a number is
// written into a condition text: N(2.5, 8, 2) has to appear as 2.50 and N(1, 3) as 1 without
// leading blanks.
Value N(double v, int width = 0, int decimals = 0)
{
    return Value::number(v, width, decimals);
}

// A value as the saved-array reader prints it: [a, b], 'text', whole numbers bare, T/F, U.
std::string show(const Value &v)
{
    // Nested arrays are printed by recursion, so one list holding 1, 3 and 5 gives "[[1, 3, 5]]".
    // Both the value lists of a query and its complete saved form can therefore be compared as one
    // string.
    if (v.isArray()) {
        std::string s = "[";
        for (size_t i = 0; i < v.arr().size(); ++i)
            s += (i ? ", " : "") + show(v.arr()[i]);
        return s + "]";
    }
    // Quotes inside the text are not escaped, so a condition text shows its own quotes unchanged
    // between the outer pair. The result is meant for comparison, not for parsing back.
    if (v.isString()) return "'" + v.str() + "'";
    if (v.isLogical()) return v.logical() ? "T" : "F";
    if (v.isNumber()) {
        // Seventeen significant digits tell any two doubles apart, and %g drops trailing zeros, so
        // 3 prints as "3" and 12.25 as "12.25". The longest such text, sign and exponent included,
        // stays well below 40 characters.
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.num());
        return buf;
    }
    // Whatever is not an array, text, logical or number ends up here. A date therefore prints like
    // an empty value, and a comparison through this function can't tell the two apart.
    return "U";
}

// Lets the list members of a query, which are plain arrays, be printed without wrapping them at
// every call.
std::string show(const Array &a)
{
    return show(Value::array(a));
}

// Builds a dictionary row in the full column layout but fills just name, type, width and decimals;
// the other columns keep default values. The type is stored as a text of one character.
core::DictRow field(const std::string &name, char type, int width, int decimals = 0)
{
    core::DictRow row(core::kDicColumns);
    row[core::kDicName] = C(name);
    row[core::kDicType] = C(std::string(1, type));
    row[core::kDicLen] = N(width);
    row[core::kDicDec] = N(decimals);
    return row;
}

// Header fields at their positions (REMARKS is field 36), filler fields between; species fields.
class CriteriaEnv
{
  public:
    CriteriaEnv()
    {
        // The access and global objects are created before anything is stored in them. The
        // selection folder must exist on disk as well, since criteria files are saved straight
        // into it.
        core::ACCESS &access = env.newAccess();
        access.cOldSelDir = env.root.path() + "sels/";
        std::filesystem::create_directories(access.cOldSelDir);
        core::GLOBAL &g = env.newGlobal(1000, 700);
        // All 39 positions are filled first, because the lambda below replaces rows in place and
        // does not extend the list. Positions without a named field keep a filler such as X2.
        for (int i = 1; i <= 39; ++i)
            g.aComHabFlds.push_back(field("X" + std::to_string(i), 'C', 10));
        // Positions count from 1, as the field numbers given to Condition do, so position 8 is
        // stored at index 7. A position above 39 would write outside the list.
        auto at = [&](int position, core::DictRow row) {
            g.aComHabFlds[size_t(position - 1)] = std::move(row);
        };
        at(1, field("RELEVE_NR", 'N', 6));
        at(8, field("AUTHOR", 'C', 4));
        at(11, field("SURF_AREA", 'N', 8, 2));
        at(13, field("ALTITUDE", 'C', 4));
        at(16, field("COV_TOTAL", 'N', 3));
        at(20, field("REL_DATE", 'D', 8));
        at(21, field("PERMANENT", 'L', 1));
        // These widths lie around the limit that decides how a character list is compared: 60 and
        // 50 match a pattern anywhere in the field, 49 compares from its start. Changing one of
        // them changes which kind of condition the list cases produce.
        at(36, field("REMARKS", 'C', 56));
        at(37, field("LOCALITY", 'C', 60));
        at(38, field("HABITAT", 'C', 50));
        at(39, field("SITE", 'C', 49));
        // The order gives the species field numbers, counted from 1: COVER_CODE is 3, COUNT 5 and
        // NOTE 6. NOTE is 60 wide so that a list on a wide species field can be tried, which adds
        // no condition.
        g.aComAbuFlds = {field("RELEVE_NR", 'N', 6), field("SPECIES_NR", 'N', 5), field("COVER_CODE", 'C', 2),
                         field("LAYER", 'N', 1),     field("COUNT", 'N', 4),      field("NOTE", 'C', 60)};
        database::registerFieldValidators();
    }

    ProgramEnv env;
    core::ScopedPrompt prompt;
};

// Field positions of the layout above.
enum HabField {
    // These values must stay equal to the positions set in the constructor above. A mismatch would
    // quietly build the condition on another field, for example a filler.
    kAuthor = 8,
    kSurfArea = 11,
    kAltitude = 13,
    kCovTotal = 16,
    kRelDate = 20,
    kPermanent = 21,
    kRemarks = 36,
    kLocality = 37,
    kHabitat = 38,
    kSite = 39
};
// Positions from 1 in the species field list, a separate numbering from the header fields: 3 here
// is COVER_CODE, so a step must name the species page along with such a number.
enum AbuField { kCoverCode = 3, kCount = 5, kNote = 6 };

// One call of Condition. A step carries either a range or a list: without a range the optional is
// empty, and with a range the list is empty. A step with neither is the empty-list case, which
// adds nothing.
struct Step {
    int field;
    std::optional<std::pair<Value, Value>> range;
    Array list;
    // The operator joins this step to the condition already on the page. For a first step there is
    // nothing to join, so the default And leaves no trace in the text.
    int combine = QUERY::And;
    int page = QUERY::Header;
};

// The limits are passed on untouched, blanks and number widths included, so that trimming and
// quoting are left to Condition and show up in the expected text.
Step range(int f, Value lo, Value hi, int combine = QUERY::And, int page = QUERY::Header)
{
    return {f, std::pair{std::move(lo), std::move(hi)}, {}, combine, page};
}

// Items are given as texts even for numeric, date and logical fields, and the conversion is part
// of what is tested: {"5", "1", "3"} on COV_TOTAL becomes the sorted numbers 1, 3, 5.
Step list(int f, std::vector<std::string> items, int combine = QUERY::And, int page = QUERY::Header)
{
    Array a;
    for (std::string &s : items)
        a.push_back(C(std::move(s)));
    return {f, std::nullopt, std::move(a), combine, page};
}

// The page's condition compiled as a run compiles it (lists and compiled blocks as variables)
// and evaluated on one relevé and one species row: "T", "F", or "-" without a condition.
std::string evaluate(const QUERY &q, int page)
{
    using xbase::testing::TestArea;
    // The species row is the same in all cases and is not changed, so it is built once. COVER_CODE
    // 1 and COUNT 3 decide the species results: COUNT 3 lies outside 1 to 2, which makes the "and
    // not" range true.
    static const TestArea abu{{"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER", "COUNT", "NOTE"},
                              {N(12, 6), N(101, 5), C("1 "), N(0, 1), N(3, 4), C(std::string(60, ' '))}};
    // The expected matches rest on these values. ALTITUDE 0200 lies between 0100 and 0350,
    // COV_TOTAL 3 is in the list 1, 3, 5 but outside 4 to 9, and "Old oak wood" matches *OAK* once
    // both sides are in upper case.
    TestArea hab{{"RELEVE_NR", "AUTHOR", "SURF_AREA", "ALTITUDE", "COV_TOTAL", "REL_DATE", "PERMANENT",
                  "REMARKS", "LOCALITY", "HABITAT", "SITE"},
                 {N(12, 6), C("SCH "), N(2.5, 8, 2), C("0200"), N(3, 3),
                  Value::date(xbase::dateFromYmd(2020, 3, 12)), Value::logical(true), C(std::string(56, ' ')),
                  C(xbase::PadR("Old oak wood", 60)), C(xbase::PadR("Dry heath", 50)),
                  C(xbase::PadR("dune slack", 49))}};
    // The condition texts name their fields as hab->X and abu->X. The header area is therefore
    // linked to itself under its own alias, and the species row is reached through the same area.
    hab.link("hab", &hab);
    hab.link("abu", &abu);
    const std::string &text = page == QUERY::Header ? q.cHabCondition : q.cAbuCondition;
    // An empty condition is answered before compiling, which keeps "no condition" distinct from a
    // condition that is false.
    if (text.empty()) return "-";
    // A block is stored as text such as {|a| hab->AUTHOR=a}. Compiling and evaluating that text
    // yields the code block itself, which Ascan then calls with the items of the list. The order
    // is kept, because the condition refers to blocks by position.
    auto blocks = [&](const Array &texts) {
        Array compiled;
        for (const Value &t : texts)
            compiled.push_back(xbase::Expression::compile(t.str(), &hab).eval(&hab));
        return Value::array(std::move(compiled));
    };
    // The condition texts use these four variable names literally, as in
    // Ascan(aHabCondition[1],aHabBlock[1]), so they must match what Condition writes. Both pages
    // are supplied whichever page is evaluated.
    xbase::Variables vars;
    vars.set("aHabCondition", Value::array(q.aHabCondition));
    vars.set("aAbuCondition", Value::array(q.aAbuCondition));
    vars.set("aHabBlock", blocks(q.aHabBlock));
    vars.set("aAbuBlock", blocks(q.aAbuBlock));
    // The variables and the function registry are given at compile time, so an unknown function
    // fails here and not during evaluation. The record is supplied again for the evaluation.
    return xbase::Expression::compile(text, &hab, xbase::FunctionRegistry::global(), &vars).evalLogical(&hab)
               ? "T"
               : "F";
}

TEST(QueryCriteria, ConditionTexts)
{
    // The expected text, lists and blocks describe the page after all steps of a case, not after
    // one step. Lists and blocks are numbered separately: a numeric list uses BinScan and adds no
    // block, so after one of those the next character list reads aHabCondition[2] with
    // aHabBlock[1].
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool ok;          // what the last step answered
        const char *text; // the last step's page: condition, lists, blocks
        const char *lists;
        const char *blocks;
        // After three steps this is the text of the first two joined. After a single step it is
        // empty, and the same holds when nothing was added at all.
        const char *undone; // the condition after one Undo
        // The result of running the text on the fixed record in evaluate: "T" or "F", or "-" when
        // the page has no condition.
        const char *matches;
    } cases[] = {
        {"range on ALTITUDE through Val",
         {range(kAltitude, C("0100 "), C("0350"))},
         true,
         "(Val(hab->ALTITUDE)>=Val('0100').and.Val(hab->ALTITUDE)<=Val('0350'))",
         "[]",
         "[]",
         "",
         "T"},
        {"character range trimmed and quoted",
         {range(kAuthor, C("SCH "), C("WES"))},
         true,
         "(hab->AUTHOR>='SCH'.and. hab->AUTHOR<='WES')",
         "[]",
         "[]",
         "",
         "T"},
        {"numeric range without blanks",
         {range(kCovTotal, N(1, 3), N(80, 3))},
         true,
         "(hab->COV_TOTAL>=1.and. hab->COV_TOTAL<=80)",
         "[]",
         "[]",
         "",
         "T"},
        {"numeric range keeps decimals",
         {range(kSurfArea, N(2.5, 8, 2), N(10, 8, 2))},
         true,
         "(hab->SURF_AREA>=2.50.and. hab->SURF_AREA<=10.00)",
         "[]",
         "[]",
         "",
         "T"},
        {"limit holding a single quote",
         {range(kAuthor, C("O'B"), C("P"))},
         true,
         "(hab->AUTHOR>=\"O'B\".and. hab->AUTHOR<='P')",
         "[]",
         "[]",
         "",
         "F"},
        {"limit holding both quotes",
         {range(kAuthor, C("a'b\"c"), C("z"))},
         true,
         "(hab->AUTHOR>=[a'b\"c].and. hab->AUTHOR<='z')",
         "[]",
         "[]",
         "",
         "F"},
        {"limit holding all three delimiters refused",
         {range(kAuthor, C("A"), C("Z")), range(kAuthor, C("a'b\"c]"), C("z"))},
         false,
         "(hab->AUTHOR>='A'.and. hab->AUTHOR<='Z')",
         "[]",
         "[]",
         "",
         "T"},
        {"species range",
         {range(kCoverCode, C("1"), C("3"), QUERY::And, QUERY::SpeciesFields)},
         true,
         "(abu->COVER_CODE>='1'.and. abu->COVER_CODE<='3')",
         "[]",
         "[]",
         "",
         "T"},
        {"character list",
         {list(kAuthor, {"WES", "SCH"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['SCH', 'WES']]",
         "['{|a| hab->AUTHOR=a}']",
         "",
         "T"},
        {"numeric list sorted, binary search",
         {list(kCovTotal, {"5", "1", "3"})},
         true,
         "(BinScan(aHabCondition[1], hab->COV_TOTAL, 1,3)>0)",
         "[[1, 3, 5]]",
         "[]",
         "",
         "T"},
        {"remarks list through the remarks cache",
         {list(kRemarks, {"oak", "*beech*"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['*oak*', '*beech*']]",
         "['{|a| WildMatch(Upper(a), Upper(GetRemarks(.t.))) }']",
         "",
         "F"},
        {"60-wide field matches anywhere",
         {list(kLocality, {"OAK*"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['*OAK*']]",
         "['{|a| WildMatch(Upper(a), Upper(hab->LOCALITY)) }']",
         "",
         "T"},
        {"50 wide counts as wide",
         {list(kHabitat, {"heath"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['*heath*']]",
         "['{|a| WildMatch(Upper(a), Upper(hab->HABITAT)) }']",
         "",
         "T"},
        {"49 wide compares from the start",
         {list(kSite, {"dune"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['dune']]",
         "['{|a| hab->SITE=a}']",
         "",
         "T"},
        {"date list compared as dates",
         {list(kRelDate, {"12-03-2020", "1-1-1999"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['19990101', '20200312']]",
         "['{|a| hab->REL_DATE=SToD(a)}']",
         "",
         "T"},
        {"logical list compared as logicals",
         {list(kPermanent, {"n", "Y"})},
         true,
         "(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['F', 'T']]",
         "['{|a| hab->PERMANENT=(a=='T')}']",
         "",
         "T"},
        {"species numeric list",
         {list(kCount, {"3", "1"}, QUERY::And, QUERY::SpeciesFields)},
         true,
         "(BinScan(aAbuCondition[1], abu->COUNT, 1,2)>0)",
         "[[1, 3]]",
         "[]",
         "",
         "T"},
        {"species character list",
         {list(kCoverCode, {"2", "1"}, QUERY::And, QUERY::SpeciesFields)},
         true,
         "(Ascan(aAbuCondition[1],aAbuBlock[1])>0)",
         "[['1', '2']]",
         "['{|a| abu->COVER_CODE=a}']",
         "",
         "T"},
        {"species list on a wide field adds nothing",
         {list(kNote, {"x"}, QUERY::And, QUERY::SpeciesFields)},
         true,
         "",
         "[]",
         "[]",
         "",
         "-"},
        {"empty list adds nothing", {list(kAuthor, {})}, true, "", "[]", "[]", "", "-"},
        {"and",
         {range(kAuthor, C("A"), C("Z")), range(kCovTotal, N(4), N(9), QUERY::And)},
         true,
         "((hab->AUTHOR>='A'.and. hab->AUTHOR<='Z').and.(hab->COV_TOTAL>=4.and. hab->COV_TOTAL<=9))",
         "[]",
         "[]",
         "(hab->AUTHOR>='A'.and. hab->AUTHOR<='Z')",
         "F"},
        {"or, then and not; list and block positions apart",
         {range(kAuthor, C("A"), C("Z")), list(kCovTotal, {"9", "3"}, QUERY::Or),
          list(kAuthor, {"SCH"}, QUERY::AndNot)},
         true,
         "(((hab->AUTHOR>='A'.and. hab->AUTHOR<='Z').or.(BinScan(aHabCondition[1], hab->COV_TOTAL, 1,2)>0))"
         ".and..not.(Ascan(aHabCondition[2],aHabBlock[1])>0))",
         "[[3, 9], ['SCH']]",
         "['{|a| hab->AUTHOR=a}']",
         "((hab->AUTHOR>='A'.and. hab->AUTHOR<='Z').or.(BinScan(aHabCondition[1], hab->COV_TOTAL, 1,2)>0))",
         "F"},
        {"and not a range negates both its limits (3 lies outside 1 to 2)",
         {range(kAuthor, C("A"), C("Z")), range(kCovTotal, N(1), N(2), QUERY::AndNot)},
         true,
         "((hab->AUTHOR>='A'.and. hab->AUTHOR<='Z').and..not.(hab->COV_TOTAL>=1.and. hab->COV_TOTAL<=2))",
         "[]",
         "[]",
         "(hab->AUTHOR>='A'.and. hab->AUTHOR<='Z')",
         "T"},
        {"and not a species range",
         {range(kCoverCode, C("1"), C("3"), QUERY::And, QUERY::SpeciesFields),
          range(kCount, N(1), N(2), QUERY::AndNot, QUERY::SpeciesFields)},
         true,
         "((abu->COVER_CODE>='1'.and. abu->COVER_CODE<='3').and..not.(abu->COUNT>=1.and. abu->COUNT<=2))",
         "[]",
         "[]",
         "(abu->COVER_CODE>='1'.and. abu->COVER_CODE<='3')",
         "T"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment and query per case keep alerts, lists and undo history from reaching
        // the next case.
        CriteriaEnv env;
        QUERY q;
        bool ok = true;
        // The answer of the last step is what remains in ok. In the refused case the first range
        // is accepted and the second is not, and the page must still hold the first one.
        for (const Step &s : c.steps)
            ok = q.Condition(s.field, s.combine, s.range, s.list, s.page);
        // The checks below read the page of the last step, so the steps of one case have to stay
        // on one page; otherwise the check that the other page is empty would fail.
        const int page = c.steps.back().page;
        const bool header = page == QUERY::Header;
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(header ? q.cHabCondition : q.cAbuCondition, c.text);
        EXPECT_EQ(show(header ? q.aHabCondition : q.aAbuCondition), c.lists);
        EXPECT_EQ(show(header ? q.aHabBlock : q.aAbuBlock), c.blocks);
        EXPECT_EQ(show(header ? q.aAbuCondition : q.aHabCondition), "[]") << "the other page";
        EXPECT_EQ(evaluate(q, page), c.matches);
        // A limit is quoted with the first delimiter it does not contain: ' first, then \", then
        // square brackets. So O'B is written in double quotes and a'b\"c in brackets, while
        // a'b\"c] leaves no delimiter and must give exactly one alert.
        const std::vector<std::string> alerts = env.prompt.scripted.texts("alert");
        if (c.ok)
            EXPECT_TRUE(alerts.empty());
        else
            EXPECT_EQ(alerts,
                      std::vector<std::string>{"The limit a'b\"c] cannot be used: it holds all three quote "
                                               "characters ', \" and ]"});
        // The refused step must not have entered the history. Undo then takes back the accepted
        // range A to Z before it and leaves an empty text; a history entry for the refused step
        // would leave that range standing.
        q.Undo(page);
        EXPECT_EQ(header ? q.cHabCondition : q.cAbuCondition, c.undone);
    }
}

TEST(QueryCriteria, NewQueryDefaults)
{
    // The embargo is on when there is an access object, it does not allow the embargo to be
    // ignored, and its level is not 0. The rows vary these one at a time; the last row has no
    // access object at all.
    struct Case {
        bool access;
        bool mayIgnoreEmbargo;
        int level;
        bool embargo;
    } cases[] = {{true, false, 1, true},
                 {true, false, 3, true},
                 {true, false, 0, false},
                 {true, true, 1, false},
                 {false, false, 1, false}};
    for (const Case &c : cases) {
        ProgramEnv env;
        // Without this call the query is constructed with no access object, a state the
        // constructor has to cope with.
        if (c.access) {
            core::ACCESS &access = env.newAccess();
            access.lEmbargo = c.mayIgnoreEmbargo;
            access.nLevel = c.level;
        }
        QUERY q;
        EXPECT_EQ(q.lEmbargo, c.embargo) << c.access << c.mayIgnoreEmbargo << c.level;
        EXPECT_EQ(q.nOldSel, 1);
        EXPECT_TRUE(q.lAborted);
        EXPECT_EQ(q.nMatch + q.nFixed + q.nSelected, 0);
    }
}

TEST(QueryCriteria, EmbargoPieces)
{
    // Builds a code list of three columns: code, name and a last value. Embargo looks at that last
    // column to decide which codes it takes, so its type and value are what the cases vary.
    auto rows = [](std::vector<std::pair<std::string, Value>> codes) {
        std::vector<core::DictRow> list;
        for (auto &[code, last] : codes)
            list.push_back({C(code), C("Name of " + code), last});
        return list;
    };
    // WES is marked false and must be missing from the result, while SCH and BRB stay in list
    // order with their trailing blanks: ['SCH ', 'BRB '].
    const std::vector<core::DictRow> authors = rows(
        {{"SCH ", Value::logical(true)}, {"WES ", Value::logical(false)}, {"BRB ", Value::logical(true)}});
    const std::vector<core::DictRow> projects = rows({{"P1 ", Value::logical(true)}});
    // The last column holds text here, not a logical. Such a list must be passed over completely,
    // not read as marked or unmarked.
    const std::vector<core::DictRow> plain = rows({{"P1 ", C("x")}});
    struct Case {
        const char *name;
        std::vector<core::DictRow> authors, projects;
        const char *before;
        const char *after;
        const char *lists;
        const char *blocks;
    } cases[] = {
        {"both lists, no condition", authors, projects, "",
         "!(Ascan(aHabCondition[1],aHabBlock[1])>0.or.Ascan(aHabCondition[2],aHabBlock[2])>0)",
         "[['SCH ', 'BRB '], ['P1 ']]", "['{|a|hab->author=a}', '{|a|hab->project=a}']"},
        {"appended to a condition",
         authors,
         {},
         "(X)",
         "(X).AND.!(Ascan(aHabCondition[1],aHabBlock[1])>0)",
         "[['SCH ', 'BRB ']]",
         "['{|a|hab->author=a}']"},
        {"a list without a logical last column is left out", authors, plain, "",
         "!(Ascan(aHabCondition[1],aHabBlock[1])>0)", "[['SCH ', 'BRB ']]", "['{|a|hab->author=a}']"},
        {"no marked lists: nothing", {}, plain, "(X)", "(X)", "[]", "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CriteriaEnv env;
        // The position in the loaded lists matters: authors are the second list and projects the
        // third, so the first is an empty place holder.
        core::OGLOBAL()->aHelpLst = {{}, c.authors, c.projects};
        QUERY q;
        // The condition is set directly, so Embargo starts from a known text without any lists.
        // With a text present the piece is joined by .AND.; with an empty one it stands alone. Its
        // list positions start at 1 in both situations.
        q.cHabCondition = c.before;
        q.Embargo();
        EXPECT_EQ(q.cHabCondition, c.after);
        EXPECT_EQ(show(q.aHabCondition), c.lists);
        EXPECT_EQ(show(q.aHabBlock), c.blocks);
    }
}

// Writes a header table "hab" of relevés {number, remarks}.
void writeHeader(const std::string &path, const std::vector<std::pair<long, std::string>> &rows)
{
    // The table is created empty and then opened again for the appends. It is closed before
    // returning because the caller opens the same file through the program's own workspace.
    xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 56, 0}});
    auto t = xbase::DbfTable::open(path, {false, false});
    for (const auto &[nr, remarks] : rows) {
        t->appendBlank();
        t->put(0, N(double(nr)));
        t->put(1, C(remarks));
    }
    t->close();
}

TEST(QueryCriteria, ProgramFunctionsBinScanAndGetRemarks)
{
    CriteriaEnv env;
    xbase::Variables vars;
    // The arrays are in ascending order, which a binary search needs; in another order the
    // expected positions would mean nothing.
    vars.set("aNumbers", Value::array({N(1), N(3), N(5)}));
    vars.set("aTexts", Value::array({C("ABC"), C("XYZ")}));
    // The functions are reached through a compiled expression, as a condition reaches them, so
    // their registration is tested along with their results. No record is given, since these calls
    // name no field.
    auto run = [&](const char *text) {
        return show(xbase::Expression::compile(text, nullptr, xbase::FunctionRegistry::global(), &vars)
                        .eval(nullptr));
    };
    // The answer is a position counted from 1, and 0 means not found. That is why the conditions
    // built for numeric lists test for >0.
    EXPECT_EQ(run("BinScan(aNumbers, 3, 1, 3)"), "2");
    EXPECT_EQ(run("BinScan(aNumbers, 4, 1, 3)"), "0");
    // A shorter search text matches an element that begins with it: 'XY' finds 'XYZ' at position
    // 2.
    EXPECT_EQ(run("BinScan(aTexts, 'XY', 1, 2)"), "2");

    // Relevé 12 in two databases: the cached remarks belong to the table they were read from.
    const std::string alpha = env.env.root.path() + "alpha/", beta = env.env.root.path() + "beta/";
    std::filesystem::create_directories(alpha);
    std::filesystem::create_directories(beta);
    writeHeader(alpha + "hab.dbf", {{11, "first"}, {12, "Old oak wood"}});
    writeHeader(beta + "hab.dbf", {{12, "Young beech"}});
    const char *remarks = "GetRemarks(.t.)";
    // Both tables have a relevé 12 with different remarks, so a cache that knew just the number
    // would answer 'Old oak wood' for the second folder. Going back to the first folder shows that
    // the change of table is noticed in that direction too.
    for (const auto &[folder, expected] :
         {std::pair{alpha, "'Old oak wood'"}, std::pair{beta, "'Young beech'"},
          std::pair{alpha, "'Old oak wood'"}}) {
        ASSERT_TRUE(core::_OPENDBASE(folder + "hab.dbf", "hab"));
        xbase::WorkArea &hab = core::workspace().area("hab");
        // Walks to relevé 12 and stops at the end of the table if it is missing. In the first
        // table it is the second record, in the other the first, so the record number differs as
        // well.
        for (hab.goTop(); !hab.eof() && hab.get("RELEVE_NR").num() != 12; hab.skip())
            ;
        EXPECT_EQ(run(remarks), expected) << folder;
        // The alias has to be free before the next folder's table is opened under the same name.
        core::workspace().close("hab");
    }
}

// The criteria of one use of the dialog, with every kind of element filled.
void fill(QUERY &q)
{
    q.nOldSel = 2;
    q.Condition(kAuthor, QUERY::And, std::pair{C("SCH"), C("WES")}, {}, QUERY::Header);
    q.Condition(kSurfArea, QUERY::Or, std::nullopt, {C("12.25"), C("2.5")}, QUERY::Header);
    q.Condition(kCoverCode, QUERY::And, std::nullopt, {C("1")}, QUERY::SpeciesFields);
    q.nMatch = 1;
    q.nFixed = 1;
    q.lEmbargo = true;
    // The species rows have different lengths, nine and seven elements, and both must survive
    // saving and reading. The name in the first row holds a byte above 127 and a trailing blank,
    // to show that texts are kept byte for byte.
    q.aAndOr = {Value::array({N(101), N(0), C("    0"), C("24000"), C("Ran\xfcnculus acris "), C(""),
                              Value::logical(true), N(101), Value::logical(false)}),
                Value::array(
                    {N(205), N(3), C("   10"), C("   50"), C("Rubus sp. 3"), C("3"), Value::logical(false)})};
    q.aAndNot = {Value::array(
        {N(301), N(0), C("    0"), C("24000"), C("Urtica dioica"), C(""), Value::logical(false)})};
}

std::string readWithPython(const std::string &file)
{
    // The output encoding is fixed so that the expected text does not depend on the locale: the
    // byte \xfc in the file has to come out as the two UTF-8 bytes \xc3\xbc.
    const std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + std::string(PLOTDESK_TEST_DIR) +
                                "/mainwin/sel_reader.py' '" + file + "'";
    const test_support::CommandOutput result = test_support::runCommand(command);
    // A failed reader returns its output behind a prefix. The comparison in the test then fails
    // and shows the reason, where an empty text would hide it.
    return result.ok() ? result.out : "reader failed: " + result.out;
}

TEST(QueryCriteria, CriteriaFileReadByAnIndependentReader)
{
    CriteriaEnv env;
    QUERY q;
    fill(q);
    const std::string file = core::OACCESS()->cOldSelDir + "mine.sel";
    q.Save(file);
    // The 14 elements are the replace mode, four for the header page (history, condition, lists,
    // blocks), four for the species page, two counts, the embargo flag and the two sets of species
    // rows. The history holds the text before each step, so it begins with ''.
    EXPECT_EQ(readWithPython(file),
              "[2, ['', '(hab->AUTHOR>='SCH'.and. hab->AUTHOR<='WES')'], "
              "'((hab->AUTHOR>='SCH'.and. hab->AUTHOR<='WES').or.(BinScan(aHabCondition[1], hab->SURF_AREA, "
              "1,2)>0))', "
              "[[2.5, 12.25]], [], [''], '(Ascan(aAbuCondition[1],aAbuBlock[1])>0)', [['1']], "
              "['{|a| abu->COVER_CODE=a}'], 1, 1, T, "
              "[[101, 0, '    0', '24000', 'Ran\xc3\xbcnculus acris ', '', T, 101, F], "
              "[205, 3, '   10', '   50', 'Rubus sp. 3', '3', F]], "
              "[[301, 0, '    0', '24000', 'Urtica dioica', '', F]]]\n");

    // A new query is restored and compared through its array form, which covers all 14 elements at
    // once. The empty prompt log shows that saving and restoring with a given path asks and
    // reports nothing.
    QUERY back;
    ASSERT_TRUE(back.RestoreFile(file));
    EXPECT_EQ(show(back.toArray()), show(q.toArray()));
    EXPECT_TRUE(env.prompt.scripted.log.empty());
}

// The save picker's request, recorded.
struct PickerPrompt : core::ScriptedPrompt {
    std::string filter, start;
    std::string saveFile(const std::string &title, const std::string &f, const std::string &s) override
    {
        filter = f;
        start = s;
        return ScriptedPrompt::saveFile(title, f, s);
    }
};

TEST(QueryCriteria, SaveAsksForAFileInTheSelectionFolder)
{
    CriteriaEnv env;
    PickerPrompt picker;
    core::setPrompt(&picker);
    const std::string folder = core::OACCESS()->cOldSelDir;
    QUERY q;
    fill(q);
    // The first answer has no extension, to see .sel added; the second is empty, which stands for
    // a cancelled picker.
    picker.paths = {folder + "oaks", ""};
    q.Save();
    q.Save(); // cancelled
    // The program holds a pointer to the prompt, and picker is destroyed before env at the end of
    // the test, so the pointer is set back here. The alert checked at the end is also read from
    // this restored prompt.
    core::setPrompt(&env.prompt.scripted);
    EXPECT_EQ(picker.texts("alert"), std::vector<std::string>{});
    // The cancelled save has asked as well, so two requests are logged although the folder below
    // holds one file.
    ASSERT_EQ(picker.log.size(), 2u);
    EXPECT_EQ(picker.log[0].title, "Save criteria as...");
    EXPECT_EQ(picker.filter, "Selection criteria file (*.sel) |*.sel|");
    EXPECT_EQ(picker.start, folder);
    std::vector<std::string> written;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"oaks.sel"});
    EXPECT_EQ(show(core::CDARESTORE(folder + "oaks.sel")), show(q.toArray()));

    // A file that cannot be written says so.
    q.Save(folder + "gone/oaks.sel");
    EXPECT_EQ(env.prompt.scripted.texts("alert"),
              std::vector<std::string>{"Unable to write " + folder + "gone/oaks.sel"});
}

TEST(QueryCriteria, CraftedFilesAreRefusedAndChangeNothing)
{
    CriteriaEnv env;
    QUERY model;
    fill(model);
    // The crafted contents start from a form that is accepted and differ from it in one place, so
    // a refusal can be put down to that place.
    const Array good = model.toArray();
    // Returns a changed copy and leaves the accepted form as it is. The index counts from 0: 2 is
    // the header condition, 9 the match count, 12 and 13 the two sets of species rows.
    auto with = [&](size_t i, Value v) {
        Array a = good;
        a[i] = std::move(v);
        return Value::array(a);
    };
    // The second row has seven elements, so cutting it to six makes it one too short. Its layer,
    // at index 1, is 3; the two copies below spoil just that element, once by its type and once by
    // its value.
    Array rowOf6 = model.aAndOr[1].arr();
    rowOf6.resize(6);
    Array layerAsText = model.aAndOr[1].arr();
    layerAsText[1] = C("3");
    Array layer12 = model.aAndOr[1].arr();
    layer12[1] = N(12);
    Array shorter = good;
    shorter.pop_back();
    Array longer = good;
    longer.push_back(N(0));
    struct Case {
        const char *name;
        std::optional<Value> content; // nothing: no file
    } cases[] = {
        {"13 elements", Value::array(shorter)},
        {"15 elements", Value::array(longer)},
        {"not an array", C("criteria")},
        {"no file", std::nullopt},
        {"replace mode as text", with(0, C("1"))},
        {"replace mode out of range", with(0, N(4))},
        {"history holding a number", with(1, Value::array({N(1)}))},
        {"condition as a number", with(2, N(0))},
        {"value list not an array", with(3, Value::array({C("x")}))},
        {"block lost (saved as an unkept value)", with(4, Value::array({Value()}))},
        {"match count fractional", with(9, N(1.5))},
        {"embargo flag as a number", with(11, N(1))},
        {"species row of six elements", with(12, Value::array({Value::array(rowOf6)}))},
        {"species layer as text", with(12, Value::array({Value::array(layerAsText)}))},
        {"species layer 12", with(13, Value::array({Value::array(layer12)}))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = env.env.root.path() + "crafted.sel";
        // The cases share one file name. Without this the "no file" case would find the content
        // left by the case before it.
        std::filesystem::remove(file);
        if (c.content) {
            ASSERT_TRUE(core::CDASAVE(file, *c.content));
        }
        QUERY q;
        // The query gets a condition first. Had it been empty, a failed restore that cleared it
        // would go unnoticed.
        q.Condition(kAuthor, QUERY::And, std::nullopt, {C("SCH")}, QUERY::Header);
        const std::string before = show(q.toArray());
        // The environment is shared by all cases here, so alerts of earlier cases must be dropped
        // before the exact list is compared.
        env.prompt.scripted.log.clear();
        EXPECT_FALSE(q.RestoreFile(file));
        EXPECT_EQ(env.prompt.scripted.texts("alert"), std::vector<std::string>{"This is not a correct file"});
        EXPECT_EQ(show(q.toArray()), before);
    }
}

TEST(QueryCriteria, RestoredTextsCompileOnlyAgainstTheWhitelist)
{
    CriteriaEnv env;
    QUERY model;
    Array a = model.toArray();
    // Index 2 is the header condition. It is a text, as the layout demands, so the file is
    // restored without complaint; whether the functions in it exist is decided when the text is
    // compiled.
    a[2] = C("(Shell('rm -rf ~')>0)");
    const std::string file = env.env.root.path() + "foreign.sel";
    ASSERT_TRUE(core::CDASAVE(file, Value::array(a)));
    QUERY q;
    ASSERT_TRUE(q.RestoreFile(file));
    xbase::testing::TestArea hab{{"RELEVE_NR"}, {N(1, 6)}};
    hab.link("hab", &hab);
    // The exception has to come from compiling, before anything is evaluated. Reaching the next
    // statement counts as a failure, and the message check makes sure the unknown function is the
    // cause, not some other error; it names the function in upper case.
    try {
        xbase::Expression::compile(q.cHabCondition, &hab, xbase::FunctionRegistry::global());
        ADD_FAILURE() << "compiled";
    } catch (const xbase::Error &e) {
        EXPECT_NE(std::string(e.what()).find("unknown function SHELL"), std::string::npos) << e.what();
    }
}

TEST(QueryCriteria, ValueListFiles)
{
    ProgramEnv env;
    const std::string dir = env.root.path();
    // Covers the line rules: a value ends at the first tab, both line endings are accepted, an
    // empty line is skipped, and a line starting with a tab gives an empty value. The last line
    // counts although it has no line end. The result is oak, beech, \"\", last.
    env.root.write("list.txt", "oak\tQuercus\r\n\r\nbeech\n\tno code\nlast");
    // Read as text, this content would give one value. The expected refusal therefore also shows
    // that an extension in capitals is still taken for a table.
    env.root.write("broken.DBF", "not a table");
    xbase::DbfTable::create(dir + "codes.dbf", {{"CODE", 'C', 10, 0}, {"NAME", 'C', 20, 0}});
    xbase::DbfTable::create(dir + "numbers.dbf", {{"NR", 'N', 5, 1}});
    {
        auto t = xbase::DbfTable::open(dir + "codes.dbf", {false, false});
        for (const char *code : {"Quercus", "Gone", "Fagus"}) {
            t->appendBlank();
            t->put(0, C(code));
            // The deleted record lies between two others, so the expected Quercus and Fagus show
            // that it is left out and that reading goes on after it.
            t->setDeleted(std::string(code) == "Gone");
        }
        t->close();
        auto n = xbase::DbfTable::open(dir + "numbers.dbf", {false, false});
        n->appendBlank();
        // The field has one decimal, so the stored 12 has to come back as "12.0", without the
        // blank that fills its width of 5.
        n->put(0, N(12));
        n->close();
    }
    struct Case {
        const char *file;
        std::optional<std::vector<std::string>> values;
    } cases[] = {
        {"list.txt", std::vector<std::string>{"oak", "beech", "", "last"}},
        {"codes.dbf", std::vector<std::string>{"Quercus", "Fagus"}},
        {"numbers.dbf", std::vector<std::string>{"12.0"}},
        {"broken.DBF", std::nullopt},
        {"missing.txt", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mainwin::readValueListFile(dir + c.file), c.values) << c.file;
}

// A picked criteria file or value list that is a FIFO (or a folder) is refused at once: each
// is read in a child that may not wait, so a blocking open shows as a hang.
TEST(QueryCriteria, PickedFilesThatAreNoRegularFilesAreRefusedWithoutWaiting)
{
    CriteriaEnv env;
    const std::string dir = env.env.root.path();
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does here. The extensions differ so that the readers for criteria, text lists and
    // tables are each put to the test.
    ASSERT_EQ(::mkfifo((dir + "pipe.sel").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir + "pipe.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir + "pipe.dbf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "folder.txt");
    struct Case {
        const char *what;
        // Answers true when the file was refused. The criteria case also demands the usual alert,
        // whereas the value lists show a refusal by returning no value.
        std::function<bool()> refused;
    } cases[] = {
        {"criteria FIFO",
         [&] {
             QUERY q;
             return !q.RestoreFile(dir + "pipe.sel") &&
                    env.prompt.scripted.texts("alert") ==
                        std::vector<std::string>{"This is not a correct file"};
         }},
        {"text value list FIFO", [&] { return !mainwin::readValueListFile(dir + "pipe.txt"); }},
        {"table value list FIFO", [&] { return !mainwin::readValueListFile(dir + "pipe.dbf"); }},
        {"value list folder", [&] { return !mainwin::readValueListFile(dir + "folder.txt"); }},
    };
    // The child turns the answer into its exit value, 0 for refused, so a hang and a wrong
    // acceptance can be told apart in the message, and one hanging reader does not stop the
    // remaining cases.
    for (const Case &c : cases)
        EXPECT_EQ(bounded_child::run([&] { return c.refused() ? 0 : 1; }, 10), 0)
            << c.what << " (-1: hung, 1: not refused)";
}

} // namespace
