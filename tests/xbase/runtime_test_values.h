// Short constructors for the values the runtime tables are written in.
#pragma once

#include "xbase/runtime.h"
#include "xbase/value.h"

namespace runtime_test
{

inline xbase::Value C(const char *s)
{
    return xbase::Value::character(s);
}

inline xbase::Value N(double v, int width = 0, int decimals = 0)
{
    return xbase::Value::number(v, width, decimals);
}

// A date from its "YYYYMMDD" form.
inline xbase::Value D(const char *dtos)
{
    return xbase::Value::date(xbase::SToD(dtos));
}

} // namespace runtime_test
