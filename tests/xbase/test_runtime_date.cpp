// Date runtime functions: Julian day numbers, the "YYYYMMDD" and "dd/mm/yyyy" forms,
// calendar checks and date arithmetic.
#include <gtest/gtest.h>

#include "xbase/runtime.h"

using namespace xbase;

namespace
{

// Pins the date functions to a day count kept in Date::julian, where a default Date is the empty
// one. Known day numbers anchor the count, a walk over the whole calendar proves dateFromYmd() and
// toYmd() inverse to each other, and the remaining tests cover refused parts, text forms and
// arithmetic done directly on the day number.
TEST(RuntimeDate, JulianDayNumbersOfKnownDays)
{
    EXPECT_EQ(dateFromYmd(2000, 1, 1).julian, 2451545);
    EXPECT_EQ(dateFromYmd(1970, 1, 1).julian, 2440588);
    // Years 1 and 9999 bound the calendar; the two day numbers span 5373484 - 1721426 + 1 =
    // 3652059 days.
    EXPECT_EQ(dateFromYmd(1, 1, 1).julian, 1721426);
    EXPECT_EQ(dateFromYmd(9999, 12, 31).julian, 5373484);
}

TEST(RuntimeDate, EveryDayOfTheCalendarRoundTrips)
{
    Date first = dateFromYmd(1, 1, 1);
    Date last = dateFromYmd(9999, 12, 31);
    // The first day serves as the predecessor, which is why the loop starts one day later.
    Ymd prev = toYmd(first);
    for (int32_t j = first.julian + 1; j <= last.julian; ++j) {
        Ymd p = toYmd(Date{j});
        // ASSERT stops at the first bad day; an EXPECT could report millions of them.
        ASSERT_EQ(dateFromYmd(p.year, p.month, p.day).julian, j);
        // consecutive: next day, or first of next month/year
        bool next = (p.year == prev.year && p.month == prev.month && p.day == prev.day + 1) ||
                    (p.day == 1 && ((p.year == prev.year && p.month == prev.month + 1) ||
                                    (p.year == prev.year + 1 && p.month == 1 && prev.month == 12)));
        ASSERT_TRUE(next) << p.year << "-" << p.month << "-" << p.day;
        prev = p;
    }
}

// Parts that name no real day give the empty date and do not roll over: 31 April is not 1 May.
// 1900 has no 29 February, being divisible by 100 but not by 400, while 2000 has one.
TEST(RuntimeDate, InvalidPartsGiveTheEmptyDate)
{
    struct Case {
        int y, m, d;
        bool valid;
    } cases[] = {
        {2000, 2, 29, true},  {1900, 2, 29, false}, {2024, 2, 29, true},  {2023, 2, 29, false},
        {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false}, {2023, 0, 1, false},
        {2023, 1, 0, false},  {0, 1, 1, false},     {10000, 1, 1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!dateFromYmd(c.y, c.m, c.d).empty(), c.valid) << c.y << "-" << c.m << "-" << c.d;
}

TEST(RuntimeDate, TextForms)
{
    Date d = dateFromYmd(2003, 2, 1);
    EXPECT_EQ(DToS(d), "20030201");
    EXPECT_EQ(DToC(d), "01/02/2003");
    EXPECT_EQ(DToS(Date{}), "        ");
    EXPECT_EQ(DToC(Date{}), "  /  /    ");
    EXPECT_EQ(DToS(Date{42}), "        "); // outside the calendar: shown as empty

    // Eight blanks as the result mean the text was refused or empty. SToD needs eight digits at
    // the front and ignores what follows them. CToD accepts one-digit days and months and a dash
    // as separator, reads year 03 as 1903, and refuses a five-digit year.
    struct Case {
        const char *text;
        const char *dtos; // of the parsed date
    } stod[] = {{"20030201", "20030201"},   {"        ", "        "}, {"20230230", "        "},
                {"2023013", "        "},    {"2023-1-1", "        "}, {"00000000", "        "},
                {"19991231xyz", "19991231"}},
      ctod[] = {{"01/02/2003", "20030201"},  {"1/2/2003", "20030201"},   {"01-02-2003", "20030201"},
                {"  /  /    ", "        "},  {"31/02/2003", "        "}, {"01/13/2003", "        "},
                {"01/02/03", "19030201"},    {"", "        "},           {"01/02", "        "},
                {"01/02/12345", "        "}, {"29/02/2000", "20000229"}};
    for (const auto &c : stod)
        EXPECT_EQ(DToS(SToD(c.text)), c.dtos) << "SToD " << c.text;
    for (const auto &c : ctod)
        EXPECT_EQ(DToS(CToD(c.text)), c.dtos) << "CToD " << c.text;
}

TEST(RuntimeDate, ArithmeticAndParts)
{
    Date d = SToD("20231231");
    EXPECT_EQ(DToS(Date{d.julian + 1}), "20240101");
    EXPECT_EQ(DToS(Date{d.julian - 365}), "20221231");
    // 2024 is a leap year, so February adds 29 days.
    EXPECT_EQ(SToD("20240301").julian - SToD("20240201").julian, 29);
    EXPECT_EQ(Year(d), 2023);
    EXPECT_EQ(Month(d), 12);
    EXPECT_EQ(Day(d), 31);
    EXPECT_EQ(Year(Date{}), 0);
    EXPECT_EQ(Month(Date{}), 0);
    EXPECT_EQ(Day(Date{}), 0);
    Date today = Today();
    EXPECT_FALSE(today.empty());
    // Depends on the clock of the machine running the test, which must be set to 2024 or later.
    EXPECT_GE(Year(today), 2024);
}

} // namespace
