// Conversions between field bytes and values: numbers as right-aligned decimal text,
// dates as "YYYYMMDD", logicals as one letter. Internal to the engine; SDF text uses the
// same forms as the fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xbase/value.h"

namespace xbase::dbf
{

// Julian day number of a Gregorian calendar date; 0 when the date does not exist.
int32_t julianFromYmd(int year, int month, int day);
void ymdFromJulian(int32_t julian, int &year, int &month, int &day);

// Numeric field text as Val() reads it: leading blanks, a sign, digits and one point;
// reading stops at the first other character. Blank text is 0.
double parseNumber(const char *p, size_t n);
// The same, for text inside a record buffer: p must have 8 readable bytes (the buffers
// carry kRecordSlack spare bytes), which lets a short field be read as one word.
double parseNumberPadded(const char *p, size_t n);

// Writes `value` right-aligned into out[0..width) with `decimals` decimals, rounded half
// away from zero on its decimal form (2.675 -> "2.68"). False when it does not fit; out
// is then left unchanged.
bool formatNumber(double value, int width, int decimals, char *out);

// "YYYYMMDD" (8 bytes) to a date; blank or impossible dates are the empty date.
Date parseDate(const char *p);
// The empty date gives 8 blanks. False (out unchanged) for a year outside 1..9999.
bool formatDate(Date d, char *out);

inline bool parseLogical(char c)
{
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

} // namespace xbase::dbf
