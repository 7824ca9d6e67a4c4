// The relevé data sheets against sheets typed from their layout: the default sheet with a
// popup description, remarks and five species in two columns; header data off; a popup value
// the list lacks; a relevé without known species; a synonym under its accepted name and under
// its recorded name; extra species fields; the indicator block with a statistic left blank.
// The clipboard text of one relevé equals its exported sheet; the print layout breaks pages.
#include "export_env.h"

#include "core/arrayfile.h"
#include "database/opendb.h"
#include "export/sheets.h"
#include "species/flora_eco.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::RelevesInfo;

namespace
{

std::string pad(const std::string &s, size_t n)
{
    return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
}

// A species line: the name in 40 characters, a blank and the code.
std::string sp(const std::string &name, const std::string &code)
{
    return pad(name, 40) + " " + code;
}

// A header line: the label in 30 characters, ": " and the value.
std::string hd(const std::string &label, const std::string &value)
{
    return pad(label, 30) + ": " + value;
}

class Sheets : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        // F2 takes its values from the list "authors" (list 2: 0001 Abels, 0002 Bakker).
        env.dictionary.dic[1 + 2].list = 2;
        env.dictionary.write(env.popup());
        ASSERT_TRUE(env.load());
        env.speciesList({{1, "POA-ANN", "Poa annua"},
                         {2, "PHRAAUS", "Phragmites australis"},
                         {3, "AGROSTO", "Agrostis stolonifera"},
                         {4, "CAREXNI", "Carex nigra"},
                         {5, "JUNCEFF", "Juncus effusus"},
                         {6, "POA-VUL", "Poa vulgaris", 1}});
        const auto header = [](const char *f2, const char *remarks) {
            return std::map<std::string, Value>{{"F2", Value::character(f2)}, {"REMARKS", Value::character(remarks)}};
        };
        env.database("Alpha", {{1, {{4, "+"}, {1, "r"}, {5, "r"}, {2, "+"}, {3, "r"}}, header("0002", "Wet  meadow")},
                               {2, {{1, "r"}, {6, "+"}}, header("0009", "")},
                               {3, {{99, "r"}}, header("", "Dry")}});
        DbShape extra;
        extra.extraAbu = {{"BIOMASS", 'N', 5, 1}};
        env.database("Beta", {{7, {{2, "+", 0, 12.5}, {1, "r", 6, 0}}}}, extra);
    }

    // Runs the export of the selection; the file's text.
    std::string run(const std::vector<std::pair<long, std::string>> &selected, RelevesInfo info)
    {
        env.select(selected);
        info.e1Folder = env.out();
        Meter meter;
        bool cancel = false;
        exporting::ExportRun r(meter, cancel);
        EXPECT_TRUE(exporting::EXP_RELEVES(r, info));
        EXPECT_EQ(meter.texts, std::vector<std::string>{"Writing releves..."});
        return ExportEnv::slurp(env.out() + info.e2File);
    }

    // An ecological database whose items MOIST (numbers) and LIGHT (no number at all) are
    // indicator columns with the short names "F" and "L".
    void indicators()
    {
        env.ecoDatabase({{"SPECIES_NR", 'N', 5, 0}, {"MOIST", 'N', 2, 0}, {"LIGHT", 'C', 3, 0}},
                        {{"1", "5", "x"}, {"2", "9", "?"}});
        const std::string set = env.access().cFloraDir + "floraned/ecodbase.set";
        xbase::Array rows = core::CDARESTORE(set).arr();
        for (size_t i = 1; i < rows.size(); ++i) {
            species::EcoRow row = species::ecoRow(rows[i]);
            row.calculate = true;
            row.shortAlias = i == 1 ? "F" : "L";
            rows[i] = species::ecoRowValue(row);
        }
        ASSERT_TRUE(core::CDASAVE(set, Value::array(rows)));
    }
};

// Each sheet ends with CR LF and the empty line before the next.
std::string sheets(const std::vector<std::vector<std::string>> &each)
{
    std::string out;
    for (const auto &lines : each) {
        for (size_t i = 0; i < lines.size(); ++i)
            out += lines[i] + (i + 1 < lines.size() ? "\r\n" : "");
        out += "\r\n\r\n";
    }
    return out;
}

} // namespace

TEST_F(Sheets, LayoutsOfTheEdgeCases)
{
    struct Case {
        const char *name;
        std::vector<std::pair<long, std::string>> selected;
        std::function<void(RelevesInfo &)> options;
        std::vector<std::vector<std::string>> expected;
    };
    const std::string number = "=> RELEVE_NR label: ";
    const std::vector<Case> cases = {
        {"defaults: popup description, remarks, five species in two columns",
         {{1, "Alpha"}},
         [](RelevesInfo &) {},
         {{number + "     1", "", hd("F2 label", "Bakker"), hd("COVERSCALE label", pad("Braun-Blanquet", 30)),
           "", "Wet meadow", "", "",
           sp("Agrostis stolonifera", "r ") + "   " + sp("Phragmites australis", "+ "),
           sp("Carex nigra", "+ ") + "   " + sp("Poa annua", "r "),
           sp("Juncus effusus", "r ") + "   "}}},
        {"header data off",
         {{3, "Alpha"}},
         [](RelevesInfo &i) { i.e3Header = false; },
         {{number + "     3", "", "Dry", "", "", "No species found"}}},
        {"a popup value the list lacks; a synonym under its accepted name",
         {{2, "Alpha"}},
         [](RelevesInfo &) {},
         {{number + "     2", "", hd("F2 label", "0009"), hd("COVERSCALE label", pad("Braun-Blanquet", 30)), "", "",
           "", "", sp("Poa annua", "+ ") + "   " + sp("Poa annua", "r ")}}},
        {"recorded names; remarks off",
         {{2, "Alpha"}},
         [](RelevesInfo &i) {
             i.e4Remarks = false;
             i.e8Original = true;
         },
         {{number + "     2", "", hd("F2 label", "0009"), hd("COVERSCALE label", pad("Braun-Blanquet", 30)), "", "",
           sp("Poa annua", "r ") + "   " + sp("Poa vulgaris", "+ ")}}},
        {"extra species fields: one line each, layer suffixes",
         {{7, "Beta"}},
         [](RelevesInfo &i) { i.e3Header = false; },
         {{number + "     7", "", "", "", "", sp("Phragmites australis", "+ ") + "  12.5",
           sp("Poa annua-hl", "r ") + "   0.0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RelevesInfo info;
        c.options(info);
        EXPECT_EQ(run(c.selected, info), sheets(c.expected));
    }
}

TEST_F(Sheets, IndicatorBlockMatchesValuesToTheirSpecies)
{
    indicators();
    ASSERT_TRUE(env.flora.EcoConnect());
    RelevesInfo info;
    info.e3Header = false;
    info.e4Remarks = false;
    info.e5IndicVal = true;
    // The rows are stored 4, 1, 5, 2, 3 and printed by name: each value stays with its species.
    const std::string blank6(6, ' ');
    const auto line = [&](const std::string &name, const std::string &code, const char *f, const char *l) {
        return sp(name, code) + blank6 + pad(f, 6) + pad(l, 6);
    };
    const std::string expected = sheets({{"=> RELEVE_NR label:      1", "", "",
                                          std::string(47, ' ') + "  F     L   ",
                                          std::string(57, '-'),
                                          line("Agrostis stolonifera", "r ", "", ""),
                                          line("Carex nigra", "+ ", "", ""),
                                          line("Juncus effusus", "r ", "", ""),
                                          line("Phragmites australis", "+ ", "9", "?"),
                                          line("Poa annua", "r ", "5", "x"),
                                          std::string(45, ' ') + std::string(12, '-'),
                                          pad("Mean indicator value", 45) + "   7.0" + "   0.0",
                                          pad("Standard deviation", 45) + "   2.8" + "   0.0",
                                          pad("Median value", 45) + "   7.0" + blank6,
                                          pad("# of observation (n)", 45) + "   2.0" + "   0.0"}});
    EXPECT_EQ(run({{1, "Alpha"}}, info), expected);
    env.flora.EcoDisConnect();
}

TEST_F(Sheets, ClipboardSheetIsTheExportedSheetWithEmptyEntries)
{
    RelevesInfo info;
    info.e6InclEmpty = true;
    const std::string exported = run({{2, "Alpha"}}, info);
    ASSERT_TRUE(database::_OPENDATABASE(env.global().aDbfNames.front(), false, true));
    xbase::WorkArea &hab = *core::workspace().find("hab");
    ASSERT_TRUE(hab.seek(Value::character("     2")));
    const std::string sheet = exporting::CURRENTRELEVESHEET(false);
    EXPECT_EQ(sheet + "\r\n\r\n", exported);
    EXPECT_NE(sheet.find(hd("F3 label", "    ")), std::string::npos);
    // Printing leaves the empty entries out.
    EXPECT_EQ(exporting::CURRENTRELEVESHEET(true).find(hd("F3 label", "")), std::string::npos);
    database::CLOSEDATABASE();
}

TEST(SheetPrint, PageBreaks)
{
    // Pages of 700 units and lines of 10: lines start at 50 and run while the next position
    // stays within 650, so 61 lines fit a page.
    struct Case {
        size_t lines;
        int pages;
        double lastTop;
    };
    for (const Case &c : std::vector<Case>{{1, 1, 50}, {60, 1, 640}, {61, 1, 650}, {62, 2, 50}, {200, 4, 50 + 16 * 10}}) {
        SCOPED_TRACE(c.lines);
        const auto placed = exporting::sheetPrintLayout(c.lines, 700, 10);
        ASSERT_EQ(placed.size(), c.lines);
        EXPECT_EQ(placed.front().top, 50);
        EXPECT_EQ(placed.back().page + 1, c.pages);
        EXPECT_EQ(placed.back().top, c.lastTop);
    }
}
