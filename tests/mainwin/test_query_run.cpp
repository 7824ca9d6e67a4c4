// Running a query over one or two databases: which relevés end up in the selection for each
// kind of criterion, and what a run leaves behind (the selection after a compile error, the
// header table's filter and order).
#include "mainwin/test_query_env.h"

#include <functional>

#include "database/validators.h"
#include "mainwin/browse_abu.h"

using namespace query_test;

namespace
{

using Criteria = std::function<void(mainwin::QUERY &)>;

// The header condition on one field as a list through a block.
Criteria headerList(const std::string &block, xbase::Array values)
{
    return [=](mainwin::QUERY &q) {
        q.cHabCondition = "(Ascan(aHabCondition[1],aHabBlock[1])>0)";
        q.aHabCondition = {Value::array(values)};
        q.aHabBlock = {Value::character(block)};
    };
}

Criteria header(const std::string &text)
{
    return [=](mainwin::QUERY &q) { q.cHabCondition = text; };
}

Criteria andOr(xbase::Array rows, int fixed, int match)
{
    return [=](mainwin::QUERY &q) {
        q.aAndOr = rows;
        q.nFixed = fixed;
        q.nMatch = match;
    };
}

// The position of a header field among the fields the query builder offers.
int habField(const std::string &name)
{
    const std::vector<core::DictRow> &fields = core::OGLOBAL()->aComHabFlds;
    for (size_t i = 0; i < fields.size(); ++i)
        if (xbase::AllTrim(core::dictText(fields[i], core::kDicName)) == name) return int(i) + 1;
    ADD_FAILURE() << "no header field " << name;
    return 0;
}

Criteria headerRanges(std::vector<std::tuple<std::string, double, double, int>> ranges)
{
    return [=](mainwin::QUERY &q) {
        core::GLOBAL &g = *core::OGLOBAL();
        g.aComHabFlds = g.aDict[1]; // as the header browse offers them
        for (const auto &[name, lower, upper, combine] : ranges)
            q.Condition(habField(name), combine, std::pair{Value::number(lower, 5), Value::number(upper, 5)},
                        {}, mainwin::QUERY::Header);
    };
}

// Where the species window shows a relevé it scopes the species table to it; a run reads
// every relevé whatever the window shows, and leaves the scope as it found it.
struct SpeciesScope {
    explicit SpeciesScope(long releve)
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.setOrder("releve_nr");
        EXPECT_TRUE(hab.seek(Value::character(xbase::Str(double(releve), 6))));
        EXPECT_EQ(mainwin::scopeSpecies(), releve);
        xbase::WorkArea &abu = core::workspace().area("abu");
        order = abu.order();
        rows = abu.keyCount();
        record = abu.recNo();
    }
    void stillThere() const
    {
        xbase::WorkArea &abu = core::workspace().area("abu");
        EXPECT_EQ(abu.order(), order);
        EXPECT_EQ(abu.keyCount(), rows);
        EXPECT_EQ(abu.recNo(), record);
    }
    size_t order = 0;
    uint64_t rows = 0;
    uint32_t record = 0;
};

struct Case {
    std::string name;
    Criteria criteria;
    int databases = 1;                 // 1 Alpha open, 2 Alpha and Beta chosen together, 3 with a
                                       // database between them that cannot be opened
    int nOldSel = 1;                   // 1 replace, 2 restrict, 3 extend
    std::vector<SelEntry> before = {}; // the selection before the run
    size_t cancelInDatabase = 0;       // Cancel once this database is shown
    std::vector<std::pair<long, std::string>> after = {};
    bool completed = true; // lAborted false afterwards (no Cancel)
};

} // namespace

TEST(QueryRun, EachKindOfCriterionSelectsItsReleves)
{
    const std::string wood = "{|a| WildMatch(Upper(a), Upper(hab->LOCALITY)) }";
    const std::string code = "{|a| hab->CODE=a}";
    // clang-format off
    const std::vector<Case> cases = {
        {"oak anywhere in a 60-wide field, any case", headerList(wood, {Value::character("*oak*")}), 1, 1, {}, 0,
         {{10, "Alpha"}, {11, "Alpha"}, {13, "Alpha"}}},
        {"numeric list {5, 1, 3} by binary search",
         [](mainwin::QUERY &q) {
             q.cHabCondition = "(BinScan(aHabCondition[1], hab->PLOTSIZE, 1,3)>0)";
             q.aHabCondition = {Value::array({Value::number(1), Value::number(3), Value::number(5)})};
         },
         1, 1, {}, 0, {{10, "Alpha"}, {12, "Alpha"}, {14, "Alpha"}}},
        {"a trimmed value matches every code it begins", headerList(code, {Value::character("ab")}), 1, 1, {}, 0,
         {{10, "Alpha"}, {11, "Alpha"}, {12, "Alpha"}, {14, "Alpha"}}},
        {"an untrimmed value matches the full code only", headerList(code, {Value::character("ab  ")}), 1, 1, {},
         0, {{10, "Alpha"}, {14, "Alpha"}}},
        {"three species, one obligatory, one of the other two (layer 0 finds layer 2)",
         andOr({speciesRow(100, 0, true), speciesRow(200, 0), speciesRow(300, 0)}, 1, 1), 1, 1, {}, 0,
         {{10, "Alpha"}, {12, "Alpha"}, {14, "Alpha"}}},
        {"a layer other than 0 finds that layer only",
         andOr({speciesRow(100, 0, true), speciesRow(200, 0), speciesRow(300, 1)}, 1, 1), 1, 1, {}, 0,
         {{10, "Alpha"}, {14, "Alpha"}}},
        {"one species alone with cover 10 to 50: the code of 25 %",
         andOr({speciesRow(400, 0, false, 10, 50)}, 0, 1), 1, 1, {}, 0, {{15, "Alpha"}}},
        {"the embargo leaves out the relevés of an author under embargo",
         [](mainwin::QUERY &q) {
             q.cHabCondition = "hab->PLOTSIZE<=3";
             q.lEmbargo = true;
         },
         1, 1, {}, 0, {{10, "Alpha"}, {12, "Alpha"}}},
        {"a species that must not occur",
         [](mainwin::QUERY &q) { q.aAndNot = {speciesRow(300, 0)}; }, 1, 1, {}, 0,
         {{10, "Alpha"}, {11, "Alpha"}, {15, "Alpha"}, {16, "Alpha"}, {17, "Alpha"}}},
        {"restrict with a query that matches nothing empties the selection",
         header("hab->RELEVE_NR>=900.and. hab->RELEVE_NR<=999"), 1, 2,
         {{10, "Alpha", ""}, {11, "Alpha", ""}}, 0, {}},
        {"restrict keeps what matches",
         header("hab->RELEVE_NR>=11.and. hab->RELEVE_NR<=20"), 1, 2,
         {{10, "Alpha", ""}, {11, "Alpha", ""}, {16, "Alpha", ""}}, 0, {{11, "Alpha"}, {16, "Alpha"}}},
        {"extend adds to what was selected", header("hab->PLOTSIZE>=8.and. hab->PLOTSIZE<=8"), 1, 3,
         {{10, "Alpha", ""}}, 0, {{10, "Alpha"}, {17, "Alpha"}}},
        {"a header and a species-field condition together",
         [](mainwin::QUERY &q) {
             q.cHabCondition = "(hab->PLOTSIZE>=1.and. hab->PLOTSIZE<=4)";
             q.cAbuCondition = "(abu->COVER_CODE>='+'.and. abu->COVER_CODE<='+')";
         },
         1, 1, {}, 0, {{10, "Alpha"}, {13, "Alpha"}}},
        {"a species-field condition alone", [](mainwin::QUERY &q) { q.cAbuCondition = "abu->COVER_CODE='+'"; },
         1, 1, {}, 0, {{10, "Alpha"}, {13, "Alpha"}, {14, "Alpha"}}},
        {"species and a header condition: both must hold",
         [](mainwin::QUERY &q) {
             andOr({speciesRow(100, 0, true), speciesRow(200, 0), speciesRow(300, 0)}, 1, 1)(q);
             q.cHabCondition = "hab->PLOTSIZE>=3";
         },
         1, 1, {}, 0, {{12, "Alpha"}, {14, "Alpha"}}},
        {"relevé 12 in both databases: the first one's enters",
         header("hab->RELEVE_NR>=12.and. hab->RELEVE_NR<=20"), 2, 1, {}, 0,
         {{12, "Alpha"}, {13, "Alpha"}, {14, "Alpha"}, {15, "Alpha"}, {16, "Alpha"}, {17, "Alpha"}, {20, "Beta"}}},
        {"a database that cannot be opened is skipped", header("hab->RELEVE_NR>=17.and. hab->RELEVE_NR<=20"), 3,
         1, {}, 0, {{17, "Alpha"}, {20, "Beta"}}},
        {"the remarks of a number in the second database are its own",
         headerList("{|a| WildMatch(Upper(a), Upper(GetRemarks(.t.))) }", {Value::character("*moss*")}), 2, 1,
         {}, 0, {{17, "Beta"}}},
        {"Cancel in the second database keeps what the first counted",
         header("hab->RELEVE_NR>=12.and. hab->RELEVE_NR<=20"), 2, 1, {}, 2,
         {{12, "Alpha"}, {13, "Alpha"}, {14, "Alpha"}, {15, "Alpha"}, {16, "Alpha"}, {17, "Alpha"}}, false},
        {"and not a range leaves out the whole range",
         headerRanges({{"PLOTSIZE", 1, 8, mainwin::QUERY::And}, {"PLOTSIZE", 3, 5, mainwin::QUERY::AndNot}}), 1, 1,
         {}, 0, {{10, "Alpha"}, {11, "Alpha"}, {15, "Alpha"}, {16, "Alpha"}, {17, "Alpha"}}},
    };
    // clang-format on
    // With one database open, each case runs as well with the species window scoped to relevé
    // 14, which has rows of three species.
    for (const auto &[c, scoped] : [&] {
             std::vector<std::pair<Case, bool>> runs;
             for (const Case &c : cases) {
                 runs.emplace_back(c, false);
                 if (c.databases == 1) runs.emplace_back(c, true);
             }
             return runs;
         }()) {
        SCOPED_TRACE(c.name + (scoped ? " (species window on 14)" : ""));
        QueryEnv env;
        database::registerFieldValidators();
        env.standard();
        if (c.databases > 1) env.chooseBoth(c.databases == 3);
        std::optional<SpeciesScope> scope;
        if (scoped) scope.emplace(14);
        env.fill(c.before);
        mainwin::QUERY q;
        c.criteria(q);
        q.nOldSel = c.nOldSel;
        const std::string condition = q.cHabCondition;
        const size_t lists = q.aHabCondition.size(), blocks = q.aHabBlock.size();
        RecordingSays says;
        says.cancelInDatabase = c.cancelInDatabase;
        bool abort = false;
        q.Execute(says, abort);

        std::vector<SelEntry> expected;
        for (const auto &[nr, db] : c.after)
            expected.emplace_back(nr, db, "");
        EXPECT_EQ(QueryEnv::entries(), expected);
        EXPECT_EQ(q.lAborted, !c.completed);
        // The criteria are the ones the run was given (the embargo pieces are not kept).
        EXPECT_EQ(q.cHabCondition, condition);
        EXPECT_EQ(q.aHabCondition.size(), lists);
        EXPECT_EQ(q.aHabBlock.size(), blocks);
        EXPECT_EQ(abort, !c.completed);
        if (c.databases != 3) {
            EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{});
        }
        if (c.nOldSel != 2 && c.completed) {
            EXPECT_EQ(says.lastSelected, std::to_string(c.after.size() - c.before.size()));
        }
        const std::vector<std::string> shown =
            c.databases > 1 ? std::vector<std::string>{"ALPHA", "BETA"} : std::vector<std::string>{"ALPHA"};
        EXPECT_EQ(says.databases, shown);
        if (scope) scope->stillThere();
    }
}

// A run leaves the header table as it found it: its filter, order and record, whether it
// completed, was cancelled, did not compile or failed while it ran. A text that does not
// compile changes nothing; one that fails on a record (here relevé 16, after 10 to 15 were
// counted) leaves the selection as it was before the run, whichever way it was to change it.
TEST(QueryRun, HeaderTableAndSelectionAsTheyWere)
{
    struct Outcome {
        std::string name;
        std::string condition;
        bool species; // with a species that must occur (species 300)
        bool cancel;
        std::string error; // what the alert names; empty: no alert
        std::vector<SelEntry> after;
        int nOldSel = 1;
        std::string abuCondition = {};
    };
    const std::string failsOn16 = "hab->PLOTSIZE<7 .or. aHabCondition[1]=1";
    const std::vector<SelEntry> before = {{11, "Alpha", ""}, {12, "Beta", ""}};
    // clang-format off
    const std::vector<Outcome> outcomes = {
        {"completed", "hab->PLOTSIZE>=7", false, false, "", {{16, "Alpha", ""}, {17, "Alpha", ""}}},
        {"completed from the species side", "hab->PLOTSIZE>=4", true, false, "",
         {{13, "Alpha", ""}, {14, "Alpha", ""}}},
        {"cancelled", "hab->PLOTSIZE>=7", false, true, "", {}},
        {"does not compile", "hab->PLOTSIZE>=7 .and. hab->NOSUCH>=7", false, false, "NOSUCH", before},
        {"fails while it runs, replacing", failsOn16, false, false, "array", before},
        {"fails while it runs, restricting", failsOn16, false, false, "array", before, 2},
        {"fails while it runs, extending", failsOn16, false, false, "array", before, 3},
        {"fails in the species pass", "hab->PLOTSIZE>=4", true, false, "array", before, 1, "aAbuCondition[1]=1"},
    };
    // clang-format on
    const std::string filter = "RELEVE_NR <> 13 .and. RELEVE_NR <> 16";
    for (const Outcome &o : outcomes) {
        SCOPED_TRACE(o.name);
        QueryEnv env;
        database::registerFieldValidators();
        env.standard();
        env.fill(before);
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.setOrder(size_t(0));
        // The filter hides relevés the query selects: the run reads the table whatever it hides.
        hab.setFilter(filter);
        hab.goTo(3);
        mainwin::QUERY q;
        q.cHabCondition = o.condition;
        q.lEmbargo = false;
        q.nOldSel = o.nOldSel;
        if (o.species) q.aAndOr = {speciesRow(300, 0)};
        q.cAbuCondition = o.abuCondition;
        RecordingSays says;
        says.cancelInDatabase = o.cancel ? 1 : 0;
        bool abort = false;
        q.Execute(says, abort);

        const std::vector<std::string> alerts = env.scripted().texts("alert");
        ASSERT_EQ(alerts.size(), o.error.empty() ? 0u : 1u);
        if (!o.error.empty()) {
            EXPECT_EQ(alerts[0].rfind("Selection condition not correct (", 0), 0u) << alerts[0];
            EXPECT_NE(alerts[0].find(o.error), std::string::npos) << alerts[0];
            EXPECT_EQ(alerts[0].back(), ')');
        }
        EXPECT_EQ(QueryEnv::entries(), o.after);
        EXPECT_EQ(hab.filterText(), filter);
        EXPECT_EQ(hab.order(), 0u);
        EXPECT_EQ(hab.recNo(), 3u);
        EXPECT_EQ(q.lAborted, o.cancel || !o.error.empty());
        EXPECT_EQ(q.cHabCondition, o.condition);
    }
}
