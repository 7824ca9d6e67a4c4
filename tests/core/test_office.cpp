// Spreadsheet output checked by an independent reader: workbooks written by WRITE2EXCEL are
// read back with python3-openpyxl (sheet name, cell types and values, text format, column
// widths); and the spreadsheet column letters.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/office.h"
#include "core/prompt.h"
#include "platform/scratch.h"
#include "test_office_reader.h"

using namespace core;

namespace
{

class Write2Excel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    }
    ScratchDir dir;
    ScopedPrompt prompt;
};

} // namespace

TEST(ExcelColumn, LettersCountFromOne)
{
    const std::pair<long long, const char *> cases[] = {
        {1, "A"},     {26, "Z"},     {27, "AA"},     {52, "AZ"}, {702, "ZZ"},
        {703, "AAA"}, {1379, "BAA"}, {16384, "XFD"}, {0, ""},    {-3, ""},
    };
    for (const auto &[n, letters] : cases)
        EXPECT_EQ(EXCELCOLUMN(n), letters) << n;
}

TEST_F(Write2Excel, CellsAsTextKeepLeadingZerosInTheExportSheet)
{
    const auto written = WRITE2EXCEL(dir / "codes.csv", "007\t12.5\tAbc\r\n0012\t\tx\r\n");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, dir / "codes.xlsx");
    EXPECT_FALSE(std::filesystem::exists(dir / "codes.csv"));
    const auto m = xlsxCells(readXlsx(*written));
    EXPECT_EQ(m.at("sheet"), "Plotwise export");
    EXPECT_EQ(m.at("A1"), "s @ '007'");
    EXPECT_EQ(m.at("B1"), "s @ '12.5'");
    EXPECT_EQ(m.at("C1"), "s @ 'Abc'");
    EXPECT_EQ(m.at("A2"), "s @ '0012'");
    EXPECT_EQ(m.count("B2"), 0u);
    EXPECT_EQ(m.at("C2"), "s @ 'x'");
    EXPECT_EQ(m.count("A3"), 0u) << "the closing CR LF starts no row";
    EXPECT_TRUE(prompt.scripted.log.empty());
}

TEST_F(Write2Excel, NumbersAreNumbersWhenNotForcedToText)
{
    struct Case {
        const char *cell;
        char decimal;
        const char *expected; // "<type> <value repr>"
    };
    const Case cases[] = {
        {"007", '.', "n 7"},
        {"12.5", '.', "n 12.5"},
        {"-3", '.', "n -3"},
        {" 42 ", '.', "n 42"}, // padded numbers, as Str() writes them
        {".5", '.', "n 0.5"},
        {"-.25", '.', "n -0.25"},
        {"1,5", '.', "s '1,5'"}, // not the decimal sign: text
        {"1,5", ',', "n 1.5"},
        {"2.5", ',', "s '2.5'"},
        {"1.2.3", '.', "s '1.2.3'"},
        {"-", '.', "s '-'"},
        {"1E5", '.', "s '1E5'"},
        {"123456789012345", '.', "n 123456789012345"},
        {"1234567890123456", '.', "s '1234567890123456'"}, // more digits than a number keeps
        {"0000000000000001", '.', "n 1"},
    };
    // One workbook per decimal sign, a case per row below a heading.
    for (const char decimal : {'.', ','}) {
        std::string text = "head\r\n";
        std::vector<const Case *> rows;
        for (const Case &c : cases)
            if (c.decimal == decimal) {
                text += std::string(c.cell) + "\r\n";
                rows.push_back(&c);
            }
        const auto written = WRITE2EXCEL(dir / "n.xls", text, false, decimal);
        ASSERT_TRUE(written);
        const auto m = xlsxCells(readXlsx(*written));
        EXPECT_EQ(m.at("A1"), "s General 'head'");
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string ref = std::string("A").append(std::to_string(i + 2));
            const std::string got = m.count(ref) ? m.at(ref) : "(none)";
            // "<type> <format> <value>": an unformatted cell's format is General.
            EXPECT_EQ(got.substr(0, 2) + got.substr(got.find(' ', 2) + 1), rows[i]->expected)
                << rows[i]->cell << " decimal " << decimal;
        }
    }
}

TEST_F(Write2Excel, OemTextQuotesAndColumnWidths)
{
    // 0x82 is e-acute in code page 850; the quotes around a cell are a paste's text marks.
    const std::string text = "\x82t\x82\t\"quoted\"\t\"\"\r\n"
                             "abcdefghij\t1\r\n";
    const auto written = WRITE2EXCEL(dir / "plain", text, true);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, dir / "plain.xlsx");
    const auto m = xlsxCells(readXlsx(*written));
    EXPECT_EQ(m.at("A1"), "s @ '\xC3\xA9t\xC3\xA9'");
    EXPECT_EQ(m.at("B1"), "s @ 'quoted'");
    EXPECT_EQ(m.count("C1"), 0u);
    EXPECT_EQ(m.at("A2"), "s @ 'abcdefghij'");
    // The reader shows the width with the padding a spreadsheet adds to the characters.
    EXPECT_EQ(m.at("width A"), "11.7109375");
    EXPECT_EQ(m.at("width B"), "7.7109375");
}

TEST_F(Write2Excel, ExtensionBecomesXlsx)
{
    const std::pair<const char *, const char *> cases[] = {
        {"out.csv", "out.xlsx"},
        {"out.xls", "out.xlsx"},
        {"out.xlsx", "out.xlsx"},
        {"out", "out.xlsx"},
    };
    for (const auto &[given, expected] : cases) {
        const auto written = WRITE2EXCEL(dir / given, "1\r\n");
        ASSERT_TRUE(written) << given;
        EXPECT_EQ(*written, dir / expected);
        EXPECT_TRUE(std::filesystem::exists(dir / expected));
    }
    // A point in a folder name is not an extension.
    std::filesystem::create_directory(dir / "v1.2");
    EXPECT_EQ(WRITE2EXCEL(dir / "v1.2/sheet", "1\r\n").value_or(""), dir / "v1.2/sheet.xlsx");
}

TEST_F(Write2Excel, ACellTooLongForASheetLeavesNoFile)
{
    EXPECT_FALSE(WRITE2EXCEL(dir / "long.xls", "a\t" + std::string(40000, 'x') + "\r\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "long.xlsx"));
    ASSERT_EQ(prompt.scripted.log.size(), 1u);
    EXPECT_EQ(prompt.scripted.log[0].text.rfind("Export to Excel file failed (", 0), 0u);
}

TEST_F(Write2Excel, AFileThatCannotBeWrittenIsReportedNotReturned)
{
    const auto written = WRITE2EXCEL(dir / "no/such/folder/out.xls", "1\r\n");
    EXPECT_FALSE(written);
    ASSERT_EQ(prompt.scripted.log.size(), 1u);
    EXPECT_EQ(prompt.scripted.log[0].kind, "alert");
    EXPECT_EQ(prompt.scripted.log[0].text.rfind("Export to Excel file failed (", 0), 0u)
        << prompt.scripted.log[0].text;
}

TEST_F(Write2Excel, MoreRowsThanASheetHoldsIsAFailure)
{
    std::string text;
    for (int i = 0; i <= 1048576; ++i)
        text += "1\r\n";
    EXPECT_FALSE(WRITE2EXCEL(dir / "big.xls", text, false));
    EXPECT_FALSE(std::filesystem::exists(dir / "big.xlsx"));
    ASSERT_EQ(prompt.scripted.log.size(), 1u);
    EXPECT_EQ(prompt.scripted.log[0].text.rfind("Export to Excel file failed (", 0), 0u);
}
