// The MULVA input file: a file typed from the layout, records of 72 and of 100 species rows,
// the labels, and the scales that give ordinal classes (mixed scales, the number scale, a
// value above the last class bound) with the alert and the class-bounds dialog.
#include "matrix_env.h"

#include "core/cover.h"
#include "export/espresso.h"

using namespace export_test;
using exporting::MulvaInfo;

namespace
{

// The class-bounds dialog: records that it opened and saves the bounds of the test.
struct BoundsWindows : opendb_test::BindingWindows {
    // Counts the calls, so a test can tell a run that kept the plain codes (0) from one that asked
    // for class bounds once (1).
    int opened = 0;
    // The bounds ascend, and a percentage gets the index of the first bound not below it: 10 %
    // passes 8 and stops at 16, which is class 5.
    bool percToOrdinal(std::array<double, 10> &bounds) override
    {
        ++opened;
        bounds = {0.5, 1, 2, 4, 8, 16, 32, 50, 75, 100};
        return true;
    }
};

class Mulva : public MatrixExport
{
  protected:
    BoundsWindows windows;
    void SetUp() override
    {
        // The base goes first, so that any windows it installs are replaced by the ones of this
        // fixture.
        MatrixExport::SetUp();
        core::setGlobalWindows(&windows);
    }
    // The global pointer has to let go of `windows` here, because that member is destroyed with
    // the fixture.
    void TearDown() override { core::setGlobalWindows(&env.bindingWindows); }
    // The folder in `info` is overwritten by the test's own. The meter and the cancel flag come
    // from the fixture, so a test can arrange a cancel before calling this.
    bool run(MulvaInfo info = {})
    {
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_MULVA(r, info);
    }
    std::string name(const std::string &s) { return pad(s, 45); }
};

// Ten symbols followed by their values in columns of five, paired by position: '.' stands for 0
// and '9' for 9.
const std::string kOrdinalLine = ".123456789    0    1    2    3    4    5    6    7    8    9";

} // namespace

TEST_F(Mulva, FileOfTheLayout)
{
    MulvaInfo info;
    info.e3Title = pad("Oak woods", 65);
    ASSERT_TRUE(run(info));
    // The format line describes the records below it: five columns of number, then one character
    // per species, so "   121r." is number 12 with codes 1, r and '.'.
    EXPECT_EQ(file("origda"),
              ExportEnv::crlf({"    1    2    3", "N" + pad("Oak woods", 65), "",
                               ".r+12345      0    1    2    3    4    5    6    7", "(I5,3A1)", "   121r.",
                               "  345+.5", "    1" + name("Quercus robur-t1") + "    1",
                               "    2" + name("Corylus avellana-s1") + "    2",
                               "    3" + name("Fagus sylvatica-hl") + "    3"}));
    EXPECT_EQ(windows.opened, 0);
    EXPECT_TRUE(env.scripted().texts("alert").empty());
}

// The relevé without species gets no record and is left out of the count in the first line, yet
// the default title still counts both. Species 77 is labelled with its number in place of a name.
TEST_F(Mulva, BlankTitleSequentialNumbersAndUnknownSpecies)
{
    env.database("Beta", {{123456, {{1, "2", 1}, {77, "3", 1}}, {}, "01"}, {5, {}, {}, "01"}});
    env.select({{123456, "Beta"}, {5, "Beta"}});
    MulvaInfo info;
    info.e4Numbering = 2;
    ASSERT_TRUE(run(info));
    EXPECT_EQ(
        file("origda"),
        ExportEnv::crlf({"    1    1    2", "NSelection: 2 releves", "",
                         ".r+12345      0    1    2    3    4    5    6    7", "(I5,2A1)", "    123",
                         "    1" + name("Quercus robur-t1") + "    1", "    2" + name("   77") + "   77"}));
    // Numbering 1 writes the relevé's own number, cut to its last four digits: 123456 becomes "
    // 3456", followed by the codes 2 and 3.
    info.e4Numbering = 1;
    ASSERT_TRUE(run(info));
    EXPECT_NE(file("origda").find("\r\n 345623\r\n"), std::string::npos) << file("origda");
}

// A record line holds 72 codes. Exactly 72 must not start a continuation line; 100 leaves 28 for a
// second line, indented by the five columns of the number.
TEST_F(Mulva, RecordsOf72And100SpeciesRows)
{
    for (const size_t n : {72u, 100u}) {
        SCOPED_TRACE(n);
        std::vector<Row> rows;
        for (int s = 1; s <= int(n); ++s)
            rows.push_back({s, s % 2 ? "1" : "+", 0});
        env.database("Rich" + std::to_string(n), {{7, rows, {}, "01"}});
        env.select({{7, "Rich" + std::to_string(n)}});
        ASSERT_TRUE(run());
        const std::string text = file("origda");
        // Odd species have 1 and even ones +, so 36 pairs fill a line and 14 more make up the 28.
        // The "    1" sought after them is the first label, which shows that no further record
        // line follows.
        const std::string cells = rep("1+", 36);
        if (n == 72) {
            EXPECT_NE(text.find("\r\n(I5,72A1)\r\n    7" + cells + "\r\n    1"), std::string::npos);
        } else {
            EXPECT_NE(text.find("\r\n(I5,72A1/5X,28A1)\r\n    7" + cells + "\r\n     " + rep("1+", 14) +
                                "\r\n    1"),
                      std::string::npos);
        }
    }
}

TEST_F(Mulva, ScalesThatGiveOrdinalClasses)
{
    struct Case {
        const char *name;
        std::vector<Plot> plots;
        std::string alert;
        std::string records;
    };
    const std::string then = "\r\nCover values will be transformed to ordinal values (1 - 9)";
    // Bounds 0.5 1 2 4 8 16 32 50 75 100: r 1 % -> 1, 1 3 % -> 3, 2m 4 % -> 3, 2b 18 % -> 6.
    // A scale of ten one-character codes a ... j at 1 ... 10 %.
    core::DictRow ten = {Value::character("X1"), Value::character("Ten"), Value::character("Ten")};
    for (int i = 0; i < 10; ++i) {
        // The blank pads the code to two characters but does not count as width: this scale is
        // reported for its ten items, not for wide codes.
        ten.push_back(Value::character(std::string(1, char('a' + i)) + " "));
        ten.push_back(Value::number(i + 1, 5, 1));
    }
    env.global().aHelpLst.at(0).push_back(ten);
    // In the mixed case scale 02 has two-character codes as well, but only the message about
    // different scales is expected. Records are the sequential number and the classes: "    236"
    // is relevé 2 with classes 3 and 6.
    const std::vector<Case> cases = {
        {"mixed scales",
         {{1, {{1, "r", 1}, {2, "1", 1}}, {}, "01"}, {2, {{1, "2m", 1}, {2, "2b", 1}}, {}, "02"}},
         "Different cover scales have been used" + then,
         "    113\r\n    236\r\n"},
        {"number scale 98; 300 is capped at the last bound",
         {{1, {{1, core::WORD2BIN(300), 1}, {2, core::WORD2BIN(3), 1}}, {}, "98"}},
         "Maximum width of cover codes is greater then 1" + then,
         "    193\r\n"},
        {"a scale of two-character codes",
         {{1, {{1, "2a", 1}}, {}, "02"}},
         "Maximum width of cover codes is greater then 1" + then,
         "    14\r\n"},
        {"a scale of more than nine codes",
         {{1, {{1, "j", 1}}, {}, "X1"}},
         "The cover scale consist of more then 9 items" + then,
         "    15\r\n"},
        {"a scale that is not loaded",
         {{1, {{1, "1", 1}}, {}, "77"}},
         "Cover scale (77) NOT found" + then,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The log and the counter outlive a case, so without this reset the exact comparisons
        // below would see the earlier cases too.
        env.scripted().log.clear();
        windows.opened = 0;
        // The index comes from the element's address, which works only while `c` is a reference
        // into `cases`. It gives each case a database of its own.
        const std::string db = "Mixed" + std::to_string(&c - cases.data());
        env.database(db, c.plots);
        std::vector<std::pair<long, std::string>> sel;
        for (const auto &p : c.plots)
            sel.emplace_back(p.nr, db);
        env.select(sel);
        MulvaInfo info;
        info.e4Numbering = 2;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(env.scripted().texts("alert"), std::vector<std::string>{c.alert});
        EXPECT_EQ(windows.opened, 1);
        const std::string text = file("origda");
        EXPECT_NE(text.find("\r\n" + kOrdinalLine + "\r\n"), std::string::npos) << text;
        // The ")" ends the format line, so the records must start directly below it.
        EXPECT_NE(text.find(")\r\n" + c.records), std::string::npos) << text;
    }
}

TEST_F(Mulva, CancelDuringTheWalkWritesNothing)
{
    // The meter gets the address of the same flag that run() hands to the export, which is how a
    // cancel raised by the meter reaches it.
    meter.cancelFlag = &cancel;
    meter.cancelAt = 1;
    EXPECT_FALSE(run());
    EXPECT_FALSE(std::filesystem::exists(env.out() + "origda"));
}
