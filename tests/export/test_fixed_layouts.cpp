// The fixed text layouts: TABELKOP's header lines and running numbers, FLORON's two files
// with the overwrite questions and "Klaar!", the EVVEGETA project file (its heading lines,
// items, species classes and the refusal without old codes), and the KRZ job's table.
#include "matrix_env.h"

#include "database/jobs.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/fixed_layouts.h"
#include "platform/profile_file.h"

using namespace export_test;

namespace
{

// Each layout test below runs one cycle: fill a database, select relevés by number and database
// name, run the export into env.out() and compare the whole result file with literal text. The
// comparison is exact, so a change of one blank in a column shows up as a failure.
class FixedLayouts : public MatrixExport
{
  protected:
    // The folder carries the lower-cased database name: "Veg" gives veg/ under the password
    // folder. The closing slash lets a file name be appended directly.
    std::string folderOf(const std::string &db) { return env.access().cLocPwDir + xbase::Lower(db) + "/"; }
    // Remarks beyond the header's 56 characters go to remarks.dbf in pieces of 25.
    void addRemarks(const std::string &db, long nr, const std::string &text)
    {
        // The table is opened, not created, so the database must be there before this is called.
        // The first 56 characters are left for the caller to put in the header's REMARKS; a text
        // of 56 or fewer adds no record. A text of 100 gives two: 25 characters from position 56
        // and the last 19 from 81.
        auto rem = xbase::DbfTable::open(folderOf(db) + "remarks.dbf", {false, false});
        for (size_t at = 56; at < text.size(); at += 25) {
            rem->appendBlank();
            rem->put("RELEVE_NR", Value::number(double(nr), 6));
            rem->put("REMARKS", Value::character(text.substr(at, 25)));
        }
        rem->close();
    }
};

// Header fields of the layouts the test dictionary lacks.
DbShape kopShape()
{
    DbShape shape;
    shape.extraHab = {{"COV_TOTAL", 'N', 3, 0}, {"COV_TREES", 'N', 3, 0}, {"REFERENCE", 'C', 6, 0},
                      {"TABLE_NR", 'C', 6, 0},  {"NR_IN_TAB", 'C', 3, 0}, {"DATE", 'C', 8, 0},
                      {"SYNTAXON", 'C', 7, 0},  {"SURF_AREA", 'N', 8, 2}, {"INCLINATIO", 'C', 2, 0}};
    return shape;
}

// One relevé with nearly all header columns filled. The expected lines of several tests are
// spelled out from these values, so changing one here means changing those literals too.
std::map<std::string, Value> kopFields()
{
    return {{"REFERENCE", Value::character("R1")},
            {"TABLE_NR", Value::character("T7")},
            {"NR_IN_TAB", Value::character("4")},
            {"DATE", Value::character("19970612")},
            {"AUTHOR", Value::character("0002")},
            {"SYNTAXON", Value::character("16AA01")},
            {"SURF_AREA", Value::number(12.5, 8, 2)},
            {"EXPOSITION", Value::character("NNE")},
            {"INCLINATIO", Value::character("15")},
            {"ALTITUDE", Value::character("120")},
            {"COV_TOTAL", Value::number(85, 3)},
            {"F16", Value::character("85")},
            {"F18", Value::character("7")}};
}

} // namespace

// Relevé 1 has no species. With e3ExcludeEmpty it is dropped and relevé 2 moves up to running
// number 1; without it the three relevés are numbered 1, 2 and 3. The number thus counts lines
// written, not places in the selection.
TEST_F(FixedLayouts, TabelkopRunningNumbersStayConsecutive)
{
    env.database(
        "Kop",
        {{1, {}, {}, "01"}, {2, {{1, "1", 1}, {2, "r", 4}}, kopFields(), "01"}, {3, {{1, "+", 1}}, {}, "01"}},
        kopShape());
    env.select({{1, "Kop"}, {2, "Kop"}, {3, "Kop"}});
    // The columns are relevé number (6), REFERENCE (6), TABLE_NR (6), NR_IN_TAB (3), the year's
    // last two digits, the cover scale, the author (20), SYNTAXON (7), SURF_AREA (6), exposure
    // (3), slope (2) and altitude (4). Near the end comes the number of species, 2 here, before
    // the area is repeated.
    const std::string two =
        "     2R1    T7    4  9701" + pad("0002", 20) + "16AA01   12.5NNE15120  85     7          2  12.5";
    // A relevé without header values keeps every column: texts become blanks of the full width,
    // while the area is written as 0.0. The sums list the blank columns by width, so 6 + 6 + 3 + 2
    // covers REFERENCE up to the year.
    const std::string three = "     3" + std::string(6 + 6 + 3 + 2, ' ') + "01" + std::string(20 + 7, ' ') +
                              "   0.0" + std::string(3 + 2 + 4 + 18, ' ') + " 1   0.0";
    // Both runs write the same pwhabitx.xas, so the second must replace the first completely;
    // leftover or appended lines would break the comparison.
    for (const bool exclude : {true, false}) {
        SCOPED_TRACE(exclude);
        exporting::TabelkopInfo info;
        info.e1Folder = env.out();
        info.e3ExcludeEmpty = exclude;
        exporting::ExportRun run(meter, cancel);
        ASSERT_TRUE(exporting::EXP_TABELKOP(run, info));
        if (exclude) {
            EXPECT_EQ(file("pwhabitx.xas"), ExportEnv::crlf({"   1" + two, "   2" + three}));
        } else {
            const std::string one = "     1" + std::string(6 + 6 + 3 + 2, ' ') + "01" +
                                    std::string(20 + 7, ' ') + "   0.0" + std::string(3 + 2 + 4 + 18, ' ') +
                                    " 0   0.0";
            EXPECT_EQ(file("pwhabitx.xas"), ExportEnv::crlf({"   1" + one, "   2" + two, "   3" + three}));
        }
    }
}

// A column of width w holds at most w nines. Both widths are tried at the last number that fits
// and at the first that does not: 9999 and 10000 for four, 99999 and 100000 for five.
TEST_F(FixedLayouts, ColumnsThatCannotHoldTheSelectionRefuse)
{
    struct Case {
        long count;
        int width;
        bool fits;
    };
    for (const Case &c :
         std::vector<Case>{{9999, 4, true}, {10000, 4, false}, {99999, 5, true}, {100000, 5, false}}) {
        SCOPED_TRACE(c.count);
        // Emptied for each case, or the stop messages of earlier cases would be counted again.
        env.scripted().log.clear();
        EXPECT_EQ(exporting::fitsColumn(c.count, c.width, "running number"), c.fits);
        EXPECT_EQ(env.scripted().texts("stop").size(), c.fits ? 0u : 1u);
    }
    // The TABELKOP running number is four wide: 10,000 selected relevés are refused unread.
    std::vector<std::pair<long, std::string>> many;
    // No database called Nowhere is created here, so the refusal rests on the count alone. 10,000
    // is the smallest selection that overflows the column.
    for (long n = 1; n <= 10000; ++n)
        many.emplace_back(n, "Nowhere");
    env.select(many);
    env.scripted().log.clear();
    exporting::TabelkopInfo info;
    info.e1Folder = env.out();
    exporting::ExportRun run(meter, cancel);
    EXPECT_FALSE(exporting::EXP_TABELKOP(run, info));
    EXPECT_EQ(
        env.scripted().texts("stop"),
        std::vector<std::string>{"The running number of TABELKOP has 4 digits: at most 9999 releves can be "
                                 "exported"});
    // A refused export leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwhabitx.xas"));
}

// The dialog is run twice over existing files: first with the second overwrite question answered
// no, then with both answered yes. Approval of one file is not enough to touch it, as both are
// written or neither is.
TEST_F(FixedLayouts, FloronFilesQuestionsAndMessage)
{
    env.database("Kop", {{2, {{1, "1", 1}, {2, "r", 4}}, kopFields(), "01"}, {3, {{3, "+", 1}}, {}, "01"}},
                 kopShape());
    env.select({{2, "Kop"}, {3, "Kop"}});
    // Mode 24 must have its dialog registered before an EXPORT object for it is constructed,
    // because the constructor already runs the dialog and leaves the outcome in dialogResult.
    exporting::registerModeDialog(24, [](exporting::EXPORT &e) { return exporting::Floron(e); });
    const std::string folder = env.out();
    std::ofstream(folder + "kop.txt") << "earlier";
    std::ofstream(folder + "srt.txt") << "earlier";
    auto &said = env.scripted();
    said.paths = {folder};
    // Answers are used in the order of the questions: yes for kop.txt, no for srt.txt.
    said.answers = {true, false};
    {
        exporting::EXPORT refused(24);
        EXPECT_FALSE(refused.dialogResult);
    }
    EXPECT_EQ(said.texts("yesno"),
              (std::vector<std::string>{"File '" + folder + "kop.txt' exists. Overwrite ?",
                                        "File '" + folder + "srt.txt' exists. Overwrite ?"}));
    EXPECT_EQ(file("kop.txt"), "earlier");
    EXPECT_EQ(file("srt.txt"), "earlier");
    // The log starts afresh so that the messages checked below belong to the second run alone, and
    // the folder and answers are supplied again for it.
    said.log.clear();
    said.paths = {folder};
    said.answers = {true, true};
    exporting::_EXPORT(24); // the mode has no menu item
    EXPECT_EQ(said.texts("wait"), std::vector<std::string>{"Export to FLORON files..."});
    EXPECT_EQ(said.texts("info"),
              std::vector<std::string>{"Klaar!\r\nDe bestanden KOP.TXT en SRT.TXT zijn te vinden in " +
                                       xbase::Upper(folder)});
    // No AUTHOR2, AUTHOR3, DATUM2 or IVONHOK: 4 + 4, 8 and 6 blanks.
    EXPECT_EQ(file("kop.txt"),
              ExportEnv::crlf({"     20002" + std::string(8, ' ') + "19970612" + std::string(14, ' '),
                               "     3" + std::string(8 + 8 + 8 + 6, ' ')}));
    // One line for each species entry: the relevé number in six positions, the species number in
    // five. Relevé 2 has two entries and so two lines; cover and layer are not written.
    EXPECT_EQ(file("srt.txt"), ExportEnv::crlf({"     2    1", "     2    2", "     3    3"}));
}

// Adds what the project file needs beyond the other layouts: a species list with old letter codes
// and the project fields in the header.
class Evvegeta : public FixedLayouts
{
  protected:
    // Takes the place of the inherited SetUp without calling it, so the cover scales are loaded
    // here.
    void SetUp() override
    {
        loadScales();
        // Species 1 stands in the list twice with different old codes. The project file is
        // expected to take QUERROBU from the first row, not QUERROB1 from the second.
        env.speciesList({{1, "QUERROB", "Quercus robur", 0, 0, "QUERROBU"},
                         {1, "QUERROB", "Quercus robur", 0, 1, "QUERROB1"},
                         {2, "CORYAVE", "Corylus avellana", 0, 0, "CORYAVEL"},
                         {3, "FAGUSYL", "Fagus sylvatica", 0, 0, "FAGUSYLV"}},
                        true);
    }
    // Starts from kopShape() so that kopFields() can still be used for a relevé, and appends the
    // fields that only this layout reads.
    DbShape shape()
    {
        DbShape s = kopShape();
        s.extraHab.push_back({"OPNAMENR", 'N', 4, 0});
        s.extraHab.push_back({"FOTONUMMER", 'N', 4, 0});
        s.extraHab.push_back({"PROJECT_MD", 'C', 10, 0});
        return s;
    }
    bool run()
    {
        exporting::EvvegetaInfo info;
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_EVVEGETA(r, info);
    }
};

TEST_F(Evvegeta, ProjectFile)
{
    std::map<std::string, Value> first = kopFields(), second;
    // OPNAMENR differs from the relevé number on purpose: the file must show 17 for relevé 2 and 5
    // for relevé 4.
    first["OPNAMENR"] = Value::number(17, 4);
    first["FOTONUMMER"] = Value::number(3, 4);
    first["PROJECT_MD"] = Value::character("Dunes");
    // These are exactly the first 56 characters of the full remark; addRemarks() below stores what
    // follows them.
    first["REMARKS"] = Value::character(rep("A", 40) + rep("B", 16));
    second = {{"OPNAMENR", Value::number(5, 4)},
              {"PROJECT_MD", Value::character("Marsh")},
              {"COV_TOTAL", Value::number(96, 3)},
              {"COV_TREES", Value::number(44, 3)}};
    // Species 9 is missing from the species list and yields no line in the result. Relevé 4 has
    // its species in layer 0, which must still find a place among the layer groups.
    env.database("Veg",
                 {{2, {{1, "1", 1}, {2, "r", 4}, {3, "5", 6}, {9, "+", 6}}, first, "01"},
                  {4, {{1, "+", 0}}, second, "01"}},
                 shape());
    // Receives the whole text of 100 characters, of which the part from position 56 on is stored.
    // The pieces of 56, 25 and 19 must be joined before the export cuts them into lines of 40, 40
    // and 20.
    addRemarks("Veg", 2, rep("A", 40) + rep("B", 40) + rep("C", 20));
    env.select({{2, "Veg"}, {4, "Veg"}});
    ASSERT_TRUE(run());
    // The separator line between the layer groups of species.
    const std::string dollars(11, '$');
    // The project name comes from the last relevé, Marsh rather than Dunes, and both OPNAMENR
    // values are listed before the relevés. Optional items appear only where the field is filled,
    // so relevé 4 has no date or remarks. Six dollar lines divide the species: layer 1 stands
    // before the first, layer 4 after the first, layers 6 and 0 after the third. An old code is
    // lower-cased and split five and three, followed by the cover code: CORYAVEL with r becomes
    // "corya velR ".
    EXPECT_EQ(file("pwexport.prj"),
              ExportEnv::crlf({"   0", "   2", "Marsh", "1", "  0", "X", "  17", "   5",
                               "zwarte zegge     zostera noltii  852",
                               // relevé 2
                               "  17", "   3", "   4", "0x0", "   5", "12-06-97", "  23", "2", "  25", "NNE",
                               "  66", "9", " 111", rep("A", 40), " 112", rep("B", 40), " 113", rep("C", 20),
                               "   0", "querr obu1 ", dollars, "corya velR ", dollars, dollars, "fagus ylv5 ",
                               dollars, dollars, dollars,
                               // relevé 4
                               "   5", "   0", "   4", "0x0", "  66", "X", "  68", "4", "   0", dollars,
                               dollars, dollars, "querr obu+ ", dollars, dollars, dollars}));
}

// A percentage becomes a class of tens, rounded with halves upward, and ten is written as X: 44
// gives 4, 45 gives 5 and 95 gives X.
TEST_F(Evvegeta, CoverClasses)
{
    env.database("Cov",
                 {{1, {}, {{"COV_TOTAL", Value::number(44, 3)}, {"COV_TREES", Value::number(45, 3)}}, "01"},
                  {2, {}, {{"COV_TOTAL", Value::number(95, 3)}}, "01"}},
                 shape());
    env.select({{1, "Cov"}, {2, "Cov"}});
    ASSERT_TRUE(run());
    const std::string text = file("pwexport.prj");
    // The search text includes the item numbers 66 (COV_TOTAL) and 68 (COV_TREES) with their line
    // ends, so a lone 4 or 5 elsewhere in the file cannot satisfy it.
    EXPECT_NE(text.find("\r\n  66\r\n4\r\n  68\r\n5\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n  66\r\nX\r\n"), std::string::npos) << text;
}

// Derives from FixedLayouts and not from Evvegeta, whose SetUp would build the species list with
// old codes.
class EvvegetaWithoutOldCodes : public FixedLayouts
{
};

TEST_F(EvvegetaWithoutOldCodes, IsRefused)
{
    exporting::EvvegetaInfo info;
    info.e1Folder = env.out();
    exporting::ExportRun r(meter, cancel);
    EXPECT_FALSE(exporting::EXP_EVVEGETA(r, info));
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{
                  "EVVEGETA needs the old letter codes (OLDLETCODE) of the species list, which "
                  "this list does not have"});
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.prj"));
}

// A class is the field number less two, so K3 is class 1. MEDIAAN is the class where the running
// sum reaches 95 % of the total, MAX_BEDEK the class with the largest value.
TEST_F(FixedLayouts, KrzMedianAndLargestClass)
{
    const std::string table = env.out() + "krz.dbf";
    // Two leading columns make K3 the third field, so the number in each K name is also its
    // position in the table.
    xbase::DbStruct s = {{"PLOT", 'C', 4, 0}, {"NOTE", 'C', 4, 0}};
    for (int f = 3; f <= 102; ++f)
        s.push_back({"K" + std::to_string(f), 'N', 3, 0});
    s.push_back({"MEDIAAN", 'N', 4, 0});
    s.push_back({"MAX_BEDEK", 'N', 4, 0});
    xbase::DbfTable::create(table, s);
    struct Case {
        std::map<int, double> classes; // field number -> value
        int median, largest;
    };
    // Ties keep the first; all zero has no largest; 95 % is reached at the field that makes it.
    const std::vector<Case> cases = {{{{5, 10}, {7, 10}}, 5, 3},
                                     {{}, 1, -2},
                                     {{{3, 50}, {4, 45}, {10, 5}}, 2, 1},
                                     {{{3, 50}, {4, 44}, {10, 6}}, 8, 1}};
    {
        auto t = xbase::DbfTable::open(table, {false, false});
        for (const auto &c : cases) {
            t->appendBlank();
            for (const auto &[f, v] : c.classes)
                t->put("K" + std::to_string(f), Value::number(v, 3));
        }
        // Closed before the export, which opens the table itself by the path in the ini file.
        t->close();
    }
    // EXP_KRZ() takes no arguments: the table's path reaches it through the jobs section of the
    // ini file, so this must be written first.
    ASSERT_TRUE(platform::writeProfileString(env.access().cIniFile, std::string(database::kJobsSection),
                                             std::string(database::kJobKrz), table));
    ASSERT_TRUE(exporting::EXP_KRZ());
    // Traced for the cases: of 20 in total, 95 % is 19, passed at K7, hence 5. In the third case
    // 50 + 45 reaches 95 at K4, hence 2; in the fourth 50 + 44 stops at 94 and K10 completes it,
    // hence 8. Without values the first class already meets a threshold of 0, and the largest is
    // field 0 less two, -2.
    auto t = xbase::DbfTable::open(table, {true, true});
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Records count from 1, the cases from 0.
        t->go(uint32_t(i + 1));
        EXPECT_EQ(t->get("MEDIAAN").num(), cases[i].median);
        EXPECT_EQ(t->get("MAX_BEDEK").num(), cases[i].largest);
    }
}
