// String runtime functions on single-byte text: case, trimming, padding, substrings,
// searching and replacing. Letters are ASCII only: the tables' keys sort as bytes and an
// OEM or ANSI accented letter must not change under Upper().
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/runtime_format.h"

namespace xbase
{

using detail::checkLength;
using detail::findLastText;
using detail::findText;

namespace detail
{

// glibc's memmem (the two-way algorithm for long needles) runs in linear time.
size_t findText(std::string_view haystack, std::string_view needle, size_t from)
{
    // An offset equal to the size passes and searches an empty rest; a larger one must stop here,
    // or the subtraction in the memmem call would wrap to a huge length.
    if (from > haystack.size()) return std::string_view::npos;
    // An empty needle is answered here, so memmem is never handed the data pointer of an empty
    // view, which may be null.
    if (needle.empty()) return from;
    const void *hit = ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    // The offset counts from the start of haystack, not from `from`, so StrTran can use it
    // directly as a position in its text.
    return hit ? static_cast<size_t>(static_cast<const char *>(hit) - haystack.data())
               : std::string_view::npos;
}

// The last occurrence is the first one in both texts reversed.
size_t findLastText(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size()) return std::string_view::npos;
    std::string h(haystack.rbegin(), haystack.rend());
    std::string n(needle.rbegin(), needle.rend());
    size_t pos = findText(h, n);
    // Mirrors the position back: for "ab" in "abcab" the reversed texts are "ba" and "bacba", the
    // hit is at 0, and 5 - 0 - 2 gives offset 3.
    return pos == std::string_view::npos ? pos : haystack.size() - pos - needle.size();
}

} // namespace detail

namespace
{

// Bytes above 127 fall outside the range test whether char is signed or not, so accented letters
// pass through unchanged.
char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

size_t clampLength(int64_t n, size_t size)
{
    // The comparison is done in 64 bits before narrowing, so a count far beyond the text simply
    // becomes its size.
    return n <= 0 ? 0 : static_cast<uint64_t>(n) < size ? static_cast<size_t>(n) : size;
}

} // namespace

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = upperAscii(c);
    return out;
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lowerAscii(c);
    return out;
}

std::string RTrim(std::string_view s)
{
    size_t end = s.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

std::string LTrim(std::string_view s)
{
    size_t start = s.find_first_not_of(' ');
    return std::string(start == std::string_view::npos ? std::string_view() : s.substr(start));
}

std::string AllTrim(std::string_view s)
{
    size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    // A non-blank character is known to exist here, so the search from the end can't return npos.
    return std::string(s.substr(start, s.find_last_not_of(' ') - start + 1));
}

std::string PadR(std::string_view s, int64_t n, char fill)
{
    // Must come before the casts to size_t below, which would turn a negative n into an enormous
    // length.
    if (n <= 0) return {};
    checkLength(n, "PADR");
    std::string out(s.substr(0, clampLength(n, s.size())));
    out.resize(static_cast<size_t>(n), fill);
    return out;
}

std::string PadL(std::string_view s, int64_t n, char fill)
{
    if (n <= 0) return {};
    checkLength(n, "PADL");
    // Text longer than n loses its end, not its start: PadL("abcdef", 4) gives "abcd".
    size_t keep = clampLength(n, s.size());
    std::string out(static_cast<size_t>(n) - keep, fill);
    out.append(s.substr(0, keep));
    return out;
}

std::string PadC(std::string_view s, int64_t n, char fill)
{
    if (n <= 0) return {};
    checkLength(n, "PADC");
    size_t keep = clampLength(n, s.size());
    // The halving rounds down, so an odd blank goes to the right: "abc" in 6 gets one fill
    // character before it and two after.
    size_t left = (static_cast<size_t>(n) - keep) / 2;
    std::string out(left, fill);
    out.append(s.substr(0, keep));
    out.resize(static_cast<size_t>(n), fill);
    return out;
}

std::string Left(std::string_view s, int64_t n)
{
    return std::string(s.substr(0, clampLength(n, s.size())));
}

std::string Right(std::string_view s, int64_t n)
{
    size_t keep = clampLength(n, s.size());
    return std::string(s.substr(s.size() - keep));
}

std::string SubStr(std::string_view s, int64_t start)
{
    return SubStr(s, start, static_cast<int64_t>(s.size()));
}

std::string SubStr(std::string_view s, int64_t start, int64_t count)
{
    int64_t size = static_cast<int64_t>(s.size());
    // For a text of 6, start -2 gives offset 4, the last two characters; start -10 is held at 0
    // and does not shorten count.
    int64_t from = start > 0 ? start - 1 : start < 0 ? std::max<int64_t>(size + start, 0) : 0;
    // substr throws when its offset lies past the end, so such a start returns "" first.
    if (from >= size || count <= 0) return {};
    return std::string(s.substr(static_cast<size_t>(from), clampLength(count, s.size() - from)));
}

int64_t At(std::string_view needle, std::string_view haystack)
{
    // findText reports an empty needle at offset 0, which would otherwise come out as position 1.
    if (needle.empty()) return 0;
    size_t pos = findText(haystack, needle);
    return pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos) + 1;
}

int64_t RAt(std::string_view needle, std::string_view haystack)
{
    if (needle.empty()) return 0;
    size_t pos = findLastText(haystack, needle);
    return pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos) + 1;
}

std::string StrTran(std::string_view s, std::string_view search, std::string_view replace, int64_t start,
                    int64_t count)
{
    // An empty search text would match at `at` without moving it forward, and the loop would never
    // end.
    if (search.empty() || count == 0) return std::string(s);
    if (start < 1) start = 1;
    std::string out;
    out.reserve(s.size());
    int64_t seen = 0;
    int64_t done = 0;
    size_t at = 0;
    while (at < s.size()) {
        size_t pos = findText(s, search, at);
        if (pos == std::string_view::npos) break;
        ++seen;
        out.append(s.substr(at, pos - at));
        // `seen` counts every occurrence, `done` only the replaced ones: with start 2 and count 2,
        // turning "a" into "b" in "aaaa" gives "abba".
        if (seen >= start && (count < 0 || done < count)) {
            out.append(replace);
            ++done;
            checkLength(static_cast<int64_t>(out.size()), "STRTRAN");
        } else {
            out.append(search);
        }
        // The search resumes after the match, so occurrences never overlap and replaced text is
        // not searched again: "aa" to "b" in "aaa" gives "ba".
        at = pos + search.size();
    }
    out.append(s.substr(std::min(at, s.size())));
    return out;
}

std::string Replicate(std::string_view s, int64_t n)
{
    if (n <= 0 || s.empty()) return {};
    // Dividing avoids the product: for 3 characters the largest n allowed is 67108864 / 3 =
    // 22369621. A text longer than the limit gives quotient 0, so even n = 1 is an error.
    if (n > kMaxStringLength / static_cast<int64_t>(s.size()))
        checkLength(kMaxStringLength + 1, "REPLICATE"); // n * size would overflow
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        out.append(s);
    return out;
}

std::string Space(int64_t n)
{
    if (n <= 0) return {};
    checkLength(n, "SPACE");
    return std::string(static_cast<size_t>(n), ' ');
}

int Asc(std::string_view s)
{
    // Going through unsigned char keeps bytes above 127 at 128 to 255 instead of negative.
    return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

std::string Chr(int64_t code)
{
    // % keeps the sign of a negative code, hence the second step: -1 becomes 255. Code 256 gives a
    // string holding one zero byte, not an empty one.
    return std::string(1, static_cast<char>(static_cast<unsigned char>(((code % 256) + 256) % 256)));
}

bool IsDigit(std::string_view s)
{
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

bool IsUpper(std::string_view s)
{
    return !s.empty() && s[0] >= 'A' && s[0] <= 'Z';
}

bool IsLower(std::string_view s)
{
    return !s.empty() && s[0] >= 'a' && s[0] <= 'z';
}

bool WildMatch(std::string_view pattern, std::string_view text)
{
    return platform::wildcardMatch(pattern, text);
}

bool IsAlpha(std::string_view s)
{
    return IsUpper(s) || IsLower(s);
}

} // namespace xbase
