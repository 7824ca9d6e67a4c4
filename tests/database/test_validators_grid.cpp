// The Dutch grid validators: the kilometre coordinates (CHECK_COORD) with the block code they
// fill, the block codes (CHECK_BLOK) with the conversion of the old letter sheets and the
// coordinates they fill, and the conversions of the old numbering.
#include "test_validators_env.h"

#include "core/geo.h"
#include "core/names.h"

namespace
{

using namespace validators_test;
using database::EditMode;
constexpr EditMode kForm = EditMode::Form;
constexpr EditMode kControl = EditMode::Control;

// Evaluates a rule text outside an editor, with no arguments. A result that is not text comes back
// as a marker, so a comparison fails readably instead of reading a string that is not there.
std::string eval(const std::string &text)
{
    const Value v = core::COMPILE(text)->eval({}, nullptr);
    return v.isString() ? v.str() : "<not text>";
}

// Each letter at the lowest and highest digit it takes, and one digit beyond on each side.
TEST(GridValidators, KaartbladAtTheLimitsOfEveryLetter)
{
    ValidatorEnv env;
    struct Letter {
        char letter;
        int low, high;
        const char *lowNumber, *highNumber;
    };
    // The sheet numbers run on from letter to letter without a gap: G5 to G7 give 01 to 03, then
    // H4 starts at 04. Within a letter the number rises with the digit, so K6 is 14 + (6 - 4) =
    // 16.
    const Letter letters[] = {{'G', 5, 7, "01", "03"}, {'H', 4, 8, "04", "08"}, {'J', 4, 8, "09", "13"},
                              {'K', 4, 8, "14", "18"}, {'L', 4, 8, "19", "23"}, {'M', 3, 8, "24", "29"},
                              {'N', 3, 8, "30", "35"}, {'P', 2, 7, "36", "41"}, {'Q', 2, 6, "42", "46"},
                              {'R', 1, 6, "47", "52"}, {'S', 1, 6, "53", "58"}, {'T', 5, 6, "59", "60"},
                              {'V', 5, 6, "61", "62"}};
    // Adding the digit to '0' gives one character only for 0 to 9. The probes beyond the limits
    // stay inside that: the lowest is R or S at 1 - 1 = 0, the highest a letter ending at 8, which
    // gives 9.
    const auto sheet = [](char letter, int digit) {
        return "KAARTBLAD('" + std::string(1, letter) + char('0' + digit) + "')";
    };
    for (const Letter &l : letters) {
        SCOPED_TRACE(std::string(1, l.letter));
        EXPECT_EQ(eval(sheet(l.letter, l.low)), l.lowNumber);
        EXPECT_EQ(eval(sheet(l.letter, l.high)), l.highNumber);
        // A digit outside the letter's range yields two blanks, the width of a sheet number, and
        // not an empty string.
        EXPECT_EQ(eval(sheet(l.letter, l.low - 1)), "  ");
        EXPECT_EQ(eval(sheet(l.letter, l.high + 1)), "  ");
    }
    // These go straight to the function, without the compiler in between: a lower-case letter,
    // letters that the table above lacks, and texts whose digit is missing or blank.
    for (const char *other : {"h5", "I5", "X5", "W5", "H", "", "H "})
        EXPECT_EQ(database::KAARTBLAD(other), "  ") << other;
}

TEST(GridValidators, ConvKwartierhok)
{
    ValidatorEnv env;
    // Rows follow the first digit and columns the second. With each digit less 1 seen as two bits,
    // the conversion swaps the low bit of the first with the high bit of the second: 13 is 00 10,
    // which becomes 01 00, or 21. Applying it twice gives the code back, and codes such as 12 stay
    // as they are.
    const char *expected[4][4] = {{"11", "12", "21", "22"},
                                  {"13", "14", "23", "24"},
                                  {"31", "32", "41", "42"},
                                  {"33", "34", "43", "44"}};
    for (int d1 = 1; d1 <= 4; ++d1)
        for (int d2 = 1; d2 <= 4; ++d2) {
            const std::string code = {char('0' + d1), char('0' + d2)};
            EXPECT_EQ(eval("CONV_KWARTIERHOK('" + code + "')"), expected[d1 - 1][d2 - 1]) << code;
        }
    EXPECT_EQ(eval("CONV_KWARTIERHOK('12')"), "12");
    // Input that is not exactly two digits from 1 to 4 is handed back unchanged, not blanked as
    // KAARTBLAD does.
    for (const char *other : {"15", "51", "05", "1", "", "ab", "123"})
        EXPECT_EQ(database::CONV_KWARTIERHOK(other), other) << other;
}

// Worked by hand from the conversion's arithmetic.
TEST(GridValidators, OudhokjeKnownConversions)
{
    ValidatorEnv env;
    struct Conversion {
        const char *sheet, *hour, *quarter, *code;
    };
    // The first two digits of each result are the number KAARTBLAD gives for the sheet, so K6
    // leads to 16 and R1 to 47. The other four are the hour and kilometre pairs, and either can
    // differ from the old pair: hour 81 on R1 becomes 61.
    const Conversion conversions[] = {{"H5", "12", "12", "051212"},
                                      {"K6", "34", "44", "163425"},
                                      {"R1", "81", "11", "476151"},
                                      {"G5", "11", "21", "011114"}};
    for (const Conversion &c : conversions)
        EXPECT_EQ(eval(std::string("OUDHOKJE('") + c.sheet + "', '" + c.hour + "', '" + c.quarter + "')"),
                  c.code)
            << c.sheet << c.hour << c.quarter;
}

TEST(GridValidators, CheckCoord)
{
    ValidatorEnv env;
    // The escape is the single byte for o with diaeresis in Latin-1, so the expected text must not
    // be retyped as UTF-8. The limits are part of the message, which lets the cases tell the
    // default range of each axis from a range given in the rule.
    const std::string outsideX = "alert: Het co\xF6rdinaat valt buiten het toegestane bereik (0 <> 280)";
    const std::string outsideY = "alert: Het co\xF6rdinaat valt buiten het toegestane bereik (300 <> 619)";
    // Limits are inclusive, as 280 shows. A y of 0 counts as empty and passes although it lies
    // below 300, while -1 is a real value and fails. A range in the rule replaces the default: 150
    // passes under 100 to 200 though the default would refuse it. A refused value stays in the
    // control, and silent mode drops only the message.
    runCases(env, {
                      {"x within", kGridX, "CHECK_COORD(1)", kForm, N(120), true},
                      {"x at the top", kGridX, "CHECK_COORD(1)", kForm, N(280), true},
                      {"x beyond", kGridX, "CHECK_COORD(1)", kForm, N(281), false, {}, {outsideX}},
                      {"x negative", kGridX, "CHECK_COORD(1)", kForm, N(-1), false, {}, {outsideX}},
                      {"y below", kGridY, "CHECK_COORD(2)", kForm, N(299), false, {}, {outsideY}},
                      {"y beyond", kGridY, "CHECK_COORD(2)", kForm, N(619.5), false, {}, {outsideY}},
                      {"y silent", kGridY, "CHECK_COORD(2)", kForm, N(299), false, {}, {}, true},
                      {"empty", kGridY, "CHECK_COORD(2)", kForm, N(0), true},
                      {"own range",
                       kGridY,
                       "CHECK_COORD(2, 100, 200)",
                       kForm,
                       N(250),
                       false,
                       {},
                       {"alert: Het co\xF6rdinaat valt buiten het toegestane bereik (100 <> 200)"}},
                      {"own range within", kGridY, "CHECK_COORD(2, 100, 200)", kForm, N(150), true},
                      {"control: text", kGridX, "CHECK_COORD(1)", kControl, T("300"), false, {}, {outsideX}},
                      {"control: silent", kGridX, "CHECK_COORD(1)", kControl, T("300"), false, {}, {}, true},
                  });
}

// Axis 2 with x filled: the block field receives the code of the square, its hectometre
// digits dropped when both are 0.
TEST(GridValidators, CheckCoordFillsTheBlock)
{
    ValidatorEnv env;
    struct Fill {
        const char *name;
        EditMode mode;
        double x, y;
        std::string block; // the block as the field holds it afterwards
        bool result;
        std::vector<std::string> messages;
        std::string rule = "CHECK_COORD(2)";
    };
    const std::string notCorrect = "alert: X- en/of Y-co\xF6rdinaat niet correct";
    // The pair 5, 610 lies within both axis ranges and still fails, because no sheet covers it;
    // the block then stays blank. An empty x is no error, it only leaves the block unfilled. A
    // range in the rule also turns the filling off, even with both coordinates present.
    const Fill fills[] = {
        {"on a kilometre corner", kForm, 120, 450, "315551  ", true, {}},
        {"within a kilometre", kForm, 120.5, 450.5, "31555155", true, {}},
        {"outside the atlas sheets", kForm, 5, 610, "        ", false, {notCorrect}},
        {"x empty", kForm, 0, 450, "        ", true, {}},
        {"with an own range, no block", kForm, 120, 450, "        ", true, {}, "CHECK_COORD(2, 300, 619)"},
        {"control: into the values", kControl, 120, 450, "315551  ", true, {}},
    };
    for (const Fill &f : fills) {
        SCOPED_TRACE(f.name);
        env.clearMessages();
        Editor editor(f.mode);
        editor.values[kGridX - 1] = N(f.x);
        // In control mode the one control has to hold the field under test, y, so x is placed only
        // in the values. In form mode x needs its own control as well.
        if (f.mode == kForm) editor.set(kGridX, N(f.x));
        editor.set(kGridY, N(f.y));
        EXPECT_EQ(editor.run(kGridY, f.rule), f.result);
        EXPECT_EQ(editor.values[kBlock - 1].str(), f.block);
        if (f.mode == kForm) {
            EXPECT_EQ(editor.text(kBlock), f.block);
        }
        EXPECT_EQ(env.messages(), f.messages);
    }
    // This is the full code behind the first row: the closing 00 is dropped and the field padded
    // to its width of 8, giving "315551" and two blanks. At 120.5, 450.5 the last pair is 55 and
    // is kept.
    EXPECT_EQ(core::HOKNUMMER(120, 450), "31555100");

    // Table editing without the values: the range alone.
    Editor table(kControl, false);
    table.set(kGridY, N(450));
    EXPECT_TRUE(table.run(kGridY, "CHECK_COORD(2)"));
    // The editor still has its array, but the context was given no pointer to it, so the rule
    // cannot reach the block.
    EXPECT_EQ(table.values[kBlock - 1].str(), "        ");
}

TEST(GridValidators, CheckBlok)
{
    ValidatorEnv env;
    const std::string r = "CHECK_BLOK()";
    // The message names the first pair found wrong: characters 1-2 are the sheet, 3-4 the hour and
    // 5-6 the kilometre.
    const auto wrong = [](const char *part) { return std::string("alert: ") + part + " NIET correct"; };
    const std::string info = "info: Het oude bloknummer wordt omgezet naar het nieuwe,";
    // A blank pair is wrong only when something follows it, so a sheet alone passes. Converting a
    // full old code returns false in a form but true in a single control, and the new code is
    // written in both; silent mode still converts. An old sheet alone, K4 to 14, is converted
    // without a message and accepted in either mode. A letter code that cannot be converted stays
    // as typed.
    runCases(
        env,
        {
            {"sheet 63", kBlock, r, kForm, T("63      "), false, {}, {wrong("Kaartblad")}},
            {"sheet 63 in a control", kBlock, r, kControl, T("63"), false, {}, {wrong("Kaartblad")}},
            {"sheet 62", kBlock, r, kForm, T("62      "), true},
            {"sheet blank, hour filled", kBlock, r, kForm, T("  12    "), false, {}, {wrong("Kaartblad")}},
            {"hour blank, kilometre filled", kBlock, r, kForm, T("25  34  "), false, {}, {wrong("Uurhok")}},
            {"kilometre blank, rest filled",
             kBlock,
             r,
             kForm,
             T("2512  11"),
             false,
             {},
             {wrong("Kilometerhok")}},
            {"hour 19", kBlock, r, kForm, T("2519    "), false, {}, {wrong("Uurhok")}},
            {"hour 71", kBlock, r, kForm, T("2571    "), false, {}, {wrong("Uurhok")}},
            {"hour 10", kBlock, r, kForm, T("2510    "), false, {}, {wrong("Uurhok")}},
            {"kilometre 16", kBlock, r, kForm, T("251216  "), false, {}, {wrong("Kilometerhok")}},
            {"kilometre 61", kBlock, r, kForm, T("251261  "), false, {}, {wrong("Kilometerhok")}},
            {"without message", kBlock, "CHECK_BLOK(, .F.)", kForm, T("63      "), false},
            {"silent", kBlock, r, kForm, T("63      "), false, {}, {}, true},
            {"empty", kBlock, r, kForm, T("        "), true},
            {"old sheet converted in the form",
             kBlock,
             r,
             kForm,
             T("H51212  "),
             false,
             T("051212  "),
             {info}},
            {"old sheet converted in a control",
             kBlock,
             r,
             kControl,
             T("H51212"),
             true,
             T("051212  "),
             {info}},
            {"old sheet converted silently", kBlock, r, kForm, T("H51212  "), false, T("051212  "), {}, true},
            {"old sheet alone", kBlock, r, kForm, T("K4      "), true, T("14      ")},
            {"old sheet alone in a control", kBlock, r, kControl, T("K4"), true, T("14      ")},
            {"unknown letter sheet", kBlock, r, kForm, T("X51212  "), false, {}, {wrong("Kaartblad")}},
            {"letter beyond its digits", kBlock, r, kForm, T("G8      "), false, {}, {wrong("Kaartblad")}},
            {"sheet starting with 7", kBlock, r, kForm, T("71      "), false, {}, {wrong("Kaartblad")}},
        });
}

// The title carries on the sentence of the message text, which ends in a comma. It has a test of
// its own because messages() returns only the kind and the text.
TEST(GridValidators, CheckBlokInfoBoxTitle)
{
    ValidatorEnv env;
    Editor editor(kForm);
    editor.set(kBlock, "H51212  ");
    EXPECT_FALSE(editor.run(kBlock, "CHECK_BLOK()"));
    ASSERT_EQ(env.scripted().log.size(), 1u);
    EXPECT_EQ(env.scripted().log[0].title, "controleer dit nummer m.b.v. de QRN-atlas");
}

// A code of six characters or more fills the grid coordinates when either is empty.
TEST(GridValidators, CheckBlokFillsTheCoordinates)
{
    ValidatorEnv env;
    struct Fill {
        const char *name;
        EditMode mode;
        bool withValues;
        std::string block;
        double x, y;             // before
        double expectX, expectY; // after
    };
    // 251234 is worked out as follows: sheet 25 starts at x 100 and ends at y 500, hour 12 moves x
    // to 105, and kilometre 34 gives 105 + 3 = 108 and 500 - 3 = 497. The digits 56 add 0.5 to x
    // and 0.6 to y. With only y empty, the x of 100 is overwritten too, so the pair always comes
    // from one code.
    const Fill fills[] = {
        {"both empty", kForm, true, "251234  ", 0, 0, 108, 497},
        {"with the hectometres", kForm, true, "25123456", 0, 0, 108.5, 497.6},
        {"y empty", kForm, true, "251234  ", 100, 0, 108, 497},
        {"both filled", kForm, true, "251234  ", 100, 400, 100, 400},
        {"a code too short", kForm, true, "2512    ", 0, 0, 0, 0},
        {"control: into the values", kControl, true, "251234", 0, 0, 108, 497},
        {"control without the values", kControl, false, "251234", 0, 0, 0, 0},
    };
    for (const Fill &f : fills) {
        SCOPED_TRACE(f.name);
        Editor editor(f.mode, f.withValues);
        editor.values[kGridX - 1] = N(f.x);
        editor.values[kGridY - 1] = N(f.y);
        if (f.mode == kForm) {
            editor.set(kGridX, N(f.x));
            editor.set(kGridY, N(f.y));
        }
        // The block goes in last, since in control mode the single control must hold the code
        // being checked while the coordinates are found in the values.
        editor.set(kBlock, T(f.block));
        EXPECT_TRUE(editor.run(kBlock, "CHECK_BLOK()"));
        // The hectometre digits bring in fractions such as 497.6, so the comparison allows for
        // floating-point rounding.
        EXPECT_DOUBLE_EQ(editor.values[kGridX - 1].num(), f.expectX);
        EXPECT_DOUBLE_EQ(editor.values[kGridY - 1].num(), f.expectY);
        if (f.mode == kForm) {
            EXPECT_DOUBLE_EQ(editor.number(kGridX), f.expectX);
            EXPECT_DOUBLE_EQ(editor.number(kGridY), f.expectY);
        }
    }
}

} // namespace
