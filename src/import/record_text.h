// A record's field as the importers read their work and shadow tables: the text of a
// character field, the whole number of a numeric one; "" or 0 when the field is missing or
// of another type.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

#include "xbase/workarea.h"

namespace importing
{

inline std::string fieldText(const xbase::WorkArea &a, std::string_view field)
{
    const int i = a.fieldIndex(field);
    if (i < 0) return {};
    const xbase::Value v = a.fieldValue(i);
    return v.isString() ? v.str() : std::string();
}

inline long fieldNumber(const xbase::WorkArea &a, std::string_view field)
{
    const int i = a.fieldIndex(field);
    if (i < 0) return 0;
    const xbase::Value v = a.fieldValue(i);
    return v.isNumber() ? std::lround(v.num()) : 0;
}

} // namespace importing
