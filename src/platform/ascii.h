// Byte-string helpers that look at ASCII letters and blanks only, so OEM and ANSI bytes
// above 127 pass through unchanged whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

inline char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline std::string asciiUpper(std::string_view s)
{
    std::string out(s);
    for (auto &c : out)
        c = asciiUpper(c);
    return out;
}

inline std::string asciiLower(std::string_view s)
{
    std::string out(s);
    for (auto &c : out)
        c = asciiLower(c);
    return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

inline bool startsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Whole-text wildcard match: "*" any run of characters, "?" one character. A greedy walk
// that returns to the last "*" on a mismatch: each "*" only ever grows, so the work stays
// within pattern length times text length and never recurses. `foldCase` compares ASCII
// letters without regard to case.
inline bool wildcardMatch(std::string_view pattern, std::string_view text, bool foldCase = false)
{
    size_t p = 0, t = 0;
    size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] != '*' &&
            (pattern[p] == '?' || pattern[p] == text[t] ||
             (foldCase && asciiLower(pattern[p]) == asciiLower(text[t])))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks and tabs off both ends.
inline std::string_view trimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Blanks only off the right end (the xBase RTrim).
inline std::string_view rtrimBlanks(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && s[e - 1] == ' ')
        --e;
    return s.substr(0, e);
}

} // namespace platform
