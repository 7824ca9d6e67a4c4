// The SYNTAX 5 and SYN-TAX 2000 files and the TAXAL file: files typed from the layouts, the
// cell values (capped at 99, a small cover that stays present), the label files' line ends,
// and cancelled runs that keep the user's files.
#include "matrix_env.h"

#include "core/cover.h"
#include "export/syntax.h"

#include <ctime>

using namespace export_test;
using exporting::SyntaxInfo;
using exporting::TaxalInfo;

namespace
{

// Both overloads of run() write into env.out() and share the fixture's meter and cancel flag.
// Neither resets them, so what one run leaves in cancel is still there for the next.
class Syntax : public MatrixExport
{
  protected:
    bool run(SyntaxInfo &info)
    {
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_SYNTAX(r, info);
    }
    bool run(TaxalInfo &info)
    {
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_TAXAL(r, info);
    }
    static std::string today()
    {
        const std::time_t now = std::time(nullptr);
        char text[16];
        std::strftime(text, sizeof text, "%d/%m/%Y", std::localtime(&now));
        return text;
    }
};

} // namespace

TEST_F(Syntax, FilesOfBothFormats)
{
    SyntaxInfo info;
    ASSERT_TRUE(run(info));
    // Relevés are the rows and species the columns, each cell three wide, with 0 for an absent
    // species. Labels take eight characters each and run on without a separator: "    12  " and "
    // 345  " make up the one line of releves.syn.
    EXPECT_EQ(file("matrix.syn"), ExportEnv::crlf({"  3  1  0", "  2  0 88"}));
    EXPECT_EQ(file("species.syn"), ExportEnv::crlf({"QUERROB1CORYAVE4FAGUSYL6"}));
    EXPECT_EQ(file("releves.syn"), ExportEnv::crlf({"    12     345  "}));
    EXPECT_EQ(file("info.syn"),
              ExportEnv::crlf({"Numbers of columns : 3    (Species)", "Numbers of rows    : 2    (Releves)",
                               "", "Cover values: Percentages"}));

    SyntaxInfo y2000;
    y2000.e2Matrix = "matrix.dat";
    y2000.e3Species = "columns.lab";
    y2000.e4Releves = "rows.lab";
    // Format 2 writes no info file, so this name must not turn up in the folder. The counts stand
    // in the matrix file instead, as "2 3" for two relevés and three species, and at the head of
    // each label file.
    y2000.e5Info = "never.syn";
    y2000.e6Values = 3;
    y2000.e7Format = 2;
    ASSERT_TRUE(run(y2000));
    EXPECT_EQ(file("matrix.dat"), ExportEnv::crlf({"Export from Plotwise created on " + today(), "2 3",
                                                   "  1  1  0", "  1  0  1"}));
    EXPECT_EQ(file("columns.lab"), ExportEnv::crlf({"3", "QUERROB1", "CORYAVE4", "FAGUSYL6", ""}));
    EXPECT_EQ(file("rows.lab"), ExportEnv::crlf({"2", "    12  ", "   345  ", ""}));
    EXPECT_FALSE(std::filesystem::exists(env.out() + "never.syn"));
}

TEST_F(Syntax, CellValues)
{
    // 27 species of 1 %, one of 120 % on the number scale, one of 0.3 % (Domin "1").
    std::vector<Row> many;
    for (int s = 1; s <= 27; ++s)
        many.push_back({s, "r", 1});
    env.database(
        "Cells",
        {{1, many, {}, "01"}, {2, {{1, core::WORD2BIN(120), 1}}, {}, "98"}, {3, {{1, "1", 1}}, {}, "08"}});
    struct Case {
        std::vector<std::pair<long, std::string>> selection;
        int values;
        std::vector<std::string> matrix;
    };
    // A matrix line holds 26 cells of three characters, so the 27th species goes to a line of its
    // own. Under choice 1 the 120 is cut to 99, under choice 2 it becomes 9; the 0.3 gives 1 under
    // all three choices instead of vanishing as 0. In the last case relevé 2 is written before 3
    // although 3 was selected first.
    const std::vector<Case> cases = {
        {{{1, "Cells"}}, 1, {rep("  1", 26), "  1"}},
        {{{2, "Cells"}}, 1, {" 99"}},
        {{{2, "Cells"}}, 2, {"  9"}},
        {{{3, "Cells"}}, 1, {"  1"}},
        {{{3, "Cells"}}, 2, {"  1"}},
        {{{3, "Cells"}}, 3, {"  1"}},
        {{{3, "Cells"}, {2, "Cells"}}, 1, {" 99", "  1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection.front().first << " values " << c.values);
        env.select(c.selection);
        SyntaxInfo info;
        info.e6Values = c.values;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(file("matrix.syn"), ExportEnv::crlf(c.matrix));
    }
    env.select({{1, "Cells"}});
    SyntaxInfo info;
    ASSERT_TRUE(run(info));
    // The count is padded to five characters, so "(Species)" keeps its column for 3 and for 27.
    // The 37 characters are 35 of text and the line end.
    EXPECT_EQ(file("info.syn").substr(0, 37), "Numbers of columns : 27   (Species)\r\n");
}

TEST_F(Syntax, LabelFilesOfTenCodesEndWithAnEmptyLineWhenFull)
{
    for (const int n : {20, 25}) {
        SCOPED_TRACE(n);
        std::vector<Row> rows;
        for (int s = 101; s < 101 + n; ++s)
            rows.push_back({s, "r", 0});
        env.database("Codes" + std::to_string(n), {{1, rows, {}, "01"}});
        env.select({{1, "Codes" + std::to_string(n)}});
        SyntaxInfo info;
        ASSERT_TRUE(run(info));
        // Ten labels of eight characters fill a line. Both counts give three line ends, hence the
        // 3 * 2 bytes: 20 codes make 160 + 6 = 166, and 25 make 200 + 6 = 206.
        const std::string text = file("species.syn");
        EXPECT_EQ(text.substr(0, 16), "  101     102   ");
        // 20 codes: two full lines, then the empty one; 25: two full lines and one of five.
        EXPECT_EQ(text.size(), size_t(n) * 8 + 3 * 2);
        EXPECT_TRUE(text.ends_with(n == 20 ? "  119     120   \r\n\r\n" : "  124     125   \r\n")) << text;
    }
}

TEST_F(Syntax, CancelReplacesNothing)
{
    // The files exist beforehand with known text, so one that was truncated, replaced or deleted
    // shows up in the comparison after the two runs.
    for (const char *f : {"matrix.syn", "species.syn", "releves.syn", "info.syn", "pwexport.tax"})
        std::ofstream(env.out() + f) << "earlier";
    meter.cancelFlag = &cancel;
    meter.cancelAt = 1;
    SyntaxInfo info;
    EXPECT_FALSE(run(info));
    TaxalInfo taxal;
    EXPECT_FALSE(run(taxal));
    for (const char *f : {"matrix.syn", "species.syn", "releves.syn", "info.syn", "pwexport.tax"})
        EXPECT_EQ(file(f), "earlier") << f;
}

TEST_F(Syntax, TaxalFiles)
{
    env.database("Beta", {{12, {{1, "1", 1}, {77, "2", 1}}, {}, "01"}});
    struct Case {
        std::vector<std::pair<long, std::string>> selection;
        int values, labels;
        std::string title;
        std::vector<std::string> file;
    };
    // Each species line carries one value per relevé, then the label and a letter that follows the
    // value choice: i for 1, o for 2, b for 3. Only the last line closes with "@". Relevé 99 is
    // selected in the first case but neither counted nor listed. Species 77 comes out as its
    // number between asterisks.
    const std::vector<Case> cases = {
        {{{12, "Alpha"}, {99, "Alpha"}, {345, "Alpha"}},
         3,
         1,
         "T",
         {"T", "2 releves and 3 species", "*", "R_000012", "R_000345", "@", "1,1,QUERROB1,b",
          "1,0,CORYAVE4,b", "0,1,FAGUSYL6,b,@"}},
        {{{12, "Alpha"}, {345, "Alpha"}},
         1,
         2,
         "",
         {"", "2 releves and 3 species", "*", "R_000012", "R_000345", "@", "3,2,Quercus robur-t1,i",
          "1,0,Corylus avellana-s1,i", "0,88,Fagus sylvatica-hl,i,@"}},
        {{{12, "Beta"}},
         2,
         1,
         "Ordinal",
         {"Ordinal", "1 releves and 2 species", "*", "R_000012", "@", "3,QUERROB1,o", "6,*   77*,o,@"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        env.select(c.selection);
        TaxalInfo info;
        info.e3Values = c.values;
        info.e4Labels = c.labels;
        info.e5Title = c.title;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(file("pwexport.tax"), ExportEnv::crlf(c.file));
    }
}
