// Numeric runtime functions against the outputs xBase gives: Str widths, rounding half
// away from zero on the decimal form, "*" on overflow, Val prefixes, Round, Int, Mod.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "xbase/error.h"
#include "xbase/runtime.h"

using namespace xbase;

namespace
{

struct StrCase {
    double v;
    int width;
    int decimals;
    const char *expected;
};

const StrCase kStrCases[] = {
    {123, 6, 0, "   123"},
    {123.456, 8, 2, "  123.46"},
    {2.675, 6, 2, "  2.68"}, // 2.67499999... in binary: rounds as written
    {1.005, 5, 2, " 1.01"},  // 1.00499999... in binary
    {-1.005, 5, 2, "-1.01"},
    {0.125, 5, 2, " 0.13"},
    {2.5, 3, 0, "  3"}, // half away from zero
    {-2.5, 4, 0, "  -3"},
    {0.5, 1, 0, "1"},
    {-0.4, 3, 0, "  0"}, // no negative zero
    {-0.001, 5, 2, " 0.00"},
    {9.995, 5, 2, "10.00"},  // the carry lengthens the integer part
    {99.995, 5, 2, "*****"}, // ... past the width
    {123456, 5, 0, "*****"},
    {-1234, 4, 0, "****"},
    {-123, 4, 0, "-123"},
    {12, 5, 2, "12.00"},
    {1234567.891, 12, 3, " 1234567.891"},
    {0.1 + 0.2, 10, 2, "      0.30"},
    {1e20, 25, 0, "    100000000000000000000"},
    {123456789012345678.0, 20, 0, "  123456789012345680"},
    {0.000123, 8, 5, " 0.00012"},
    {5, 0, 0, "         5"}, // no width: 10
    {7, 3, -2, "  7"},       // negative decimals: none
    {1.5, 3, 3, "***"},      // no room for the point
};

TEST(RuntimeStr, WidthDecimalsRoundingAndOverflow)
{
    for (const StrCase &c : kStrCases)
        EXPECT_EQ(Str(c.v, c.width, c.decimals), c.expected) << c.v << " " << c.width << " " << c.decimals;
}

// Whole-number Str takes a shortcut; it must round exactly as the decimal-form rounding
// that pictures use, also next to the half-way points.
TEST(RuntimeStr, WholeNumberShortcutRoundsAsTheDecimalForm)
{
    std::vector<double> values = {0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  0.49999999999999994,
                                  2.4999999999999996,
                                  -7.5000000000000009,
                                  4503599627370495.5,
                                  999999999999999.0};
    for (int i = -20000; i <= 20000; ++i) {
        values.push_back(i / 8.0);
        values.push_back(std::nextafter(i / 2.0, 1e300));
        values.push_back(std::nextafter(i / 2.0, -1e300));
        values.push_back(i * 1.1);
    }
    for (double v : values)
        ASSERT_EQ(Str(v, 20, 0), Transform(Value::number(v), "99999999999999999999")) << std::hexfloat << v;
}

// Values that are the nearest double to a number of whole hundredths (or tenths, ...) take
// another shortcut; it must agree with the decimal-form rounding too, also one step beside
// such values, where it must not be taken.
TEST(RuntimeStr, ExactDecimalsShortcutRoundsAsTheDecimalForm)
{
    const char *pictures[] = {"", "99999999999.9", "99999999999.99", "99999999999.999", "99999999999.9999"};
    for (int decimals = 1; decimals <= 4; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        std::vector<double> values = {0.0, 999999999.99, 1e9 - 1 / scale, 1e9, 123456789.5};
        for (int i = 0; i <= 20000; ++i) {
            values.push_back(i / scale);
            values.push_back(i * 37 / scale);
            values.push_back(std::nextafter(i / scale, 1e300));
            values.push_back(std::nextafter(i / scale + 0.5 / scale, -1e300));
            values.push_back(i / 8.0 + 1000000);
        }
        for (double v : values)
            ASSERT_EQ(Str(v, 15, decimals),
                      PadL(AllTrim(Transform(Value::number(v), pictures[decimals])), 15))
                << std::hexfloat << v << " " << decimals;
    }
    EXPECT_EQ(Str(99.995, 5, 2), "*****");
    EXPECT_EQ(Str(100.25, 5, 2), "*****");
    EXPECT_EQ(Str(0.1, 4, 2), "0.10");
    EXPECT_EQ(Str(37.5, 8, 2), "   37.50");
    EXPECT_EQ(Str(-0.0, 5, 2), " 0.00");
}

TEST(RuntimeStr, NonFiniteNumbersShowStars)
{
    EXPECT_EQ(Str(std::numeric_limits<double>::infinity(), 6, 0), "******");
    EXPECT_EQ(Str(std::nan(""), 4, 1), "****");
    EXPECT_EQ(Str(Log(0.0).value, 10, 2), "**********");
}

TEST(RuntimeStr, ShapeOfTheNumberGivesTheDefaultForm)
{
    struct Case {
        Number n;
        const char *expected;
    } cases[] = {
        {{123, 0, 0}, "       123"},                                // computed integer: 10 wide
        {{12.5, 0, 1}, "        12.5"},                             // ten digits plus the decimals
        {{123, 6, 0}, "   123"},                                    // a field N6 keeps its form
        {{12.5, 8, 2}, "   12.50"},                                 // a field N8.2
        {{-3.14159, 7, 3}, " -3.142"},  {{1234567, 5, 0}, "*****"}, // a value that outgrew its field
    };
    for (const Case &c : cases)
        EXPECT_EQ(Str(c.n), c.expected) << c.n.value;
}

TEST(RuntimeStr, IndexKeyPartsAppendInPlace)
{
    std::string key;
    appendStr(key, 123, 6);
    appendStr(key, 45, 5);
    appendStr(key, 2, 1, 0);
    EXPECT_EQ(key, "   123   452");
}

TEST(RuntimeStr, StrZeroPutsTheSignFirst)
{
    EXPECT_EQ(StrZero(5, 3), "005");
    EXPECT_EQ(StrZero(-5, 4), "-005");
    EXPECT_EQ(StrZero(12.5, 6, 2), "012.50");
    EXPECT_EQ(StrZero(1234, 3), "***");
    EXPECT_EQ(StrZero(Number{42, 6, 0}), "000042");
}

TEST(RuntimeVal, LeadingNumericPrefixKeepsItsDecimals)
{
    struct Case {
        const char *text;
        double value;
        int decimals;
    } cases[] = {
        {"123", 123, 0},      {"  12.50", 12.5, 2},
        {"-3.5abc", -3.5, 1}, {"abc", 0, 0},
        {"", 0, 0},           {"1,5", 1, 0},
        {".5", 0.5, 1},       {"+7", 7, 0},
        {"12.", 12, 0},       {"1e3", 1, 0},
        {"- 5", 0, 0},        {"  -0012.250 x", -12.25, 3},
        {"0.1", 0.1, 1},      {"99999999999999999999", 1e20, 0},
    };
    EXPECT_TRUE(std::isinf(Val(std::string(400, '9')).value));
    EXPECT_EQ(Val("0." + std::string(400, '0') + "1").value, 0.0);
    for (const auto &c : cases) {
        Number n = Val(c.text);
        EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(n.decimals, c.decimals) << '"' << c.text << '"';
        EXPECT_EQ(n.width, 0);
    }
}

TEST(RuntimeRound, HalfAwayFromZeroOnTheDecimalForm)
{
    struct Case {
        double v;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.68}, {1.005, 2, 1.01},  {-1.005, 2, -1.01}, {-2.5, 0, -3},    {2.5, 0, 3},
        {1250, -2, 1300}, {1249, -2, 1200},  {-1250, -2, -1300}, {0.125, 2, 0.13}, {123.456, 0, 123},
        {0.05, 0, 0},     {0.5, 0, 1},       {999.95, 1, 1000},  {1e-320, 2, 0},   {5, -1, 10},
        {4, -1, 0},       {123.4, 5, 123.4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roundDecimal(c.v, c.decimals), c.expected) << c.v << " " << c.decimals;
    Number r = Round(2.675, 2);
    EXPECT_EQ(r.decimals, 2);
    EXPECT_EQ(Str(r), "         2.68");
    EXPECT_EQ(Round(1250, -2).decimals, 0);
}

TEST(RuntimeMath, IntAbsModSqrtLogExp)
{
    Number i = Int(Number{12.7, 8, 2});
    EXPECT_EQ(i.value, 12);
    EXPECT_EQ(i.width, 5); // the integer part of an N8.2 field
    EXPECT_EQ(i.decimals, 0);
    EXPECT_EQ(Int(Number{-12.7, 0, 1}).value, -12);
    EXPECT_EQ(Abs(Number{-3.5, 6, 1}).value, 3.5);
    EXPECT_EQ(Abs(Number{-3.5, 6, 1}).width, 6);

    struct ModCase {
        double a, b, expected;
    } mods[] = {{7, 3, 1}, {-1, 3, 2}, {1, -3, -2}, {-7, -3, -1}, {5.5, 2, 1.5}, {5, 0, 0}, {6, 3, 0}};
    for (const auto &m : mods)
        EXPECT_EQ(Mod(Number{m.a, 0, 0}, Number{m.b, 0, 0}).value, m.expected) << m.a << " mod " << m.b;

    EXPECT_EQ(Sqrt(16).value, 4);
    EXPECT_EQ(Sqrt(-4).value, 0);
    EXPECT_EQ(Str(Sqrt(2)), "         1.41");
    EXPECT_EQ(Exp(0).value, 1);
    EXPECT_DOUBLE_EQ(Log(std::exp(2.0)).value, 2.0);
    EXPECT_TRUE(std::isinf(Log(-1).value));
}

TEST(RuntimeStr, HugeWidthIsAnExpressionError)
{
    try {
        Str(1, 2000000000);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Expression);
        EXPECT_NE(std::string(e.what()).find("STR"), std::string::npos);
    }
}

} // namespace

namespace
{

// The program runs with no decimals in number display; exports raise it for a while.
TEST(RuntimeMath, ComputedDecimalsFollowTheSetting)
{
    int saved = decimalsSetting();
    EXPECT_EQ(saved, 2);
    setDecimalsSetting(0);
    EXPECT_EQ(Str(Sqrt(2)), "         1");
    setDecimalsSetting(5);
    EXPECT_EQ(Str(Sqrt(2)), "         1.41421");
    EXPECT_EQ(Exp(1).decimals, 5);
    EXPECT_EQ(Log(10).decimals, 5);
    setDecimalsSetting(-3);
    EXPECT_EQ(decimalsSetting(), 0);
    setDecimalsSetting(saved);
}

} // namespace
