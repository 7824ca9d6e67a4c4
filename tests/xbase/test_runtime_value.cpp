// Runtime functions over values of any type: comparison as the operators do it, Empty,
// Between, InList and cValToChar.
#include <gtest/gtest.h>

#include "runtime_test_values.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

using namespace xbase;
using namespace runtime_test;

namespace
{

// Without exact, the comparison ends with the right operand, so the sides are not interchangeable:
// "ABC" against "AB" gives 0, "AB" against "ABC" gives -1, and an empty right side equals any text
// here. With exact, length counts too, even one trailing blank.
TEST(RuntimeValue, StringComparisonExactAndNot)
{
    struct Case {
        const char *a, *b;
        int notExact, exact;
    } cases[] = {
        {"AB", "", 0, 1},   {"ABC", "AB", 0, 1}, {"AB", "ABC", -1, -1},
        {"AB", "AB", 0, 0}, {"AB ", "AB", 0, 1}, {"AA", "AB", -1, -1},
        {"B", "AB", 1, 1},  {"", "", 0, 0},      {"\xe9", "z", 1, 1}, // bytes, unsigned
    };
    for (const auto &c : cases) {
        EXPECT_EQ(compareValues(C(c.a), C(c.b), false, "T"), c.notExact) << c.a << " = " << c.b;
        EXPECT_EQ(compareValues(C(c.a), C(c.b), true, "T"), c.exact) << c.a << " == " << c.b;
    }
    EXPECT_EQ(compareValues(N(2), N(10), false, "T"), -1);
    EXPECT_EQ(compareValues(Value::date(Date{5}), Value::date(Date{3}), false, "T"), 1);
    EXPECT_EQ(compareValues(Value::logical(false), Value::logical(true), false, "T"), -1);
    EXPECT_EQ(compareValues(Value::memo("x"), C("x"), true, "T"), 0);
    // Character and number do not compare. The last argument names the operation for the message,
    // which is why the text is searched for BETWEEN. FAIL() ends the test if nothing is thrown.
    try {
        compareValues(C("1"), N(1), false, "BETWEEN");
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
        EXPECT_NE(std::string(e.what()).find("BETWEEN"), std::string::npos);
    }
}

// Blank text includes tabs and line ends. A number is empty only at zero, so 0.001 is not, and an
// array holding a single NIL already counts as filled.
TEST(RuntimeValue, EmptyByType)
{
    struct Case {
        Value v;
        bool empty;
    } cases[] = {
        {C("  \t\r\n"), true},
        {C(" a"), false},
        {C(""), true},
        {N(0, 6, 2), true},
        {N(0.001), false},
        {Value::date(Date{}), true},
        {Value::date(dateFromYmd(2000, 1, 1)), false},
        {Value::logical(false), true},
        {Value::logical(true), false},
        {Value(), true},
        {Value::array(), true},
        {Value::array({Value()}), false},
        {Value::memo(""), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Empty(c.v), c.empty) << typeLetter(c.v.type());
}

// Both bounds belong to the range: 4 lies between 1 and 4.
TEST(RuntimeValue, BetweenAndInList)
{
    EXPECT_TRUE(Between(C("B"), C("A"), C("C")));
    EXPECT_TRUE(Between(C("ABC"), C("A"), C("AB"))); // not exact: "ABC" <= "AB" holds
    EXPECT_FALSE(Between(N(5), N(1), N(4)));
    EXPECT_TRUE(Between(N(4), N(1), N(4)));
    EXPECT_TRUE(Between(Value::date(Date{10}), Value::date(Date{10}), Value::date(Date{12})));
    EXPECT_THROW(Between(C("A"), N(1), N(2)), Error);

    Value items[] = {C("A"), C("B")};
    EXPECT_TRUE(InList(C("B"), items));
    EXPECT_FALSE(InList(C("C"), items));
    Value numbers[] = {N(1), N(2)};
    EXPECT_FALSE(InList(N(3), numbers));
    // List items match by value; the declared width of 5 does not matter.
    EXPECT_TRUE(InList(N(2, 5, 0), numbers));
}

// Numbers keep their declared width, padded on the left: 123 in 6 places gets three blanks. A
// number given no width comes out in ten places.
TEST(RuntimeValue, cValToCharKeepsTheFieldForm)
{
    EXPECT_EQ(cValToChar(N(123, 6, 0)), "   123");
    EXPECT_EQ(cValToChar(N(12.5, 8, 2)), "   12.50");
    EXPECT_EQ(cValToChar(N(7)), "         7");
    EXPECT_EQ(cValToChar(C("abc ")), "abc ");
    EXPECT_EQ(cValToChar(Value::date(dateFromYmd(2003, 2, 1))), "01/02/2003");
    EXPECT_EQ(cValToChar(Value::logical(true)), ".T.");
    EXPECT_EQ(cValToChar(Value::logical(false)), ".F.");
    EXPECT_EQ(cValToChar(Value()), "NIL");
    EXPECT_THROW(cValToChar(Value::array()), Error);
}

} // namespace
