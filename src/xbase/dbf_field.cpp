// Field text conversions. Everything here is locale-independent (to_chars/from_chars), so
// the user's decimal comma never reaches a table.
#include "xbase/dbf_field.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace xbase::dbf
{

namespace
{

// Ends at 1e22, the largest power of ten a double holds exactly. parseNumber indexes it with a
// decimal count of at most 15.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12 because it indexes the table; julianFromYmd tests the month before it calls
// here.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Places the digits of `text` (sign already decided) right-aligned in out.
bool emit(bool negative, const std::string &digits, int decimals, int width, char *out)
{
    // digits hold value * 10^decimals; give them at least one integer digit.
    std::string d = digits;
    size_t firstNonZero = d.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        d.clear();
        negative = false; // a value that rounds to zero shows no sign
    } else {
        d.erase(0, firstNonZero);
    }
    // Restores zeros up to one integer digit: "5" with 2 decimals becomes "005" and prints as
    // 0.05.
    if (d.size() < static_cast<size_t>(decimals) + 1) d.insert(0, decimals + 1 - d.size(), '0');
    std::string text;
    if (negative) text += '-';
    text.append(d, 0, d.size() - decimals);
    if (decimals > 0) {
        text += '.';
        text.append(d, d.size() - decimals, std::string::npos);
    }
    if (text.size() > static_cast<size_t>(width)) return false;
    std::memset(out, ' ', width - text.size());
    std::memcpy(out + (width - text.size()), text.data(), text.size());
    return true;
}

} // namespace

// Counts years from March, so a leap day falls at the end of the year and (153 * mm + 2) / 5 gives
// the days before month mm. For 2000-01-01, a = 1, yy = 6799 and mm = 10, which gives 2451545.
int32_t julianFromYmd(int y, int m, int d)
{
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return 0;
    const int a = (14 - m) / 12;
    const int yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Inverse of julianFromYmd: takes off centuries (b), years (dd), then months counted from March
// (mm). mm / 10 is 1 for January and February, which belong to the next calendar year. 64-bit
// arithmetic keeps 4 * a from overflowing.
void ymdFromJulian(int32_t j, int &y, int &m, int &d)
{
    const int64_t a = int64_t(j) + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t dd = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * dd / 4;
    const int64_t mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

double parseNumber(const char *p, size_t n)
{
    size_t i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    const size_t start = i;
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    // mant can wrap on long input; the digit count is then above 15 and the text itself is
    // converted instead.
    for (; i < n && static_cast<unsigned>(p[i] - '0') < 10; ++i, ++digits)
        mant = mant * 10 + (p[i] - '0');
    if (i < n && p[i] == '.') {
        for (++i; i < n && static_cast<unsigned>(p[i] - '0') < 10; ++i, ++digits, ++frac)
            mant = mant * 10 + (p[i] - '0');
    }
    double v;
    if (digits <= 15) {
        // Both operands are exact, so the quotient is the correctly rounded value.
        v = frac ? static_cast<double>(mant) / kPow10[frac] : static_cast<double>(mant);
    } else {
        std::string text(p + start, i - start);
        if (text[0] == '.') text.insert(0, 1, '0');
        // from_chars leaves v unchanged when the result is out of range, so such text reads as 0.
        v = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), v);
    }
    return negative ? -v : v;
}

double parseNumberPadded(const char *p, size_t n)
{
    // n = 0 must stay out: the shifts below would then be by 64 bits, which is undefined.
    if (std::endian::native == std::endian::little && n >= 1 && n <= 8) {
        // Blanks then digits, eight bytes at a time: the word holds the field right-aligned
        // behind blanks, lowest byte first.
        constexpr uint64_t k01 = 0x0101010101010101ull, k7F = 0x7F7F7F7F7F7F7F7Full,
                           k80 = 0x8080808080808080ull;
        uint64_t w;
        std::memcpy(&w, p, 8);
        // Shifts out the bytes after the field and fills the low end with blanks: "42" ends up in
        // the top two bytes behind six blanks.
        if (n < 8) w = (w << (8 * (8 - n))) | ((0x20 * k01) >> (8 * n));
        const uint64_t x = w ^ (0x20 * k01);                    // blanks become zero bytes
        // Adding 0x7F sets a byte's top bit when any lower bit is set, and never carries into the
        // next byte.
        const uint64_t blanks = ~(((x & k7F) + k7F) | x) & k80; // 0x80 in each blank byte
        const uint64_t spread = (blanks >> 7) * 0xFF;
        // Leading blanks form an unbroken run of ones from bit 0, so adding 1 clears them all. An
        // all-blank field wraps to 0, passes and yields 0.
        if ((spread & (spread + 1)) == 0) {       // the blanks lead
            const uint64_t v = w + (blanks >> 3); // blanks to '0'
            // The first test wants a high nibble of 3; adding 6 then pushes ':' to '?' out of that
            // range, leaving only '0' to '9'.
            if ((v & (0xF0 * k01)) == 0x30 * k01 && ((v + 0x06 * k01) & (0xF0 * k01)) == 0x30 * k01) {
                uint64_t d = v & (0x0F * k01);
                // Each multiply joins neighbours, the earlier one weighted by 10, 100, then 10000:
                // 0,0,0,0,1,2,3,4 becomes 0,0,12,34, then 0,1234, then 1234.
                d = (d * 2561) >> 8;
                d = ((d & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
                d = ((d & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
                return static_cast<double>(d);
            }
        }
    }
    return parseNumber(p, n);
}

bool formatNumber(double value, int width, int decimals, char *out)
{
    if (width <= 0 || decimals < 0 || !std::isfinite(value)) return false;
    const bool negative = value < 0;
    const double a = std::fabs(value);
    // Whole values below 2^53 convert to an integer exactly and need no rounding.
    if (a < 9007199254740992.0 && a == std::floor(a)) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a));
        const size_t n = static_cast<size_t>(r.ptr - buf);
        const size_t len = (negative && a != 0 ? 1 : 0) + n + (decimals > 0 ? decimals + 1 : 0);
        if (len > static_cast<size_t>(width)) return false;
        char *q = out;
        std::memset(q, ' ', width - len);
        q += width - len;
        if (negative && a != 0) *q++ = '-';
        std::memcpy(q, buf, n);
        q += n;
        if (decimals > 0) {
            *q++ = '.';
            std::memset(q, '0', decimals);
        }
        return true;
    }
    // Round on the 15-significant-digit decimal form, as the value was entered.
    char sci[40];
    // 14 decimals make 15 significant digits, so 2.675, stored slightly below that, still reads as
    // 267500000000000 and rounds up.
    auto r = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, 14);
    std::string mantissa;
    const char *q = sci;
    for (; q < r.ptr && *q != 'e'; ++q)
        if (*q != '.') mantissa += *q;
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), r.ptr, exponent);
    const int intDigits = exponent + 1;
    if (intDigits > width) return false;
    const int keep = intDigits + decimals;
    std::string digits;
    if (keep <= 0) {
        // With keep at 0 the first digit lies just past the last decimal: 0.006 with 2 decimals
        // gives "1", printed as 0.01. Below 0 the value rounds to zero.
        digits.assign(1, keep == 0 && mantissa[0] >= '5' ? '1' : '0');
    } else if (keep >= static_cast<int>(mantissa.size())) {
        digits = mantissa + std::string(keep - mantissa.size(), '0');
    } else {
        digits = mantissa.substr(0, keep);
        if (mantissa[keep] >= '5') {
            int k = keep - 1;
            for (; k >= 0 && digits[k] == '9'; --k)
                digits[k] = '0';
            // Every kept digit was 9: 9.996 with 2 decimals goes from "999" to "1000", one digit
            // longer, so emit checks the width afterwards.
            if (k < 0)
                digits.insert(0, 1, '1');
            else
                ++digits[k];
        }
    }
    return emit(negative, digits, decimals, width, out);
}

Date parseDate(const char *p)
{
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return Date{};
        v[i] = p[i] - '0';
    }
    const int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    return Date{julianFromYmd(y, v[4] * 10 + v[5], v[6] * 10 + v[7])};
}

bool formatDate(Date d, char *out)
{
    if (d.empty()) {
        std::memset(out, ' ', 8);
        return true;
    }
    int y, m, day;
    ymdFromJulian(d.julian, y, m, day);
    // Tested before the first write, so a failure leaves out untouched, and each part below is a
    // single digit.
    if (y < 1 || y > 9999) return false;
    const int parts[] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, day / 10, day % 10};
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>('0' + parts[i]);
    return true;
}

} // namespace xbase::dbf
