// Tables made from dictionary data: MakeDbf from dictionary rows, the conversion of an old
// cover-scale table, and the text sources the default dictionary ships as, whose bad lines
// are refused naming the file and the offset.
#include "core/test_dict_env.h"

#include <fstream>

namespace
{

using namespace dict_test;

// Binary mode keeps the bytes as given, so the CRLF line ends and the byte offsets the tests
// expect stay unchanged. The path is returned so that a call can stand where a path is needed.
std::string writeText(const std::string &path, const std::string &text)
{
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before a caller opens it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// MakeDbf adds .dbf when the name lacks it, and its third argument limits how many rows become
// fields; without it all rows are taken.
TEST(DictTables, MakeDbfTakesTheFirstRows)
{
    DictEnv t;
    // After the leading number a row holds field name, type, width and decimals. The second row
    // has a trailing blank in its name and a small n as type, and must still give the field AREA
    // of type N.
    const std::vector<core::DictRow> rows = {
        {Value::number(2), Value::character("RELEVE_NR"), Value::character("N"), Value::number(6),
         Value::number(0)},
        {Value::number(2), Value::character("AREA "), Value::character("n"), Value::number(7),
         Value::number(1)},
        {Value::number(2), Value::character("NOTE"), Value::character("C"), Value::number(300),
         Value::number(0)},
    };
    const std::string folder = t.env.root.path();
    ASSERT_TRUE(t.g().MakeDbf(folder + "two", rows, 2));
    EXPECT_EQ(xbase::DbfTable::open(folder + "two.dbf")->dbStruct(),
              (xbase::DbStruct{{"RELEVE_NR", 'N', 6, 0}, {"AREA", 'N', 7, 1}}));
    ASSERT_TRUE(t.g().MakeDbf(folder + "all.dbf", rows));
    EXPECT_EQ(xbase::DbfTable::open(folder + "all.dbf")->dbStruct().back(),
              (xbase::FieldDef{"NOTE", 'C', 300, 0}));
    // A row the table engine refuses makes no table.
    const std::vector<core::DictRow> bad = {
        {Value::number(2), Value::character("X"), Value::character("Q"), Value::number(3), Value::number(0)}};
    EXPECT_FALSE(t.g().MakeDbf(folder + "bad", bad));
    EXPECT_FALSE(std::filesystem::exists(folder + "bad.dbf"));
}

// The old layout has one DEC column beside each SCH column. The conversion carries DECn over as
// MEANn and makes room for 40 classes, although this source has two.
TEST(DictTables, ConvertSchalenMakesTheFourFieldLayout)
{
    DictEnv t;
    const std::string folder = t.env.root.path();
    core::TableSource old{"schalen",
                          {{"CODE", 'C', 2, 0},
                           {"DESCRIPTIO", 'C', 30, 0},
                           {"IDENTITY", 'C', 10, 0},
                           {"SCH1", 'C', 2, 0},
                           {"DEC1", 'N', 5, 1},
                           {"SCH2", 'C', 2, 0},
                           {"DEC2", 'N', 5, 1}},
                          {{Value::character("01"), Value::character("Two classes"), Value::character("id"),
                            Value::character("\x01\xFF"), Value::number(2.5, 5, 1), Value::character("5"),
                            Value::number(88, 5, 1)}}};
    core::writeTableSource(old, folder);
    ASSERT_TRUE(core::CONVERTSCHALEN(folder + "schalen"));
    EXPECT_FALSE(std::filesystem::exists(folder + "schalen__.dbf"));
    auto table = xbase::DbfTable::open(folder + "schalen.dbf");
    // Three leading fields and 40 groups of four make 163. SCHn stands at index 3 + 4 * (n - 1)
    // with MEANn right after it, so index 162 is the last field of group 40.
    ASSERT_EQ(table->fieldCount(), 3 + 4 * 40);
    EXPECT_EQ(table->field(3).name, "SCH1");
    EXPECT_EQ(table->field(4).name, "MEAN1");
    EXPECT_EQ(table->field(162).name, "MAX40");
    ASSERT_EQ(table->recCount(), 1u);
    table->go(1);
    // The text has 11 characters and the field 30, hence the 19 blanks.
    EXPECT_EQ(table->get("DESCRIPTIO").str(), std::string("Two classes") + std::string(19, ' '));
    EXPECT_EQ(table->raw(table->fieldIndex("SCH1")), "\x01\xFF"); // packed bytes kept
    EXPECT_EQ(table->get("MEAN1").num(), 2.5);
    EXPECT_EQ(table->get("MEAN2").num(), 88);
    // The old table has no minimum to carry over, so the new field reads as 0.
    EXPECT_EQ(table->get("MIN1").num(), 0);
    // The handle is given up before the converter gets the same file again.
    table->close();
    // A table already in the four-field layout is left alone.
    EXPECT_FALSE(core::CONVERTSCHALEN(folder + "schalen"));
    EXPECT_FALSE(core::CONVERTSCHALEN(folder + "missing"));
}

// Header cells read name:type:width:decimals. L and D need no width and get 1 and 8. The comment
// line and the empty line give no row, and the CR before each line feed is not part of the last
// cell.
TEST(DictTables, TextSourceRoundTrip)
{
    DictEnv t;
    const std::string folder = t.env.root.path();
    const std::string path = writeText(folder + "mixed.tsv", "# comment\r\n"
                                                             "CODE:C:4\tN:N:6:2\tOK:L\tDAY:D\r\n"
                                                             "\r\n"
                                                             " ab\t-1.25\tT\t20240229\r\n"
                                                             "x\r\n");
    const core::TableSource source = core::readTableSource(path);
    EXPECT_EQ(source.name, "mixed");
    EXPECT_EQ(
        source.structure,
        (xbase::DbStruct{{"CODE", 'C', 4, 0}, {"N", 'N', 6, 2}, {"OK", 'L', 1, 0}, {"DAY", 'D', 8, 0}}));
    ASSERT_EQ(source.rows.size(), 2u);
    core::writeTableSource(source, folder);
    auto table = xbase::DbfTable::open(folder + "mixed.dbf");
    table->go(1);
    // The leading blank of the cell belongs to the value; the field is only padded on the right to
    // its width of 4.
    EXPECT_EQ(table->get(0).str(), " ab ");
    EXPECT_EQ(table->get(1).num(), -1.25);
    EXPECT_TRUE(table->get(2).logical());
    EXPECT_EQ(xbase::DToS(table->get(3).dateValue()), "20240229");
    table->go(2);
    EXPECT_EQ(table->get(0).str(), "x   ");
    // The second line ends after its first cell. The raw bytes are compared because a blank number
    // and a stored 0 could look the same once converted.
    EXPECT_EQ(table->raw(1), "      "); // blank, not 0
    // Without this the loop below would also pass on an empty folder.
    EXPECT_TRUE(std::filesystem::is_empty(folder) == false);
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find('~'), std::string::npos) << "work file left";
}

TEST(DictTables, BadTextSourcesNameFileAndOffset)
{
    struct Case {
        const char *what;
        std::string text;
        int64_t offset;
    };
    // A header fault is reported at the start of the header, here 0, and a cell fault at the start
    // of its line, not at the cell. For 12x that is 6 bytes of header plus 4 of comment, so 10. A
    // file without a header is reported at its end, 17.
    const std::vector<Case> cases = {
        {"no header", "# only a comment\n", 17},
        {"type unknown", "CODE:X:2\n", 0},
        {"width missing", "CODE:C\n", 0},
        {"field name too long", "ABCDEFGHIJK:C:2\n", 0},
        {"character field too wide", "CODE:C:255\n", 0},
        {"decimals not below width", "N:N:3:3\n", 0},
        {"too many cells", "CODE:C:2\nab\tcd\n", 9},
        {"text longer than its field", "CODE:C:2\nabc\n", 9},
        {"not a number", "N:N:4\n# c\n12x\n", 10},
        {"not a logical", "OK:L\nY\n", 5},
        {"not a date", "DAY:D\n20241301\n", 6},
    };
    DictEnv t;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeText(t.env.root.path() + "bad.tsv", c.text);
        try {
            core::readTableSource(path);
            // Reached only when the source was accepted. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const xbase::Error &e) {
            EXPECT_EQ(e.kind(), xbase::ErrorKind::CorruptFile);
            EXPECT_EQ(e.file(), path);
            EXPECT_EQ(e.offset(), c.offset);
        }
    }
}

// A first run stopped half-way is completed by the next: tables made are kept, files.dbf
// comes last, and a bad source is reported without leaving a files.dbf behind.
TEST(DictTables, InstallCompletesAnInterruptedRun)
{
    DictEnv t;
    const std::string sources = t.env.root.path() + "sources/";
    std::filesystem::create_directories(sources);
    writeText(sources + "files.tsv", "FILE_NR:N:2:0\tFILE_NAME:C:8\n1\tdbasedic\n");
    writeText(sources + "dbasedic.tsv", "FILE_NR:N:2:0\tFIELD_NAME:C:10\n1\tFILE_NR\n");
    // The cell has three characters for a field of two, so this source stops the first run.
    writeText(sources + "zlist.tsv", "CODE:C:2\nabc\n");
    EXPECT_FALSE(core::installDefaultDictionary(t.popup(), sources));
    ASSERT_EQ(t.scripted().texts("alert").size(), 1u);
    EXPECT_NE(t.scripted().texts("alert")[0].find("zlist.tsv"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(t.popup() + "dbasedic.dbf"));
    // The missing files.dbf is what shows that the installation is not complete, although
    // dbasedic.dbf already exists.
    EXPECT_FALSE(std::filesystem::exists(t.popup() + "files.dbf"));

    writeText(sources + "zlist.tsv", "CODE:C:2\nab\n");
    // Taken between the two runs: an unchanged time afterwards shows that the second run kept this
    // table instead of making it again.
    const auto made = std::filesystem::last_write_time(t.popup() + "dbasedic.dbf");
    EXPECT_TRUE(core::installDefaultDictionary(t.popup(), sources));
    EXPECT_EQ(std::filesystem::last_write_time(t.popup() + "dbasedic.dbf"), made);
    EXPECT_TRUE(std::filesystem::exists(t.popup() + "files.dbf"));
    EXPECT_TRUE(std::filesystem::exists(t.popup() + "zlist.dbf"));
}

} // namespace
