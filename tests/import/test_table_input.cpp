// The table input of the table wizards: the same small table of 4 species by 3 relevés
// as fixed-width text, delimited text (quoted cells, a byte-order mark), a dBASE table and
// a workbook gives the same cells; the splitter and CleanArray; the refusals, each with
// its message.
#include <gtest/gtest.h>

#include "import/table_input.h"
#include "platform/scratch.h"
#include "platform/zip_archive.h"
#include "xbase/dbf_table.h"

using namespace importing;

namespace
{

using Rows = std::vector<std::vector<std::string>>;

// The content is chosen to strain the readers: a comma inside a name, empty cells in the middle
// and at the end of a row, a decimal, and codes that mix digits and letters.
const Rows kTable = {{"Species", "R1", "R2", "R3"},
                     {"Carex, sp.", "1", "", "2.5"},
                     {"Quercus robur t1", "3", "r", "+"},
                     {"Agrostis", "2a", "1", ""},
                     {"Poa annua", "", "0", "5"}};

// Brings a table of any source to one comparable form. Fixed-width and dBASE cells may be filled
// up with blanks, so trailing blanks are dropped; leading ones are kept and would show as a
// difference. It takes exactly four columns, the width of kTable.
Rows cellsOf(const CellTable &t)
{
    Rows out;
    for (size_t r = 0; r < t.rowCount(); ++r) {
        std::vector<std::string> row;
        for (size_t c = 0; c < 4; ++c) {
            std::string cell(t.cell(r, c));
            while (!cell.empty() && cell.back() == ' ')
                cell.pop_back();
            row.push_back(cell);
        }
        out.push_back(row);
    }
    return out;
}

// The argument sheet1 becomes the second sheet, "Table", and sheet2 the first, "Empty", so the
// tests read their data at index 1. The archive holds no part that resolves the ids x1 and x2; the
// worksheets go by their order.
std::string writeXlsx(const ScratchDir &dir, const std::string &name, const std::string &sheet1,
                      const std::string &sheet2 = "<worksheet><sheetData/></worksheet>")
{
    platform::ZipWriter w(dir / name);
    w.addBytes("xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="Empty" r:id="x1"/>)"
                                  R"(<sheet name="Table" r:id="x2"/></sheets></workbook>)");
    w.addBytes("xl/worksheets/sheet1.xml", sheet2);
    w.addBytes("xl/worksheets/sheet2.xml", sheet1);
    // The archive is finished before its path is handed back, so a caller can open it at once.
    w.commit();
    return dir / name;
}

// Writes kTable as sheet XML. The texts go in unescaped, so kTable must not hold characters such
// as & or <.
std::string tableSheet()
{
    std::string xml = "<worksheet><sheetData>";
    for (size_t r = 0; r < kTable.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (size_t c = 0; c < 4; ++c) {
            // Empty cells are left out, so the reader has to place cells by their reference. Row 2
            // has A2, B2 and D2 but no C2, and a reader that merely counted would put 2.5 in the
            // third column.
            if (kTable[r][c].empty()) continue;
            // One letter is enough for four columns; the row number counts from 1.
            const std::string ref = std::string(1, char('A' + c)) + std::to_string(r + 1);
            const std::string &v = kTable[r][c];
            // Numbers are written as numeric cells and the rest as inline strings. 2.5 is stored
            // as 2.50, so the reader must give the number's own form and not copy the digits.
            if (v == "1" || v == "3" || v == "2.5" || v == "5" || v == "0")
                xml += "<c r=\"" + ref + "\"><v>" + (v == "2.5" ? "2.50" : v) + "</v></c>";
            else
                xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// Runs a reader and returns the message of its refusal. Only TableInputError is caught; any other
// exception passes on and fails the test. A reader that accepts its input gives a text that
// matches none of the expected messages.
template <typename F> std::string refusal(F &&read)
{
    try {
        read();
    } catch (const TableInputError &e) {
        return e.what();
    }
    return "(accepted)";
}

} // namespace

// kTable is written in five forms, and each must read back as the same cells. A change that suits
// only one reader shows up here.
TEST(TableInput, EveryInputGivesTheSameCells)
{
    ScratchDir dir;
    // Fixed width: the columns start at 0, 17, 20 and 23.
    std::string fixed;
    for (const auto &row : kTable) {
        std::string line = row[0];
        // The longest name has 16 characters, so a width of 17 leaves one blank before the next
        // column. Each value then takes exactly three.
        line.resize(17, ' ');
        for (size_t c = 1; c < 4; ++c)
            line += (row[c] + "   ").substr(0, 3);
        fixed += line + "\r\n";
    }
    dir.write("fixed.txt", fixed);
    // One file mixes the awkward cases: a byte-order mark, line ends of LF and of CR alone, both
    // kinds of quotes, blanks around cells, an empty line and no line end at the close. The empty
    // line must not become a row.
    dir.write("comma.csv", "\xEF\xBB\xBFSpecies,R1,R2,R3\n\"Carex, sp.\",1,,2.5\n"
                           "Quercus robur t1 , 3,r,\"+\"\r'Agrostis',2a,1,\n\nPoa annua,,0,5");
    // With a semicolon as the delimiter the comma in "Carex, sp." needs no quotes.
    dir.write("semi.txt", "Species;R1;R2;R3\r\nCarex, sp.;1;;2.5\r\nQuercus robur t1;3;r;+\r\n"
                          "Agrostis;2a;1;\r\nPoa annua;;0;5\r\n");
    {
        xbase::DbfTable::create(
            dir / "table.dbf",
            {{"SPEC", 'C', 20, 0}, {"R1", 'C', 3, 0}, {"R2", 'C', 3, 0}, {"R3", 'C', 3, 0}});
        auto t = xbase::DbfTable::open(dir / "table.dbf", {.shared = false});
        // Starts at 1 because the header is held by the field names and not by a record.
        for (size_t r = 1; r < kTable.size(); ++r) {
            t->appendBlank();
            for (int c = 0; c < 4; ++c)
                t->putRaw(c, kTable[r][size_t(c)]);
        }
        // Closed before the file is read back below.
        t->close();
    }
    const std::string xlsx = writeXlsx(dir, "book.xlsx", tableSheet());

    EXPECT_EQ(cellsOf(cutLines(readTextLines(dir / "fixed.txt"), {0, 17, 20, 23})), kTable);
    for (const char *file : {"comma.csv", "semi.txt"}) {
        SCOPED_TRACE(file);
        const CellTable t =
            splitLines(readTextLines(dir / file), std::string(file) == "comma.csv" ? ',' : ';');
        EXPECT_EQ(cellsOf(t), kTable);
        // The width is that of the longest cell, header included: 16 for "Quercus robur t1", 2 for
        // "R1" and "2a", 3 for "2.5".
        EXPECT_EQ(t.widths(), (std::vector<size_t>{16, 2, 2, 3}));
        // An empty question means that all rows have the same number of cells, so there is nothing
        // to ask.
        EXPECT_EQ(raggedRowsQuestion(t), "");
        // Written again at fixed positions, the text cuts into the same cells.
        EXPECT_EQ(cellsOf(cutLines(padColumns(t), columnStarts(t.widths()))), kTable);
    }
    ASSERT_TRUE(isDbfTable(dir / "table.dbf"));
    EXPECT_FALSE(isDbfTable(dir / "comma.csv"));
    const CellTable dbf = readDbfTable(dir / "table.dbf");
    EXPECT_EQ(dbf.names, (std::vector<std::string>{"SPEC", "R1", "R2", "R3"}));
    Rows dbfRows = cellsOf(dbf);
    // The field names are kept apart from the rows, and the first is SPEC and not Species, so the
    // header is put in by hand before comparing.
    dbfRows.insert(dbfRows.begin(), kTable[0]);
    EXPECT_EQ(dbfRows, kTable);

    ASSERT_TRUE(isWorkbook(xlsx));
    EXPECT_EQ(sheetNames(xlsx), (std::vector<std::string>{"Empty", "Table"}));
    // A sheet without rows is read as an empty table and not refused.
    EXPECT_EQ(readSheet(xlsx, 0).rowCount(), 0u);
    const CellTable sheet = readSheet(xlsx, 1);
    EXPECT_EQ(cellsOf(sheet), kTable);
    // Row indexes count from 0 and source lines from 1, so index 4 comes from row 5 of the sheet.
    EXPECT_EQ(sheet.line(4), 5u);
}

// Splitting and cleaning are checked together. Doubled double quotes inside a quoted cell become
// one, but doubled single quotes stay as they are. A quote that is never closed keeps its mark,
// and the delimiter after it does not split. A delimiter at the end gives one more empty cell, and
// two blanks with a blank as delimiter enclose an empty one.
TEST(TableInput, SplitterHonoursQuotesAndCleanArrayStripsOnePair)
{
    const struct {
        const char *line;
        char delimiter;
        std::vector<std::string> cells;
    } cases[] = {
        {"a,b,,c", ',', {"a", "b", "", "c"}},
        {"\"Carex, sp.\",1", ',', {"Carex, sp.", "1"}},
        {"\"say \"\"hi\"\", now\",2", ',', {"say \"hi\", now", "2"}},
        {"'single',\"\"", ',', {"single", ""}},
        {"  x  \t y\t", '\t', {"x", "y", ""}},
        {"a  b", ' ', {"a", "", "b"}},
        {"'it''s'", ';', {"it''s"}},
        {"\"open, never closed", ',', {"\"open, never closed"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> cells = splitDelimited(c.line, c.delimiter);
        CleanArray(cells);
        EXPECT_EQ(cells, c.cells) << c.line;
    }
    // Format 1 has no delimiter, which is given as 0.
    EXPECT_EQ(formatDelimiter(1), 0);
    EXPECT_EQ(formatDelimiter(2), ',');
    EXPECT_EQ(formatDelimiter(3), '\t');
    EXPECT_EQ(formatDelimiter(4), ';');
    EXPECT_EQ(formatDelimiter(5), ' ');
}

TEST(TableInput, RaggedRowsAreListedBeforeTheWizard)
{
    TextLines text;
    text.lines = {"Species,R1,R2", "a,1,2", "b,1", "", "c,1,2,3", "d", "e", "f", "g", "h,1,2"};
    const CellTable t = splitLines(text, ',');
    EXPECT_EQ(raggedRowsQuestion(t), "Not every line holds 3 cells, as line 1 does:\nline 3: 2 cells\n"
                                     "line 5: 4 cells\nline 6: 1 cells\nline 7: 1 cells\nline 8: 1 cells\n"
                                     "Continue ?");
}

TEST(TableInput, InputBeyondTheLimitsIsRefusedWithItsMessage)
{
    ScratchDir dir;
    const std::string tooLong = "Unable to import the file. The maximum line length exceeds 1024 "
                                "characters\nPlease try via Excel import";
    // The long line is the second, so a check of the first line alone would miss it.
    dir.write("long.txt", "Species\n" + std::string(1025, 'x') + "\n");
    // Exactly at the limit, and read without refusal at the end of the test.
    dir.write("exact.txt", std::string(1024, 'x'));
    // One line of 20 MiB without a line end, which must get the same message as a line of 1,025
    // characters.
    dir.write("huge.txt", std::string(20 << 20, 'x'));
    dir.write("utf8.txt", "\xEF\xBB\xBFSpecies\nPotentilla r\xC3\xA9ptans\nFestuca \xC5\x91vina\n");
    dir.write("ansi.txt", "Potentilla r\xE9ptans\n");
    const std::string zipOnly = dir / "nobook.xlsx";
    {
        platform::ZipWriter w(zipOnly);
        w.addBytes("readme.txt", "no workbook here");
        w.commit();
    }
    // The sheet holds no cells, so the refusal has to come from the stated dimension. ADNH is
    // column 20,652: 1 × 17,576 + 4 × 676 + 14 × 26 + 8.
    const std::string wide =
        writeXlsx(dir, "wide.xlsx", R"(<worksheet><dimension ref="A1:ADNH3"/><sheetData/></worksheet>)");
    // Here no dimension is stated and the cell itself goes too far. XFE is column 24 × 676 + 6 ×
    // 26 + 5 = 16,385, one past the limit.
    const std::string wideCell = writeXlsx(
        dir, "widecell.xlsx",
        R"(<worksheet><sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData></worksheet>)");
    // Row 1,048,577 is likewise one past the last row.
    const std::string tall = writeXlsx(
        dir, "tall.xlsx",
        R"(<worksheet><sheetData><row r="1048577"><c r="A1048577"><v>1</v></c></row></sheetData></worksheet>)");
    // The cell is in the second row and column, so its name B2 in the message shows that the
    // position comes from the reference.
    const std::string accent =
        writeXlsx(dir, "accent.xlsx",
                  R"(<worksheet><sheetData><row r="2"><c r="B2" t="inlineStr"><is><t>Festuca )"
                  "\xC5\x91"
                  R"(vina</t></is></c></row></sheetData></worksheet>)");

    const struct {
        const char *name;
        std::function<void()> read;
        std::string message;
    } cases[] = {
        {"lineOf1025", [&] { readTextLines(dir / "long.txt"); }, tooLong},
        {"line20MiB", [&] { readTextLines(dir / "huge.txt"); }, tooLong},
        {"missingFile", [&] { readTextLines(dir / "none.txt"); },
         "Unable to open file '" + dir / "none.txt" + "'"},
        {"utf8WithoutOem", [&] { readTextLines(dir / "utf8.txt"); },
         "Unable to import '" + dir / "utf8.txt" +
             "'; line 3 holds the character U+0151, which the code page cannot hold"},
        {"sheetOf20000Columns", [&] { readSheet(wide, 1); },
         "Unable to import '" + wide + "'; sheet 'Table': it has more than 16,384 columns"},
        {"cellPastTheLastColumn", [&] { readSheet(wideCell, 1); },
         "Unable to import '" + wideCell + "'; sheet 'Table': it has more than 16,384 columns"},
        {"rowPastTheLast", [&] { readSheet(tall, 1); },
         "Unable to import '" + tall + "'; sheet 'Table': it has more than 1,048,576 rows"},
        {"zipWithoutWorkbook", [&] { sheetNames(zipOnly); },
         "Unable to import '" + zipOnly + "'; no workbook in the archive"},
        {"cellWithoutOem", [&] { readSheet(accent, 1); },
         "Unable to import '" + accent +
             "'; sheet 'Table': its cell B2 holds the character U+0151, which the code page cannot hold"},
        {"notADbf", [&] { readDbfTable(dir / "ansi.txt"); }, "Error processing Dbase file ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = refusal(c.read);
        // Only the beginning is compared, as the dBASE message goes on with details after its
        // bracket. A shorter text, such as the one for accepted input, still fails.
        EXPECT_EQ(got.substr(0, c.message.size()), c.message);
    }
    // At the limit, and a character OEM holds, are read.
    EXPECT_EQ(readTextLines(dir / "exact.txt").longest, 1024u);
    // Without a byte-order mark the bytes are taken as ANSI and turned into OEM: é goes from E9 to
    // 82.
    EXPECT_EQ(readTextLines(dir / "ansi.txt").lines, (std::vector<std::string>{"Potentilla r\x82ptans"}));
}
