// The species-table wizard's rules without its window: the step machine and which
// controls each step enables, the names the species are sought by, the layer codes, and
// the cover value a cell gives. The dialog draws what these say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core
{
class TCOVER;
}

namespace importing
{

// What the step machine needs to know of the wizard.
struct SpecTableState {
    int nWizard = 1;
    bool lDbase = false;       // table input: step 1 is skipped
    int nColSpec = 0;          // 1-based column of the species names, 0 none
    int nColLayer = 0;         // 1-based column of the layers, 0 none
    int columnCount = 0;       // columns of the step-2 table
    int markedReleves = 0;     // relevé columns marked
    bool scaleChosen = false;  // 102 holds a scale (not its empty entry)
    bool hasAddFields = false; // the species table has fields from the 5th on
    bool lContainaAddValues = false;
    std::string cSeparator = ".";
};

// Enabled controls, by their identifiers.
struct StepControls {
    bool format103 = false, scale102 = false, addField111 = false, colSpec107 = false, colLayer110 = false;
    bool previous1001 = false, next1002 = false, complete1003 = false;
};
StepControls stepControls(const SpecTableState &s);
std::string wizardTitle(int nWizard);
// The first step: 2 for table input, 1 for text.
int firstStep(bool lDbase);

// A move of the step machine: the step shown afterwards, and when the move was refused
// the message and the control that gets the focus (101 the browse).
struct StepMove {
    int step = 1;
    std::string message;
    int focus = 0;
};
StepMove nextStep(const SpecTableState &s);
StepMove previousStep(const SpecTableState &s);
// Emptying the separator unticks "Table contains additional values".
void setSeparator(SpecTableState &s, std::string_view cSeparator);

// The name a species cell is sought by: trimmed, in capitals, double blanks collapsed
// (when asked), " SPECIES" after a genus alone, "SUBSP."/"SSP." as "S.", "VAR." as "V.",
// "SPEC."/"SPE." as "SPECIES". "" for an empty cell.
std::string speciesSearchName(std::string_view cell, bool lRemoveDoubleSpaces);
// The layer of a species-list layer code ("t1" 1 ... "ml" 9), any case; 0 for others.
int layerOfCode(std::string_view code);
// The layer a layer-column cell names: a code, or a number 1 to 9 ("(" and ")" dropped).
int layerOfCell(std::string_view cell);

// A cell split at the first separator into the cover value and the additional value.
struct CellValue {
    std::string value;
    std::string additional;
};
CellValue splitCell(std::string_view cell, bool withAdditional, std::string_view cSeparator);
// The key of a cell in the cover-code map for an ordinary scale: commas as points, padded
// with blanks to two characters.
std::string coverKey(std::string_view value);

// The stored code of a cell's value on a percentage or number scale ("00", "98", "99");
// none for a value of 0 or one that is not a number. `clipped` tells that a number above
// the scale's maximum was stored as the maximum.
struct NumericCode {
    std::optional<std::string> code;
    bool clipped = false;
};
NumericCode numericCoverCode(std::string_view value, const std::string &scale, const core::TCOVER &cover);
bool isNumericScale(std::string_view scale);

} // namespace importing
