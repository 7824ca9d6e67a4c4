// Numeric runtime functions: Str, StrZero, Val, Round, Int, Abs, Mod, Sqrt, Log, Exp.
// All formatting goes through std::to_chars / std::from_chars, so the process locale
// (a decimal comma, say) never reaches an index key or a file.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/runtime_format.h"

namespace xbase
{

namespace detail
{

Rounded roundTo(double v, int decimals)
{
    Rounded r;
    double a = std::fabs(v);
    bool negative = std::signbit(v);
    // Whole numbers below 10^15 (record numbers, codes, most keys) skip the shortest-form
    // search: their digits are exact.
    if (a < 1e15 && a == std::floor(a)) {
        uint64_t u = static_cast<uint64_t>(a);
        if (u != 0) {
            auto res = std::to_chars(r.digits, r.digits + sizeof r.digits, u);
            r.count = static_cast<int>(res.ptr - r.digits);
            r.exp10 = r.count;
        }
    } else {
        char buf[40];
        auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
        // "d.ddddde+XX" or "de-XX"
        const char *p = buf;
        while (p < res.ptr && *p != 'e') {
            if (*p != '.') r.digits[r.count++] = *p;
            ++p;
        }
        int exp = 0;
        std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exp);
        r.exp10 = exp + 1;
        while (r.count > 0 && r.digits[r.count - 1] == '0')
            --r.count;
    }
    // Beyond +-400 places no double has a digit to round.
    int keep = r.exp10 + std::clamp(decimals, -400, 400); // significant digits kept
    if (r.count > keep) {
        if (keep < 0) {
            r.count = 0;
        } else {
            bool up = r.digits[keep] >= '5';
            r.count = keep;
            if (up) {
                int i = keep - 1;
                while (i >= 0 && r.digits[i] == '9')
                    --i;
                if (i < 0) { // 9.99 -> 10.0, or nothing kept and the dropped digit was 5+
                    r.digits[0] = '1';
                    r.count = 1;
                    r.exp10 += 1;
                } else {
                    ++r.digits[i];
                    r.count = i + 1;
                }
            }
        }
        while (r.count > 0 && r.digits[r.count - 1] == '0')
            --r.count;
    }
    if (r.count == 0) r.exp10 = 0;
    r.negative = negative && r.count > 0;
    return r;
}

void checkLength(int64_t n, const char *function)
{
    if (n > kMaxStringLength)
        throw Error(ErrorKind::Expression, std::string(function) + ": result longer than " +
                                               std::to_string(kMaxStringLength) + " characters");
}

char *writeDigits(const Rounded &r, int decimals, char *out)
{
    int n = r.intDigits();
    if (n == 0) {
        *out++ = '0';
    } else {
        int fromDigits = std::min(n, r.count);
        std::memcpy(out, r.digits, static_cast<size_t>(fromDigits));
        out += fromDigits;
        if (n > fromDigits) {
            std::memset(out, '0', static_cast<size_t>(n - fromDigits));
            out += n - fromDigits;
        }
    }
    if (decimals > 0) {
        *out++ = '.';
        for (int p = -1; p >= -decimals; --p)
            *out++ = r.digitAt(p);
    }
    return out;
}

} // namespace detail

namespace
{
std::atomic<int> gDecimals{2};

// Appends text[0, len) right-aligned in `width` (stars when it does not fit). Numbers are a
// few bytes: written in place rather than through library copies.
void appendAligned(std::string &out, const char *text, size_t len, int width)
{
    const size_t at = out.size(), w = static_cast<size_t>(width);
    out.resize(at + w);
    char *to = out.data() + at;
    if (len > w) {
        for (size_t i = 0; i < w; ++i)
            to[i] = '*';
        return;
    }
    const size_t pad = w - len;
    for (size_t i = 0; i < pad; ++i)
        to[i] = ' ';
    for (size_t i = 0; i < len; ++i)
        to[pad + i] = text[i];
}
} // namespace

int decimalsSetting()
{
    return gDecimals.load(std::memory_order_relaxed);
}

void setDecimalsSetting(int decimals)
{
    gDecimals.store(std::clamp(decimals, 0, 15), std::memory_order_relaxed);
}

int defaultWidth(const Number &n)
{
    return n.decimals > 0 ? 10 + 1 + n.decimals : 10;
}

void appendStr(std::string &out, double v, int width, int decimals)
{
    if (width < 1) width = 10;
    if (decimals < 0) decimals = 0;
    detail::checkLength(width, "STR");
    if (!std::isfinite(v) || decimals >= width) {
        out.append(static_cast<size_t>(width), '*');
        return;
    }
    // Whole-number keys: below 2^52 a double's shortest decimal form lies on the same side
    // of n.5 as the double itself, so std::round (half away from zero) rounds as written.
    if (decimals == 0 && std::fabs(v) < 1e15) {
        int64_t n = static_cast<int64_t>(std::round(v));
        uint64_t u = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
        char buf[20];
        char *end = buf + sizeof buf, *p = end;
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (n < 0) *--p = '-';
        appendAligned(out, p, static_cast<size_t>(end - p), width);
        return;
    }
    // A value that is the double nearest to n / 10^decimals lies far closer to it than
    // half a unit of the last decimal, so its rounded decimal form is n's digits: the common
    // case of exports writing millions of such values, without the general rounding.
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    if (decimals >= 1 && decimals <= 4 && v >= 0 && !std::signbit(v) && v < 1e9) {
        const double scale = kScale[decimals];
        const auto n = static_cast<int64_t>(std::llround(v * scale));
        if (static_cast<double>(n) / scale == v) {
            char buf[32];
            char *end = buf + sizeof buf, *p = end;
            uint64_t u = static_cast<uint64_t>(n);
            for (int i = 0; i < decimals; ++i, u /= 10)
                *--p = static_cast<char>('0' + u % 10);
            *--p = '.';
            do {
                *--p = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u);
            appendAligned(out, p, static_cast<size_t>(end - p), width);
            return;
        }
    }
    detail::Rounded r = detail::roundTo(v, decimals);
    int len = (r.negative ? 1 : 0) + std::max(r.intDigits(), 1) + (decimals > 0 ? decimals + 1 : 0);
    if (len > width) {
        out.append(static_cast<size_t>(width), '*');
        return;
    }
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(width), ' ');
    char *p = out.data() + at + (width - len);
    if (r.negative) *p++ = '-';
    detail::writeDigits(r, decimals, p);
}

std::string Str(double v, int width, int decimals)
{
    std::string out;
    appendStr(out, v, width, decimals);
    return out;
}

std::string Str(const Number &n)
{
    return Str(n.value, n.width > 0 ? n.width : defaultWidth(n), n.decimals);
}

std::string StrZero(double v, int width, int decimals)
{
    std::string s = Str(v, width, decimals);
    if (s.empty() || s[0] == '*') return s;
    size_t first = s.find_first_not_of(' ');
    bool negative = s[first] == '-';
    std::fill(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(first), '0');
    if (negative) {
        s[first] = '0';
        s[0] = '-';
    }
    return s;
}

std::string StrZero(const Number &n)
{
    return StrZero(n.value, n.width > 0 ? n.width : defaultWidth(n), n.decimals);
}

Number Val(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i;
    size_t intDigits = i - start;
    int decimals = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++decimals;
        }
    }
    double v = 0.0;
    if (intDigits + static_cast<size_t>(decimals) > 0) {
        auto res = std::from_chars(s.data() + start, s.data() + i, v, std::chars_format::fixed);
        // Out of range: too many integer digits overflow, a long run of leading zeros underflows.
        if (res.ec == std::errc::result_out_of_range)
            v = s.find_first_not_of('0', start) < start + intDigits ? std::numeric_limits<double>::infinity()
                                                                    : 0.0;
    }
    return Number{negative && v != 0.0 ? -v : v, 0, decimals};
}

double roundDecimal(double v, int decimals)
{
    if (!std::isfinite(v)) return v;
    if (decimals >= 0 && v == std::floor(v)) return v;
    detail::Rounded r = detail::roundTo(v, decimals);
    if (r.zero()) return 0.0;
    char buf[48];
    std::memcpy(buf, r.digits, static_cast<size_t>(r.count));
    char *p = buf + r.count;
    *p++ = 'e';
    p = std::to_chars(p, buf + sizeof buf, r.exp10 - r.count).ptr;
    double out = 0.0;
    std::from_chars(buf, p, out, std::chars_format::scientific);
    return r.negative ? -out : out;
}

Number Round(double v, int decimals)
{
    return Number{roundDecimal(v, decimals), 0, std::max(decimals, 0)};
}

Number Int(const Number &n)
{
    int width = 0;
    if (n.width > 0) width = n.decimals > 0 ? std::max(n.width - n.decimals - 1, 1) : n.width;
    return Number{std::trunc(n.value), width, 0};
}

Number Abs(const Number &n)
{
    return Number{std::fabs(n.value), n.width, n.decimals};
}

Number Mod(const Number &a, const Number &b)
{
    int decimals = std::max(a.decimals, b.decimals);
    if (b.value == 0.0) return Number{0.0, 0, decimals};
    double r = std::fmod(a.value, b.value);
    if (r != 0.0 && ((r < 0) != (b.value < 0))) r += b.value;
    return Number{r, 0, decimals};
}

Number Sqrt(double v)
{
    return Number{v > 0 ? std::sqrt(v) : 0.0, 0, decimalsSetting()};
}

Number Log(double v)
{
    return Number{v > 0 ? std::log(v) : -std::numeric_limits<double>::infinity(), 0, decimalsSetting()};
}

Number Exp(double v)
{
    return Number{std::exp(v), 0, decimalsSetting()};
}

} // namespace xbase
