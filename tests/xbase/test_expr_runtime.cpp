// Expressions over the real runtime functions: the index keys, FOR conditions, query
// criteria and rule forms the system writes, evaluated against a record.
#include <gtest/gtest.h>

#include "expr_test_area.h"
#include "xbase/error.h"

using namespace xbase;
using xbase::testing::describe;
using xbase::testing::TestArea;

namespace
{

// Compiles each expression text afresh against two linked areas that hold one record apiece,
// evaluates it and compares a printed form of the result, a type letter followed by the value,
// with the expected string. Bare field names resolve in abu, the area handed to both compile and
// eval, while hab is reached through its alias.
class ExprRuntime : public ::testing::Test
{
  public:
    ExprRuntime()
    {
        // Aliases are looked up from abu, so it is linked to itself too: without that, abu->COVER
        // would have no target.
        abu.link("HAB", &hab);
        abu.link("ABU", &abu);
    }

    std::string eval(std::string_view text)
    {
        return describe(Expression::compile(text, &abu, FunctionRegistry::global()).eval(&abu));
    }

    // AUTHOR keeps a trailing blank: ten characters stored, nine after Trim, which one of the
    // cases counts.
    TestArea hab{{"RELEVE_NR", "ALTITUDE", "AUTHOR", "DATE"},
                 {Value::number(4, 6, 0), Value::character("0150"), Value::character("Schaminee "),
                  Value::date(Date{2451545})}}; // 1 January 2000
    TestArea abu{{"RELEVE_NR", "SPECIES_NR", "LAYER", "COVER", "FILE_NR"},
                 {Value::number(4, 6, 0), Value::number(123, 5, 0), Value::number(1, 1, 0),
                  Value::character("2m"), Value::number(7, 2, 0)}};
};

struct Case {
    const char *text;
    const char *expected;
};

TEST_F(ExprRuntime, KeysConditionsAndCriteriaAsTheSystemWritesThem)
{
    // String comparison stops at the length of the right operand, so 'Schaminee ' is both >= and
    // <= 'Sch'. A computed number loses its field's width: releve_nr prints in 6 columns,
    // releve_nr + 1 in 10.
    const Case cases[] = {
        {"str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)", "C '     4  1231'"},
        {"str(species_nr, 5) + str(layer, 1)", "C '  1231'"},
        {"Str(file_nr, 2, 0)", "C ' 7'"},
        {"Str(field->releve_nr, 6)", "C '     4'"},
        {"str(releve_nr)", "C '     4'"}, // a field keeps its own width
        {"str(releve_nr + 1)", "C '         5'"},
        {"! Deleted()", "L T"},
        {"Val(hab->ALTITUDE)>=Val('100').and.Val(hab->ALTITUDE)<=Val('200')", "L T"},
        {"hab->AUTHOR>='Sch'.and. hab->AUTHOR<='Sch'", "L T"},
        {"(hab->RELEVE_NR > 0.and..not.(Upper(hab->AUTHOR) = 'WEST'))", "L T"},
        {"abu->COVER>='1'.and. abu->COVER<='3'", "L T"},
        {"AllTrim(hab->AUTHOR) + '|' + PadL(cover, 4, '0')", "C 'Schaminee|002m'"},
        {"DToS(hab->DATE + 31) + ' ' + DToC(hab->DATE)", "C '20000201 01/01/2000'"},
        {"Year(hab->DATE) * 100 + Month(hab->DATE + 40)", "N 200002"},
        {"Empty(cover) .or. Len(Trim(hab->AUTHOR)) = 9", "L T"},
        {"SubStr(hab->AUTHOR, 2, 3) $ 'xchay'", "L T"},
        {"Transform(species_nr, '99999') + StrZero(layer, 2)", "C '  12301'"},
        {"ValType(hab->DATE) + ValType(cover) + ValType(layer) + ValType(.t.)", "C 'DCNL'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(ExprRuntime, RuntimeErrorsNameTheCall)
{
    try {
        // The bad argument stands at position 7, so position 1 in the message is the start of the
        // call.
        eval("Upper(1)");
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
        EXPECT_NE(std::string(e.what()).find("at position 1"), std::string::npos) << e.what();
    }
}

} // namespace
