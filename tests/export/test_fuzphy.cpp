// The FuzPhy files: the header file typed from its layout and read back by python3's csv,
// the species records (eight entries to a line, excluded and combined layers, relevés
// without species), a comma inside a header value, and a cancelled run.
#include "matrix_env.h"

#include "export/fuzphy.h"
#include "support/command_output.h"

using namespace export_test;
using exporting::FuzPhyInfo;

namespace
{

// Runs the export with the table structures handed in by the caller; selection and layer options
// differ by test.
class FuzPhy : public MatrixExport
{
  protected:
    xbase::DbStruct hab = database::habStruct(true);
    // The options come in by value, so setting the folder here leaves the caller's copy alone; an
    // e1Folder given by a test is overwritten.
    bool run(FuzPhyInfo info = {})
    {
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_FUZPHY(r, info, hab, database::abuStruct(true));
    }
};

// 35 empty values but RELEVE_NR and COVERSCALE, then E37 ... E40.
std::string headerLine(const std::string &nr, const std::string &e37)
{
    // The five commas place the cover scale in column 6, the next 29 lead to the empty column 35,
    // and E37 to E40 fill columns 36 to 39. Empty numbers are written as 0.0, the empty author as
    // nothing.
    return nr + ",,,,,01" + rep(",", 29) + "," + e37 + ",0.0,,0.0";
}

} // namespace

// Relevé 7 is selected last but comes first in the header file, which is ordered by number. It has
// no species and therefore no line at all in the species file.
TEST_F(FuzPhy, FilesOfTheLayout)
{
    env.database("Gamma", {{7, {}, {{"E37", Value::character("Oak, wood")}}, "01"}});
    env.select({{12, "Alpha"}, {345, "Alpha"}, {7, "Gamma"}});
    env.errors.Close(true);
    ASSERT_TRUE(run());
    // Column names are cut to eight characters: RELEVE_NR becomes RELEVE_N and EXPOSITION becomes
    // EXPOSITI.
    const std::string names =
        "RELEVE_N,F2,F3,F4,F5,COVERSCA,F7,F8,F9,F10,F11,UTM,F13,EXPOSITI,ALTITUDE,F16,F17,"
        "F18,F19,F20,F21,F22,F23,F24,F25,F26,F27,F28,F29,F30,F31,F32,F33,F34,F35,E37,E38,"
        "AUTHOR,E40";
    EXPECT_EQ(file("pwexport.hab"), ExportEnv::crlf({names, headerLine("7", "Oak  wood"),
                                                     headerLine("12", ""), headerLine("345", "")}));
    EXPECT_EQ(file("pwexport.spe"),
              ExportEnv::crlf({"12 QUERROB1 1 CORYAVE4 r ", "345 QUERROB1 + FAGUSYL6 5 "}));
    EXPECT_EQ(env.logLines(), std::vector<std::string>{"Comma in a header value written as a blank"});

    // Python prints the set of record lengths. A single 39 means that names and values agree in
    // every record; an unreplaced comma in "Oak, wood" would add a 40.
    const auto read = test_support::runCommand("python3 -c \"import csv,sys; print(sorted({len(r) for r in "
                                               "csv.reader(open(sys.argv[1], newline=''))}))\" '" +
                                               env.out() + "pwexport.hab' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(read.out, "[39]\n");
}

TEST_F(FuzPhy, SpeciesRecords)
{
    std::vector<Row> eight, nine;
    // Species 101 to 108 go to the first list and only 109 to the second, which then gets the
    // eight put in front. The two relevés thus lie on either side of the limit of eight entries.
    for (int s = 101; s <= 109; ++s)
        (s < 109 ? eight : nine).push_back({s, "r", 0});
    nine.insert(nine.begin(), eight.begin(), eight.end());
    env.database(
        "Delta",
        {{8, eight, {}, "01"}, {9, nine, {}, "01"}, {10, {{1, "1", 1}, {1, "2", 4}, {2, "r", 4}}, {}, "01"}});
    // These species come out by number instead of letter code, filled with underscores to seven
    // characters before the layer digit.
    std::string first =
        "101____0 r 102____0 r 103____0 r 104____0 r 105____0 r 106____0 r 107____0 r 108____0 r ";
    struct Case {
        const char *name;
        std::vector<std::pair<long, std::string>> selection;
        core::LayerOptions layers;
        std::vector<std::string> file;
    };
    core::LayerOptions noOneNoFour, all;
    // The index is the layer less one, so 0 and 3 exclude layers 1 and 4, the only ones relevé 12
    // uses.
    noOneNoFour.exclude[0] = noOneNoFour.exclude[3] = true;
    all.combineAll = true;
    // A relevé whose entries are all excluded still gets a line with its number, unlike one that
    // has no entries. A ninth entry starts a new line that repeats the relevé number. The merged
    // cover is 1 - 0.97 x 0.87 = 0.1561, and combined entries carry layer 0.
    const std::vector<Case> cases = {
        {"eight and nine entries",
         {{8, "Delta"}, {9, "Delta"}},
         {},
         {"8 " + first, "9 " + first, "9 109____0 r "}},
        {"every entry excluded", {{12, "Alpha"}}, noOneNoFour, {"12 "}},
        // Oak 3 % and 13 % merge into 15.61 %, class "2"; hazel keeps r.
        {"layers combined", {{10, "Delta"}}, all, {"10 QUERROB0 2 CORYAVE0 r "}},
        {"layers kept", {{10, "Delta"}}, {}, {"10 QUERROB1 1 QUERROB4 2 CORYAVE4 r "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.select(c.selection);
        FuzPhyInfo info;
        info.e4Layers = c.layers;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(file("pwexport.spe"), ExportEnv::crlf(c.file));
    }
}

// The scale and the entry both hold byte F1 and the file must hold B1. Converting the text again
// would treat B1 as input and change it once more.
TEST_F(FuzPhy, CodesOutsideAsciiAreConvertedOnce)
{
    env.global().aHelpLst.at(0).push_back(scaleRow("P1", {{"\xF1", 5}, {"1", 50}}));
    env.database("Signs", {{4, {{1, "\xF1", 1}}, {}, "P1"}});
    env.select({{4, "Signs"}});
    ASSERT_TRUE(run());
    EXPECT_EQ(file("pwexport.spe"), ExportEnv::crlf({"4 QUERROB1 \xB1 "}));
}

TEST_F(FuzPhy, CancelKeepsBothFiles)
{
    for (const char *f : {"pwexport.hab", "pwexport.spe"})
        std::ofstream(env.out() + f) << "earlier";
    // The meter raises the same cancel variable that run() hands to ExportRun, at its first step.
    // The export must then return false with neither of the two earlier files replaced.
    meter.cancelFlag = &cancel;
    meter.cancelAt = 1;
    EXPECT_FALSE(run());
    for (const char *f : {"pwexport.hab", "pwexport.spe"})
        EXPECT_EQ(file(f), "earlier") << f;
}
