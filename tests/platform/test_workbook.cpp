// The workbook readers: a hand-typed .xlsx package (two sheets, shared and rich-text
// strings, a date-formatted cell, a formula with its cached value, booleans, inline text),
// the cell-text rules, the format test by first bytes, and hostile packages.
#include <gtest/gtest.h>

#include <map>

#include "platform/workbook.h"
#include "platform/xlsx_reader.h"
#include "platform/zip_archive.h"
#include "scratch.h"
#include "support/command_output.h"
#include "xbase/error.h"

using namespace platform;

namespace
{

// Collects what a reader delivers, with rows and columns counted from 0. Cells that are not
// reported do not appear in the map, so comparing the whole map also catches cells too many.
struct Grid : SheetSink {
    uint32_t rows = 0, columns = 0;
    std::map<std::pair<uint32_t, uint32_t>, std::string> cells;
    void size(uint32_t r, uint32_t c) override { rows = r, columns = c; }
    // The view is copied into a string of its own, so the grid does not depend on how long the
    // reader keeps its buffer.
    void cell(uint32_t r, uint32_t c, std::string_view text) override { cells[{r, c}] = std::string(text); }
    // Gives an empty text for a cell that was not delivered, the same as for one delivered empty.
    // Compare cells directly where the difference matters.
    std::string at(uint32_t r, uint32_t c) const
    {
        const auto it = cells.find({r, c});
        return it == cells.end() ? "" : it->second;
    }
};

// The entry point of the package: a reader finds the workbook part through this relationship.
const char *kRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";

// The sheet order is crossed with the ids on purpose: "Notes" comes first but has rId2, and
// "Relevés" comes second with rId1. A reader that paired sheets and files by position instead of
// by r:id would swap them.
std::string workbookXml(bool date1904)
{
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr date1904=")") +
           (date1904 ? "1" : "0") + R"("/>
<sheets><sheet name="Notes" sheetId="1" r:id="rId2"/><sheet name="Relevés" sheetId="2" r:id="rId1"/></sheets>
</workbook>)";
}

// Holds both ways of writing a target: "worksheets/data.xml" is relative to the workbook's folder
// xl/, while "/xl/worksheets/notes.xml" starts at the root of the package.
const char *kWorkbookRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/data.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/notes.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)";

// Cells refer to these by position from 0. String 1 is made of two formatted runs that join to
// "Carex nigra", the space kept by xml:space, and its phonetic guide must not get into the text.
// String 2 is outside ASCII and Latin-1.
const char *kShared = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<si><t>Species</t></si>
<si><r><rPr><b/></rPr><t>Carex</t></r><r><t xml:space="preserve"> nigra</t></r><rPh sb="0" eb="1"><t>phonetic</t></rPh></si>
<si><t>Ő</t></si>
</sst>)";

// Style 1 a built-in date (14), style 2 a custom date code, style 3 a custom number code
// whose quoted text holds a "d".
const char *kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="[$-409]yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="0.0&quot; dm&quot;"/></numFmts>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs>
</styleSheet>)";

// Has gaps and shortcuts: B1 is absent, row 3 is absent, and three cells of row 4 have no
// reference and take the column after the one before, B to D. The two formulas carry their cached
// values 5 and "xy", which are read instead of being calculated.
const char *kData = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<dimension ref="A1:D4"/>
<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>R2</t></is></c></row>
<row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>2.5</v></c><c r="C2"><f>B2*2</f><v>5</v></c><c r="D2" s="3"><v>0.30000000000000004</v></c></row>
<row r="4"><c r="A4" s="1"><v>45000</v></c><c s="2"><v>45000.75</v></c><c t="b"><v>1</v></c><c t="str"><f>"x"&amp;"y"</f><v>xy</v></c></row>
</sheetData></worksheet>)";

// Has no dimension element, so a reader cannot count on one. An error cell gives its code as text.
const char *kNotes = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="b"><v>0</v></c><c r="C1" t="e"><v>#N/A</v></c></row>
</sheetData></worksheet>)";

// Writes each part as an entry of a zip file. commit comes before the path is returned, so the
// caller gets a finished package.
std::string writeXlsx(const ScratchDir &dir, const std::string &name,
                      std::map<std::string, std::string> parts)
{
    ZipWriter w(dir / name);
    for (const auto &[entry, bytes] : parts)
        w.addBytes(entry, bytes);
    w.commit();
    return dir / name;
}

// Returns a new map at every call, so a test can replace or remove one part and leave the rest of
// the package valid.
std::map<std::string, std::string> standardParts(bool date1904 = false)
{
    return {{"_rels/.rels", kRels},
            {"xl/workbook.xml", workbookXml(date1904)},
            {"xl/_rels/workbook.xml.rels", kWorkbookRels},
            {"xl/sharedStrings.xml", kShared},
            {"xl/styles.xml", kStyles},
            {"xl/worksheets/data.xml", kData},
            {"xl/worksheets/notes.xml", kNotes}};
}

} // namespace

TEST(Workbook, XlsxSheetsGiveTheirCellsAsDisplayedTexts)
{
    ScratchDir dir;
    const std::string path = writeXlsx(dir, "table.xlsx", standardParts());
    EXPECT_EQ(workbookKind(path), WorkbookKind::Xlsx);
    auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetNames(), (std::vector<std::string>{"Notes", "Relevés"}));
    Grid g;
    // Sheets are numbered from 0 in the order of sheetNames, so 1 is "Relevés", which leads
    // through rId1 to kData.
    book->readSheet(1, g);
    EXPECT_EQ(g.rows, 4u);
    EXPECT_EQ(g.columns, 4u);
    // Row 2, the sheet's third, has no entries, nor has the cell at 0, 1. Both cells with a date
    // style give the same day, since the .75 is a time and is dropped. The 0.30000000000000004
    // stays a number: the "d" in its format is quoted text, not a day.
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "Species"}, {{0, 2}, "R2"},  {{1, 0}, "Carex nigra"}, {{1, 1}, "2.5"},
        {{1, 2}, "5"},       {{1, 3}, "0.3"}, {{3, 0}, "15/03/2023"},  {{3, 1}, "15/03/2023"},
        {{3, 2}, "TRUE"},    {{3, 3}, "xy"}};
    EXPECT_EQ(g.cells, expected);
    Grid notes;
    book->readSheet(0, notes);
    EXPECT_EQ(notes.at(0, 0), "Ő");
    EXPECT_EQ(notes.at(0, 1), "FALSE");
    EXPECT_EQ(notes.at(0, 2), "#N/A");
}

TEST(Workbook, Date1904CountsFromItsOwnEpoch)
{
    ScratchDir dir;
    auto book = openWorkbook(writeXlsx(dir, "mac.xlsx", standardParts(true)));
    Grid g;
    book->readSheet(1, g);
    // Day 0 lies 1462 days later than in the 1900 system, so the same 45000 moves from 15/03/2023
    // to 16/03/2027.
    EXPECT_EQ(g.at(3, 0), "16/03/2027"); // 45000 days after 1904-01-01
}

TEST(Workbook, CellTexts)
{
    // Numbers are rounded to 15 significant digits and written out without an exponent: 0.1 + 0.2
    // loses its binary remainder, 123456789012345678 ends in zeros after the fifteenth digit, and
    // 1e-7 gets all its decimals. Negative zero loses its sign.
    const struct {
        double value;
        const char *text;
    } numbers[] = {{2.5, "2.5"},
                   {100, "100"},
                   {0.1 + 0.2, "0.3"},
                   {-0.0, "0"},
                   {1e-7, "0.0000001"},
                   {123456789012345678.0, "123456789012346000"},
                   {1.0 / 3, "0.333333333333333"},
                   {65024, "65024"}};
    for (const auto &c : numbers)
        EXPECT_EQ(workbookNumber(c.value), c.text) << c.value;
    // In the 1900 system serial 60 is 29 February 1900, a day that did not exist but that
    // spreadsheets count; without it, every serial from 61 on would be one day off. The fraction
    // is cut, not rounded: 45000.9 is still the 15th. With date1904, day 0 is 1 January 1904, and
    // 1461 days are four years with one leap day.
    const struct {
        double serial;
        bool date1904;
        const char *text;
    } dates[] = {{1, false, "01/01/1900"},  {59, false, "28/02/1900"},      {60, false, "29/02/1900"},
                 {61, false, "01/03/1900"}, {45000.9, false, "15/03/2023"}, {0, true, "01/01/1904"},
                 {1461, true, "01/01/1908"}};
    for (const auto &c : dates)
        EXPECT_EQ(workbookDate(c.serial, c.date1904), c.text) << c.serial;
    EXPECT_EQ(isoToWorkbookDate("2023-03-15"), "15/03/2023");
    EXPECT_EQ(isoToWorkbookDate("2023-03-15 10:00:00"), "15/03/2023");
}

TEST(Workbook, FormatIsToldByTheFirstBytes)
{
    ScratchDir dir;
    // Names and contents contradict each other here: plain text called .xlsx, and the OLE2
    // signature, padded to 512 bytes, in a .txt.
    dir.write("looks.xlsx", "Species;R1\n");
    dir.write("ole.txt", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
    EXPECT_EQ(workbookKind(dir / "looks.xlsx"), WorkbookKind::None);
    EXPECT_EQ(workbookKind(dir / "ole.txt"), WorkbookKind::Xls);
    // A missing file is simply no workbook; asking for the kind does not throw.
    EXPECT_EQ(workbookKind(dir / "missing"), WorkbookKind::None);
    try {
        openWorkbook(dir / "looks.xlsx");
        // FAIL returns from the test and throws nothing, so the handler below does not swallow it.
        FAIL();
    } catch (const xbase::Error &e) {
        EXPECT_EQ(e.kind(), xbase::ErrorKind::CorruptFile);
    }
    // A broken OLE2 file is refused by libfreexl, not read.
    EXPECT_THROW(openWorkbook(dir / "ole.txt"), xbase::Error);
}

TEST(Workbook, HostilePackagesAreRefusedAsCorrupt)
{
    // Each case spoils one part of a valid package. The document type is refused as such, so its
    // nested entities, each multiplying the one before, are not expanded. "badShared" asks for
    // string 7 where there are three, "1A" has row and column the wrong way round, and "1,5" must
    // be an error, not 1.
    const struct {
        const char *name;
        const char *part; // replaced, or removed when bytes is null
        const char *bytes;
        const char *message;
    } cases[] = {
        {"noWorkbook", "xl/workbook.xml", nullptr, "no workbook"},
        {"doctype", "xl/sharedStrings.xml",
         R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><sst><si><t>&b;</t></si></sst>)",
         "document type"},
        {"notXml", "xl/worksheets/data.xml", "<worksheet><sheetData><row>", "not well-formed"},
        {"badShared", "xl/worksheets/data.xml",
         R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>7</v></c></row></sheetData></worksheet>)",
         "shared string"},
        {"badReference", "xl/worksheets/data.xml",
         R"(<worksheet><sheetData><row r="1"><c r="1A" t="s"><v>0</v></c></row></sheetData></worksheet>)",
         "cell reference"},
        {"badNumber", "xl/worksheets/data.xml",
         R"(<worksheet><sheetData><row r="1"><c r="A1"><v>1,5</v></c></row></sheetData></worksheet>)",
         "bad number"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        auto parts = standardParts();
        if (c.bytes)
            parts[c.part] = c.bytes;
        else
            parts.erase(c.part);
        const std::string path = writeXlsx(dir, "bad.xlsx", parts);
        // Opening and reading stand in one try, as a fault may show up at either step; the caller
        // has to see CorruptFile both ways.
        try {
            auto book = openWorkbook(path);
            Grid g;
            book->readSheet(1, g);
            FAIL() << "read";
        } catch (const xbase::Error &e) {
            EXPECT_EQ(e.kind(), xbase::ErrorKind::CorruptFile);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Workbook, XlsSheetsFromAnIndependentWriter)
{
    ScratchDir dir;
    const std::string path = dir / "table.xls";
    // The script's error output is joined to its normal output, so the message below shows why it
    // failed.
    const auto made = test_support::runCommand("/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) +
                                               "/platform/make_xls.py '" + path + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(workbookKind(path), WorkbookKind::Xls);
    auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetNames(), (std::vector<std::string>{"Notes", "Table"}));
    Grid g;
    book->readSheet(1, g);
    // Formats as in the .xlsx test: a whole number without decimals, a date as day, month and
    // year, and text in UTF-8, where C5 91 is one letter. The cell at 3, 1 is empty in the sheet
    // and must not be reported.
    const std::map<std::pair<uint32_t, uint32_t>, std::string> expected = {
        {{0, 0}, "Species"},   {{0, 1}, "R1"}, {{1, 0}, "Carex nigra"},          {{1, 1}, "2.5"},
        {{2, 0}, "Poa annua"}, {{2, 1}, "3"},  {{3, 0}, "Festuca \xC5\x91vina"}, {{3, 2}, "15/03/2023"}};
    EXPECT_EQ(g.cells, expected);
}
