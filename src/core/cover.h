// Cover scales (class TCOVER): a relevé names its cover-abundance scale in COVERSCALE and each
// species row stores its cover in the two-character COVER_CODE as a code of that scale. TCOVER
// turns codes into percentages and back, checks typed codes, offers the pick list of a scale's
// codes and converts between the stored and the displayed form of a code.
//
// The scales are the rows of the cover-scale list (GLOBAL::aHelpLst[0], loaded from
// pwscale.dbf): {scale code, name, identity, then per class {code, percentage} or {code,
// mean, minimum, maximum}}, kept in the table's OEM code page and untrimmed. Three scales are
// special. "00" is the percentage scale, its codes the percentage in at most three
// characters. "98" and "99" are number scales: a whole number packed into the two bytes of
// COVER_CODE. Those bytes are binary, so they are never converted between code pages or
// trimmed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace core
{

// Highest number each number scale can hold.
inline constexpr long kMaxNumber98 = 65024;
inline constexpr long kMaxNumber99 = 24000;

// The two-byte form of scale "98": Chr(n / 255 + 1) + Chr(n % 255 + 1). The whole part of n
// is stored, held within 0 ... 65,024 so the bytes stay in 1 ... 255.
std::string WORD2BIN(double n);
// 255 * (first byte - 1) + (second byte - 1); 0 for a text shorter than two bytes.
long BIN2WORD(std::string_view code);
// The two-byte form of scale "99": n written as five digits, the first three and the last two
// each stored as one byte of value + 1. The whole part of n is stored, held within 0 ... 24,000.
std::string SQZN2(double n);
// 100 * (first byte - 1) + (second byte - 1); 0 for a text shorter than two bytes.
long UNSQZN2(std::string_view code);

// The combined cover of two overlapping covers in percent, capped at 99: used where several
// layers of one species are merged into one value.
double MAXCOVER(double a, double b);

// The pick list "Select_Cover". Without an installed implementation it is cancelled.
class CoverWindows
{
  public:
    virtual ~CoverWindows() = default;
    // Offers `codes` (ANSI) with `code` highlighted; true on "&Ok" or a double click, with the
    // highlighted code in `code` (unchanged when the list is empty).
    virtual bool selectCover(const std::vector<std::string> &codes, std::string &code);
};
CoverWindows &coverWindows();
void setCoverWindows(CoverWindows *windows); // the caller keeps ownership; null restores the default

class TCOVER
{
  public:
    std::vector<std::string> aCode; // class codes of the current scale, ascending by percentage, ANSI
    std::vector<double> aPerc;      // percentage of each class
    std::vector<double> aMin;       // lowest percentage of each class (scales with minimum/maximum)
    std::vector<double> aMax;       // highest percentage of each class
    std::vector<double> aPercPlus;  // class boundaries: 0, then the midpoints of neighbouring classes
    std::string cPict;              // edit picture of a code: "XX", "XXX" ("00"), "99999" ("98", "99")
    bool lPerc = false;             // scale "00" is current
    bool lNumb = false;             // scale "98" or "99" is current
    std::string cName;              // name of the scale (field 2 of its row)
    std::string cIdentity;          // identity text of the scale (field 3, right-trimmed)
    std::string cScale = "xx";      // code of the current scale; "xx" none
    bool lWrongCode = false;        // the last Code2Num/Code2Min/Code2Max met a code not in the scale
    int nMaxWidth = 1;              // display width of codes; only grows while the object lives
    bool lMinMax = false;           // the scale's row has minimum and maximum columns

    TCOVER() = default; // New

    // Makes a scale of the cover-scale list current; false when it is not in the list. The
    // class arrays then keep the previous scale's content, so callers must test the result.
    bool Set(std::string_view cCode);
    // Stored code -> the code as shown ("98"/"99" the number left-aligned in 5, "00" "9X" as
    // "100" and "%d" as ".0d"; others unchanged).
    std::string Code2Code(std::string_view cCode) const;
    // Stored code -> percentage (the number for "98"/"99"); an ordinary code not in the scale
    // gives 1 and sets lWrongCode.
    double Code2Num(std::string_view cCode);
    // Stored code -> the class's lowest / highest percentage (its percentage when the scale has
    // no such columns or the value is 0).
    double Code2Min(std::string_view cCode);
    double Code2Max(std::string_view cCode);
    // Percentage -> the code of its class: for an ordinary scale the class whose midpoint
    // interval holds it (a midpoint itself goes to the upper class); for "00" the stored form;
    // for "98"/"99" the whole number as text. "" for an ordinary scale without classes.
    std::string Num2Code(double nPerc) const;
    // Displayed code -> stored form.
    std::string SaveCode(std::string_view cCode) const;
    // Stored code -> displayed form ("00": the percentage in its shortest text).
    std::string RestCode(std::string_view cCode);
    // As RestCode, but "00" codes stay as they are.
    std::string RestCodeEx(std::string_view cCode);
    // True when the typed (displayed) code belongs to the current scale; an empty code only
    // with lEmpty. The second argument is not used.
    bool Valid(std::string_view cCode, const xbase::Value &unused = {}, bool lEmpty = false) const;
    // The pick list over aCode; false when cancelled, else true with the chosen code in cCode.
    bool SelectCover(std::string &cCode) const;
    // Name of the current scale (field 2 of its row); "?" when it is not in the list.
    std::string Method() const;

  private:
    bool known_ = false; // the last Set found cScale in the list
    int classOf(std::string_view cCode) const;
    // The classes of the codes met under the current scale, as stored: a database repeats a
    // handful of codes millions of times, and each look-up converts and pads.
    mutable std::vector<std::pair<std::string, int>> classSeen_;
    // Code2Min / Code2Max over aMin or aMax.
    double classBound(std::string_view cCode, const std::vector<double> &bounds);
};

} // namespace core
