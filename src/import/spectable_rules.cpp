// The species-table wizard's rules; see spectable_rules.h.
#include "import/spectable_rules.h"

#include <array>
#include <cmath>

#include "core/cover.h"
#include "xbase/runtime.h"

namespace importing
{

// Works from the state alone and keeps nothing, so the answer must be fetched again after each
// change of the state. Previous is off for table input because step 1 does not exist there, and
// addField111 follows the separator and the tick without regard to the step.
StepControls stepControls(const SpecTableState &s)
{
    StepControls c;
    c.format103 = s.nWizard == 1;
    c.scale102 = s.nWizard == 3;
    c.addField111 = s.hasAddFields && s.lContainaAddValues && !s.cSeparator.empty();
    c.colSpec107 = c.colLayer110 = s.nWizard == 2;
    c.previous1001 = s.nWizard > 1 && !s.lDbase;
    c.next1002 = s.nWizard < 4;
    c.complete1003 = s.nWizard == 4;
    return c;
}

std::string wizardTitle(int nWizard)
{
    return "Import Ascii species data table - Step " + std::to_string(nWizard) + "/4";
}

int firstStep(bool lDbase)
{
    return lDbase ? 2 : 1;
}

// Changes no state: the caller has to take over the returned step. A refusal gives back the
// current step together with a message and a focus, while step 4 gives itself back without either.
StepMove nextStep(const SpecTableState &s)
{
    switch (s.nWizard) {
    case 1:
        return {2, {}, 0};
    case 2:
        // With 5 columns the species column must be 1 to 5, but the layer column may also be 0, as
        // a table need not have one.
        if (s.nColSpec < 1 || s.nColSpec > s.columnCount || s.nColLayer < 0 || s.nColLayer > s.columnCount)
            return {2, "Indicate which columns hold the species names and layers first", 107};
        return {3, {}, 0};
    case 3:
        if (!s.scaleChosen) return {3, "Select a cover scale method first", 102};
        if (s.markedReleves < 1) return {3, "Mark releves first", 101};
        return {4, {}, 0};
    default:
        return {s.nWizard, {}, 0};
    }
}

StepMove previousStep(const SpecTableState &s)
{
    // Returns straight to step 1, not one step down: 4 gives 1.
    if (s.nWizard > 1 && !s.lDbase) return {1, {}, 0};
    return {s.nWizard, {}, 0};
}

void setSeparator(SpecTableState &s, std::string_view cSeparator)
{
    // Just the first character counts, and a blank means no separator.
    s.cSeparator = std::string(cSeparator.substr(0, 1));
    if (s.cSeparator.empty() || s.cSeparator == " ") {
        s.cSeparator.clear();
        s.lContainaAddValues = false;
    }
}

namespace
{

// The search goes on behind the inserted text, so a replacement is not itself replaced again.
// `from` must not be empty, or the loop would not end.
void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The position is the layer number less one: "hl" at index 5 is layer 6.
const std::array<std::string_view, 9> kLayerCodes = {"t1", "t2", "t3", "s1", "s2", "hl", "jl", "sl", "ml"};

} // namespace

std::string speciesSearchName(std::string_view cell, bool lRemoveDoubleSpaces)
{
    std::string name = xbase::Upper(xbase::AllTrim(cell));
    // One pass only halves a run of blanks (four become two), hence the repetition.
    if (lRemoveDoubleSpaces)
        while (name.find("  ") != std::string::npos)
            replaceAll(name, "  ", " ");
    if (name.empty()) return name;
    // Tested before the abbreviations are spelled out: "Quercus" and "Quercus spec." both end as
    // "QUERCUS SPECIES".
    if (name.find(' ') == std::string::npos) name += " SPECIES";
    replaceAll(name, "SUBSP.", "S.");
    replaceAll(name, "SSP.", "S.");
    replaceAll(name, "VAR.", "V.");
    replaceAll(name, "SPEC.", "SPECIES");
    replaceAll(name, "SPE.", "SPECIES");
    return name;
}

int layerOfCode(std::string_view code)
{
    const std::string lower = xbase::Lower(code);
    for (size_t i = 0; i < kLayerCodes.size(); ++i)
        if (lower == kLayerCodes[i]) return static_cast<int>(i + 1);
    return 0;
}

int layerOfCell(std::string_view cell)
{
    std::string text = xbase::AllTrim(cell);
    // "( T1 )" becomes "T1" and gives 1, "(3)" gives 3, "12" gives 0.
    replaceAll(text, "(", "");
    replaceAll(text, ")", "");
    text = xbase::AllTrim(text);
    if (text.empty()) return 0;
    if (const int layer = layerOfCode(text)) return layer;
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') return text[0] - '0';
    return 0;
}

CellValue splitCell(std::string_view cell, bool withAdditional, std::string_view cSeparator)
{
    const std::string text = xbase::AllTrim(cell);
    if (!withAdditional || cSeparator.empty()) return {text, {}};
    // Later separators stay in the additional value: "2.1.3" gives "2" and "1.3".
    const size_t at = text.find(cSeparator);
    if (at == std::string::npos) return {text, {}};
    return {xbase::AllTrim(text.substr(0, at)), xbase::AllTrim(text.substr(at + cSeparator.size()))};
}

std::string coverKey(std::string_view value)
{
    std::string key = xbase::AllTrim(value);
    replaceAll(key, ",", ".");
    // Pads but does not cut: "r" becomes "r ", "2,5" becomes "2.5", and an empty cell two blanks.
    if (key.size() < 2) key.resize(2, ' ');
    return key;
}

bool isNumericScale(std::string_view scale)
{
    return scale == "00" || scale == "98" || scale == "99";
}

NumericCode numericCoverCode(std::string_view value, const std::string &scale, const core::TCOVER &cover)
{
    std::string text = xbase::AllTrim(value);
    replaceAll(text, ",", ".");
    const double n = xbase::Val(text).value;
    NumericCode out;
    if (text.empty() || n <= 0) return out;
    if (scale == "00") {
        out.code = cover.Num2Code(n); // already the stored form
        return out;
    }
    const long max = scale == "98" ? core::kMaxNumber98 : core::kMaxNumber99;
    // Number scales hold whole numbers: 0.5 is stored as 1, while 0.4 rounds to 0 and gets no code
    // below.
    double whole = std::round(n);
    if (whole > max) {
        whole = double(max);
        out.clipped = true;
    }
    if (whole < 1) return out;
    out.code = scale == "98" ? core::WORD2BIN(whole) : core::SQZN2(whole);
    return out;
}

} // namespace importing
