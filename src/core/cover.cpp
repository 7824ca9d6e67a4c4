// TCOVER: the conversions between cover codes, their stored form and percentages, and the
// packed forms of the number scales.
#include "core/cover.h"

#include "core/global.h"
#include "core/globals.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace core
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned char byteAt(std::string_view s, size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// The whole part of a number as text in the C locale ("12", never "-0").
std::string wholeText(double n)
{
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, std::trunc(n) + 0.0, std::chars_format::fixed, 0);
    return std::string(buffer, r.ptr);
}

// The whole part of n within 0 ... max: the most a number scale's two bytes can hold.
long heldWhole(double n, long max)
{
    if (!(n >= 0)) return 0;
    return n >= double(max) ? max : long(std::trunc(n));
}

// The shortest text that reads back as the number; a leading "0" before the point is dropped
// (".5"), so a percentage below 1 fits the three-character picture of scale "00".
std::string shortestText(double n)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, n);
    std::string text(buffer, r.ptr);
    if (text.starts_with("0."))
        text.erase(0, 1);
    else if (text.starts_with("-0."))
        text.erase(1, 1);
    return text;
}

// Scale "00" keeps a percentage in the form its size calls for. The value is rounded to a
// form's precision before that form is chosen, so a value at the top of a form moves up to
// the next one: 0.095 is ".1" (ten hundredths do not fit one digit), 0.96 is "1" and 99.6 is "9X" (not
// "10", the first two characters of "100").
std::string percentForm(double n)
{
    const double hundredths = xbase::roundDecimal(n, 2);
    if (hundredths < 0.1) {
        const long digit = std::clamp(std::lround(hundredths * 100), 0L, 9L);
        return std::string{'%', char('0' + digit)};
    }
    const double tenths = xbase::roundDecimal(n, 1);
    if (tenths < 1) return std::string{'.', char('0' + std::lround(tenths * 10))};
    const double whole = xbase::roundDecimal(n, 0);
    if (whole >= 100) return "9X";
    return wholeText(whole);
}

// The percentage a code of scale "00" stands for: "9X" (any case) 100, "%" and a digit that
// many hundredths, anything else its numeric value.
double percentValue(std::string_view cCode)
{
    const std::string code = xbase::AllTrim(cCode);
    if (xbase::Upper(code) == "9X") return 100;
    if (code.size() >= 2 && code[0] == '%' && isDigit(code[1])) return (code[1] - '0') / 100.0;
    return xbase::Val(code).value;
}

const std::vector<DictRow> *coverList()
{
    const GLOBAL *global = OGLOBAL();
    if (!global || global->aHelpLst.empty()) return nullptr;
    return &global->aHelpLst.front();
}

std::string textAt(const DictRow &row, size_t i)
{
    return i < row.size() && row[i].isString() ? row[i].str() : std::string();
}

double numberAt(const DictRow &row, size_t i)
{
    return i < row.size() && row[i].isNumber() ? row[i].num() : 0;
}

// The row of a scale in the cover-scale list; codes compare without trailing blanks.
const DictRow *findScale(std::string_view cCode)
{
    const auto *list = coverList();
    if (!list) return nullptr;
    const std::string wanted = xbase::RTrim(cCode);
    for (const auto &row : *list)
        if (!row.empty() && row[0].isString() && xbase::RTrim(row[0].str()) == wanted) return &row;
    return nullptr;
}

struct CoverClass {
    std::string code;
    double perc = 0, min = 0, max = 0;
};

// The classes of a scale's row, from its fourth element on: {code, percentage} pairs, or
// {code, mean, minimum, maximum} when `minMax`. A row ends at its first empty code; a class
// cut short by the row's end is left out.
std::vector<CoverClass> readClasses(const DictRow &row, bool minMax)
{
    const size_t step = minMax ? 4 : 2;
    std::vector<CoverClass> classes;
    for (size_t i = 3; i + step <= row.size(); i += step) {
        const std::string code = textAt(row, i);
        if (xbase::AllTrim(code).empty()) break;
        CoverClass c{platform::OemToAnsi(code), numberAt(row, i + 1)};
        if (minMax) {
            c.min = numberAt(row, i + 2);
            c.max = numberAt(row, i + 3);
        }
        classes.push_back(std::move(c));
    }
    std::stable_sort(classes.begin(), classes.end(),
                     [](const CoverClass &a, const CoverClass &b) { return a.perc < b.perc; });
    return classes;
}

CoverWindows defaultWindows;
CoverWindows *installedWindows = &defaultWindows;

} // namespace

std::string WORD2BIN(double n)
{
    const long value = heldWhole(n, kMaxNumber98);
    return std::string{char(value / 255 + 1), char(value % 255 + 1)};
}

long BIN2WORD(std::string_view code)
{
    if (code.size() < 2) return 0;
    return 255L * (byteAt(code, 0) - 1) + (byteAt(code, 1) - 1);
}

std::string SQZN2(double n)
{
    const long value = heldWhole(n, kMaxNumber99);
    return std::string{char(value / 100 + 1), char(value % 100 + 1)};
}

long UNSQZN2(std::string_view code)
{
    if (code.size() < 2) return 0;
    return 100L * (byteAt(code, 0) - 1) + (byteAt(code, 1) - 1);
}

double MAXCOVER(double a, double b)
{
    return std::min(xbase::roundDecimal(a + b * (100 - a) / 100, 2), 99.0);
}

bool CoverWindows::selectCover(const std::vector<std::string> &, std::string &)
{
    return false;
}

CoverWindows &coverWindows()
{
    return *installedWindows;
}

void setCoverWindows(CoverWindows *windows)
{
    installedWindows = windows ? windows : &defaultWindows;
}

bool TCOVER::Set(std::string_view cCode)
{
    // An unknown scale stays unknown when it is asked for again: callers set each relevé's
    // scale in turn, and the relevés of one scale usually follow each other.
    if (cCode == cScale) return known_;
    cScale = std::string(cCode);
    classSeen_.clear();
    cPict = "XX";
    lPerc = false;
    lNumb = false;
    const DictRow *row = findScale(cScale);
    known_ = row != nullptr;
    if (!row) {
        cName = "??";
        cIdentity = "??";
        return false;
    }
    if (cScale == "98" || cScale == "99") {
        lNumb = true;
        cPict = "99999";
        nMaxWidth = 5;
    } else {
        lMinMax = row->size() >= 6 && (*row)[5].isNumber();
        const auto classes = readClasses(*row, lMinMax);
        aCode.clear();
        aPerc.clear();
        aMin.clear();
        aMax.clear();
        for (const auto &c : classes) {
            aCode.push_back(c.code);
            aPerc.push_back(c.perc);
            if (lMinMax) {
                aMin.push_back(c.min);
                aMax.push_back(c.max);
            }
        }
        if (cScale == "00") {
            lPerc = true;
            cPict = "XXX";
            nMaxWidth = 3;
        } else {
            for (const auto &code : aCode)
                nMaxWidth = std::max(nMaxWidth, int(xbase::RTrim(code).size()));
        }
        // Midpoints of percentages held with one decimal are exact decimals; rounding off the
        // binary noise keeps a percentage that equals a midpoint in the upper class.
        aPercPlus.assign(1, 0.0);
        for (size_t i = 1; i < aPerc.size(); ++i)
            aPercPlus.push_back(xbase::roundDecimal((aPerc[i] + aPerc[i - 1]) / 2, 8));
    }
    cName = textAt(*row, 1);
    cIdentity = xbase::RTrim(textAt(*row, 2));
    return true;
}

int TCOVER::classOf(std::string_view cCode) const
{
    for (const auto &[seen, i] : classSeen_)
        if (seen.size() == cCode.size() && std::equal(seen.begin(), seen.end(), cCode.begin())) return i;
    const std::string code = xbase::PadR(xbase::LTrim(platform::OemToAnsi(cCode)), 2);
    const auto at = std::find(aCode.begin(), aCode.end(), code);
    const int i = at == aCode.end() ? -1 : int(at - aCode.begin());
    // Bounded: a scale has few codes, but a table may hold any bytes.
    if (classSeen_.size() < 64) classSeen_.emplace_back(cCode, i);
    return i;
}

std::string TCOVER::Code2Code(std::string_view cCode) const
{
    if (lNumb) return xbase::PadR(std::to_string(cScale == "98" ? BIN2WORD(cCode) : UNSQZN2(cCode)), 5);
    if (lPerc) {
        const std::string code = xbase::AllTrim(cCode);
        if (xbase::Upper(code) == "9X") return "100";
        if (code.size() >= 2 && code[0] == '%' && isDigit(code[1])) return std::string{'.', '0', code[1]};
    }
    return std::string(cCode);
}

double TCOVER::Code2Num(std::string_view cCode)
{
    lWrongCode = false;
    if (lNumb) return double(cScale == "98" ? BIN2WORD(cCode) : UNSQZN2(cCode));
    if (lPerc) return percentValue(cCode);
    const int i = classOf(cCode);
    if (i < 0) {
        lWrongCode = true;
        return 1;
    }
    return aPerc[size_t(i)];
}

double TCOVER::classBound(std::string_view cCode, const std::vector<double> &bounds)
{
    if (lNumb || lPerc) return Code2Num(cCode);
    lWrongCode = false;
    const int i = classOf(cCode);
    if (i < 0) {
        lWrongCode = true;
        return 1;
    }
    const double value = lMinMax && size_t(i) < bounds.size() ? bounds[size_t(i)] : 0;
    return value != 0 ? value : aPerc[size_t(i)];
}

double TCOVER::Code2Min(std::string_view cCode)
{
    return classBound(cCode, aMin);
}

double TCOVER::Code2Max(std::string_view cCode)
{
    return classBound(cCode, aMax);
}

std::string TCOVER::Num2Code(double nPerc) const
{
    if (lNumb) return wholeText(nPerc);
    if (lPerc) return percentForm(nPerc);
    if (aCode.empty()) return {};
    const auto above = std::find_if(aPercPlus.begin(), aPercPlus.end(), [&](double b) { return b > nPerc; });
    if (above == aPercPlus.end()) return aCode.back();
    const size_t p = size_t(above - aPercPlus.begin()); // 0-based: class p - 1 holds the percentage
    return aCode[p > 0 ? p - 1 : 0];
}

std::string TCOVER::SaveCode(std::string_view cCode) const
{
    if (lNumb) {
        const double n = xbase::Val(xbase::AllTrim(cCode)).value;
        return cScale == "98" ? WORD2BIN(n) : SQZN2(n);
    }
    // A typed "%5" is the stored form itself; it is read as five hundredths, as Valid accepts it.
    if (lPerc) return xbase::Upper(xbase::AllTrim(cCode)) == "9X" ? "9X" : percentForm(percentValue(cCode));
    return platform::AnsiToOem(cCode);
}

std::string TCOVER::RestCode(std::string_view cCode)
{
    if (lNumb) return Code2Code(cCode);
    if (lPerc) return shortestText(Code2Num(cCode));
    return platform::OemToAnsi(cCode);
}

std::string TCOVER::RestCodeEx(std::string_view cCode)
{
    if (lPerc) return std::string(cCode);
    return RestCode(cCode);
}

bool TCOVER::Valid(std::string_view cCode, const xbase::Value &, bool lEmpty) const
{
    const std::string code = xbase::AllTrim(cCode);
    if (code.empty()) return lEmpty;
    if (lNumb) {
        // Only whole numbers from 1 to the scale's maximum have a stored form.
        if (!std::all_of(code.begin(), code.end(), isDigit)) return false;
        const double n = xbase::Val(code).value;
        return n >= 1 && n <= (cScale == "98" ? kMaxNumber98 : kMaxNumber99);
    }
    if (lPerc) {
        if (xbase::Upper(code) == "9X") return true;
        if (code.size() == 2 && (code[0] == '.' || code[0] == '%') && isDigit(code[1])) return true;
        if (xbase::Val(code).value == 0) return false;
        if (code.size() == 2 && !isDigit(code[1])) return false;
        if (code.size() == 3 && !isDigit(code[2])) return false;
        return true;
    }
    const std::string typed = xbase::StrTran(code, "=", "+");
    return std::any_of(aCode.begin(), aCode.end(),
                       [&](const std::string &c) { return xbase::AllTrim(c) == typed; });
}

bool TCOVER::SelectCover(std::string &cCode) const
{
    std::string chosen = aCode.empty() ? std::string("  ") : aCode.front();
    if (!coverWindows().selectCover(aCode, chosen)) return false;
    cCode = chosen;
    return true;
}

std::string TCOVER::Method() const
{
    const DictRow *row = findScale(cScale);
    return row ? textAt(*row, 1) : std::string("?");
}

} // namespace core
