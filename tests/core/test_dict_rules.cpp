// The field rules of a loaded dictionary: the field number goes in as the first argument of
// the first call, a rule that names an unknown function or does not compile accepts every
// value and is reported once, and the further expressions compile only when evaluated.
#include "core/test_dict_env.h"

namespace
{

using namespace dict_test;

TEST(DictRules, CompiledWithTheFieldNumberFirst)
{
    struct Case {
        const char *what;
        std::string rule;  // FIELD_EVAL of the 3rd header field
        std::string block; // the compiled block's text
        bool result;
        bool logged;
        std::vector<double> call; // the validator's arguments, when it is called
    };
    const std::vector<Case> cases = {
        {"validator", "CHECK_2(4, .T.)", "{|| CHECK_2(3,4, .T.)}", false, false, {3, 4, -999}},
        {"validator without arguments", "CHECK_5()", "{|| CHECK_5(3)}", false, false, {3}},
        {"no parenthesis: compiled unchanged", "1 > 2", "{|| 1 > 2}", false, false, {}},
        {"no call at all", ".T.", "{|| .T.}", true, false, {}},
        {"unknown function", "MEMOWRITE('x', 'y')", "{|| MEMOWRITE(3,'x', 'y')}", true, true, {}},
        {"syntax error", "CHECK_2(4,", "{|| CHECK_2(3,4,}", true, true, {}},
        {"runtime function taking the field number too", "Empty(' ')", "{|| Empty(3,' ')}", true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        t.fakeValidator("CHECK_2");
        t.fakeValidator("CHECK_5");
        SmallDictionary d;
        d.dic[4].eval = c.rule; // header field 3
        d.write(t.popup());
        ASSERT_TRUE(t.load());
        const xbase::Value &rule = t.g().aDict[1][2][core::kDicEval];
        ASSERT_TRUE(rule.isBlock());
        EXPECT_EQ(rule.blockRef()->text(), c.block);
        EXPECT_EQ(rule.blockRef()->eval({}, nullptr).logical(), c.result);
        EXPECT_EQ(t.calls.empty() ? std::vector<double>() : t.calls[0].second, c.call);
        const std::vector<std::string> lines = t.logLines();
        EXPECT_EQ(lines.size(), c.logged ? 1u : 0u);
        if (c.logged && !lines.empty()) {
            const std::string start =
                "Rule '" + c.rule + "' of field F3 (pwhabita) is not used, every value is accepted: ";
            EXPECT_EQ(lines[0].substr(0, start.size()), start);
        }
        EXPECT_EQ(t.quits, 0);
    }
}

// A batch operation's message log is not started afresh by a dictionary loaded on its way.
TEST(DictRules, ProblemsJoinARunningLog)
{
    DictEnv t;
    SmallDictionary d;
    d.dic[4].eval = "NOSUCHCHECK()";
    d.write(t.popup());
    t.errors.Open();
    t.errors.Write("12", "an export's line");
    ASSERT_TRUE(t.load());
    const std::vector<std::string> lines = t.logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "an export's line");
    EXPECT_TRUE(t.errors.lOpen);
}

TEST(DictRules, FurtherExpressionsCompileWhenUsed)
{
    DictEnv t;
    SmallDictionary d;
    d.dic[4].exp1 = "1 +"; // does not compile
    d.dic[5].exp1 = "Len('abc')";
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    EXPECT_TRUE(t.logLines().empty());
    const xbase::Value &bad = t.g().aDict[1][2][core::kDicExp1];
    const xbase::Value &good = t.g().aDict[1][3][core::kDicExp1];
    ASSERT_TRUE(bad.isBlock() && good.isBlock());
    EXPECT_EQ(bad.blockRef()->text(), "{|| 1 +}");
    EXPECT_TRUE(bad.blockRef()->eval({}, nullptr).logical());
    EXPECT_EQ(good.blockRef()->eval({}, nullptr).num(), 3); // no field number inserted
    EXPECT_EQ(t.quits, 0);
}

// Compiling again (DiskArrClose after a reload of the lists only) leaves the blocks as they are.
TEST(DictRules, CompileTwiceKeepsTheBlocks)
{
    DictEnv t;
    t.fakeValidator("CHECK_2");
    SmallDictionary d;
    d.dic[4].eval = "CHECK_2(4)";
    d.write(t.popup());
    ASSERT_TRUE(t.load());
    const xbase::BlockRef first = t.g().aDict[1][2][core::kDicEval].blockRef();
    t.g().Compile();
    EXPECT_EQ(t.g().aDict[1][2][core::kDicEval].blockRef(), first);
    EXPECT_EQ(t.g().DiskArrCheck().type(), xbase::Type::Nil);
}

} // namespace
