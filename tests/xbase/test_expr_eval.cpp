// Expression evaluation: operator precedence, the non-exact string comparison, number
// shapes, string and date arithmetic, code blocks with parameters, aliases, variables.
#include <gtest/gtest.h>

#include "expr_test_area.h"
#include "expr_test_functions.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

using namespace xbase;
using xbase::testing::describe;
using xbase::testing::TestArea;

namespace
{

// The DAY field and the dDay variable share this number, which is why "day = dDay" holds. The
// expected dates, such as "D 2460001", are written out by hand and must be changed along with it.
constexpr int32_t kDay = 2460000;

// The helpers and data are public because expectAll, a free function, calls into the fixture from
// outside.
class ExprEval : public ::testing::Test
{
  public:
    ExprEval()
    {
        // The tests count on exactly three items in this order: the index errors name the range
        // 1..3, and the subscript and Ascan cases expect 'CD' in second place.
        vars.set("aList",
                 Value::array({Value::character("AB"), Value::character("CD"), Value::character("EF")}));
        vars.set("dDay", Value::date(Date{kDay}));
        rec.link("hab", &hab);
    }

    // Compiling is kept apart from evaluating so that a test can tell which of the two steps
    // fails, or evaluate one expression several times.
    Expression compile(std::string_view text) { return Expression::compile(text, &rec, fns, &vars); }
    std::string eval(std::string_view text) { return describe(compile(text).eval(&rec)); }

    FunctionRegistry fns = xbase::testing::testFunctions();
    Variables vars;
    // ALTITUDE holds digits as text, so conditions have to pass it through Val() to compare it as
    // a number.
    TestArea hab{{"RELEVE_NR", "ALTITUDE", "AUTHOR"},
                 {Value::number(17, 6, 0), Value::character("0350"), Value::character("SCHAMINEE  ")}};
    // The trailing blanks of NAME matter to the "==", "-" and length checks. The widths and
    // decimals of QTY and AMOUNT are what the shape test expects back.
    TestArea rec{{"QTY", "NAME", "LAYER", "DAY", "AMOUNT"},
                 {Value::number(12, 6, 0), Value::character("Abc  "), Value::number(3, 1, 0),
                  Value::date(Date{kDay}), Value::number(2.5, 8, 2)}};
};

// The expected text is mostly what describe() prints: a type letter and then the value, as in "N
// 7", "L T" or "C 'ABCD'", or a lone "U" for NIL. The error tests put message tails there instead.
struct Case {
    const char *text;
    const char *expected;
};

// An error thrown by one text is not caught here, so it ends the calling test, whereas a wrong
// value only marks it failed and the remaining rows still run.
void expectAll(ExprEval &t, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(t.eval(c.text), c.expected) << c.text;
}

TEST_F(ExprEval, OperatorPrecedence)
{
    // Many rows give another result under another grouping. "2 ** 3 ** 2" is 8 squared, 64, where
    // grouping from the right would give 512. ".T. .OR. .F. .AND. .F." is true only if .AND. binds
    // first, and ".NOT. .F. .AND. .F." is false only if .NOT. takes just its nearest operand. The
    // remainder takes the sign of the left operand, so -7 % 3 is -1.
    expectAll(*this, {
                         {"1 + 2 * 3", "N 7"},
                         {"(1 + 2) * 3", "N 9"},
                         {"10 - 4 - 3", "N 3"},
                         {"2 + 3 * 4 ^ 2", "N 50"},
                         {"2 ** 3 ** 2", "N 64"}, // left to right, as xBase groups it
                         {"-2 ^ 2", "N 4"},       // unary minus binds tighter than the power
                         {"2 * -3", "N -6"},
                         {"- - 4", "N 4"},
                         {"7 % 3", "N 1"},
                         {"-7 % 3", "N -1"},
                         {"24 / 4 / 2", "N 3"},
                         {"1 + 2 = 3", "L T"},
                         {"! 1 = 2", "L T"}, // "!" negates the whole comparison
                         {".NOT. qty > 100", "L T"},
                         {".T. .OR. .F. .AND. .F.", "L T"},
                         {"(.T. .OR. .F.) .AND. .F.", "L F"},
                         {".NOT. .F. .AND. .F.", "L F"},
                         {"! .F. .OR. .F.", "L T"},
                         {"qty * 2 + layer", "N 27"},
                         {"qty > 10 .and. layer < 4 .or. .f.", "L T"},
                         {".t. = !.f.", "L T"}, // "!" where an operand stands
                     });
}

TEST_F(ExprEval, ArithmeticResultsAndTheirShapes)
{
    struct ShapeCase {
        const char *text;
        double value;
        int width;
        int decimals;
    };
    // A sum takes the larger number of decimals, so 1.5 + 2.25 has 2. A product adds them up, so
    // amount with 2 times 1.5 with 1 has 3. A quotient can have more than either operand: 10 / 4
    // shows 2, while 6 / 2 shows none.
    const ShapeCase cases[] = {
        {"qty", 12, 6, 0},       // a field keeps its own shape
        {"-amount", -2.5, 8, 2}, // and so does its negation
        {"qty + 1", 13, 0, 0},   // computed numbers have no width of their own
        {"1.5 + 2.25", 3.75, 0, 2},
        {"amount * 1.5", 3.75, 0, 3},
        {"10 / 4", 2.5, 0, 2},
        {"6 / 2", 3, 0, 0},
        {"1 / 0", 0, 0, 0}, // division by zero yields 0
        {"qty / (layer - 3)", 0, 0, 0},
        {"5 % 0", 0, 0, 0},
        {".5 + .25", 0.75, 0, 2},
        {"2 ^ 10", 1024, 0, 0},
    };
    for (const ShapeCase &c : cases) {
        // The value itself is needed here, since the text from describe() does not give the width
        // and decimals.
        Value v = compile(c.text).eval(&rec);
        // ASSERT leaves the test at once, so num() and numShape() are not read from a value of
        // another type.
        ASSERT_TRUE(v.isNumber()) << c.text;
        EXPECT_DOUBLE_EQ(v.num(), c.value) << c.text;
        EXPECT_EQ(v.numShape().width, c.width) << c.text;
        EXPECT_EQ(v.numShape().decimals, c.decimals) << c.text;
    }
}

TEST_F(ExprEval, StringComparisonIsNonExactExceptDoubleEquals)
{
    // Comparison stops at the length of the right operand, so an empty right side equals
    // everything, and "!=", "<>" and "#" are the exact opposite of "=". The order operators agree
    // with this: 'ABC' <= 'AB' is true and 'ABC' > 'AB' is false, because the two count as equal.
    // Only "==" looks at the full length, including trailing blanks. An empty text is not found by
    // "$".
    expectAll(*this,
              {
                  {"'AB' = ''", "L T"},      {"'ABC' = 'AB'", "L T"},          {"'AB' = 'ABC'", "L F"},
                  {"'' = 'A'", "L F"},       {"'ABC' == 'AB'", "L F"},         {"'AB' == 'AB'", "L T"},
                  {"'AB ' == 'AB'", "L F"},  {"'ABC' != 'AB'", "L F"},         {"'ABC' <> 'ABD'", "L T"},
                  {"'ABC' # 'AB'", "L F"},   {"'AB' < 'ABC'", "L T"},          {"'ABC' <= 'AB'", "L T"},
                  {"'ABC' >= 'ABD'", "L F"}, {"'ABC' > 'AB'", "L F"},          {"'b' > 'a'", "L T"},
                  {"'a' > 'B'", "L T"},    // bytes, not a collation
                  {"'\xE9' > 'z'", "L T"}, // bytes above 127 sort last
                  {"name = 'Ab'", "L T"},  // a field padded with blanks
                  {"name == 'Abc'", "L F"},  {"hab->author = 'SCHAM'", "L T"}, {"'bc' $ 'abcd'", "L T"},
                  {"'' $ 'abc'", "L F"},     {"'x' $ 'abc'", "L F"},
              });
}

TEST_F(ExprEval, NumbersDatesAndLogicalsCompareByValue)
{
    // "10 > 9" and "100 > 99.5" would both be false if the digits were compared as text.
    expectAll(*this, {
                         {"10 > 9", "L T"},
                         {"1.5 = 1.50", "L T"},
                         {"qty == 12", "L T"},
                         {"100 > 99.5", "L T"},
                         {"day = dDay", "L T"},
                         {"day - 1 < day", "L T"},
                         {".F. < .T.", "L T"},
                         {".T. = .T.", "L T"},
                         {".T. != .F.", "L T"},
                     });
}

TEST_F(ExprEval, StringAndDateArithmetic)
{
    // Minus on strings moves the trailing blanks of the left operand to the end, so no length is
    // lost: 'AB  ' - 'CD ' is 4 + 3 bytes and gives 'ABCD' with three blanks. Adding a number to a
    // date drops the fraction, so 1.9 moves it by one day, and the difference of two dates is a
    // plain number.
    expectAll(*this, {
                         {"'AB' + 'CD'", "C 'ABCD'"},
                         {"'AB  ' - 'CD'", "C 'ABCD  '"},
                         {"'AB  ' - 'CD '", "C 'ABCD   '"},
                         {"'   ' - 'X'", "C 'X   '"},
                         {"name + '|'", "C 'Abc  |'"},
                         {"name - '|'", "C 'Abc|  '"},
                         {"day + 1", "D 2460001"},
                         {"1 + day", "D 2460001"},
                         {"day - 10", "D 2459990"},
                         {"day - (day - 10)", "N 10"},
                         {"day + 1.9", "D 2460001"},
                     });
}

TEST_F(ExprEval, LexingOfRealWorldForms)
{
    // A point after digits may end the number or start an operator: in "150>100.and..t." it
    // belongs to .and., while in "1. + 1" it belongs to the number. "[" opens a string where an
    // operand is due and a subscript after one, so "aList[1+1] + [x]" uses both meanings. Either
    // kind of quote may stand inside a string closed by another delimiter.
    expectAll(*this, {
                         {".T.", "L T"},
                         {".t.", "L T"},
                         {".f.", "L F"},
                         {".T..AnD..F.", "L F"},
                         {".t. .Or. .f.", "L T"},
                         {".NoT..f.", "L T"},
                         {"150>100.and..t.", "L T"},
                         {"1.5=1.5.and..not..f.", "L T"},
                         {"qty>10.or.qty<5", "L T"},
                         {"!.F.", "L T"},
                         {"1!=2", "L T"},
                         {"2#2", "L F"},
                         {"\"don't\" + 'x'", "C 'don'tx'"},
                         {"[a'b\"c] + 'd'", "C 'a'b\"cd'"},
                         {"aList[2]", "C 'CD'"}, // after an operand "[" is a subscript
                         {"aList[1+1] + [x]", "C 'CDx'"},
                         {"ALIST[3]", "C 'EF'"},
                         {"Upper('ab') + UPPER(name) + upper('c')", "C 'ABABC  C'"},
                         {"QTY + Qty", "N 24"},
                         {"  1\t+\n2 ", "N 3"},
                         {"1. + 1", "N 2"},
                     });
}

TEST_F(ExprEval, CallsWithLeftOutAndManyArguments)
{
    // ARGS shows how many arguments arrive and of what type. A place left empty still counts, so
    // "ARGS(, )" passes two NIL values while "ARGS()" passes nothing.
    expectAll(*this, {
                         {"ARGS()", "C ''"},
                         {"ARGS(1, , 'a')", "C 'NUC'"},
                         {"ARGS(, )", "C 'UU'"},
                         {"ARGS(1, 2, 3, 4, 5, 6, 7, .t., day)", "C 'NNNNNNNLD'"},
                         {"Len(aList)", "N 3"},
                     });
}

TEST_F(ExprEval, CodeBlocksTakeParametersAndSeeTheRecord)
{
    // Inner blocks see the parameters of all blocks around them: in the triple nesting c is 1, b
    // is 10 and a is 100, giving 111. The two Ascan rows differ only in the comparison: 'CD' = 'C'
    // holds at item 2, while "==" matches no item and gives 0.
    expectAll(*this,
              {
                  {"Run({|a, b| a + b}, 1, 2)", "N 3"},
                  {"Run({|| qty * 2})", "N 24"},
                  {"Run({|a, b| b}, 1)", "U"},                   // a missing argument is NIL
                  {"Run({|a| a}, 1, 2, 3)", "N 1"},              // extra ones are ignored
                  {"Run({|qty| qty}, 5)", "N 5"},                // a parameter hides a field
                  {"Run({|A| a + 1}, 1)", "N 2"},                // names in any case
                  {"Run({|a| a + 1, a * 10}, 2)", "N 20"},       // a list gives its last value
                  {"Run(Run({|a| {|b| a - b}}, 10), 3)", "N 7"}, // an inner block keeps the outer parameter
                  {"Run({|a| Run({|b| Run({|c| a + b + c}, 1)}, 10)}, 100)", "N 111"},
                  {"Ascan(aList, {|x| x = 'C'})", "N 2"},
                  {"Ascan(aList, {|x| x == 'C'})", "N 0"},
              });
}

TEST_F(ExprEval, BlockValuesOutliveTheirExpressionAndKeepTheirText)
{
    Value block;
    {
        Expression e = compile("{|a, cVar| Val(cVar) > a .and. qty = 12}");
        // The result type is known from compiling alone, before anything is evaluated.
        EXPECT_EQ(e.resultType(), Type::Block);
        // The block is assigned to a variable outside the braces, so the expression it came from
        // is gone by the time it runs.
        block = e.eval(nullptr);
    }
    // The reference is good only as long as the block value above stays alive.
    const CodeBlock &b = *block.blockRef();
    EXPECT_EQ(b.paramCount(), 2);
    EXPECT_EQ(b.text(), "{|a, cVar| Val(cVar) > a .and. qty = 12}");
    const Value args[] = {Value::number(5), Value::character("7")};
    // Val('7') is above 5 and qty is 12, so both halves hold. After QTY is set to 13 the same
    // block gives false, since it reads the field on each run.
    EXPECT_TRUE(b.eval(args, &rec).logical());
    rec.set("QTY", Value::number(13, 6, 0));
    EXPECT_FALSE(b.eval(args, &rec).logical());
}

TEST_F(ExprEval, CapturedValuesAreTakenWhenTheInnerBlockIsMade)
{
    Value outer = compile("{|n| {|| n * 2}}").eval(nullptr);
    // The argument vector is a temporary that is gone after this statement, so the block it
    // returns must hold its own value of n. Both blocks are made before either runs; if they
    // shared one n, both would give 8 instead of 6 and 8.
    Value three = outer.blockRef()->eval(std::vector<Value>{Value::number(3)}, nullptr);
    Value four = outer.blockRef()->eval(std::vector<Value>{Value::number(4)}, nullptr);
    EXPECT_EQ(describe(three.blockRef()->eval({}, nullptr)), "N 6");
    EXPECT_EQ(describe(four.blockRef()->eval({}, nullptr)), "N 8");
}

TEST_F(ExprEval, AliasReferencesFollowTheLinkedArea)
{
    // Val() decides the outcome here: 350 >= 100 is true, but compared as text '0350' would sort
    // below '100'.
    Expression e =
        compile("Val(hab->ALTITUDE) >= Val('100') .and. hab->releve_nr = 17 .and. field->qty = 12");
    EXPECT_TRUE(e.evalLogical(&rec));
    hab.set("ALTITUDE", Value::character("0050")); // the linked area moved to another record
    EXPECT_FALSE(e.evalLogical(&rec));

    // An area that cannot reach the alias when evaluated gives a clear error, not a crash.
    TestArea lonely{{"QTY"}, {Value::number(1)}};
    try {
        // The expression was compiled against rec, where hab is linked, so the missing link can
        // only show up now. Position 5 is where "hab" stands inside "Val(".
        e.eval(&lonely);
        FAIL();
    } catch (const Error &err) {
        EXPECT_EQ(err.kind(), ErrorKind::Expression);
        EXPECT_STREQ(err.what(), "expression error: alias HAB is not open at position 5");
    }
}

TEST_F(ExprEval, VariablesShareTheirArraysWithTheCaller)
{
    Expression e = compile("aList[3] + aList[1]");
    // Item 0 in C++ is aList[1] in the text. It is replaced after compiling and still shows in the
    // result, so the expression does not work on a copy taken earlier. The lookup also ignores the
    // case of the name.
    vars.find("ALIST")->arr()[0] = Value::character("zz");
    EXPECT_EQ(describe(e.eval(nullptr)), "C 'EFzz'");
}

TEST_F(ExprEval, ConditionsRefuseNonLogicalResults)
{
    EXPECT_TRUE(compile("qty = 12").evalLogical(&rec));
    EXPECT_EQ(compile("qty = 12").resultType(), Type::Logical);
    EXPECT_EQ(compile("'a' + 'b'").resultType(), Type::Character);
    try {
        compile("qty").evalLogical(&rec);
        FAIL();
    } catch (const Error &e) {
        // The position is that of the whole condition, which here is the field at the start of the
        // text.
        EXPECT_STREQ(e.what(), "expression error: a logical value is needed, got type N at position 1");
    }
    // The left side is true, so .and. cannot be settled without the right side, and the number
    // there has to be refused.
    EXPECT_THROW(compile("qty > 1 .and. qty").evalLogical(&rec), Error);
}

TEST_F(ExprEval, EvaluationErrorsSayWhatAndWhere)
{
    // Operators are reported at their own position, a bad index at the index, and a failing
    // function at its name even inside another call, as with 7 for "Upper(Fail())". An .and.
    // operand of the wrong type is reported where that operand starts.
    const Case cases[] = {
        {"qty + name", "type mismatch: N + C at position 5"},
        {"name * 2", "type mismatch: C * N at position 6"},
        {"name > qty", "type mismatch: C > N at position 6"},
        {"day $ name", "type mismatch: D $ C at position 5"},
        {"-name", "type mismatch: - C at position 1"},
        {"aList[4]", "array index 4 out of range 1..3 at position 7"},
        {"aList[0]", "array index 0 out of range 1..3 at position 7"},
        {"aList['1']", "array index of type C at position 7"},
        {"qty[1]", "subscript of a value of type N at position 5"},
        {"qty > 1 .and. name", "a logical value is needed, got type C at position 15"},
        {"Fail()", "type mismatch: expected N, got C in FAIL() at position 1"},
        {"Upper(Fail())", "type mismatch: expected N, got C in FAIL() at position 7"},
    };
    for (const Case &c : cases) {
        // Compiling stays outside the try block, so a text that is refused this early fails the
        // test instead of passing as an evaluation error.
        Expression e = compile(c.text);
        try {
            e.eval(&rec);
            // ADD_FAILURE records the failure and goes on with the next row, whereas FAIL would
            // leave the test.
            ADD_FAILURE() << c.text << " evaluated";
        } catch (const Error &err) {
            EXPECT_EQ(err.kind(), ErrorKind::Expression) << c.text;
            EXPECT_EQ(err.what(), std::string("expression error: ") + c.expected) << c.text;
        }
    }
}

TEST_F(ExprEval, ExpressionKeepsItsFunctionsAfterTheRegistryIsGone)
{
    Expression e;
    {
        FunctionRegistry local = xbase::testing::testFunctions();
        // The registry is destroyed at the closing brace, while the expression declared before the
        // block goes on to be used.
        e = Expression::compile("Upper('x') + 'y'", nullptr, local);
    }
    EXPECT_EQ(describe(e.eval(nullptr)), "C 'Xy'");
    EXPECT_EQ(e.text(), "Upper('x') + 'y'");
    EXPECT_FALSE(Expression().valid());
    // An expression that was never compiled reports an Error when evaluated, so valid() can be
    // asked first but is not needed to avoid undefined behaviour.
    EXPECT_THROW(Expression().eval(nullptr), Error);
}

} // namespace

namespace
{

// Rules and queries come from outside files: no text may crash the program.
TEST_F(ExprEval, HostileTextIsAnErrorNotACrash)
{
    auto repeat = [](std::string_view s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // Only the start of the message is given, because the comparison below cuts the actual text to
    // the same length and so leaves the position out.
    const std::string nested = "expression error: expression nested too deeply";
    // Depth comes from more than brackets: prefix operators, nested calls and long chains of "*"
    // or ">" count too. The last row is 1 followed by 400 zeros, which is beyond the range of a
    // double.
    const std::pair<std::string, std::string> cases[] = {
        {repeat("(", 5000) + "1" + repeat(")", 5000), nested},
        {repeat("-", 5000) + "1", nested},
        {repeat("!", 5000) + ".t.", nested},
        {repeat("Upper(", 5000) + "'a'" + repeat(")", 5000), nested},
        {"qty" + repeat("*qty", 5000), nested},
        {"qty" + repeat(" > qty", 5000), nested},
        {"1" + std::string(400, '0'), "expression error: number 1" + std::string(400, '0') + " out of range"},
    };
    for (const auto &[text, message] : cases) {
        try {
            // Nothing is evaluated here, so the limits have to take effect while compiling.
            compile(text);
            ADD_FAILURE() << text.substr(0, 40) << " compiled";
        } catch (const Error &e) {
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << text.substr(0, 40);
        }
    }
    // Long flat chains are fine: the key of a wide index concatenates many fields.
    EXPECT_EQ(describe(compile("qty" + repeat("+qty", 5000)).eval(&rec)), "N 60012");
    // A thousand names of 5 bytes make 5000, and describe() adds 4 more for the type letter, the
    // blank and the two quotes. The sum before it is 5001 times 12.
    EXPECT_EQ(describe(compile("name" + repeat("+name", 999)).eval(&rec)).size(), 5000u + 4);
    // Joined texts are capped as the functions' results are.
    vars.set("cHalf", Value::character(std::string(kMaxStringLength / 2 + 1, 'x')));
    const std::string tooLong = " longer than " + std::to_string(kMaxStringLength) + " characters";
    // These strings need names of their own, since Case keeps bare pointers and the c_str() of a
    // temporary would dangle. Position 7 is the only operator in the short text; 14 is the second
    // one in the chains, where the limit is passed after the first join went through.
    const std::string joinPlus = "result of +" + tooLong + " at position 7";
    const std::string chainPlus = "result of +" + tooLong + " at position 14";
    const std::string chainMinus = "result of -" + tooLong + " at position 14";
    // 10^300 fits in a double but not in an integer, so the range has to be tested before the
    // index or day count is converted.
    const Case evalCases[] = {
        {"aList[10^300]", "array index 1e+300 out of range 1..3 at position 7"},
        {"day + 10^300", "date arithmetic out of range at position 5"},
        {"cHalf + cHalf", joinPlus.c_str()},
        {"cHalf + name + cHalf", chainPlus.c_str()},
        {"cHalf - name - cHalf", chainMinus.c_str()},
    };
    for (const Case &c : evalCases) {
        try {
            eval(c.text);
            ADD_FAILURE() << c.text << " evaluated";
        } catch (const Error &e) {
            EXPECT_EQ(e.what(), std::string("expression error: ") + c.expected) << c.text;
        }
    }
}

TEST_F(ExprEval, ABlockThatRunsItselfStopsWithAnError)
{
    // A saved query could store a block that scans the array holding it.
    vars.set("aBlocks", Value::array());
    // The array variable must exist before this line, or the name would not resolve. Evaluating
    // only makes the block, so the array may still be empty.
    Value block = compile("{|| Run(aBlocks[1])}").eval(nullptr);
    vars.find("aBlocks")->arr().push_back(block);
    try {
        // The block now sits at aBlocks[1], so running it calls Run on itself again and again
        // until the depth limit throws.
        block.blockRef()->eval({}, nullptr);
        FAIL();
    } catch (const Error &e) {
        // 47 is the length of the expected text, which leaves the position at the end out of the
        // comparison.
        EXPECT_EQ(std::string(e.what()).substr(0, 47), "expression error: code blocks nested too deeply");
    }
    // The depth spent is given back: the next evaluation runs normally.
    EXPECT_EQ(eval("Run({|a| a * 2}, 21)"), "N 42");
    // The array and the block hold each other: break the circle so nothing leaks.
    vars.find("aBlocks")->arr().clear();
}

} // namespace
