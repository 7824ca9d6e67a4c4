// Reading Cornell condensed files: the heading variants, the three blocks and the files
// refused before anything is written, each with the line that is wrong.
#include <gtest/gtest.h>

#include "core/cover.h"
#include "core/global.h"
#include "core/globals.h"
#include "import/cornell_format.h"
#include "platform/codepage.h"
#include "platform/scratch.h"

using namespace importing;

namespace
{

std::string pad(std::string s, size_t n)
{
    s.resize(std::max(s.size(), n), ' ');
    return s;
}

} // namespace

TEST(CornellFormat, HeadingsAndBlocks)
{
    ScratchDir dir;
    const struct {
        const char *name;
        std::string text;
        int rel, waste, couplets, spec, cov, decimals;
        bool third;
        size_t dataLines;
        long highestReleve;
        int highestSpecies;
        std::vector<std::string> codes, labels;
        std::vector<double> values;
        bool ordinal;
    } cases[] = {
        {"olderWithWasteAndCountOnLine3",
         "Title\r\n(I5,1X,8(I5,F4.1))\r\n8\r\n    1     1 2.0    2 5.0\r\n    2     2 1.0\r\n    1     3 "
         "9.0\r\n    0\r\n"
         "abiealbaACERCAMPacerpsfa\r\nR1      R2      \x1A\r\nignored\r\n",
         5,
         1,
         8,
         5,
         4,
         1,
         false,
         3,
         2,
         3,
         {"ABIEALBA", "ACERCAMP", "ACERPSFA"},
         {"R1      ", "R2      "},
         {1, 2, 5, 9},
         true},
        {"noWastePercentages",
         "T\n(I4,10(I4,F3.0))\n   1   1 10   2 95\n   0\nAAAAAAAABBBBBBBB\nREL1\n",
         4,
         0,
         10,
         4,
         3,
         0,
         false,
         1,
         1,
         2,
         {"AAAAAAAA", "BBBBBBBB"},
         {"REL1"},
         {10, 95},
         false},
        {"writerCanoco",
         pad("Title", 70) + "\n" + pad("(I6,5(I6,F8.2))", 69) +
             "\n5\n     1     1    9.50\n     0\nAAAAAAA1\nX\n",
         6,
         0,
         5,
         6,
         8,
         2,
         false,
         1,
         1,
         1,
         {"AAAAAAA1"},
         {"X"},
         {9.5},
         false},
        {"classicOneCoupletPerLine",
         pad("Title", 70) + "T\n" + pad("(I6,1(I6,F8.2))", 69) +
             "1\n     1     1    0.50\n     1     2    1.00\n\n"
             "AAAAAAA0BBBBBBB6\nL1\n",
         6,
         0,
         1,
         6,
         8,
         2,
         false,
         2,
         1,
         2,
         {"AAAAAAA0", "BBBBBBB6"},
         {"L1"},
         {0.5, 1},
         true},
        {"formatOnTheThirdLine",
         "Title\nmade by hand\n(I3,2(I3,F3.0))\n  1  1  3\n  0\nAAAAAAAA\n",
         3,
         0,
         2,
         3,
         3,
         0,
         true,
         1,
         1,
         1,
         {"AAAAAAAA"},
         {""},
         {3},
         true},
        {"vespanHeading",
         "T\n02  (I4,2(I4,F4.1))\n   2   1 1.0\n   0\nAAAAAAAA\nA       B\n",
         4,
         0,
         2,
         4,
         4,
         1,
         false,
         1,
         2,
         1,
         {"AAAAAAAA"},
         {"A       ", "B"},
         {1},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("cc.txt", c.text);
        const CornellFile f = readCornellFile(dir / "cc.txt");
        EXPECT_FALSE(f.format.IsWrong);
        EXPECT_EQ(f.format.WidthRel, c.rel);
        EXPECT_EQ(f.format.WasteSpace, c.waste);
        EXPECT_EQ(f.format.Couplets, c.couplets);
        EXPECT_EQ(f.format.WidthSpec, c.spec);
        EXPECT_EQ(f.format.WidthCov, c.cov);
        EXPECT_EQ(f.format.Decimals, c.decimals);
        EXPECT_EQ(f.format.IsThirdLine, c.third);
        EXPECT_EQ(f.lines.size(), c.dataLines);
        EXPECT_EQ(f.highestReleve, c.highestReleve);
        EXPECT_EQ(f.highestSpecies, c.highestSpecies);
        EXPECT_EQ(f.codes, c.codes);
        EXPECT_EQ(f.labels, c.labels);
        EXPECT_EQ(f.values, c.values);
        EXPECT_EQ(f.lOrdinal, c.ordinal);
    }
}

TEST(CornellFormat, LaterLinesOfAnIndexKeepTheirIndex)
{
    ScratchDir dir;
    dir.write("cc.txt", "T\n(I3,2(I3,F3.0))\n  1  1  3\n  2  2  1\n  1  2  5\n  0\nAAAAAAAABBBBBBBB\n");
    const CornellFile f = readCornellFile(dir / "cc.txt");
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[2].index, 1);
    EXPECT_EQ(f.lines[2].lineNo, 5);
    EXPECT_EQ(f.lines[2].couplets.front().species, 2);
}

TEST(CornellFormat, InitialCoverCodes)
{
    EXPECT_EQ(initialCoverCode(0.5, false), "0.5");
    EXPECT_EQ(initialCoverCode(12.5, false), "13");
    EXPECT_EQ(initialCoverCode(0.5, true), "1");
    EXPECT_EQ(initialCoverCode(3.7, true), "3");
}

TEST(CornellFormat, BadFilesAreRefusedNamingTheLine)
{
    ScratchDir dir;
    const std::string head = "T\n(I3,2(I3,F3.0))\n";
    const struct {
        const char *name;
        std::string text;
        std::string message; // after the file name
    } cases[] = {
        {"coupletNotANumber", head + "  1  1x.5\n  0\nAAAAAAAA\n",
         ", line 3: couplet 1 (\"1\", \"x.5\") is not a species index and a value"},
        {"indexNotANumber", head + "  1  1  3\n ab  1  3\n  0\nAAAAAAAA\n",
         ", line 4: the releve index \"ab\" is not a number"},
        {"speciesBeyondTheCodes", head + "  1  1  3\n  2  3  2\n  0\nAAAAAAAABBBBBBBB\n",
         ", line 4: the species index 3 lies beyond the 2 species codes"},
        {"truncatedCodeBlock", head + "  1  2  3\n  0\nAAAA\n",
         ", line 3: the species index 2 lies beyond the 1 species codes"},
        {"relevePast999999", "T\n(I7,1(I3,F3.0))\n1000000  1  3\n      0\nAAAAAAAA\n",
         ", line 3: the releve index 1000000 is too large"},
        {"noFormat", "T\nno format\nnor here\n", " is not a proper Cornell condensed file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("bad.txt", c.text);
        try {
            readCornellFile(dir / "bad.txt");
            ADD_FAILURE() << "accepted";
        } catch (const CornellError &e) {
            const std::string file = dir / "bad.txt";
            std::string upper = file;
            for (char &ch : upper)
                ch = char(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(std::string(e.what()), upper + c.message);
        }
    }
    // A line the text reader will not hold: it has said so itself.
    dir.write("huge.txt", head + std::string(20 << 20, '1') + "\n");
    try {
        readCornellFile(dir / "huge.txt");
        ADD_FAILURE() << "accepted";
    } catch (const CornellError &e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(CornellFormat, ValuesTakeTheCodesOfTheChosenScale)
{
    core::GLOBAL global;
    platform::setOemCodePage(850);
    const auto C = [](const char *s) { return xbase::Value::character(s); };
    const auto N = [](double v) { return xbase::Value::number(v, 5, 1); };
    auto row = [&](const char *code, const char *name,
                   const std::vector<std::pair<const char *, double>> &classes) {
        core::DictRow r{C(code), C(name), C(name)};
        for (const auto &[c, p] : classes)
            r.push_back(C(c)), r.push_back(N(p));
        return r;
    };
    global.aHelpLst.push_back({
        row("00", "Percentages", {}),
        row("01", "Braun-Blanquet",
            {{"r ", 1}, {"+ ", 2}, {"1 ", 3}, {"2 ", 15}, {"3 ", 38}, {"4 ", 63}, {"5 ", 88}}),
        row("05", "Ordinal",
            {{"1 ", 0.5},
             {"2 ", 1.5},
             {"3 ", 3},
             {"4 ", 10},
             {"5 ", 20},
             {"6 ", 35},
             {"7 ", 50},
             {"8 ", 70},
             {"9 ", 90}}),
        {C("98"), C("Numbers (< 65025)"), C("Numbers (< 65025)")},
    });
    core::installGlobal(&global);
    core::TCOVER ordinal05, target;
    ASSERT_TRUE(ordinal05.Set("05"));
    const struct {
        const char *scale;
        bool ordinal;
        std::vector<double> values;
        std::vector<std::string> codes;
    } cases[] = {
        {"05", true, {0.5, 3, 9}, {"1 ", "3 ", "9 "}},
        {"01", true, {1, 5, 7, 9}, {"r ", "2 ", "3 ", "5 "}},
        {"00", true, {1, 6}, {".5", "35"}},
        {"00", false, {0.5, 12, 95}, {".5", "12", "95"}},
        {"01", false, {0.5, 40}, {"r ", "3 "}},
        {"98", true, {3, 1500}, {"3", "1500"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + (c.ordinal ? " ordinal" : " percentages"));
        ASSERT_TRUE(target.Set(c.scale));
        EXPECT_EQ(cornellCoverCodes(c.values, c.ordinal, target, ordinal05), c.codes);
    }
    core::installGlobal(nullptr);
}
