// The Cornell condensed layout, line by line, against lines typed from the format's layout:
// headings of the three kinds, couplet lines and their continuation, the wider integer
// fields of large files, codes and labels ten to a line, and the labels of the value types.
#include "export/cornell.h"

#include "xbase/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using exporting::CornellFormat;
using Lines = std::vector<std::string>;

namespace
{

// Checks the pieces from which the Cornell file is put together: heading, couplet, relevé lines,
// ten items to a line and labels. CornellFormat is given the value width, the decimals and the
// width of the integer fields, and lays out its format line and couplets by them. Expected lines
// are typed out, except in the couplet test, which computes them with Str.
std::string pad(std::string s, size_t n)
{
    s.resize(n, ' ');
    return s;
}

} // namespace

TEST(CornellFormat, Headings)
{
    struct Case {
        const char *name;
        int w, d, intWidth, header;
        Lines expected;
    };
    // Header 1 puts the number of couplets per line at column 70 of the format line, 2 puts it on
    // a line of its own, and 3 writes it as two digits before the format.
    const std::vector<Case> cases = {
        {"classic, cover", 8, 2, 5, 1, {pad("My title", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5"}},
        {"canoco, cover", 8, 2, 5, 2, {pad("My title", 70), pad("(I5,5(I5,F8.2))", 69), "5"}},
        {"vespan, cover", 8, 2, 5, 3, {pad("My title", 70), pad("05  (I5,5(I5,F8.2))", 68)}},
        // A species field N 5.1: w = 6, n = Int(75 / 12) = 6.
        {"classic, field N 5.1", 6, 1, 5, 1, {pad("My title", 70) + "T", pad("(I5,6(I5,F6.1))", 69) + "6"}},
        {"classic, wide numbers", 8, 2, 6, 1, {pad("My title", 70) + "T", pad("(I6,5(I6,F8.2))", 69) + "5"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CornellFormat(c.w, c.d, c.intWidth).heading(c.header, "My title"), c.expected) << c.name;
    // A title longer than 70 is cut.
    EXPECT_EQ(CornellFormat(8, 2).heading(2, std::string(80, 'x'))[0], std::string(70, 'x'));
}

TEST(CornellFormat, ReleveLinesBreakAfterNCouplets)
{
    const CornellFormat f(8, 2);
    std::vector<std::string> couplets;
    // Twelve couplets at five to a line give lines of 5, 5 and 2, and each continued line repeats
    // the relevé number.
    for (int i = 1; i <= 12; ++i)
        couplets.push_back(f.couplet(i, i * 1.5));
    EXPECT_EQ(f.releveLines(3, couplets),
              (Lines{"    3    1    1.50    2    3.00    3    4.50    4    6.00    5    7.50",
                     "    3    6    9.00    7   10.50    8   12.00    9   13.50   10   15.00",
                     "    3   11   16.50   12   18.00"}));
    // A relevé without couplets still gets one line with its number.
    EXPECT_EQ(f.releveLines(7, {}), Lines{"    7"});
    EXPECT_EQ(f.couplet(4, 0.1), "    4    0.10");
    EXPECT_EQ(f.couplet(4, 1), "    4    1.00");
    EXPECT_EQ(f.couplet(4, 300), "    4  300.00");
    EXPECT_EQ(CornellFormat(6, 1).couplet(2, 12.5), "    2  12.5");
}

TEST(CornellFormat, IntegerFieldsWidenPastFiveDigits)
{
    EXPECT_EQ(CornellFormat::widthFor(99999), 5);
    EXPECT_EQ(CornellFormat::widthFor(100000), 6);
    const CornellFormat narrow(8, 2, CornellFormat::widthFor(99999));
    const CornellFormat wide(8, 2, CornellFormat::widthFor(100000));
    // Relevé number and index both fill their five places, so they touch: ten nines without a
    // blank. A reader can separate them by width alone.
    EXPECT_EQ(narrow.releveLines(99999, {narrow.couplet(99999, 5)}), Lines{"9999999999    5.00"});
    EXPECT_EQ(wide.releveLines(100000, {wide.couplet(123456, 5)}), Lines{"100000123456    5.00"});
    EXPECT_EQ(wide.releveLines(12, {wide.couplet(7, 5)}), Lines{"    12     7    5.00"});
}

// A couplet is Str(index, I) + Str(value, w, d) whichever way it is written: values next to
// exact hundredths, indices and values too wide, every value form the writer uses.
TEST(CornellFormat, CoupletsAreTheTwoStrTexts)
{
    struct Form {
        int w, d, intWidth;
    } forms[] = {{8, 2, 5}, {8, 2, 6}, {6, 1, 5}, {6, 0, 5}, {4, 3, 5}, {2, 1, 5}};
    std::vector<double> values = {
        0,        0.1,    0.10000000000000002, 1,  37.5, 99.99, 100,   300,   65024,
        99999.99, 100000, 123456.78,           -1, -0.0, 1e9,   2.675, 0.005, 0.015};
    // Three values for each step: the hundredth itself, the double just below the half between two
    // hundredths, where rounding is most delicate (i = 0 gives just under 0.005), and a spread up
    // to 739.63.
    for (int i = 0; i < 2000; ++i) {
        values.push_back(i / 100.0);
        values.push_back(std::nextafter(i / 100.0 + 0.005, 0.0));
        values.push_back(i * 0.37);
    }
    for (const Form &f : forms) {
        const CornellFormat format(f.w, f.d, f.intWidth);
        // 99999 is the last index to fit I5; 100000 fits only the form with six places, so the
        // overflow text is compared too. ASSERT stops at the first difference instead of reporting
        // thousands.
        for (long index : {0L, 1L, 99999L, 100000L, 999999L})
            for (double v : values)
                ASSERT_EQ(format.couplet(index, v),
                          xbase::Str(double(index), f.intWidth, 0) + xbase::Str(v, f.w, f.d))
                    << index << " " << v << " F" << f.w << "." << f.d;
    }
}

TEST(CornellFormat, TenItemsToALine)
{
    std::vector<std::string> items;
    for (int i = 0; i < 25; ++i)
        items.push_back(pad("C" + std::to_string(i), 8));
    // 25 items make lines of 10, 10 and 5; the last is not filled up, so it has 5 x 8 = 40
    // characters.
    const Lines lines = CornellFormat::tenPerLine(items);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "C0      C1      C2      C3      C4      C5      C6      C7      C8      C9      ");
    EXPECT_EQ(lines[2], "C20     C21     C22     C23     C24     ");
    EXPECT_TRUE(CornellFormat::tenPerLine({}).empty());
}

TEST(CornellFormat, LabelsOfEachValueType)
{
    using xbase::Value;
    struct Case {
        Value value;
        const char *expected;
    };
    // Texts are cut or filled to eight places, numbers are rounded to whole ones and set right. A
    // blank text or a zero falls back on the relevé number passed as second argument, filled to
    // eight.
    const std::vector<Case> cases = {
        {Value::character("Grassland 12"), "Grasslan"},
        {Value::character("Dune"), "Dune    "},
        {Value::number(1234, 6, 0), "    1234"},
        {Value::number(12.6, 5, 1), "      13"},
        {Value::character("   "), "    17  "},
        {Value::number(0, 6, 0), "    17  "},
        {Value::logical(true), ".T.     "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exporting::cornellLabel(c.value, "    17"), c.expected) << c.expected;
}
