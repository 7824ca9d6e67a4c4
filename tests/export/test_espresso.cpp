// The ESPRESSO/TAB input file: files typed from the layout (cover width 1 and 2, a species
// parameter, relevés not found), the relevé-number blocks of 12 and 150 relevés, a count
// two digits cannot hold, the limit of 2,044 relevés and a cancelled run.
#include "matrix_env.h"

#include "export/espresso.h"

using namespace export_test;
using exporting::EspressoInfo;

namespace
{

// Runs the ESPRESSO export and reads back pwexport.tab, whole or split into lines. The tests index
// those lines by position: 0 to 10 are the heading, with the relevé count at 1, the column width
// at 2, the species counts at 4 and 5 and the relevé numbers from 8 on; species rows start at 11,
// and one line for each relevé follows them. Meter and cancel flag are shared by the runs of a
// test, so a setting made on them stays for later runs.
class Espresso : public MatrixExport
{
  protected:
    bool run(EspressoInfo info = {})
    {
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_ESPRESSO(r, info);
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        std::string text = file("pwexport.tab");
        // Each pass steps two past the CR LF it found, so the last line too must end in one.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }
};

} // namespace

TEST_F(Espresso, FilesOfTheLayout)
{
    struct Case {
        const char *name;
        std::optional<std::pair<int, int>> parameter;
        std::vector<std::string> file;
    };
    // Counts and numbers are read downwards, one digit to a row: 0 over 2 is two species. With the
    // parameter a column is 1 + 5 = 6 wide, and a species missing from a relevé is a point
    // followed by five blanks.
    const std::vector<Case> cases = {
        {"cover codes only; the relevé not found takes no column",
         std::nullopt,
         {" 10", " 2", "1,0", "0,1,0", "Datenzahl !00", "!         !22", "!         !", "!         !",
          "Aufnahme- !12", "Nummer    !  ", "__________!__", "Quer.rob1 !1+", "Cory.ave4 !r.",
          "Fagu.syl6 !.5", " 1   ", " 2   "}},
        {"with the species field HEIGHT (position 5, width 5)",
         std::make_pair(5, 5),
         {" 10", " 2", "6,5", "0,1,5", "Datenzahl !     0     0", "!         !     2     2", "!         !",
          "!         !", "Aufnahme- !     1     2", "Nummer    !            ", "__________!____________",
          "Quer.rob1 !1 12.5+  7.0", "Cory.ave4 !r  3.0.     ", "Fagu.syl6 !.     5 20.0", " 1   ", " 2   "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EspressoInfo info;
        info.e3Parameter = c.parameter;
        ASSERT_TRUE(run(info));
        EXPECT_EQ(file("pwexport.tab"), ExportEnv::crlf(c.file));
    }
}

class EspressoWithoutLayers : public Espresso
{
  protected:
    // The constructor runs before SetUp, so the flag is in place when the base fixture sets up.
    EspressoWithoutLayers() { withLayers = false; }
};

TEST_F(EspressoWithoutLayers, CodesOfNineCharacters)
{
    env.select({{12, "Alpha"}});
    ASSERT_TRUE(run());
    // Without the layer digit the code is five letters, a blank and three letters, nine places as
    // before.
    EXPECT_EQ(lines().at(11), "Querr obu !1");
    EXPECT_EQ(lines().at(12), "Corya vel !r");
}

TEST_F(Espresso, NumberBlockOfTwelveRelevesWidthOne)
{
    manyReleves(12, "01", "1");
    ASSERT_TRUE(run());
    const auto l = lines();
    ASSERT_GE(l.size(), 12u);
    EXPECT_EQ(l[1], " 12");
    EXPECT_EQ(l[2], "1,0");
    EXPECT_EQ(l[4], "Datenzahl !000000000000");
    EXPECT_EQ(l[5], "!         !111111111111");
    // Numbers 1 to 9 fill the upper row only; 10, 11 and 12 put 1 above and 0, 1 and 2 below.
    EXPECT_EQ(std::vector<std::string>(l.begin() + 6, l.begin() + 11),
              (std::vector<std::string>{"!         !", "!         !", "Aufnahme- !123456789111",
                                        "Nummer    !         012", "__________!____________"}));
}

TEST_F(Espresso, NumberBlockOf150RelevesWidthTwo)
{
    manyReleves(150, "02", "2m");
    ASSERT_TRUE(run());
    const auto l = lines();
    ASSERT_GE(l.size(), 12u);
    EXPECT_EQ(l[2], "2,0");
    EXPECT_EQ(l[3], "1,1,0");
    EXPECT_EQ(l[6], "!         !");
    EXPECT_EQ(l[7], "!         !");
    // Three rows spell the numbers downwards, two places to a digit: 9 numbers of one digit, then
    // 90 of two. The third row is otherwise the ruling, so its first 99 columns hold underscores.
    std::string first = " 1 2 3 4 5 6 7 8 9", second = rep("  ", 9), third = rep("__", 99);
    for (const char *d : {" 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9"})
        first += rep(d, 10);
    second += rep(" 0 1 2 3 4 5 6 7 8 9", 9);
    // Numbers 100 to 150 are 51 columns: hundreds 1, tens 0 to 4 ten times each and one 5, units
    // five full rounds and a 0.
    first += rep(" 1", 51);
    second += rep(" 0", 10) + rep(" 1", 10) + rep(" 2", 10) + rep(" 3", 10) + rep(" 4", 10) + " 5";
    third += rep(" 0 1 2 3 4 5 6 7 8 9", 5) + " 0";
    EXPECT_EQ(l[8], "Aufnahme- !" + first);
    EXPECT_EQ(l[9], "Nummer    !" + second);
    EXPECT_EQ(l[10], "!_________!" + third);
    EXPECT_EQ(l[11].substr(0, 11), "Quer.rob1 !");
    EXPECT_EQ(l[11], "Quer.rob1 !" + rep("2m", 150));
    EXPECT_EQ(l.size(), 12u + 150u);
    EXPECT_EQ(l.back(), " 150 ");
}

TEST_F(Espresso, CountAbove99IsLogged)
{
    std::vector<Row> rows;
    for (int s = 1; s <= 100; ++s)
        rows.push_back({s, "r", 1});
    env.database("Rich", {{7, rows, {}, "01"}});
    env.select({{7, "Rich"}});
    env.errors.Close(true);
    ASSERT_TRUE(run());
    // 9 over 9 is the 99 at which the count stops; the log gives the real 100.
    EXPECT_EQ(lines().at(4), "Datenzahl !9");
    EXPECT_EQ(lines().at(5), "!         !9");
    EXPECT_EQ(env.logLines(), std::vector<std::string>{"More than 99 species (100), the count in the table "
                                                       "heading shows 99"});
}

TEST_F(Espresso, MoreThan2044RelevesAreRefused)
{
    core::ScriptedPrompt &said = env.scripted();
    EXPECT_TRUE(exporting::ESPRESSO_FITS(2044));
    // Checked before the second call, since the prompt keeps what it was shown: at 2044 no message
    // may appear.
    EXPECT_TRUE(said.texts("stop").empty());
    EXPECT_FALSE(exporting::ESPRESSO_FITS(2045));
    EXPECT_EQ(said.texts("stop"),
              std::vector<std::string>{
                  "Sorry, the maximum number of releves you can export for ESPRESSO/TAB/TABWIN is 2044"});
}

TEST_F(Espresso, CodesOutsideAsciiAreConvertedOnce)
{
    // A scale whose code is the OEM byte of "±" (850 F1), shown as the ANSI byte (1252 B1).
    env.global().aHelpLst.at(0).push_back(scaleRow("P1", {{"\xF1", 5}, {"1", 50}}));
    env.database("Signs", {{4, {{1, "\xF1", 1}, {2, "1", 4}}, {}, "P1"}});
    env.select({{4, "Signs"}});
    ASSERT_TRUE(run());
    // A second conversion would take B1 for an OEM byte and change it again.
    EXPECT_EQ(lines().at(11), "Quer.rob1 !\xB1");
    EXPECT_EQ(lines().at(12), "Cory.ave4 !1");
}

TEST_F(Espresso, UnknownScaleIsLeftOutAndCancelKeepsTheFile)
{
    env.database("Odd", {{5, {{1, "1", 1}}, {}, "77"}, {6, {{2, "+", 1}}, {}, "01"}});
    env.select({{5, "Odd"}, {6, "Odd"}});
    env.errors.Close(true);
    ASSERT_TRUE(run());
    // Relevé 5 takes no column and its species no row, so the first species row is that of relevé
    // 6.
    EXPECT_EQ(lines().at(1), " 1");
    EXPECT_EQ(lines().at(11), "Cory.ave1 !+");
    EXPECT_EQ(env.logLines(), std::vector<std::string>{"Wrong coverscale, 77"});

    const std::string before = file("pwexport.tab");
    meter.cancelFlag = &cancel;
    meter.cancelAt = 1;
    EXPECT_FALSE(run());
    EXPECT_EQ(file("pwexport.tab"), before);
}
