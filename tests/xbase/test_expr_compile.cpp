// Expression compilation: name resolution, the closed function whitelist, errors that
// say what and where, and the argument insertion the dictionary rules need.
#include <gtest/gtest.h>

#include "expr_test_area.h"
#include "expr_test_functions.h"
#include "xbase/error.h"

using namespace xbase;
using xbase::testing::describe;
using xbase::testing::TestArea;

namespace
{

// The second text is a whole result in one table and the tail of an error message in the others,
// where the loop adds the shared "expression error: " in front.
struct Case {
    const char *text;
    const char *expected;
};

// The fixture has one main area, rec, with a second area reachable from it as HAB. Both have a
// RELEVE_NR field, so a bare name and an aliased one can be told apart. Members are destroyed in
// reverse order, so rec, which was handed a pointer to hab, goes before hab does.
class ExprCompile : public ::testing::Test
{
  public:
    ExprCompile()
    {
        // The lists are nested: in expression text aHabCondition[1] is the inner list holding "AB"
        // and "SCH", while C++ reaches the same list as arr()[0].
        vars.set("aHabCondition",
                 Value::array({Value::array({Value::character("AB"), Value::character("SCH")})}));
        rec.link("HAB", &hab);
    }

    // The message of the compile error of `text`, or "compiled" when there is none.
    std::string compileError(std::string_view text, const FunctionRegistry &functions)
    {
        // The compiled expression is dropped, since only the error matters here. An exception of
        // another type is not caught and fails the test that called.
        try {
            Expression::compile(text, &rec, functions, &vars);
        } catch (const Error &e) {
            // This has to be an EXPECT, because the ASSERT macros return without a value and
            // cannot be used in a function that returns a string.
            EXPECT_EQ(e.kind(), ErrorKind::Expression) << text;
            return e.what();
        }
        return "compiled";
    }

    FunctionRegistry fns = xbase::testing::testFunctions();
    Variables vars;
    TestArea hab{{"RELEVE_NR", "AUTHOR"}, {Value::number(4, 6, 0), Value::character("SCHAMINEE ")}};
    TestArea rec{{"RELEVE_NR", "SPECIES_NR", "LAYER"},
                 {Value::number(4, 6, 0), Value::number(123, 5, 0), Value::number(1, 1, 0)}};
};

TEST_F(ExprCompile, BadTextIsAnErrorThatSaysWhatAndWhere)
{
    // Positions count bytes from 1. An error at the end of the text points one past the last byte:
    // "(1 + 2" has six bytes and reports 7. A type mismatch points at the operator and a wrong
    // argument count at the function name, so "'a' + 1" reports 5 and "Len()" reports 1.
    const Case cases[] = {
        {"", "empty expression at position 1"},
        {"   ", "empty expression at position 1"},
        {"1 +", "unexpected end of expression at position 4"},
        {"(1 + 2", "missing ')' at position 7"},
        {"(1 + 2]", "expected ')' instead of ']' at position 7"},
        {"1 2", "unexpected '2' at position 3"},
        {"'abc", "unterminated string at position 1"},
        {"x + [abc", "unterminated string at position 5"},
        {"'it''s'", "unexpected string at position 5"},
        {"1 + foo", "unknown name FOO at position 5"},
        {"releve_nr + species", "unknown name SPECIES at position 13"},
        {"1 . 2", "unexpected '.' at position 3"},
        {".X. = 1", "unexpected '.' at position 1"},
        {"1.2.3", "unexpected '.3' at position 4"},
        {"2abc", "a name cannot start with a digit at position 1"},
        {"x := 1", "unexpected character ':' at position 3"},
        {"@", "unexpected character '@' at position 1"},
        {"'a' + \x01", "unexpected character byte 1 at position 7"},
        {"releve_nr\xE9", "unexpected character byte 233 at position 10"}, // names are ASCII
        {"'a' + 1", "type mismatch: C + N at position 5"},
        {"!5", "type mismatch: .NOT. N at position 1"},
        {"Len()", "LEN() needs at least 1 argument(s) at position 1"},
        {"upper('a', 'b')", "UPPER() takes at most 1 argument(s) at position 1"},
        {"Len('a' 'b')", "expected ',' or ')' instead of string at position 9"},
        {"{|a, A| a}", "parameter A named twice at position 6"},
        {"{|a| a", "missing '}' at position 7"},
        {"{1, 2}", "expected '|' after '{' instead of '1' at position 2"},
        {"{|1| 1}", "expected a parameter name instead of '1' at position 3"},
        {"Run({|a| b}, 1)", "unknown name B at position 10"},
        {"xyz->releve_nr", "unknown alias XYZ at position 1"},
        {"hab->species_nr", "alias HAB has no field SPECIES_NR at position 6"},
        {"hab->", "missing a field name after '->' at position 6"},
        {"field->author", "unknown field AUTHOR at position 8"},
        {"aHabCondition[1", "missing ']' at position 16"},
        {"1 +, 2", "unexpected ',' at position 4"},
    };
    // EXPECT lets the loop run on after a failure, and the streamed text tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(compileError(c.text, fns), std::string("expression error: ") + c.expected) << c.text;
}

TEST_F(ExprCompile, OnlyWhitelistedFunctionsExist)
{
    // Rules and saved queries arrive in outside files: nothing reaches files, programs,
    // macros or other expression text, whatever functions the runtime registers.
    const Case cases[] = {
        {"Foo(1)", "unknown function FOO at position 1"},
        {"1 + Eval({|| 1})", "unknown function EVAL at position 5"},
        {"FErase('pwhabita.dbf')", "unknown function FERASE at position 1"},
        {"MemoRead('/etc/passwd')", "unknown function MEMOREAD at position 1"},
        {"__Run('rm -rf /')", "unknown function __RUN at position 1"},
        {"FOpen('x')", "unknown function FOPEN at position 1"},
        {"MemoWrit('x', 'y')", "unknown function MEMOWRIT at position 1"},
        {"&cRule", "macro substitution (&) is not allowed at position 1"},
        {"Upper(&cRule)", "macro substitution (&) is not allowed at position 7"},
        {"'a' + &cRule.", "macro substitution (&) is not allowed at position 7"},
    };
    // These rows use the global registry instead of the fixture's own. The variable cRule is not
    // defined, yet the macro rows must report the "&" and not an unknown name.
    for (const Case &c : cases)
        EXPECT_EQ(compileError(c.text, FunctionRegistry::global()),
                  std::string("expression error: ") + c.expected)
            << c.text;
    // A private registry holds only what was added to it.
    EXPECT_EQ(compileError("Deleted()", fns), "expression error: unknown function DELETED at position 1");
}

TEST_F(ExprCompile, RegisteredProgramFunctionsResolveInAnyCase)
{
    // The copy keeps the additions below out of the fixture's registry, which is checked for
    // exactly that.
    FunctionRegistry r = fns;
    // The body reads a[0] without looking at the size of the span, so it depends on being called
    // with an argument. substr clamps its length, so 'x' stays 'x' while 'Quercus' becomes 'Que',
    // which together give 'Quex'.
    r.add({"_abbreviat", 1, 1, [](std::span<const Value> a, const EvalContext &) {
               return Value::character(a[0].str().substr(0, 3));
           }});
    EXPECT_EQ(
        describe(Expression::compile("_ABBREVIAT('Quercus') + _Abbreviat('x')", nullptr, r).eval(nullptr)),
        "C 'Quex'");
    // Copies are independent: the fixture's registry did not get the function.
    EXPECT_EQ(fns.find("_abbreviat"), nullptr);
    // Adding a name again replaces its definition.
    r.add({"_ABBREVIAT", 1, 1,
           [](std::span<const Value>, const EvalContext &) { return Value::character("?"); }});
    // The new definition ignores its argument, so "?" can come only from the replacement and not
    // from the first lambda.
    EXPECT_EQ(describe(Expression::compile("_abbreviat('Quercus')", nullptr, r).eval(nullptr)), "C '?'");
}

TEST_F(ExprCompile, DeletedAndRecNoReadTheRecord)
{
    const FunctionRegistry &global = FunctionRegistry::global();
    // Both expressions are compiled once and then evaluated against changing record state, which
    // shows that the record is read at evaluation and not at compilation.
    Expression forCondition = Expression::compile("! Deleted()", &rec, global);
    Expression recNo = Expression::compile("RecNo() * 2", &rec, global);
    rec.recNo_ = 21;
    EXPECT_TRUE(forCondition.evalLogical(&rec));
    rec.deleted_ = true;
    EXPECT_FALSE(forCondition.evalLogical(&rec));
    EXPECT_EQ(describe(recNo.eval(&rec)), "N 42");
    // With no record, as an empty work area answers.
    EXPECT_TRUE(forCondition.evalLogical(nullptr));
    // Without a record RecNo() counts as 0, so the product is 0. In the same way Deleted() counts
    // as false, which makes the negated condition true.
    EXPECT_EQ(describe(recNo.eval(nullptr)), "N 0");
}

TEST_F(ExprCompile, NamesResolveToParametersThenFieldsThenVariables)
{
    // A separate set of variables is used so that "layer" can clash with the LAYER field of rec,
    // while "other" has no field to hide it.
    Variables v;
    v.set("layer", Value::character("variable"));
    v.set("other", Value::character("variable"));
    auto run = [&](std::string_view text) {
        return describe(Expression::compile(text, &rec, fns, &v).eval(&rec));
    };
    // The field wins with its value 1 although a variable has the same name. Two lines down, a
    // block parameter called layer wins over both.
    EXPECT_EQ(run("layer"), "N 1");
    EXPECT_EQ(run("OTHER"), "C 'variable'");
    EXPECT_EQ(run("Run({|layer| layer}, 'parameter')"), "C 'parameter'");
    // Without a layout a bare name can only be a parameter or a variable.
    EXPECT_THROW(Expression::compile("releve_nr", nullptr, fns), Error);
    // The same name that was just refused compiles here, because the block declares it as a
    // parameter.
    EXPECT_EQ(describe(Expression::compile("Run({|releve_nr| releve_nr}, 3)", nullptr, fns).eval(nullptr)),
              "N 3");
}

TEST_F(ExprCompile, DictionaryRulesGetTheFieldNumberAsFirstArgument)
{
    // The number goes directly after the bracket of the first call, and the blanks that follow are
    // kept. A comma is added only when the call already has arguments, so "F( )" becomes "F(5 )"
    // with none. Text without a call comes back unchanged, as does text with an unclosed string,
    // so this step reports no syntax errors.
    const Case cases[] = {
        {"RANGE(0, 100)", "RANGE(5,0, 100)"},
        {"IsValid( x )", "IsValid(5, x )"},
        {"F()", "F(5)"},
        {"F( )", "F(5 )"},
        {"CHECK_2(3, .t.)", "CHECK_2(5,3, .t.)"},
        {"(CHECK_6())", "(CHECK_6(5))"}, // the first call, not the first "("
        {"'(x)' $ cVar .or. CHECK_1('a(b)')", "'(x)' $ cVar .or. CHECK_1(5,'a(b)')"}, // strings are skipped
        {"[(] + CHECK_4([(])", "[(] + CHECK_4(5,[(])"},
        {".T.", ".T."},
        {"", ""},
        {"'unterminated(", "'unterminated("},
    };
    for (const Case &c : cases)
        EXPECT_EQ(insertFirstArgument(c.text, "5"), c.expected) << c.text;

    // The rule then runs with the field number first.
    std::string rule = "{||" + insertFirstArgument("ARGS('x', , .t.)", "12") + "}";
    // Evaluating the expression only makes the block; the next line runs it. The text is now
    // {||ARGS(12,'x', , .t.)}, and ARGS answers one type letter for each argument: N, C, U for the
    // one left out, and L.
    Value block = Expression::compile(rule, nullptr, fns).eval(nullptr);
    EXPECT_EQ(describe(block.blockRef()->eval({}, nullptr)), "C 'NCUL'");
}

TEST_F(ExprCompile, QueryConditionsOverVariablesAndBlocks)
{
    // The query builder keeps its value lists and block texts in arrays the condition
    // text indexes; the blocks are compiled apart and stored as values.
    Value block = Expression::compile("{|a| hab->AUTHOR = a}", &rec, fns).eval(nullptr);
    vars.set("aHabBlock", Value::array({block}));
    // Ascan hands each list item to the block. AUTHOR does not begin with "AB" but does begin with
    // "SCH", so the result is 2, which is above 0. RELEVE_NR is 4, so the negated second half
    // holds as well.
    Expression condition = Expression::compile(
        "(Ascan(aHabCondition[1],aHabBlock[1])>0.and..not.(hab->RELEVE_NR > 10))", &rec, fns, &vars);
    EXPECT_TRUE(condition.evalLogical(&rec));
    hab.set("AUTHOR", Value::character("WESTHOFF  "));
    // "WESTHOFF" begins with neither item, so Ascan gives 0. The block was made without a record,
    // yet it follows the change because it reads hab when it runs.
    EXPECT_FALSE(condition.evalLogical(&rec));
    // The list belongs to the query: an item it adds later is seen.
    vars.find("aHabCondition")->arr()[0].arr().push_back(Value::character("WEST"));
    EXPECT_TRUE(condition.evalLogical(&rec));
}

TEST_F(ExprCompile, NumbersReadTheSameUnderADecimalCommaLocale)
{
    const char *old = std::setlocale(LC_ALL, nullptr);
    // The name is copied because the next setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so the test can be skipped here without
    // restoring anything.
    if (!std::setlocale(LC_ALL, "nl_NL.UTF-8")) GTEST_SKIP() << "nl_NL.UTF-8 locale not installed";
    Value v = Expression::compile("1.5 + .25", nullptr, fns).eval(nullptr);
    // The locale belongs to the whole process, so it is put back before the results are checked
    // and other tests run.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_DOUBLE_EQ(v.num(), 1.75);
    // The sum keeps the larger number of decimals of its operands, here 2 from ".25" against 1
    // from "1.5".
    EXPECT_EQ(v.numShape().decimals, 2);
}

} // namespace
