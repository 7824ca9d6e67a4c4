// The header-data export in its SDF and delimited forms with their structure file, against
// lines typed from the layout: remarks between two fields, coordinates times 1000, pseudo
// fields, a field the table lacks, an OEM byte written as ANSI, the decimal sign only in
// numbers and quoting of values that hold the delimiter or a quote.
#include "export_env.h"

#include "database/dict_entries.h"
#include "export/header.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::HeaderInfo;

namespace
{

// Exports the same two relevés in the five forms of the header-data export and compares the result
// with typed lines or with what another reader prints. SetUp fills the database and sets the
// delimiter and decimal sign in the global settings; run() then supplies the file names and passes
// all eight fields to EXP_HEADER, while a test chooses the form beforehand. The field numbers are
// 1-based positions in the list of dictionary rows, so a shortened list needs new numbers. The
// variables form takes another path, in which a callback receives the values found and returns the
// definitions to write.
core::DictRow entry(const char *name, char type, int width, int decimals, const char *label)
{
    core::DictRow row = database::EXTENDHABDEF({name, type, width, decimals});
    row[core::kDicDesc] = xbase::Value::character(label);
    return row;
}

class HeaderExport : public ::testing::Test
{
  protected:
    ExportEnv env;
    // The list deliberately differs from the table: _YEAR_ is derived from DATE, NR_OF_SPEC from
    // the species of the relevé, and MISSING exists nowhere in the database and has to come out
    // blank.
    std::vector<core::DictRow> fields = {entry("F2", 'C', 4, 0, "Code"),
                                         entry("REMARKS", 'C', 56, 0, "Remarks"),
                                         entry("E38", 'N', 5, 1, "Height"),
                                         entry("KM_HOK_X", 'N', 8, 3, "X"),
                                         entry("PLACE", 'C', 10, 0, "Place"),
                                         entry("_YEAR_", 'C', 4, 0, "Year"),
                                         entry("NR_OF_SPEC", 'N', 3, 0, "Species"),
                                         entry("MISSING", 'C', 3, 0, "Gone")};

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}});
        DbShape shape;
        shape.extraHab = {{"KM_HOK_X", 'N', 8, 3}, {"PLACE", 'C', 10, 0}, {"DATE", 'C', 8, 0}};
        using xbase::Value;
        // Relevé 1 is filled; relevé 2 has no species and just a code and a place, to show blanks
        // and zeros. The literal with \x82 is split in two because a following d would be read as
        // another hex digit.
        env.database("Alpha",
                     {{1,
                       {{1, "r", 6}, {2, "+", 6}},
                       {{"F2", Value::character("ab")},
                        {"REMARKS", Value::character("Wet  spot")},
                        {"E38", Value::number(3.5, 5, 1)},
                        {"KM_HOK_X", Value::number(12.345, 8, 3)},
                        {"PLACE", Value::character("St. Anna")},
                        {"DATE", Value::character("20240517")}}},
                      {2,
                       {},
                       {{"F2", Value::character("c\x82"
                                                "d")},
                        {"PLACE", Value::character("x;y \"z\"")}}}},
                     shape);
        env.select({{1, "Alpha"}, {2, "Alpha"}});
        env.global().cDelimiter = ";";
        env.global().cDecimal = ",";
    }

    // The folder and both names set here replace whatever the caller put into info. Forms 1 and 4
    // nevertheless produce header.xlsx and header.dbf, so the extension follows the form and not
    // the name given.
    bool run(HeaderInfo &info)
    {
        info.e1Folder = env.out();
        info.e2File = "header.txt";
        info.e3StructFile = "header.str";
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        return exporting::EXP_HEADER(run, info, fields, {1, 2, 3, 4, 5, 6, 7, 8});
    }
};

// Start columns add up the widths written: 5 for the table number, 4 for the code, 500 for the
// remarks and 5 for the height give 1, 6, 10, 510 and 515. X takes 10 positions instead of its 8,
// because the value times 1000 needs the room, and Place therefore starts at 525.
const std::vector<std::string> kStructure = {"   1  Table number", "   6  Code",    "  10  Remarks",
                                             " 510  Height",       " 515  X",       " 525  Place",
                                             " 535  Year",         " 539  Species", " 542  Gone"};

} // namespace

TEST_F(HeaderExport, FixedWidthWithStructureFile)
{
    HeaderInfo info;
    info.e5Form = 2;
    ASSERT_TRUE(run(info));
    const std::string blank500(500, ' ');
    // Remarks fill 500 positions and their double blank shrinks to one: "Wet spot" is 8 long,
    // followed by 492 blanks. In the second line the 9 blanks after the place are 3 of its own
    // padding, 4 for the missing year and 2 before the species count 0.
    EXPECT_EQ(
        ExportEnv::slurp(env.out() + "header.txt"),
        ExportEnv::crlf({"    1ab  Wet spot" + std::string(492, ' ') + "  3.5 12345.000St. Anna  2024  2   ",
                         "    2c\xe9"
                         "d " +
                             blank500 + "  0.0     0.000x;y \"z\"" + std::string(9, ' ') + "0   "}));
    EXPECT_EQ(ExportEnv::slurp(env.out() + "header.str"), ExportEnv::crlf(kStructure));
}

TEST_F(HeaderExport, DelimitedWithDecimalSignOnlyInNumbersAndQuoting)
{
    struct Case {
        bool skipEmpty;
        std::vector<std::string> lines;
    };
    // Skipping empties drops relevé 2 although its code and place are filled, yet keeps relevé 1
    // with its blank MISSING field. The delimiter at the end of a line stands before that blank
    // last field. "St. Anna" keeps its point while 3.5 becomes 3,5, and the quotes inside the
    // place are doubled.
    for (const Case &c : std::vector<Case>{
             {false,
              {"1;ab;Wet spot;3,5;12345,000;St. Anna;2024;2;", "2;c\xe9"
                                                               "d;;0,0;0,000;\"x;y \"\"z\"\"\";;0;"}},
             {true, {"1;ab;Wet spot;3,5;12345,000;St. Anna;2024;2;"}}}) {
        HeaderInfo info;
        info.e5Form = 3;
        info.e4SkipEmpty = c.skipEmpty;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(ExportEnv::slurp(env.out() + "header.txt"), ExportEnv::crlf(c.lines)) << c.skipEmpty;
        EXPECT_EQ(ExportEnv::slurp(env.out() + "header.str"), ExportEnv::crlf(kStructure));
    }
}

TEST_F(HeaderExport, SpreadsheetAndTableReadByOutsideReaders)
{
    HeaderInfo sheet;
    sheet.e5Form = 1;
    sheet.e4SkipEmpty = true;
    ASSERT_TRUE(run(sheet));
    EXPECT_EQ(env.global().cDelimiter, ";"); // the settings are not the spreadsheet's
    // The output of openpyxl shows types as well as values: the year arrives as a number although
    // its field is a character one, and the field absent from the table arrives as None. Errors
    // are merged into the output so that a failure shows them.
    const auto xlsx = test_support::runCommand(
        "/usr/bin/python3 -c \"import sys, openpyxl\n"
        "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
        "    print('|'.join(repr(v) for v in row))\" '" +
        env.out() + "header.xlsx' 2>&1");
    ASSERT_EQ(xlsx.status, 0) << xlsx.out;
    EXPECT_EQ(xlsx.out, "'Table number'|'Code'|'Remarks'|'Height'|'X'|'Place'|'Year'|'Species'|'Gone'\n"
                        "1|'ab'|'Wet spot'|3.5|12345|'St. Anna'|2024|2|None\n");

    // The table: GDAL reads every field but the wide REMARKS (C 2000, the high byte of its
    // width in the decimals), which neither it nor python3-dbf take here; that one is read
    // back through the engine.
    HeaderInfo table;
    table.e5Form = 4;
    table.e2File = "header.dbf";
    ASSERT_TRUE(run(table));
    {
        auto t = xbase::DbfTable::open(env.out() + "header.dbf", {true, true});
        // The table holds the eight fields alone, without the table number that opens the text
        // forms. Field positions are 0-based here, so 1 is REMARKS, and its double blank is kept.
        ASSERT_EQ(t->fieldCount(), 8);
        EXPECT_EQ(t->field(1).width, 2000);
        t->go(1);
        EXPECT_EQ(xbase::RTrim(t->get(1).str()), "Wet  spot");
    }
    std::vector<core::DictRow> narrow = fields;
    // Removing REMARKS moves the later fields up by one, which is why the selection now runs from
    // 1 to 7.
    narrow.erase(narrow.begin() + 1);
    Meter meter;
    bool cancel = false;
    exporting::ExportRun again(meter, cancel);
    table.e1Folder = env.out();
    ASSERT_TRUE(exporting::EXP_HEADER(again, table, narrow, {1, 2, 3, 4, 5, 6, 7}));
    const auto ogr = test_support::runCommand("ogrinfo -ro -al '" + env.out() + "header.dbf' 2>&1");
    ASSERT_EQ(ogr.status, 0) << ogr.out;
    // The lines are searched for one by one, as ogrinfo prints more around them. The OEM byte of
    // the code appears as the two UTF-8 bytes of the same letter.
    for (const char *line :
         {"KM_HOK_X: Real (10.3)", "KM_HOK_X (Real) = 12345.000", "PLACE (String) = St. Anna",
          "_YEAR_ (String) = 2024", "NR_OF_SPEC (Integer) = 2", "PLACE (String) = x;y \"z\"",
          "F2 (String) = c\xc3\xa9"
          "d",
          "MISSING (String) = (null)"})
        EXPECT_NE(ogr.out.find(line), std::string::npos) << line << "\n" << ogr.out;
}

TEST_F(HeaderExport, HeaderVariablesOverTheSelection)
{
    HeaderInfo info;
    info.e5Form = 5;
    info.e1Folder = env.out();
    info.e2File = "vars.cc!";
    std::vector<std::vector<std::string>> seen;
    // The callback stands in for the dialog that defines the variables. It gets one list of values
    // for each chosen field, here the height and the place, and would return nullopt to cancel.
    const exporting::DefineVariables define = [&seen](const std::vector<std::vector<std::string>> &values,
                                                      const std::vector<core::DictRow> &) {
        seen = values;
        exporting::VariableDef height;
        height.kind = exporting::VariableDef::Kind::Numerical;
        height.label = "HEIGHT";
        height.missing = true;
        exporting::VariableDef place;
        place.kind = exporting::VariableDef::Kind::Nominal;
        // The values are taken over with their padding to the field width, and the labels pair
        // with them by position: "St. Anna" is SAINT and the other place OTHER.
        place.values = values[1];
        place.labels = {"SAINT", "OTHER"};
        return std::optional<std::vector<exporting::VariableDef>>({height, place});
    };
    Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    ASSERT_TRUE(exporting::EXP_HEADER(run, info, fields, {3, 5}, false, false, define));
    EXPECT_EQ(seen,
              (std::vector<std::vector<std::string>>{{"  3.5", "  0.0"}, {"St. Anna  ", "x;y \"z\"   "}}));
    // HEIGHT is label 1, SAINT 2 and OTHER 3. The zero height of relevé 2 is written as * because
    // missing is set, and a nominal value becomes its label number with 1.0.
    EXPECT_EQ(ExportEnv::slurp(env.out() + "vars.cc!"),
              ExportEnv::crlf({std::string("Selection: 2 releves") + std::string(50, ' '),
                               std::string("(I5,2(I4,F8.1))") + std::string(53, ' '), " 2",
                               "    1   1     3.5   2     1.0", "    2   1       *   3     1.0", "0000",
                               "HEIGHT  SAINT   OTHER   ", "       1       2"}));
    // Cancelled definitions write nothing.
    exporting::ExportRun again(meter, cancel);
    EXPECT_FALSE(exporting::EXP_HEADER(again, info, fields, {3, 5}, false, false,
                                       [](const auto &, const auto &) { return std::nullopt; }));
}
