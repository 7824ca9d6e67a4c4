// The date checks: CHECK_5 on a header date written yyyymmdd (parts may be left blank), and
// LEAPYEAR, VALIDDATE and VALIDDATEEX for complete dates.
#include "database/validators.h"
#include "database/validators_common.h"

#include "core/global.h"
#include "core/globals.h"
#include "database/opendb.h"
#include "xbase/runtime.h"

#include <algorithm>

namespace database
{

using namespace validators;

namespace
{

// Returns 0 for a month outside 1 to 12, so no day from 1 up can pass the comparison with it.
// February has 28 days in 1900 and 29 in 2000.
int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && LEAPYEAR(year) ? 29 : days[month - 1];
}

// An empty text passes, so callers test for length or emptiness first.
bool digitsOnly(std::string_view text, bool blanksToo)
{
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return (c >= '0' && c <= '9') || (blanksToo && c == ' '); });
}

// A blank part gives 0, which CHECK_5 treats as not filled in.
int part(const std::string &date, size_t from, size_t length)
{
    return int(xbase::Val(date.substr(from, length)).value);
}

std::string twoDigits(int n)
{
    return n == 0 ? std::string("  ") : xbase::StrZero(n, 2);
}

} // namespace

bool LEAPYEAR(int nYear)
{
    return nYear % 4 == 0 && (nYear % 100 != 0 || nYear % 400 == 0);
}

bool VALIDDATE(std::string_view cDate)
{
    const std::string date = xbase::AllTrim(cDate);
    if (date.size() != 8 || !digitsOnly(date, false)) return false;
    const int year = part(date, 0, 4), month = part(date, 4, 2), day = part(date, 6, 2);
    return year >= 1500 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

bool VALIDDATEEX(std::string_view cDate)
{
    std::string date = xbase::AllTrim(cDate);
    if (date.size() < 4) return false;
    // A year alone is tested as 1 January, so 1998 becomes 19980101. Lengths not completed here
    // are refused by VALIDDATE unless they are 8.
    if (date.size() == 4)
        date += "0101";
    else if (date.size() == 6)
        date += "01";
    return VALIDDATE(date);
}

bool CHECK_5(int nField)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    if (ctx->mode == EditMode::Form && !changed(*ctx, nField)) return true;
    const bool quiet = ctx->silent;
    std::string value = textOf(testedValue(*ctx, nField));
    // The separators a "@R 9999-99-99" picture shows are not part of the date.
    std::erase_if(value, [](char c) { return c == '-' || c == '/' || c == '\\'; });
    // Only trailing blanks go, because leading ones hold the place of a missing year and keep
    // month and day in position.
    value = xbase::RTrim(value);
    if (xbase::AllTrim(value).empty()) return true;
    if (value.size() > 8 || !digitsOnly(value, true)) {
        tell(quiet, "Date NOT correct");
        return false;
    }
    value = xbase::PadR(value, 8);
    int year = part(value, 0, 4), month = part(value, 4, 2), day = part(value, 6, 2);

    const core::GLOBAL *g = core::OGLOBAL();
    const bool qmn = QMNVERSION();
    const bool partialWarned = qmn || (g && g->lQrnVersion);
    const int lowest = qmn ? 1900 : 1500;
    const xbase::Date today = ctx->today ? ctx->today() : xbase::Today();

    // There is no lower bound on month and day, since 0 stands for a blank part.
    bool ok = day <= 31 && month <= 12 && year <= xbase::Year(today) && (year >= lowest || year == 0);
    if (ok) {
        // A part counts only when the larger one before it is known: 19980015 loses its day and is
        // stored as 1998 with four blanks.
        if (year == 0) month = 0;
        if (month == 0) day = 0;
        if (year != 0) {
            // A partial date is judged by its earliest possible day. On 10 May 2024, 202405 passes
            // as 1 May, while 202406 is refused as 1 June.
            const xbase::Date first = xbase::dateFromYmd(year, std::max(month, 1), std::max(day, 1));
            if (!first.empty() && first > today) ok = false;
        }
        if (month != 0 && day != 0 && day > daysInMonth(year, month)) ok = false;
    }
    if (!ok) {
        tell(quiet, "Date NOT correct");
        return false;
    }
    // An incomplete date only gets a message here; it is still stored and accepted.
    if (partialWarned && year != 0 && (month == 0 || day == 0))
        tell(quiet, "Datum niet volledig (jaar/maand/dag)");
    const std::string normal =
        (year == 0 ? std::string(4, ' ') : xbase::StrZero(year, 4)) + twoDigits(month) + twoDigits(day);
    putTested(*ctx, nField, xbase::Value::character(normal));
    return true;
}

} // namespace database
