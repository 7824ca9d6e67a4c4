// The Dutch national grid and its atlas block codes: CHECK_COORD on a kilometre coordinate
// (filling the block code), CHECK_BLOK on a block code (converting codes of the old letter
// sheets, filling the coordinates), and the conversions of the old numbering KAARTBLAD,
// CONV_KWARTIERHOK and OUDHOKJE.
//
// A block code has 8 characters: map sheet (1-2), hour square (3-4), kilometre square (5-6)
// and the hectometre digits (7-8). Old codes carry a letter and a digit as sheet and a
// quarter code of two digits 1 to 4 as kilometre square.
#include "database/validators.h"
#include "database/validators_common.h"

#include "core/geo.h"
#include "core/prompt.h"
#include "xbase/runtime.h"

#include <cmath>

namespace database
{

using namespace validators;

namespace
{

int digit(std::string_view text, size_t i)
{
    return i < text.size() && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0;
}

bool blank(std::string_view text)
{
    return xbase::AllTrim(text).empty();
}

// Two digits, the first from 1 to `rows`, the second from 1 to `columns`.
bool square(std::string_view code, int rows, int columns)
{
    return code.size() == 2 && code[0] >= '1' && code[0] <= char('0' + rows) && code[1] >= '1' &&
           code[1] <= char('0' + columns);
}

} // namespace

std::string KAARTBLAD(std::string_view cSheet)
{
    struct Sheet {
        char letter;
        int low, high, offset;
    };
    static constexpr Sheet sheets[] = {{'G', 5, 7, -4}, {'H', 4, 8, 0},  {'J', 4, 8, 5},  {'K', 4, 8, 10},
                                       {'L', 4, 8, 15}, {'M', 3, 8, 21}, {'N', 3, 8, 27}, {'P', 2, 7, 34},
                                       {'Q', 2, 6, 40}, {'R', 1, 6, 46}, {'S', 1, 6, 52}, {'T', 5, 6, 54},
                                       {'V', 5, 6, 56}};
    if (cSheet.size() < 2 || cSheet[1] < '0' || cSheet[1] > '9') return "  ";
    const int d = cSheet[1] - '0';
    for (const Sheet &s : sheets)
        if (s.letter == cSheet[0] && d >= s.low && d <= s.high) return xbase::StrZero(d + s.offset, 2);
    return "  ";
}

std::string CONV_KWARTIERHOK(std::string_view cQuarter)
{
    static constexpr const char *codes[4][4] = {{"11", "12", "21", "22"},
                                                {"13", "14", "23", "24"},
                                                {"31", "32", "41", "42"},
                                                {"33", "34", "43", "44"}};
    if (!square(cQuarter, 4, 4)) return std::string(cQuarter);
    return codes[cQuarter[0] - '1'][cQuarter[1] - '1'];
}

std::string OUDHOKJE(std::string_view cSheet, std::string_view cHour, std::string_view cQuarter)
{
    const std::string sheet = KAARTBLAD(cSheet);
    const std::string q = CONV_KWARTIERHOK(cQuarter);
    const int a = digit(cHour, 0), b = digit(q, 0), c = digit(q, 1);
    const int u = int((c - 0.5) * 5 / 4) + 1;
    const double t = (((a - 1) * 4 + (b - 1)) + 0.5) * 25 / 24;
    const int h = int(t / 5) + 1;
    const int k = int(t - std::trunc(t / 5) * 5) + 1;
    const std::string hourRest = cHour.size() > 1 ? std::string(1, cHour[1]) : std::string(" ");
    return sheet + std::to_string(h) + hourRest + std::to_string(k) + std::to_string(u);
}

bool CHECK_BLOK(int nField, const std::string *cBlock, bool lShowMsg)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const bool quiet = ctx->silent || !lShowMsg;
    std::string code = cBlock ? *cBlock : textOf(testedValue(*ctx, nField));
    if (blank(code)) return true;
    code = xbase::PadR(code, 8);
    // A code handed over belongs to field n; the control in use may be another field's.
    const auto put = [&](const std::string &text) {
        if (cBlock)
            putField(*ctx, nField, xbase::Value::character(text));
        else
            putTested(*ctx, nField, xbase::Value::character(text));
    };
    const std::string sheet = code.substr(0, 2), hour = code.substr(2, 2), km = code.substr(4, 2),
                      rest = code.substr(6, 2);

    const char *failed = nullptr;
    if (blank(sheet) && !blank(code.substr(2)))
        failed = "Kaartblad";
    else if (blank(hour) && (!blank(km) || !blank(rest)))
        failed = "Uurhok";
    else if (blank(km) && !blank(rest))
        failed = "Kilometerhok";
    else if (xbase::Val(sheet).value > 62)
        failed = "Kaartblad";
    else if (!blank(hour) && !square(hour, 6, 8))
        failed = "Uurhok";
    else if (!blank(km) && !square(km, 5, 5))
        failed = "Kilometerhok";
    else if (sheet[0] != ' ' && (sheet[0] < '0' || sheet[0] > '6')) {
        const std::string number = KAARTBLAD(sheet);
        if (blank(number)) {
            failed = "Kaartblad";
        } else if (!blank(hour)) {
            put(xbase::PadR(OUDHOKJE(sheet, hour, km), 8));
            if (!quiet)
                core::prompt().info("Het oude bloknummer wordt omgezet naar het nieuwe,",
                                    "controleer dit nummer m.b.v. de QRN-atlas");
            // The form shows the new number before it is taken; table editing takes it, since
            // refusing it there would put the old code back.
            return ctx->mode == EditMode::Control;
        } else {
            code = xbase::PadR(number, 8);
            put(code);
        }
    }
    if (failed) {
        if (lShowMsg) tell(ctx->silent, std::string(failed) + " NIET correct");
        return false;
    }

    const std::string trimmed = xbase::AllTrim(code);
    if (trimmed.size() >= 6 && nField > 2 && (ctx->mode == EditMode::Form || ctx->values)) {
        const bool emptyX = xbase::Empty(fieldValue(*ctx, nField - 2));
        const bool emptyY = xbase::Empty(fieldValue(*ctx, nField - 1));
        if (emptyX || emptyY)
            if (const auto corner = core::UH2AMERSFRT(trimmed)) {
                putField(*ctx, nField - 2, numberFor(field(*ctx, nField - 2), corner->x));
                putField(*ctx, nField - 1, numberFor(field(*ctx, nField - 1), corner->y));
            }
    }
    return true;
}

namespace
{

bool checkCoordinate(int nField, int nAxis, double low, double high, bool ownRange)
{
    EditContext *ctx = currentEdit();
    if (!ctx) return true;
    const bool quiet = ctx->silent;
    const xbase::Value v = testedValue(*ctx, nField);
    if (xbase::Empty(v)) return true;
    const double y = numberOf(v);
    if (y < low || y > high) {
        tell(quiet, "Het co\xF6rdinaat valt buiten het toegestane bereik (" + shortNumber(low) + " <> " +
                        shortNumber(high) + ")");
        return false;
    }
    if (ownRange || nAxis != 2 || nField < 2) return true;
    if (ctx->mode == EditMode::Control && !ctx->values) return true;
    const double x = numberOf(fieldValue(*ctx, nField - 1));
    if (x <= 0 || y <= 0) return true;
    std::string code = core::HOKNUMMER(x, y);
    if (code.size() == 8 && code.ends_with("00")) code.resize(6);
    if (!CHECK_BLOK(nField + 1, &code, false)) {
        tell(quiet, "X- en/of Y-co\xF6rdinaat niet correct");
        return false;
    }
    const int width = field(*ctx, nField + 1).width;
    putField(*ctx, nField + 1, xbase::Value::character(width > 0 ? xbase::PadR(code, width) : code));
    return true;
}

} // namespace

bool CHECK_COORD(int nField, int nAxis)
{
    return nAxis == 1 ? checkCoordinate(nField, nAxis, 0, 280, false)
                      : checkCoordinate(nField, nAxis, 300, 619, false);
}

bool CHECK_COORD(int nField, int nAxis, double nMin, double nMax)
{
    return checkCoordinate(nField, nAxis, nMin, nMax, true);
}

} // namespace database
