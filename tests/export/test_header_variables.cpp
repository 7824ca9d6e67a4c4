// The header-variable Cornell file: the label rules (filling down, doubles skipped across
// nominal fields, a real double refused) and a file typed from the layout with a numerical
// field with missing values beside a nominal one.
#include "export/header_variables.h"

#include "core/prompt.h"
#include "export/driver/walk.h"
#include "export_env.h"
#include "platform/scratch.h"

#include <gtest/gtest.h>

using exporting::VariableDef;
using Kind = exporting::VariableDef::Kind;
using Lines = std::vector<std::string>;

namespace
{

// Checks how variable definitions turn into the labels and data lines of a Cornell file.
// numerical() and nominal() build the definitions: a numerical one carries one label, a nominal
// one a list of values with a label beside each. FILL completes such a label list, NODOUBLE
// reduces the definitions to the final labels or refuses them with an alert, and CORNELL writes
// the records with those labels numbered from 1. The three are called separately here, so the
// definitions passed on already have their labels filled in.
VariableDef numerical(const char *label)
{
    VariableDef d;
    d.kind = Kind::Numerical;
    d.label = label;
    return d;
}
VariableDef nominal(Lines values, Lines labels)
{
    VariableDef d;
    d.kind = Kind::Nominal;
    d.values = std::move(values);
    d.labels = std::move(labels);
    return d;
}

} // namespace

TEST(HeaderVariables, FillTakesTheLabelAbove)
{
    // The first label has nothing above it and stays empty, while a label of blanks counts as
    // empty and takes the X above.
    Lines labels = {"", "X", "", "  ", "Y", ""};
    exporting::FILL(labels);
    EXPECT_EQ(labels, (Lines{"", "X", "X", "X", "Y", "Y"}));
}

TEST(HeaderVariables, LabelListRules)
{
    struct Case {
        const char *name;
        std::vector<VariableDef> defs;
        std::optional<Lines> expected;
    };
    // The second case is the subtle one: X ends the first nominal field and starts the next, so it
    // counts once even with the numerical Y in between. In the third, H belongs to two numerical
    // fields, which would leave two variables under one name, so there is no list at all.
    const std::vector<Case> cases = {
        {"a filled-down class counts once", {nominal({"A", "B", "C"}, {"X", "X", "Y"})}, Lines{"X", "Y"}},
        {"the last nominal label carries over a numerical field",
         {nominal({"A"}, {"X"}), numerical("Y"), nominal({"B", "C"}, {"X", "Z"})},
         Lines{"X", "Y", "Z"}},
        {"a numerical label twice", {numerical("H"), nominal({"A"}, {"Q"}), numerical("H")}, std::nullopt},
        {"undefined fields add nothing", {VariableDef{}, numerical("H")}, Lines{"H"}},
    };
    for (const auto &c : cases) {
        // A new prompt for each case keeps an alert of one case out of the comparison of the next.
        core::ScopedPrompt prompt;
        EXPECT_EQ(exporting::NODOUBLE(c.defs), c.expected) << c.name;
        EXPECT_EQ(prompt.scripted.texts("alert"),
                  c.expected ? Lines{} : Lines{"Label 'H' exists more than once"})
            << c.name;
    }
}

TEST(HeaderVariables, FileOfANumericalAndANominalField)
{
    ScratchDir dir;
    core::ScopedPrompt prompt;
    using xbase::Value;
    // Fields, the values within a record and the definitions run in parallel, so position 0 is the
    // height and position 1 the class in all three.
    const std::vector<exporting::VariableField> fields = {{'N', 5, 1}, {'C', 1, 0}};
    const std::vector<exporting::HeaderRecord> records = {
        {11, {Value::number(3.5, 5, 1), Value::character("A")}},
        {12, {Value::number(0, 5, 1), Value::character("C")}},
        {13, {Value::number(12, 5, 1), Value::character("B")}}};
    VariableDef height = numerical("HEIGHT");
    // Marks a zero as missing, so record 12 shows * instead of 0.0.
    height.missing = true;
    std::vector<VariableDef> defs = {height, nominal({"A", "B", "C"}, {"X", "X", "Y"})};
    export_test::Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    ASSERT_TRUE(exporting::CORNELL(run, dir.path() + "vars.cc!", fields, records, defs));
    // A and B share label X and thus number 2, and C gets number 3 for Y. The lines count the
    // records from 1 to 3, and the closing line gives their own numbers 11, 12 and 13.
    EXPECT_EQ(export_test::ExportEnv::slurp(dir.path() + "vars.cc!"),
              export_test::ExportEnv::crlf({std::string("Selection: 3 releves") + std::string(50, ' '),
                                            std::string("(I5,2(I4,F8.1))") + std::string(53, ' '), " 2",
                                            "    1   1     3.5   2     1.0", "    2   1       *   3     1.0",
                                            "    3   1    12.0   2     1.0", "0000",
                                            "HEIGHT  X       Y       ", "      11      12      13"}));
}

TEST(HeaderVariables, WideFieldStillGetsOneCoupletPerLine)
{
    ScratchDir dir;
    core::ScopedPrompt prompt;
    export_test::Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    // The number format takes the widest field plus one: 80 gives F81.0, which holds for the
    // 2-wide field too. Two couplets would not fit on a line, but the count may not drop to 0, so
    // it becomes 1.
    ASSERT_TRUE(exporting::CORNELL(run, dir.path() + "wide.cc!", {{'N', 80, 0}, {'N', 2, 0}},
                                   {{7, {xbase::Value::number(5, 80, 0), xbase::Value::number(3, 2, 0)}}},
                                   {numerical("WIDE"), numerical("NARROW")}));
    const std::string file = export_test::ExportEnv::slurp(dir.path() + "wide.cc!");
    // The first line is 70 characters and its line end 2, so the format line starts at 72; its
    // last two positions, with the couplet count, are left out.
    EXPECT_EQ(file.substr(72, 68), std::string("(I5,1(I4,F81.0))") + std::string(52, ' '));
    // Both lines begin with record number 1, which is how a record continues on the next line.
    EXPECT_NE(
        file.find("\r\n    1   1" + xbase::Str(5, 81, 0) + "\r\n    1   2" + xbase::Str(3, 81, 0) + "\r\n"),
        std::string::npos)
        << file;
}
