// Transform with the pictures the system uses: grid codes and dates stored as text,
// capitals, edit pictures of numbers, chart labels and the statistics masks.
#include <gtest/gtest.h>

#include "runtime_test_values.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

using namespace xbase;
using namespace runtime_test;

namespace
{

struct TransformCase {
    Value value;
    const char *picture;
    const char *expected;
};

TEST(RuntimeTransform, CharacterPictures)
{
    const TransformCase cases[] = {
        {C("abcd"), "@!", "ABCD"},
        {C("20061231"), "@R 9999/99/99", "2006/12/31"}, // dates stored as "yyyymmdd"
        {C("20061231"), "@R 9999-99-99", "2006-12-31"},
        {C("20061231"), "@R ####-##-##", "2006-12-31"},
        {C("523012"), "@R 99-99-99", "52-30-12"}, // latitude as text
        {C("32153721"), "@R 99-99", "32-15"},     // grid code: first four characters
        {C("ABC..."), "@R XXX-XXX", "ABC-..."},
        {C("ABCDEF.."), "@R XXX-XXXXX", "ABC-DEF.."},
        {C("abcdefg"), "@R !!!!-!!!", "ABCD-EFG"}, // species character code
        {C("abcdefg"), "@R! XXXX-XXX", "ABCD-EFG"},
        {C("ABCDEF"), "XX-XX", "AB-DE"},            // without @R a literal lies over the text
        {C("2006"), "@R 9999/99/99", "2006/  /  "}, // places past the text are blank
        {C("abcdefghij"), "@S5", "abcde"},
        {C("abc"), "@S37", "abc"},
        {C("abc"), "@ XXXX", "abc "},
        {C("ab"), "@ !!!!!!!!!!", "AB        "},
        {C("a1"), "@ ##", "a1"},
        {C("name"), "@X", "name"},
        {C("keep"), "@K", "keep"},
        {C("plain"), "", "plain"},
        {C("x"), "@", "x"},
        {C("\xe9t\xe9"), "@!", "\xe9T\xe9"}, // ASCII letters only
        {Value::memo("memo text"), "@S4", "memo"},
    };
    for (const TransformCase &c : cases)
        EXPECT_EQ(Transform(c.value, c.picture), c.expected) << c.value.str() << " | " << c.picture;
}

TEST(RuntimeTransform, NumericPictures)
{
    const TransformCase cases[] = {
        // chart labels
        {N(1234.5), "99,999.99", " 1,234.50"},
        {N(12.5), "99,999.99", "    12.50"},
        {N(0), "99,999.99", "     0.00"},
        {N(-1234.5), "99,999.99", "-1,234.50"},
        {N(-12.5), "99,999.99", "   -12.50"},
        {N(123456.7), "99,999.99", "**,***.**"},
        {N(1234567.891), "99,999,999.99", " 1,234,567.89"},
        {N(12.345), "999.99%", " 12.35%"},
        {N(100), "999.99%", "100.00%"},
        {N(1500), "999,999.99", "  1,500.00"},
        {N(12345), "999,999", " 12,345"},
        // statistics masks: decimal comma, thousands point
        {N(1234567), "@E 9,999,999,999", "    1.234.567"},
        {N(1234.5), "@E 9,999,999,999.99", "        1.234,50"},
        {N(-0.5), "@E 9,999,999,999.99", "           -0,50"},
        // edit pictures
        {N(12.5), "@ 99999.99", "   12.50"},
        {N(12.5), "@R 99999.99", "   12.50"},
        {N(123456), "@ 999999", "123456"},
        {N(42), "@K 999999", "    42"},
        {N(7), "@ 9", "7"},
        {N(0.75), "@R 9.99", "0.75"},
        {N(3.25), "@Z 99.99", " 3.25"},
        {N(0), "@Z 99.99", "     "},
        {N(0, 6, 0), "@Z 999999", "      "},
        // rounding, signs and overflow
        {N(2.675), "9.99", "2.68"},
        {N(0.5), "999", "  1"},
        {N(-5), "999", " -5"},
        {N(-500), "999", "***"},
        {N(-123), "9,999", " -123"},
        {N(1234), "9,999", "1,234"},
        {N(-1234), "9,999", "*,***"},
        {N(0.5), ".99", ".50"},
        {N(-0.004), "9.99", "0.00"},
        // no template: the number's own form
        {N(12.5, 8, 2), "", "   12.50"},
        {N(12, 6, 0), "@Z", "    12"},
        {N(0, 6, 0), "@Z", "      "},
        {N(12.5, 8, 2), "@E", "   12,50"},
        {N(42), "@K", "        42"},
    };
    for (const TransformCase &c : cases)
        EXPECT_EQ(Transform(c.value, c.picture), c.expected) << c.value.num() << " | " << c.picture;
}

TEST(RuntimeTransform, OtherTypes)
{
    EXPECT_EQ(Transform(Value::date(dateFromYmd(2003, 2, 1)), ""), "01/02/2003");
    EXPECT_EQ(Transform(Value::date(Date{}), "@E"), "  /  /    ");
    EXPECT_EQ(Transform(Value::logical(true), ""), "T");
    EXPECT_EQ(Transform(Value::logical(false), "Y"), "N");
    EXPECT_EQ(Transform(Value(), "@!"), "");
    EXPECT_THROW(Transform(Value::array(), "@!"), Error);
}

} // namespace
