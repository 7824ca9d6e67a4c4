// The SDF files against lines typed from their layout: the header file with the cumulative
// extra fields (blanks where a database lacks one), the species file with the accepted number,
// the code, the layer, extra species fields and the percentage, one remarks line per relevé
// (empty without remarks) and the structure file; a relevé of the numbers scale "98" widens
// the code column to 5 for every relevé. Cancel keeps the earlier files.
#include "export_env.h"

#include "core/cover.h"
#include "export/driver/export.h"
#include "export/sdf.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::SdfInfo;

namespace
{

std::string blanks(size_t n)
{
    return std::string(n, ' ');
}

class Sdf : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        // The numbers scale "98" beside the dictionary's scales.
        env.dictionary.lists[1].rows.push_back({Value::character("98"), Value::character("Numbers"),
                                                Value::character("Numbers"), Value(), Value(), Value(), Value()});
        env.dictionary.write(env.popup());
        ASSERT_TRUE(env.load());
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis"}, {6, "POA-VUL", "Poa vulgaris", 1}});
        DbShape biomass;
        biomass.extraAbu = {{"BIOMASS", 'N', 5, 1}};
        env.database("Alpha",
                     {{1, {{6, "r", 6, 2.5}, {2, "+", 0, 0}}, {{"REMARKS", Value::character("Wet  meadow")}}},
                      {2, {}, {{"F2", Value::character("abcd")}}}},
                     biomass);
        DbShape plot;
        plot.extraHab = {{"PLOTSIZE", 'N', 5, 1}};
        env.database("Beta", {{5, {{1, core::WORD2BIN(300)}}, {{"PLOTSIZE", Value::number(12.5, 5, 1)}}, "98"}}, plot);
    }

    // The export of the selection through the driver's cumulative structures.
    bool run(const std::vector<std::pair<long, std::string>> &selected, long cancelAt = -1)
    {
        env.select(selected);
        exporting::EXPORT owner(6);
        SdfInfo info;
        info.e1Folder = env.out();
        Meter meter;
        bool cancel = false;
        meter.cancelFlag = &cancel;
        meter.cancelAt = cancelAt;
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_SDF(r, info, owner.aCumHabFlds, owner.aCumAbuFlds);
    }
    std::string file(const char *name) { return ExportEnv::slurp(env.out() + name); }
};

// The 35 fields before the remarks, typed from the dictionary: RELEVE_NR N6, F2-F5 C4,
// COVERSCALE C2, F7-F11 C4, UTM C15, F13 C4, EXPOSITION C3, ALTITUDE C4, F16-F35 C4.
std::string basic(const std::string &nr, const std::string &f2, const std::string &scale)
{
    return nr + f2 + blanks(12) + scale + blanks(20) + blanks(15) + blanks(4) + blanks(3) + blanks(4) + blanks(80);
}

// E37 C10, E38 N5.1, AUTHOR C20, E40 N5.1.
const std::string kExtras = blanks(10) + "  0.0" + blanks(20) + "  0.0";

} // namespace

TEST_F(Sdf, FilesOfTwoDatabasesWithANumbersScale)
{
    ASSERT_TRUE(run({{1, "Alpha"}, {2, "Alpha"}, {5, "Beta"}}));
    // Alpha lacks PLOTSIZE: blanks of its width.
    EXPECT_EQ(file("pwexport.hab"), basic("     1", "    ", "02") + kExtras + blanks(5) + "\r\n" +
                                        basic("     2", "abcd", "02") + kExtras + blanks(5) + "\r\n" +
                                        basic("     5", "    ", "98") + kExtras + " 12.5" + "\r\n");
    // RELEVE_NR, the accepted number, the code in 5 (a "98" relevé is exported), LAYER, BIOMASS
    // (blanks: Beta lacks it), the percentage.
    EXPECT_EQ(file("pwexport.abu"), "     1    2+    0  0.0  2.00\r\n"
                                    "     1    1r    6  2.5  1.00\r\n"
                                    "     5    1300  0     300.00\r\n");
    EXPECT_EQ(file("pwexport.rem"), "     1Wet meadow\r\n\r\n\r\n");
    std::string str = "Information on header data\r\n\r\nRELEVE_NR  N 6    0 <= key field\r\n";
    for (int f = 2; f <= 5; ++f)
        str += "F" + std::to_string(f) + blanks(f < 10 ? 9 : 8) + "C 4    0 \r\n";
    const std::string expectedStart = str + "COVERSCALE C 2    0 \r\n";
    const std::string s = file("pwexport.str");
    EXPECT_TRUE(s.starts_with(expectedStart)) << s;
    EXPECT_EQ(s.find("REMARKS    C 56"), std::string::npos);
    EXPECT_NE(s.find("F35        C 4    0 \r\nE37        C 10   0 \r\nE38        N 5    1 \r\n"), std::string::npos);
    EXPECT_TRUE(s.ends_with("PLOTSIZE   N 5    1 \r\n\r\n\r\nInformation on species data\r\n\r\n"
                            "RELEVE_NR  N 6    0 <= key field\r\n"
                            "SPECIES_NR N 5    0 \r\n"
                            "COVER_CODE C 5    0 \r\n"
                            "LAYER      N 1    0 \r\n"
                            "BIOMASS    N 5    1 \r\n"
                            "COVER_PERC N 6    2\r\n\r\n\r\nInformation on remarks\r\n\r\n"
                            "RELEVE_NR  N 6    0 <= key field\r\n"
                            "REMARKS    C 2000 0  (2000 is max. length)"))
        << s;
}

TEST_F(Sdf, WithoutNumbersScalesTheCodeKeepsItsWidth)
{
    ASSERT_TRUE(run({{1, "Alpha"}}));
    EXPECT_EQ(file("pwexport.abu"), "     1    2+ 0  0.0  2.00\r\n"
                                    "     1    1r 6  2.5  1.00\r\n");
    EXPECT_NE(file("pwexport.str").find("COVER_CODE C 2    0 \r\n"), std::string::npos);
}

TEST_F(Sdf, CancelKeepsTheEarlierFiles)
{
    for (const char *name : {"pwexport.hab", "pwexport.abu", "pwexport.rem", "pwexport.str"})
        std::ofstream(env.out() + name, std::ios::binary) << "earlier";
    EXPECT_FALSE(run({{1, "Alpha"}, {2, "Alpha"}, {5, "Beta"}}, 1));
    for (const char *name : {"pwexport.hab", "pwexport.abu", "pwexport.rem", "pwexport.str"})
        EXPECT_EQ(file(name), "earlier") << name;
}
