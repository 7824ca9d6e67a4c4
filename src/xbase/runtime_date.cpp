// Date runtime functions. Dates are Julian day numbers (0 = the empty date), so date
// arithmetic is plain integer arithmetic; text forms are "YYYYMMDD" as stored in DBF
// and "dd/mm/yyyy" as shown and typed.
#include <ctime>

#include "xbase/runtime.h"

namespace xbase
{

namespace
{

constexpr int32_t kFirstDay = 1721426; // 1 January 0001
constexpr int32_t kLastDay = 5373484;  // 31 December 9999

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Digits of s[from, from + n) as a number; -1 when any of them is not a digit.
int digitsAt(std::string_view s, size_t from, size_t n)
{
    int v = 0;
    for (size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

void put(char *p, int v, int n)
{
    for (int i = n - 1; i >= 0; --i, v /= 10)
        p[i] = static_cast<char>('0' + v % 10);
}

} // namespace

Date dateFromYmd(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return Date{};
    // Julian day number of a Gregorian date (Fliegel and Van Flandern).
    int a = (14 - month) / 12;
    int y = year + 4800 - a;
    int m = month + 12 * a - 3;
    return Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

Ymd toYmd(Date d)
{
    // Date arithmetic can leave the calendar; such a day has no parts, as the empty date.
    if (d.julian < kFirstDay || d.julian > kLastDay) return {};
    int a = d.julian + 32044;
    int b = (4 * a + 3) / 146097;
    int c = a - 146097 * b / 4;
    int e = (4 * c + 3) / 1461;
    int f = c - 1461 * e / 4;
    int m = (5 * f + 2) / 153;
    return Ymd{100 * b + e - 4800 + m / 10, m + 3 - 12 * (m / 10), f - (153 * m + 2) / 5 + 1};
}

std::string DToS(Date d)
{
    Ymd p = toYmd(d);
    if (p.year == 0) return std::string(8, ' ');
    std::string out(8, '0');
    put(out.data(), p.year, 4);
    put(out.data() + 4, p.month, 2);
    put(out.data() + 6, p.day, 2);
    return out;
}

Date SToD(std::string_view s)
{
    if (s.size() < 8) return Date{};
    int y = digitsAt(s, 0, 4), m = digitsAt(s, 4, 2), d = digitsAt(s, 6, 2);
    if (y < 0 || m < 0 || d < 0) return Date{};
    return dateFromYmd(y, m, d);
}

std::string DToC(Date d)
{
    Ymd p = toYmd(d);
    if (p.year == 0) return "  /  /    ";
    std::string out = "00/00/0000";
    put(out.data(), p.day, 2);
    put(out.data() + 3, p.month, 2);
    put(out.data() + 6, p.year, 4);
    return out;
}

Date CToD(std::string_view s)
{
    // Day, month and year are the first three runs of digits, whatever separates them,
    // so "1/2/2003" and "01-02-2003" read as typed.
    int parts[3] = {0, 0, 0};
    int yearDigits = 0;
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        while (i < s.size() && (s[i] < '0' || s[i] > '9'))
            ++i;
        if (i == s.size()) return Date{};
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (++digits > 4) return Date{};
            parts[k] = parts[k] * 10 + (s[i++] - '0');
        }
        yearDigits = digits;
    }
    int year = parts[2];
    if (yearDigits <= 2) year += 1900;
    return dateFromYmd(year, parts[1], parts[0]);
}

Date Today()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return dateFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int Year(Date d)
{
    return toYmd(d).year;
}

int Month(Date d)
{
    return toYmd(d).month;
}

int Day(Date d)
{
    return toYmd(d).day;
}

} // namespace xbase
