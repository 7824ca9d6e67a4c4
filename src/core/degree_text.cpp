// Degree texts as the map and the mapping files read them.
#include "core/degree_text.h"

#include <algorithm>

#include "xbase/runtime.h"

namespace core
{

// A number is written at the width and decimals of its shape, without the leading blanks Str pads
// with; a value that is neither number nor text gives "".
std::string degreeText(const xbase::Value &value)
{
    if (value.isNumber()) return xbase::LTrim(xbase::Str(value.numShape()));
    return value.isString() ? value.str() : std::string();
}

std::array<std::string, 3> degreeParts(std::string_view text)
{
    std::string digits = xbase::LTrim(xbase::RTrim(text));
    std::erase_if(digits, [](char c) { return c == '-' || c == '.'; });
    std::array<std::string, 3> parts;
    // A short text leaves the later pairs empty or one character long: "2830" gives "28", "30" and
    // "".
    for (size_t i = 0; i < 3; ++i)
        parts[i] = 2 * i < digits.size() ? digits.substr(2 * i, 2) : std::string();
    return parts;
}

double degreeValue(std::string_view text)
{
    // "28-30-15" becomes 28 + 30/60 + 15/3600, about 28.504; Val reads an empty pair as 0.
    const auto p = degreeParts(text);
    return xbase::Val(p[0]).value + xbase::Val(p[1]).value / 60 + xbase::Val(p[2]).value / 3600;
}

} // namespace core
