// The format test and the cell texts shared by the two workbook readers.
#include "platform/workbook.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/xls_reader.h"
#include "platform/xlsx_reader.h"
#include "xbase/error.h"

namespace platform
{

WorkbookKind workbookKind(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    // A file shorter than 8 bytes is None even if it starts with the ZIP mark.
    if (!in.read(head, sizeof head)) return WorkbookKind::None;
    // Any ZIP file gets this far; whether it holds a workbook is found out by XlsxReader's
    // constructor.
    if (std::string_view(head, 4) == std::string_view("PK\3\4", 4)) return WorkbookKind::Xlsx;
    if (std::string_view(head, 8) == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WorkbookKind::Xls;
    return WorkbookKind::None;
}

std::unique_ptr<WorkbookReader> openWorkbook(const std::string &path)
{
    switch (workbookKind(path)) {
    case WorkbookKind::Xlsx:
        return std::make_unique<XlsxReader>(path);
    case WorkbookKind::Xls:
        return std::make_unique<XlsReader>(path);
    case WorkbookKind::None:
        break;
    }
    // workbookKind gives None for a missing file as well, so the file is opened once more to
    // choose between the two errors.
    if (!std::ifstream(path)) throw xbase::Error(xbase::ErrorKind::NotFound, "no such file", path);
    throw xbase::Error(xbase::ErrorKind::CorruptFile, "not a workbook", path);
}

std::string workbookNumber(double value)
{
    // The readers do not pass on empty text, so infinity and NaN end up as no cell.
    if (!std::isfinite(value)) return "";
    // Rounded to 15 significant digits first, then written without an exponent in the
    // fewest digits that give that rounded value back.
    char rounded[40];
    // The sum 0.1 + 0.2 becomes "0.3" this way, and 1e20 is written out as
    // "100000000000000000000".
    std::snprintf(rounded, sizeof rounded, "%.15g", value);
    double r = std::strtod(rounded, nullptr);
    if (r == 0) r = 0; // no "-0"
    // Fixed notation can be long: the largest double has 309 digits and the smallest ones over 320
    // places after the point.
    char out[400];
    const auto res = std::to_chars(out, out + sizeof out, r, std::chars_format::fixed);
    return res.ec == std::errc() ? std::string(out, res.ptr) : std::string(rounded);
}

namespace
{
std::string dayText(long long days) // days since 1970-01-01
{
    // Howard Hinnant's civil-from-days.
    days += 719468;
    // Days now count from 1 March of year 0, so a leap day ends its year. Day 0 traced: 719468
    // gives era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1, month 1, and year 1969 raised
    // to 1970.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char out[64];
    std::snprintf(out, sizeof out, "%02lld/%02lld/%04lld", d, m, y);
    return out;
}
} // namespace

std::string workbookDate(double serial, bool date1904)
{
    // Values outside the calendar are shown as plain numbers; 2958465 is 31/12/9999 in the 1900
    // system.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465) return workbookNumber(serial);
    const long long whole = static_cast<long long>(std::floor(serial));
    if (date1904) return dayText(whole - 24107); // 1904-01-01 is day -24107
    // The 1900 system counts a 29 February 1900 that never was (serial 60).
    if (whole == 60) return "29/02/1900";
    // The day that never was shifts later serials by one: 59 gives -25509, which is 28/02/1900,
    // and 61 gives -25508, which is 01/03/1900.
    return dayText(whole - (whole < 60 ? 25568 : 25569));
}

std::string isoToWorkbookDate(std::string_view iso)
{
    // Only the length and the two dashes are tested, and a time is dropped: "2024-03-09T10:00"
    // gives "09/03/2024".
    if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::string(iso);
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" +
           std::string(iso.substr(0, 4));
}

} // namespace platform
