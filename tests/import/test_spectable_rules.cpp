// The species-table wizard's rules: the controls each step enables, the moves of the step
// machine with their refusals, the names species are sought by, the layer codes, and the
// codes a cell gives on the percentage and number scales.
#include <gtest/gtest.h>

#include "core/cover.h"
#include "core/global.h"
#include "core/globals.h"
#include "import/spectable_rules.h"
#include "platform/codepage.h"

using namespace importing;

// The flags are compared one by one, so a failure names the control. For a text, Previous is off
// in step 1 only; for a dBASE table it is off in steps 2 and 4 as well, since such a table starts
// at step 2.
TEST(SpecTableSteps, EachStepEnablesItsControls)
{
    // format, scale, addField, colSpec, colLayer, previous, next, complete
    const struct {
        const char *name;
        int step;
        // The additional field is enabled in step 3 only when the table has additional fields, the
        // box is ticked and a separator is given. The case "additionalValues" has all three, and
        // each of the three cases after it drops one.
        bool dbase, addFields, addValues;
        const char *separator;
        StepControls want;
    } cases[] = {
        {"textStep1", 1, false, false, false, ".", {true, false, false, false, false, false, true, false}},
        {"textStep2", 2, false, false, false, ".", {false, false, false, true, true, true, true, false}},
        {"textStep3", 3, false, false, false, ".", {false, true, false, false, false, true, true, false}},
        {"textStep4", 4, false, false, false, ".", {false, false, false, false, false, true, false, true}},
        {"tableStep2", 2, true, false, false, ".", {false, false, false, true, true, false, true, false}},
        {"tableStep4", 4, true, false, false, ".", {false, false, false, false, false, false, false, true}},
        {"additionalValues", 3, false, true, true, ".", {false, true, true, false, false, true, true, false}},
        {"noAdditionalField",
         3,
         false,
         false,
         true,
         ".",
         {false, true, false, false, false, true, true, false}},
        {"notTicked", 3, false, true, false, ".", {false, true, false, false, false, true, true, false}},
        {"noSeparator", 3, false, true, true, "", {false, true, false, false, false, true, true, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case, so nothing carries over from the one before.
        SpecTableState s;
        s.nWizard = c.step;
        s.lDbase = c.dbase;
        s.hasAddFields = c.addFields;
        s.lContainaAddValues = c.addValues;
        s.cSeparator = c.separator;
        const StepControls got = stepControls(s);
        EXPECT_EQ(got.format103, c.want.format103);
        EXPECT_EQ(got.scale102, c.want.scale102);
        EXPECT_EQ(got.addField111, c.want.addField111);
        EXPECT_EQ(got.colSpec107, c.want.colSpec107);
        EXPECT_EQ(got.colLayer110, c.want.colLayer110);
        EXPECT_EQ(got.previous1001, c.want.previous1001);
        EXPECT_EQ(got.next1002, c.want.next1002);
        EXPECT_EQ(got.complete1003, c.want.complete1003);
    }
    EXPECT_EQ(wizardTitle(3), "Import Ascii species data table - Step 3/4");
    // A dBASE table brings its own columns, so it skips step 1, where the text format is chosen.
    EXPECT_EQ(firstStep(true), 2);
    EXPECT_EQ(firstStep(false), 1);
}

// Each refusal lacks a single condition, so its message can be laid to that condition. A refused
// move keeps the step and names the control to go to; an accepted one has an empty message and
// focus 0.
TEST(SpecTableSteps, MovesAreRefusedUntilTheirStepIsComplete)
{
    const struct {
        const char *name;
        // The columns count from 1. A species column of 0 is not given yet and is refused, while 6
        // lies just past the table of five columns set below and is refused for the species and
        // the layer alike.
        int step, colSpec, colLayer, marked;
        bool scale;
        // Equal to step for a refusal, and also for the last case: step 4 has no next step, and
        // asking for one gives no message.
        int wantStep;
        const char *message;
        int focus;
    } cases[] = {
        {"marksToTable", 1, 0, 0, 0, false, 2, "", 0},
        {"noSpeciesColumn", 2, 0, 0, 0, false, 2,
         "Indicate which columns hold the species names and layers first", 107},
        {"speciesColumnPastTheTable", 2, 6, 0, 0, false, 2,
         "Indicate which columns hold the species names and layers first", 107},
        {"layerColumnPastTheTable", 2, 1, 6, 0, false, 2,
         "Indicate which columns hold the species names and layers first", 107},
        {"speciesGiven", 2, 1, 2, 0, false, 3, "", 0},
        {"noScale", 3, 1, 0, 2, false, 3, "Select a cover scale method first", 102},
        {"noReleves", 3, 1, 0, 0, true, 3, "Mark releves first", 101},
        {"ready", 3, 1, 0, 1, true, 4, "", 0},
        {"last", 4, 1, 0, 1, true, 4, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SpecTableState s;
        s.nWizard = c.step;
        s.nColSpec = c.colSpec;
        s.nColLayer = c.colLayer;
        // The bound for both column numbers, so 5 would be the last one accepted.
        s.columnCount = 5;
        s.markedReleves = c.marked;
        s.scaleChosen = c.scale;
        const StepMove m = nextStep(s);
        EXPECT_EQ(m.step, c.wantStep);
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.focus, c.focus);
    }
    // Going back from step 3 of a text leads to step 1, not step 2. With a dBASE table the same
    // state stays at step 3.
    SpecTableState s;
    s.nWizard = 3;
    EXPECT_EQ(previousStep(s).step, 1);
    s.lDbase = true;
    EXPECT_EQ(previousStep(s).step, 3);
    s.lContainaAddValues = true;
    // Additional values cannot be split off without a separator, so emptying it also takes away
    // the tick.
    setSeparator(s, "");
    EXPECT_FALSE(s.lContainaAddValues);
    EXPECT_EQ(s.cSeparator, "");
}

// A cell is put into one form before it is looked up: trimmed, in capitals, and with the spellings
// of a rank brought together, so "subsp." and "ssp." both become "S.". A single word is taken as a
// genus and gets SPECIES added, which is how "Agrostis" finds "Agrostis species".
TEST(SpecTableNames, CellsAreSoughtInTheirNormalForm)
{
    const struct {
        const char *cell;
        // Says whether runs of blanks inside the name become one. Without it "Carex  nigra" keeps
        // both blanks, though it is still put into capitals.
        bool collapse;
        const char *name;
    } cases[] = {
        {"  Carex   nigra ", true, "CAREX NIGRA"},
        {"Carex  nigra", false, "CAREX  NIGRA"},
        {"Carex", true, "CAREX SPECIES"},
        {"Carex spec.", true, "CAREX SPECIES"},
        {"Carex spe.", true, "CAREX SPECIES"},
        {"Festuca rubra subsp. commutata", true, "FESTUCA RUBRA S. COMMUTATA"},
        {"Festuca rubra ssp. commutata", true, "FESTUCA RUBRA S. COMMUTATA"},
        {"Salix repens var. argentea", true, "SALIX REPENS V. ARGENTEA"},
        {"Quercus robur t1", true, "QUERCUS ROBUR T1"},
        {"   ", true, ""},
    };
    // The layer suffix survives this step, as "QUERCUS ROBUR T1" shows, so matching has to deal
    // with it separately. A blank cell gives an empty name and not SPECIES alone.
    for (const auto &c : cases)
        EXPECT_EQ(speciesSearchName(c.cell, c.collapse), c.name) << c.cell;

    // Letter codes are read without regard to case, blanks or brackets, so "(s2)" gives 5. A
    // single digit stands for itself, but "12" gives 0. The result 0 therefore covers layer 0, an
    // empty cell and an unknown code alike, and a caller cannot tell them apart.
    const struct {
        const char *cell;
        int layer;
    } layers[] = {{"t1", 1}, {"T3", 3}, {"(s2)", 5}, {" ml ", 9}, {"hl", 6},
                  {"4", 4},  {"0", 0},  {"12", 0},   {"x", 0},    {"", 0}};
    for (const auto &c : layers)
        EXPECT_EQ(layerOfCell(c.cell), c.layer) << c.cell;
}

TEST(SpecTableCells, ValuesAndAdditionalValues)
{
    // The cell is trimmed and then parted at the separator: " 3.5 " gives the value 3 and the
    // additional value 5.
    const CellValue a = splitCell(" 3.5 ", true, ".");
    EXPECT_EQ(a.value, "3");
    EXPECT_EQ(a.additional, "5");
    // Without a separator in the cell the whole of it is the value, and the additional value stays
    // empty.
    const CellValue b = splitCell("3", true, ".");
    EXPECT_EQ(b.value, "3");
    EXPECT_EQ(b.additional, "");
    // With splitting off the point is left alone, so a decimal number stays whole even though a
    // separator is given.
    EXPECT_EQ(splitCell("3.5", false, ".").value, "3.5");
    // The key is filled up to two characters but not cut to two, and a decimal comma becomes a
    // point: "r" gains a blank, while "2,5" becomes the three characters "2.5". An empty cell has
    // a key as well, two blanks.
    EXPECT_EQ(coverKey("r"), "r ");
    EXPECT_EQ(coverKey(""), "  ");
    EXPECT_EQ(coverKey("2,5"), "2.5");
}

TEST(SpecTableCells, PercentagesAndNumbersAreStoredInTheirScalesForm)
{
    // Installed by address below, so it must outlive every use of the scales. It is taken out
    // again at the end of the test, before it goes out of scope.
    core::GLOBAL global;
    platform::setOemCodePage(850);
    const auto C = [](const char *s) { return xbase::Value::character(s); };
    global.aHelpLst.push_back({
        {C("00"), C("Percentages"), C("Percentage")},
        {C("98"), C("Numbers (< 65025)"), C("Numbers (< 65025)")},
        {C("99"), C("Numbers (< 24000)"), C("Numbers (< 24000)")},
    });
    // Must come before the calls to Set, which look their scale up in the list just filled.
    core::installGlobal(&global);
    core::TCOVER percent, n98, n99;
    ASSERT_TRUE(percent.Set("00"));
    ASSERT_TRUE(n98.Set("98"));
    ASSERT_TRUE(n99.Set("99"));
    const struct {
        const char *name;
        const char *value;
        const core::TCOVER *cover;
        // No code means the cell stores nothing. That holds for a zero percentage and for text
        // that is not a number, and neither counts as clipped.
        std::optional<std::string> code;
        // Tells a value lowered to the scale's maximum from one that is the maximum. On scale 99
        // both 24000 and 24001 give the same two bytes, and only the second is flagged. A fraction
        // is rounded, not clipped: 2.5 is stored as 3 on scale 98.
        bool clipped;
    } cases[] = {
        {"zeroGivesNone", "0", &percent, std::nullopt, false},
        {"commaDecimal", "2,5", &percent, percent.SaveCode("2.5"), false},
        {"whole", "100", &percent, percent.SaveCode("100"), false},
        {"notANumber", "x", &percent, std::nullopt, false},
        {"largest98", "65024", &n98, std::string("\xFF\xFF"), false},
        {"above98", "70000", &n98, std::string("\xFF\xFF"), true},
        {"largest99", "24000", &n99, std::string("\xF1\x01", 2), false},
        {"above99", "24001", &n99, std::string("\xF1\x01", 2), true},
        {"rounded98", "2.5", &n98, core::WORD2BIN(3), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const NumericCode got = numericCoverCode(c.value, c.cover->cScale, *c.cover);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.clipped, c.clipped);
    }
    // The stored percentage reads back as the cell's value (whole above 1).
    const std::pair<const char *, double> back[] = {{"2,5", 3}, {"100", 100}, {"0.3", 0.3}, {"37", 37}};
    // Storing can lose decimals: "2,5" reads back as 3, while 0.3, being below 1, keeps its
    // fraction.
    for (const auto &[value, percentage] : back) {
        const NumericCode got = numericCoverCode(value, "00", percent);
        // Stops here when there is no code, since the next line dereferences it.
        ASSERT_TRUE(got.code) << value;
        EXPECT_DOUBLE_EQ(percent.Code2Num(*got.code), percentage) << value;
    }
    core::installGlobal(nullptr);
}
