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
