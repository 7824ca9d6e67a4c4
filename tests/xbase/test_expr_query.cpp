// The expression forms the query builder writes, run on the real function whitelist:
// the operator spellings it joins with, the non-exact comparison, Ascan with a block or a
// value, WildMatch and the ASCII-only Upper.
#include <gtest/gtest.h>

#include "expr_test_area.h"
#include "xbase/error.h"

using namespace xbase;
using xbase::testing::describe;
using xbase::testing::TestArea;

namespace
{

class ExprQuery : public ::testing::Test
{
  public:
    ExprQuery()
    {
        rec.link("hab", &rec);
        vars.set("aHabCondition",
                 Value::array({Value::array({Value::character("*BEECH*"), Value::character("*OAK*")}),
                               Value::array({Value::character("X"), Value::character("SCH")})}));
        vars.set("aMixed", Value::array({Value::character("3"), Value::number(3), Value::logical(true)}));
        vars.set("aHabBlock", Value::array({block("{|a| WildMatch(Upper(a), Upper(hab->NOTES)) }"),
                                            block("{|a| hab->AUTHOR=a}")}));
    }

    Value block(std::string_view text) { return Expression::compile(text, &rec).eval(&rec); }

    // The value as describe() shows it, or "error" when the text does not compile or run.
    std::string run(std::string_view text)
    {
        try {
            return describe(Expression::compile(text, &rec, FunctionRegistry::global(), &vars).eval(&rec));
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), ErrorKind::Expression) << text;
            return "error";
        }
    }

    Variables vars;
    TestArea rec{{"RELEVE_NR", "AUTHOR", "NOTES"},
                 {Value::number(12, 6, 0), Value::character("SCHAMINEE  "),
                  Value::character("Old oak wood on sand" + std::string(40, ' '))}};
};

TEST_F(ExprQuery, FormsOfTheConditionTexts)
{
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        // operators written against the operands
        {"100.and.", "error"},
        {".T..and..not..F.", "L T"},
        {".T..and..not..T.", "L F"},
        {"(.F..or..T.).and..not.(.F.)", "L T"},
        {"hab->RELEVE_NR>=10.and. hab->RELEVE_NR<=12", "L T"},
        // "=" compares over the right operand's length, "==" the whole
        {"'ABCD'='AB'", "L T"},
        {"'AB'='ABCD'", "L F"},
        {"'ABCD'=='AB'", "L F"},
        {"hab->AUTHOR='SCH'", "L T"},
        // WildMatch covers the whole text
        {"WildMatch('*OAK*', 'OLD OAK WOOD')", "L T"},
        {"WildMatch('OAK', 'OAKS')", "L F"},
        {"WildMatch('OAK*', 'OAKS')", "L T"},
        {"WildMatch('O?K', 'OAK')", "L T"},
        {"WildMatch('O?K', 'OK')", "L F"},
        {"WildMatch('*A*B', 'XAYAB')", "L T"},
        {"WildMatch('*A*B', 'XABA')", "L F"},
        {"WildMatch('*', '')", "L T"},
        {"WildMatch('?', '')", "L F"},
        {"WildMatch('oak', 'OAK')", "L F"},
        {"WildMatch('*OAK*', 12)", "error"},
        // Upper folds ASCII letters only
        {"Upper('oak'+Chr(228)+'b')=='OAK'+Chr(228)+'B'", "L T"},
        {"Upper(Chr(228))==Chr(196)", "L F"},
        // Ascan with a block: the block sees the record; the first element giving .T.
        {"Ascan(aHabCondition[1],aHabBlock[1])", "N 2"},
        {"Ascan(aHabCondition[1],aHabBlock[1])>0", "L T"},
        {"Ascan(aHabCondition[2],aHabBlock[2])", "N 2"},
        {"Ascan(aHabCondition[2],aHabBlock[1])", "N 0"},
        {"Ascan(aHabCondition[1],{|a| 1})", "N 0"},
        {"Ascan(aHabCondition[1],aHabBlock[1],3)", "N 0"},
        {"Ascan(aHabCondition[1],{|a| .T.},2,1)", "N 2"},
        // Ascan with a value: "=" as it compares; other types passed over
        {"Ascan(aHabCondition[2],'SC')", "N 2"},
        {"Ascan(aHabCondition[2],'SCHX')", "N 0"},
        {"Ascan(aMixed,3)", "N 2"},
        {"Ascan(aMixed,.T.)", "N 3"},
        {"Ascan('ABC','A')", "error"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run(c.text), c.expected) << c.text;
}

} // namespace
