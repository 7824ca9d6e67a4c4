// Degree texts of the header fields (LATITUDE, LONGITUDE): degrees, minutes and seconds as
// two digits each, with "-" and "." allowed between them ("28-30-15", "28.3015", "283015").
// The map and the mapping files read them alike.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace core
{

// The text of a coordinate value: a number in its own form, a text as stored.
std::string degreeText(const xbase::Value &value);
// The three pairs of digits: "-" and "." removed, then characters 1-2, 3-4 and 5-6.
std::array<std::string, 3> degreeParts(std::string_view text);
// Degrees + minutes / 60 + seconds / 3600 of those pairs.
double degreeValue(std::string_view text);

} // namespace core
