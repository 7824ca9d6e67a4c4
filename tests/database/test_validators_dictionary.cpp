// The shipped dictionary with the validators registered as start-up registers them: every
// rule binds to a real validator (the message log names none as unused), and the rules check
// the header form's values as the dictionary means them.
#include "test_validators_env.h"

#include "core/dictionary.h"

namespace
{

using namespace validators_test;
using database::EditMode;

// The path starts at the source tree named by a compile-time macro, so the test reads the popup
// files kept there.
const std::string kSources = std::string(PLOTDESK_SOURCE_DIR) + "/data/popup/";

TEST(ShippedDictionary, EveryRuleIsBoundToAValidator)
{
    ValidatorEnv env; // registerFieldValidators(), as start-up calls it before loading
    ASSERT_TRUE(core::installDefaultDictionary(env.popup(), kSources));
    ASSERT_TRUE(env.load());
    // An empty log is the proof that the rules are bound, so it is checked straight after loading,
    // before a rule can add a message of its own.
    EXPECT_EQ(env.logLines(), std::vector<std::string>{});

    core::GLOBAL &g = env.g();
    ASSERT_GE(g.aDict.size(), 2u);
    g.aDictHab = g.aDict[1];
    const std::vector<database::FieldLayout> layout = database::headerLayout();
    // One field number indexes both the layout and the dictionary rows, so the two must agree in
    // length before the table below can be trusted to reach the right rule.
    ASSERT_EQ(layout.size(), g.aDictHab.size());
    // Field numbers count from 1, which leaves 0 free to mean that the name is not in the layout;
    // the loop over the rows asserts on that before it subtracts 1.
    const auto number = [&](const char *name) {
        for (size_t i = 0; i < layout.size(); ++i)
            if (layout[i].name == name) return int(i) + 1;
        return 0;
    };
    EXPECT_EQ(layout[size_t(number("COUNTRY") - 1)].label, "Country (ISO code)");

    struct Row {
        const char *field;
        Value input;
        bool expected;
        Value written; // nil: the input
        std::vector<std::string> messages;
    };
    // A rule may rewrite its input even when it rejects it: "7 " becomes "07" in the control, and
    // the message quotes the padded code. The two dates differ only in the year, 2008 being a leap
    // year and 2007 not.
    const Row rows[] = {
        {"COUNTRY", T("NL"), true, {}, {}},
        {"COUNTRY", T("XX"), false, {}, {"alert: Code unknown (Country (ISO code): XX)"}},
        {"COVERSCALE", T("3 "), true, T("03"), {}},
        {"COVERSCALE", T("7 "), false, T("07"), {"alert: Code unknown (Cover scale: 07)"}},
        {"DATE", T("20080229"), true, {}, {}},
        {"DATE", T("20070229"), false, {}, {"alert: Date NOT correct"}},
        {"SURF_AREA", N(-1), false, {}, {"alert: Input NOT correct (Plot area (m2): -1)"}},
        {"EXPOSITION", T("400"), false, {}, {"alert: Input NOT correct (Aspect (degrees): 400)"}},
        {"EXPOSITION", T("270"), true, {}, {}},
        {"COV_TOTAL", N(101), false, {}, {"alert: Input NOT correct (Cover total (%): 101)"}},
        {"COV_TOTAL", N(100), true, {}, {}},
        {"ALTITUDE", T("-12 "), true, {}, {}},
        {"ALTITUDE", T("12m "), false, {}, {"alert: Illegal character 'm'"}},
        {"MOSS_IDENT", T("J"), true, {}, {}},
        {"MOSS_IDENT", T("Y"), false, {}, {"alert: Illegal character 'Y'"}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.field) + " " + describe(r.input));
        const int n = number(r.field);
        ASSERT_GT(n, 0);
        const xbase::Value &rule = g.aDictHab[size_t(n - 1)][core::kDicEval];
        ASSERT_TRUE(rule.isBlock());

        xbase::Array values = blankValues(layout), loaded = values;
        // The vector owns the controls while ctx keeps bare pointers to them, so it is declared
        // before ctx and outlives it in each pass.
        std::vector<std::unique_ptr<Control>> controls;
        database::EditContext ctx;
        ctx.fields = layout;
        ctx.values = &values;
        ctx.loaded = &loaded;
        for (const Value &v : values) {
            controls.push_back(std::make_unique<Control>(v));
            ctx.controls.push_back(controls.back().get());
        }
        values[size_t(n - 1)] = r.input;
        // The qualified call goes past the override in Control, so putting the input in place does
        // not count as a set made by the rule.
        controls[size_t(n - 1)]->ValueControl::setValue(r.input);
        env.clearMessages();
        // The block is evaluated with an empty argument list, so the edited values and controls
        // must be in place in ctx before this scope opens.
        database::EditScope scope(ctx);
        EXPECT_EQ(rule.blockRef()->eval({}, nullptr).logical(), r.expected);
        EXPECT_EQ(describe(controls[size_t(n - 1)]->value()),
                  describe(r.written.isNil() ? r.input : r.written));
        EXPECT_EQ(env.messages(), r.messages);
    }
}

} // namespace
