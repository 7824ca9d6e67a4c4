// Helpers shared by the runtime functions and the operators: linear text search, and the
// decimal rounding of Str(), Round() and the numeric Transform pictures. A number
// is rounded on its shortest decimal form, so 2.675 (stored as 2.67499999...) rounds to
// 2.68 as the user wrote it, and half-way cases go away from zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xbase::detail
{

// |v| rounded to a count of decimals, as significant digits: the value is
// 0.d1 d2 ... dn x 10^exp10, so the integer part has max(exp10, 0) digits.
// A value that rounds to zero has count 0 and is never negative.
struct Rounded {
    char digits[32];
    int count = 0;
    int exp10 = 0;
    bool negative = false;

    int intDigits() const { return count == 0 || exp10 < 0 ? 0 : exp10; }
    bool zero() const { return count == 0; }
    // The digit at the place of 10^power ('0' beyond the significant digits).
    char digitAt(int power) const
    {
        int i = exp10 - 1 - power;
        return i >= 0 && i < count ? digits[i] : '0';
    }
};

// Throws the expression error for a string longer than kMaxStringLength, naming the
// xBase function that would have built it.
void checkLength(int64_t n, const char *function);

// Offset of the first `needle` in `haystack` at or after `from`; npos when there is none
// (an empty needle is found at `from`). Linear in the lengths, whatever the texts: a
// plain find compares at every position, and texts near kMaxStringLength in a rule
// would keep it busy for hours.
size_t findText(std::string_view haystack, std::string_view needle, size_t from = 0);
// Offset of the last `needle` in `haystack`; npos when there is none. Linear too.
size_t findLastText(std::string_view haystack, std::string_view needle);

// v must be finite.
Rounded roundTo(double v, int decimals);

// Writes the integer digits of r ("0" when there are none) and, when decimals > 0, the
// point and the decimals; returns the end. out must hold intDigits() + decimals + 2.
char *writeDigits(const Rounded &r, int decimals, char *out);

} // namespace xbase::detail
