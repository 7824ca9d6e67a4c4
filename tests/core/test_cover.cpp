// Cover scales: every conversion between displayed codes, stored bytes and percentages over a
// small hand-made cover-scale list, the checks of typed codes, scale switching and the pick
// list's hand-over.
#include "core/cover.h"
#include "core/global.h"
#include "core/globals.h"
#include "platform/codepage.h"
#include "xbase/runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using core::TCOVER;
using xbase::Value;

namespace
{

Value C(std::string s)
{
    return Value::character(std::move(s));
}
Value N(double v)
{
    return Value::number(v, 5, 1);
}

// A row in the two-fields-per-class layout as the dictionary loader hands it on: untrimmed
// OEM text, cut at the first empty class code.
core::DictRow pairRow(const std::string &code, const std::string &name, const std::string &identity,
                      const std::vector<std::pair<std::string, double>> &classes)
{
    // Name and identity are padded to fixed widths, so their trailing blanks reach TCOVER. The
    // classes start at index 3 and take two elements each, code then percentage, so the nine
    // classes of "01" make a row of 3 + 18 = 21 elements.
    core::DictRow row{C(code), C(xbase::PadR(name, 30)), C(xbase::PadR(identity, 40))};
    for (const auto &[c, perc] : classes) {
        row.push_back(C(c));
        row.push_back(N(perc));
    }
    return row;
}

struct MinMaxClass {
    std::string code;
    double mean, min, max;
};

// A row with mean, minimum and maximum columns per class.
core::DictRow minMaxRow(const std::string &code, const std::string &name,
                        const std::vector<MinMaxClass> &classes)
{
    core::DictRow row{C(code), C(xbase::PadR(name, 30)), C(xbase::PadR(name, 40))};
    for (const auto &c : classes) {
        for (const Value &v : {C(c.code), N(c.mean), N(c.min), N(c.max)})
            row.push_back(v);
    }
    return row;
}

// The cover-scale list sorted by code, with the two number scales the loader appends.
class CoverTest : public ::testing::Test
{
  protected:
    // TCOVER reads its scales through the installed pointer, so a test may still edit aHelpLst
    // after SetUp and before it calls Set, as the tests with scale "9A" and with an empty "01" do.
    core::GLOBAL global;

    void SetUp() override
    {
        platform::setOemCodePage(850);
        // This list becomes aHelpLst[0], and tests address rows by their position in it: [0][1] is
        // "01". A new row placed before that one would make ScaleWithoutClassesGivesNoCode
        // overwrite the wrong scale.
        global.aHelpLst.push_back({
            pairRow("00", "Percentages", "Percentage", {}),
            // Stored out of percentage order on purpose.
            pairRow("01", "Braun-Blanquet", "Barkman et al. 1964  ",
                    {{"5 ", 88},
                     {"r ", 1},
                     {"+ ", 2},
                     {"1 ", 3},
                     {"2m", 4},
                     {"2a", 8},
                     {"2b", 18},
                     {"3 ", 38},
                     {"4 ", 63}}),
            pairRow("02", "Fractions", "Fractions", {{"a ", 0.1}, {"b ", 0.2}, {"c ", 0.5}}),
            minMaxRow("03", "Londo", {{"1 ", 0.5, 0.1, 1}, {"2 ", 3, 1, 5}, {"3 ", 10, 0, 0}}),
            // Class codes in the OEM code page: 0x82 is e-acute, 0x87 c-cedilla in 850.
            pairRow("05", "Accents", "Accents", {{"\x82 ", 10}, {"\x87 ", 60}}),
            pairRow("06", "Ordinal", "Ordinal", {{"1 ", 1}, {"2 ", 5}}),
            {C("98"), C("Numbers (< 65025)"), C("Numbers (< 65025)")},
            {C("99"), C("Numbers (< 24000)"), C("Numbers (< 24000)")},
        });
        core::installGlobal(&global);
    }
    // Takes the pointer away before the member it points to is destroyed. CoverNoList also counts
    // on this, since it expects that no program state is installed.
    void TearDown() override { core::installGlobal(nullptr); }
};

// Gives a fresh object per call, so lWrongCode, nMaxWidth and the class lists carry nothing over
// from another case. It uses EXPECT because the ASSERT macros return without a value and do not
// compile in a function that returns one.
TCOVER scaleOf(const std::string &scale)
{
    TCOVER cover;
    EXPECT_TRUE(cover.Set(scale)) << scale;
    return cover;
}

// ---- the storage table ------------------------------------------------------------------

struct StoreCase {
    const char *scale;
    std::string typed;  // displayed code as the user types it (ANSI)
    std::string stored; // bytes in COVER_CODE
    double perc;        // Code2Num of the stored bytes
    std::string shown;  // RestCode of the stored bytes
};

TEST_F(CoverTest, DisplayedCodesStoredBytesAndPercentages)
{
    // Worked rows: 7936 on "98" is 31 * 255 + 31, so both bytes are 31 + 1 = 32, two blanks. On
    // "99", 12345 splits into 123 and 45 and becomes 124 and 46, the bytes 0x7C 0x2E; 3199 counts
    // as 03199, so 31 + 1 = 32 is a blank and 99 + 1 = 100 is "d". Adding 1 keeps zero bytes out
    // of the stored code.
    const StoreCase cases[] = {
        // Ordinary scales: the class code in the OEM code page, its class percentage.
        {"01", "r ", "r ", 1, "r "},
        {"01", "2a", "2a", 8, "2a"},
        {"01", "5 ", "5 ", 88, "5 "},
        {"05", "\xe9 ", "\x82 ", 10, "\xe9 "},
        {"05", "\xe7 ", "\x87 ", 60, "\xe7 "},
        // "00": hundredths below 0.1, tenths below 1, "9X" from 100, whole numbers between.
        {"00", "0.05", "%5", 0.05, ".05"},
        {"00", ".05", "%5", 0.05, ".05"},
        {"00", "%5", "%5", 0.05, ".05"},
        {"00", "0.01", "%1", 0.01, ".01"},
        {"00", ".5", ".5", 0.5, ".5"},
        {"00", "0.949", ".9", 0.9, ".9"},
        {"00", "12.4", "12", 12, "12"},
        {"00", "12.5", "13", 13, "13"},
        {"00", "5", "5", 5, "5"},
        {"00", "99.4", "99", 99, "99"},
        {"00", "100", "9X", 100, "100"},
        {"00", "150", "9X", 100, "100"},
        {"00", "9x", "9X", 100, "100"},
        // Values at the top of a form are rounded into the next form.
        {"00", "0.095", ".1", 0.1, ".1"},
        {"00", "0.96", "1", 1, "1"},
        {"00", "99.6", "9X", 100, "100"},
        // "98": Chr(n / 255 + 1) + Chr(n % 255 + 1).
        {"98", "65024", "\xff\xff", 65024, "65024"},
        {"98", "255", "\x02\x01", 255, "255  "},
        {"98", "254", "\x01\xff", 254, "254  "},
        {"98", "1", "\x01\x02", 1, "1    "},
        {"98", "7936  ", "  ", 7936, "7936 "}, // two blank bytes are a number, never trimmed
        // "99": five digits, the first three and the last two each one byte + 1.
        {"99", "24000", "\xf1\x01", 24000, "24000"},
        {"99", "12345", "\x7c\x2e", 12345, "12345"},
        {"99", "3199", " d", 3199, "3199 "},
        {"99", "1", "\x01\x02", 1, "1    "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " '" + c.typed + "'");
        TCOVER cover = scaleOf(c.scale);
        EXPECT_EQ(cover.SaveCode(c.typed), c.stored);
        EXPECT_DOUBLE_EQ(cover.Code2Num(c.stored), c.perc);
        EXPECT_FALSE(cover.lWrongCode);
        EXPECT_EQ(cover.RestCode(c.stored), c.shown);
    }
}

TEST_F(CoverTest, StoredCodesAsDisplayed)
{
    // The two functions differ by scale. On "00" Code2Code turns the stored form into the shown
    // one, 9X into 100, while RestCodeEx leaves it as stored. On ordinary scales it is the other
    // way round: Code2Code keeps the bytes and RestCodeEx converts them to ANSI. The packed
    // numbers of "98" and "99" are unpacked by both.
    const struct {
        const char *scale;
        std::string stored, shown, restEx;
    } cases[] = {
        {"00", "9X", "100", "9X"},
        {"00", "%5", ".05", "%5"},
        {"00", "12", "12", "12"},
        {"00", ".5", ".5", ".5"},
        {"98", "\x02\x01", "255  ", "255  "},
        {"99", "\xf1\x01", "24000", "24000"},
        {"01", "2a", "2a", "2a"},
        {"05", "\x82 ", "\x82 ", "\xe9 "}, // Code2Code leaves ordinary codes in the OEM form
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " '" + c.stored + "'");
        TCOVER cover = scaleOf(c.scale);
        EXPECT_EQ(cover.Code2Code(c.stored), c.shown);
        EXPECT_EQ(cover.RestCodeEx(c.stored), c.restEx);
    }
}

TEST_F(CoverTest, UnknownOrdinaryCodeCountsAsOnePercent)
{
    TCOVER cover = scaleOf("01");
    // An unknown code does not stop a calculation: it counts as 1, and lWrongCode alone tells this
    // from a real 1 percent. The next look-up that succeeds clears the flag, so callers have to
    // read it before they convert another code.
    EXPECT_DOUBLE_EQ(cover.Code2Num("2x"), 1);
    EXPECT_TRUE(cover.lWrongCode);
    EXPECT_DOUBLE_EQ(cover.Code2Num(" 3"), 38); // left-trimmed and padded before the look-up
    EXPECT_FALSE(cover.lWrongCode);
    EXPECT_DOUBLE_EQ(cover.Code2Num("3"), 38);
}

// ---- percentage to code -----------------------------------------------------------------

TEST_F(CoverTest, PercentageToCode)
{
    // A class reaches from the midpoint below it to the midpoint above: 18 and 38 meet at 28, so
    // 25 gives 2b and 28 gives 3. Values under the first class or over the last take that end
    // class. In doubles (0.1 + 0.2) / 2 lies just above the literal 0.15, so the 0.15 row passes
    // only if the comparison allows for rounding error. Number scales cut the fraction, 12.7 to
    // 12, and the code comes back without padding.
    const struct {
        const char *scale;
        double perc;
        std::string code;
    } cases[] = {
        {"01", 0, "r "},          {"01", -5, "r "},    {"01", 1.49, "r "},
        {"01", 1.5, "+ "}, // midpoint: upper class
        {"01", 25, "2b"},         {"01", 28, "3 "},    {"01", 75.5, "5 "},
        {"01", 100, "5 "},        {"02", 0.15, "b "},  {"02", 0.35, "c "},
        {"02", 0.1 + 0.05, "b "}, {"05", 35, "\xe7 "}, // the ANSI code
        {"00", 0, "%0"},          {"00", 0.05, "%5"},  {"00", 0.094, "%9"},
        {"00", 0.095, ".1"},      {"00", 0.5, ".5"},   {"00", 0.96, "1"},
        {"00", 12.4, "12"},       {"00", 99.4, "99"},  {"00", 99.6, "9X"},
        {"00", 250, "9X"},        {"98", 12.7, "12"},  {"98", 65024, "65024"},
        {"99", 24000, "24000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " " + std::to_string(c.perc));
        EXPECT_EQ(scaleOf(c.scale).Num2Code(c.perc), c.code);
    }
}

TEST_F(CoverTest, ClassMinimumAndMaximum)
{
    const struct {
        const char *scale;
        std::string code;
        double min, max;
        bool wrong;
    } cases[] = {
        {"03", "1 ", 0.1, 1, false},     {"03", "2 ", 1, 5, false},
        {"03", "3 ", 10, 10, false},                                // 0 in the columns: the class percentage
        {"03", "9 ", 1, 1, true},        {"01", "2a", 8, 8, false}, // no minimum/maximum columns
        {"00", "%5", 0.05, 0.05, false}, {"98", "\x02\x01", 255, 255, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " '" + c.code + "'");
        TCOVER cover = scaleOf(c.scale);
        EXPECT_DOUBLE_EQ(cover.Code2Min(c.code), c.min);
        EXPECT_EQ(cover.lWrongCode, c.wrong);
        EXPECT_DOUBLE_EQ(cover.Code2Max(c.code), c.max);
        EXPECT_EQ(cover.lWrongCode, c.wrong);
    }
}

// ---- typed codes --------------------------------------------------------------------------

TEST_F(CoverTest, ValidTypedCodes)
{
    // Typed codes are ANSI, hence 0xE9 passes on "05" and its OEM byte 0x82 does not. Ordinary
    // codes are matched with their case, 2a but not 2A, while "00" takes 9x in small letters. A
    // zero is refused as "0" but accepted as "%0", the form Num2Code gives for it. On "98" a code
    // is a whole number from 1 to 65024, and blanks around it are allowed. Blank input passes only
    // when lEmpty is true.
    const struct {
        const char *scale;
        std::string code;
        bool lEmpty;
        bool valid;
    } cases[] = {
        {"01", "2a", false, true},     {"01", " r", false, true},    {"01", "=", false, true}, // "=" for "+"
        {"01", "2A", false, false},    {"01", "6", false, false},    {"01", "", false, false},
        {"01", "  ", true, true},      {"05", "\xe9", false, true},  {"05", "\x82", false, false},
        {"00", "9x", false, true},     {"00", ".5", false, true},    {"00", "%5", false, true},
        {"00", "%0", false, true},     {"00", "5", false, true},     {"00", "50", false, true},
        {"00", "100", false, true},    {"00", "1.5", false, true},   {"00", ".05", false, true},
        {"00", "0", false, false},     {"00", "abc", false, false},  {"00", "5.", false, false},
        {"00", "1.x", false, false},   {"00", "", false, false},     {"00", "", true, true},
        {"98", "65024", false, true},  {"98", " 255 ", false, true}, {"98", "1", false, true},
        {"98", "65025", false, false}, {"98", "0", false, false},    {"98", "12.5", false, false},
        {"98", "-3", false, false},    {"98", "12a", false, false},  {"99", "24000", false, true},
        {"99", "24001", false, false}, {"99", "", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " '" + c.code + "'");
        EXPECT_EQ(scaleOf(c.scale).Valid(c.code, {}, c.lEmpty), c.valid);
    }
}

// ---- choosing a scale ---------------------------------------------------------------------

TEST_F(CoverTest, SetSortsTheClassesAndFillsTheScaleData)
{
    TCOVER cover;
    EXPECT_EQ(cover.cScale, "xx");
    ASSERT_TRUE(cover.Set("01"));
    EXPECT_EQ(cover.aCode, (std::vector<std::string>{"r ", "+ ", "1 ", "2m", "2a", "2b", "3 ", "4 ", "5 "}));
    EXPECT_EQ(cover.aPerc, (std::vector<double>{1, 2, 3, 4, 8, 18, 38, 63, 88}));
    // The bounds at which Num2Code changes class: 0 for the first, then the midpoint with the
    // class before, such as (8 + 18) / 2 = 13 for 2b and (63 + 88) / 2 = 75.5 for 5.
    EXPECT_EQ(cover.aPercPlus, (std::vector<double>{0, 1.5, 2.5, 3.5, 6, 13, 28, 50.5, 75.5}));
    EXPECT_FALSE(cover.lMinMax);
    EXPECT_TRUE(cover.aMin.empty());
    EXPECT_EQ(cover.cPict, "XX");
    EXPECT_EQ(cover.cIdentity, "Barkman et al. 1964");
    EXPECT_EQ(xbase::RTrim(cover.cName), "Braun-Blanquet");
    EXPECT_EQ(cover.Method(), cover.cName);

    ASSERT_TRUE(cover.Set("03"));
    EXPECT_TRUE(cover.lMinMax);
    // The zeros of the third class stay as they are in the lists. Code2Min and Code2Max put the
    // class percentage in their place when asked.
    EXPECT_EQ(cover.aMin, (std::vector<double>{0.1, 1, 0}));
    EXPECT_EQ(cover.aMax, (std::vector<double>{1, 5, 0}));

    ASSERT_TRUE(cover.Set("00"));
    EXPECT_TRUE(cover.lPerc);
    EXPECT_FALSE(cover.lNumb);
    EXPECT_EQ(cover.cPict, "XXX");
    EXPECT_EQ(cover.nMaxWidth, 3);
    EXPECT_TRUE(cover.aCode.empty());
}

TEST_F(CoverTest, NumberScalesKeepThePreviousClasses)
{
    TCOVER cover = scaleOf("02");
    ASSERT_TRUE(cover.Set("99"));
    EXPECT_TRUE(cover.lNumb);
    EXPECT_FALSE(cover.lPerc);
    EXPECT_EQ(cover.cPict, "99999");
    EXPECT_EQ(cover.nMaxWidth, 5);
    // Unlike "00", which empties the class lists, a number scale leaves those of "02" in place.
    // Code that reads aCode must therefore look at lNumb first, or it takes old classes for
    // current ones.
    EXPECT_EQ(cover.aCode, (std::vector<std::string>{"a ", "b ", "c "}));
    EXPECT_EQ(cover.Method(), "Numbers (< 24000)");
}

TEST_F(CoverTest, DisplayWidthOnlyGrows)
{
    TCOVER cover;
    ASSERT_TRUE(cover.Set("06"));
    // The width counts a code without its trailing blank, so "1 " is 1 wide. Going back to "06"
    // later keeps the 2 from "01"; getting the narrow width again needs a new object.
    EXPECT_EQ(cover.nMaxWidth, 1);
    ASSERT_TRUE(cover.Set("01"));
    EXPECT_EQ(cover.nMaxWidth, 2);
    ASSERT_TRUE(cover.Set("06"));
    EXPECT_EQ(cover.nMaxWidth, 2);
}

TEST_F(CoverTest, UnknownScaleStaysUnknownWhenAskedAgain)
{
    TCOVER cover = scaleOf("00");
    EXPECT_FALSE(cover.Set("77"));
    EXPECT_EQ(cover.cName, "??");
    EXPECT_EQ(cover.cIdentity, "??");
    EXPECT_EQ(cover.Method(), "?");
    EXPECT_FALSE(cover.lPerc); // a known scale is no longer current
    // The next relevé of the same unknown scale must not be taken for a known one.
    EXPECT_FALSE(cover.Set("77"));
    EXPECT_TRUE(cover.Set("01"));
    EXPECT_TRUE(cover.Set("01"));
    // A new object already holds "xx" in cScale, so a shortcut in Set that answered true when the
    // asked code equals the current one would fail here.
    EXPECT_FALSE(TCOVER().Set("xx")); // the initial "no scale" is no scale
}

TEST_F(CoverTest, UnknownScaleAfterOrdinaryOneKeepsItsClasses)
{
    TCOVER cover = scaleOf("02");
    EXPECT_FALSE(cover.Set("7A"));
    EXPECT_EQ(cover.aCode, (std::vector<std::string>{"a ", "b ", "c "}));
    EXPECT_EQ(cover.Num2Code(0.4), "c ");
}

TEST_F(CoverTest, OnlyNinetyEightAndNinetyNineAreNumberScales)
{
    global.aHelpLst[0].push_back(pairRow("9A", "Letters", "Letters", {{"A ", 5}, {"B ", 50}}));
    TCOVER cover = scaleOf("9A");
    EXPECT_FALSE(cover.lNumb);
    EXPECT_EQ(cover.SaveCode("B "), "B ");
    EXPECT_DOUBLE_EQ(cover.Code2Num("B "), 50);
}

TEST_F(CoverTest, ScaleWithoutClassesGivesNoCode)
{
    global.aHelpLst[0][1] = pairRow("01", "Empty", "Empty", {});
    TCOVER empty = scaleOf("01");
    EXPECT_EQ(empty.Num2Code(40), "");
    EXPECT_DOUBLE_EQ(empty.Code2Num("1 "), 1);
    EXPECT_TRUE(empty.lWrongCode);
}

TEST(CoverNoList, NoScaleIsKnownWithoutTheProgramState)
{
    TCOVER cover;
    EXPECT_FALSE(cover.Set("00"));
    EXPECT_EQ(cover.Method(), "?");
}

// ---- the pick list ------------------------------------------------------------------------

struct FakePicker : core::CoverWindows {
    std::vector<std::string> offered;
    std::string preset;
    std::optional<std::string> answer; // none: cancelled
    // The code argument carries the preset in and the choice out. It is left untouched on cancel,
    // and what was offered is recorded before the answer is looked at, so cancelled calls can be
    // checked as well.
    bool selectCover(const std::vector<std::string> &codes, std::string &code) override
    {
        offered = codes;
        preset = code;
        if (!answer) return false;
        code = *answer;
        return true;
    }
};

struct PickerInstalled {
    FakePicker picker;
    PickerInstalled() { core::setCoverWindows(&picker); }
    ~PickerInstalled() { core::setCoverWindows(nullptr); }
};

TEST_F(CoverTest, SelectCoverOffersTheClassCodesPresetWithTheFirst)
{
    PickerInstalled p;
    p.picker.answer = "2a";
    std::string code = "x";
    EXPECT_TRUE(scaleOf("01").SelectCover(code));
    EXPECT_EQ(code, "2a");
    EXPECT_EQ(p.picker.preset, "r ");
    EXPECT_EQ(p.picker.offered.size(), 9u);

    p.picker.answer.reset();
    code = "x";
    EXPECT_FALSE(scaleOf("01").SelectCover(code));
    EXPECT_EQ(code, "x");

    p.picker.answer = "  ";
    EXPECT_TRUE(scaleOf("00").SelectCover(code));
    EXPECT_EQ(p.picker.preset, "  "); // no classes: two blanks
    EXPECT_TRUE(p.picker.offered.empty());
}

TEST_F(CoverTest, SelectCoverWithoutAPickListIsCancelled)
{
    std::string code = "1 ";
    EXPECT_FALSE(scaleOf("01").SelectCover(code));
    EXPECT_EQ(code, "1 ");
}

// ---- packed numbers and combined covers ---------------------------------------------------

TEST(CoverNumbers, EveryNumberOfTheScalesRoundTripsThroughItsTwoBytes)
{
    for (long n = 0; n <= core::kMaxNumber98; ++n) {
        // ASSERT stops at the first bad number, where EXPECT could print tens of thousands of
        // failures, and the size check guards the indexing below. 0 is included although it is no
        // valid typed code, because negative numbers are clamped to it.
        const std::string bytes = core::WORD2BIN(double(n));
        ASSERT_EQ(bytes.size(), 2u);
        ASSERT_NE(bytes[0], '\0');
        ASSERT_NE(bytes[1], '\0');
        ASSERT_EQ(core::BIN2WORD(bytes), n);
    }
    for (long n = 0; n <= core::kMaxNumber99; ++n) {
        const std::string bytes = core::SQZN2(double(n));
        ASSERT_EQ(bytes.size(), 2u);
        ASSERT_NE(bytes[0], '\0');
        ASSERT_NE(bytes[1], '\0');
        ASSERT_EQ(core::UNSQZN2(bytes), n);
    }
}

TEST(CoverNumbers, OutOfRangeNumbersStayWithinTheScale)
{
    // Numbers out of range are clamped and not wrapped, as 70000 would otherwise turn into another
    // valid cover. Fractions are cut, 300.9 to 300. Strings shorter than two bytes decode to 0.
    EXPECT_EQ(core::WORD2BIN(70000), core::WORD2BIN(65024));
    EXPECT_EQ(core::WORD2BIN(-4), core::WORD2BIN(0));
    EXPECT_EQ(core::WORD2BIN(300.9), core::WORD2BIN(300));
    EXPECT_EQ(core::SQZN2(99999), core::SQZN2(24000));
    EXPECT_EQ(core::SQZN2(-1), core::SQZN2(0));
    EXPECT_EQ(core::BIN2WORD("\x05"), 0);
    EXPECT_EQ(core::UNSQZN2(""), 0);
}

TEST(CoverNumbers, MaxCoverCombinesOverlappingCovers)
{
    // The rows fit a + b - a * b / 100: 50 and 50 give 100 - 25 = 75. The result is capped at 99,
    // as 95 and 95 would give 99.75, and rounded to two decimals, as 10 and 0.123 give 10.1107 and
    // then 10.11.
    const struct {
        double a, b, combined;
    } cases[] = {{50, 50, 75}, {95, 95, 99}, {0, 30, 30}, {30, 0, 30}, {10, 0.123, 10.11}, {100, 0, 99}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(core::MAXCOVER(c.a, c.b), c.combined) << c.a << " " << c.b;
}

} // namespace
