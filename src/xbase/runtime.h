// The xBase runtime functions as a C++ API: numbers (Str, Val, Round ...), strings (PadR,
// SubStr, StrTran ...), dates (DToS, CToD ...) and Transform pictures. Strings are
// single-byte and never re-encoded; letters are ASCII only, as the tables' keys sort.
// Numbers are formatted and parsed in the C locale whatever the process locale is.
// The names follow the xBase functions they reproduce, so a rule written as
// Str(n, 6) reads the same in C++. Expressions reach them through builtins.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace xbase
{

// Strings the functions build from a requested length (Space, Replicate, PadR, Str ...)
// may not exceed this: rules and queries come from outside files, and a length of two
// thousand million must be an error, not an allocation failure.
inline constexpr int64_t kMaxStringLength = 64 * 1024 * 1024;

// ---- numbers ---------------------------------------------------------------------------

// SET DECIMALS: the decimals shown by the numbers that Sqrt, Log, Exp (and division in
// expressions) compute. xBase starts with 2; the program sets 0 at start-up, and a few
// exports raise it while they run. Process-wide.
int decimalsSetting();
void setDecimalsSetting(int decimals);

// Width Str() gives a number without a width of its own: ten digits, plus the point and
// the decimals when it has decimals.
int defaultWidth(const Number &n);

// Str(n): a field keeps its width and decimals; other numbers use defaultWidth().
std::string Str(const Number &n);
// Str(n, w [, d]): right-aligned in w, rounded half away from zero on the number's
// shortest decimal form (2.675 to 2 decimals is 2.68), w "*" when it does not fit.
// A width below 1 means 10; negative decimals mean 0.
std::string Str(double v, int width, int decimals = 0);
// The same, appended to out: the hot path of index keys builds keys without temporaries.
void appendStr(std::string &out, double v, int width, int decimals = 0);
// StrZero: Str with leading zeros; the sign of a negative number comes first ("-005").
std::string StrZero(const Number &n);
std::string StrZero(double v, int width, int decimals = 0);

// Val: the leading numeric prefix (blanks, sign, digits, point, digits); 0 when there is
// none. The result keeps the count of decimals it read.
Number Val(std::string_view s);
// Round half away from zero to d decimals (d may be negative: Round(1250, -2) = 1300).
double roundDecimal(double v, int decimals);
Number Round(double v, int decimals);
// Int: truncated toward zero; a field keeps the width of its integer part.
Number Int(const Number &n);
Number Abs(const Number &n);
// Mod: the remainder takes the sign of the divisor (Mod(-1, 3) = 2); Mod(x, 0) = 0.
Number Mod(const Number &a, const Number &b);
// They show decimalsSetting() decimals. Sqrt of a negative number is 0; Log of 0 or less
// is minus infinity (Str shows stars).
Number Sqrt(double v);
Number Log(double v);
Number Exp(double v);

// ---- strings ---------------------------------------------------------------------------

std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
std::string RTrim(std::string_view s); // also Trim()
std::string LTrim(std::string_view s);
std::string AllTrim(std::string_view s);
// Pad to n with fill, or cut to the first n characters when longer. n <= 0 gives "".
std::string PadR(std::string_view s, int64_t n, char fill = ' ');
std::string PadL(std::string_view s, int64_t n, char fill = ' ');
std::string PadC(std::string_view s, int64_t n, char fill = ' ');
std::string Left(std::string_view s, int64_t n);
std::string Right(std::string_view s, int64_t n);
// SubStr(s, start [, count]): start is 1-based, 0 acts as 1, negative counts from the end.
std::string SubStr(std::string_view s, int64_t start);
std::string SubStr(std::string_view s, int64_t start, int64_t count);
// 1-based position of the first (At) or last (RAt) occurrence of needle; 0 when absent
// or when needle is empty.
int64_t At(std::string_view needle, std::string_view haystack);
int64_t RAt(std::string_view needle, std::string_view haystack);
// StrTran: replaces occurrences start, start + 1, ... (count of them; -1 = all) of search.
std::string StrTran(std::string_view s, std::string_view search, std::string_view replace = {},
                    int64_t start = 1, int64_t count = -1);
std::string Replicate(std::string_view s, int64_t n);
std::string Space(int64_t n);
// Asc of "" is 0; Chr takes the code modulo 256.
int Asc(std::string_view s);
std::string Chr(int64_t code);
// Tests on the first character (ASCII); false for "".
bool IsDigit(std::string_view s);
bool IsAlpha(std::string_view s);
bool IsUpper(std::string_view s);
bool IsLower(std::string_view s);
// The whole of `text` matches `pattern`, in which "*" stands for any run of characters (none
// included) and "?" for exactly one; every other byte matches itself (case counts).
bool WildMatch(std::string_view pattern, std::string_view text);

// ---- dates -----------------------------------------------------------------------------

struct Ymd {
    int year = 0;
    int month = 0;
    int day = 0;
};
// A date of the proleptic Gregorian calendar, years 1 to 9999; the empty date when
// the parts name no such day.
Date dateFromYmd(int year, int month, int day);
// The parts of a date; all 0 for the empty date.
Ymd toYmd(Date d);
// "YYYYMMDD", or 8 blanks for the empty date.
std::string DToS(Date d);
// "YYYYMMDD" to a date; blank or invalid text gives the empty date.
Date SToD(std::string_view s);
// "dd/mm/yyyy", or "  /  /    " for the empty date.
std::string DToC(Date d);
// "dd/mm/yyyy" (any non-digit separates; two-digit years are 19xx); invalid gives empty.
Date CToD(std::string_view s);
Date Today();
// Year, Month and Day of the empty date are 0.
int Year(Date d);
int Month(Date d);
int Day(Date d);

// ---- values ----------------------------------------------------------------------------

// Compares like the expression operators: numbers as numbers, dates as dates, logicals
// false < true, strings by bytes over the length of the right operand unless exact
// ('AB' = '' holds, 'A' < 'AB'). Different types are an expression error naming `caller`.
int compareValues(const Value &a, const Value &b, bool exact, const char *caller);
// The string part of compareValues: -1, 0 or 1, bytes unsigned.
int compareStrings(const std::string &l, const std::string &r, bool exact);
bool Empty(const Value &v);
// Between(x, lo, hi): lo <= x <= hi by compareValues.
bool Between(const Value &x, const Value &lo, const Value &hi);
// InList(x, items...): x = some item by compareValues (not exact).
bool InList(const Value &x, std::span<const Value> items);
// AScan(array, x [, start [, count]]): 1-based position of the first element that equals x by
// compareValues (not exact), elements of another type passed over; 0 when none does.
// `start` is 1-based; `count` -1 means to the end.
int64_t AScan(const Array &items, const Value &x, int64_t start = 1, int64_t count = -1);
// cValToChar: strings as they are, numbers as Str(n), dates as DToC, logicals ".T."/".F.",
// nil "NIL". Arrays and code blocks have no text form (expression error).
std::string cValToChar(const Value &v);
// Transform(value, picture): "@" functions (! R E Z K S<n>; others have no effect on
// text) up to the first blank, then the template: 9 # for digits, "," and "." for the
// thousands and decimal separators, A N X 9 # ! L Y for characters, anything else is a
// literal. Without a template a number shows as Str(n), a date as DToC.
std::string Transform(const Value &v, std::string_view picture);

} // namespace xbase
