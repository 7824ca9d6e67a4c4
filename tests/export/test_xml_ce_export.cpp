// The envelope for the field edition over real databases, a real species list and the
// dictionary's tables: golden files typed from the layout, the outside parser, the rules of
// the header values, the species list and the hand-over.
#include "xml_ce_env.h"

#include "core/prompt.h"
#include "database/tadmin.h"
#include "species/flora_eco.h"
#include "support/command_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace xml_ce_test;
using exporting::XmlCeInfo;

namespace
{

class XmlCeExport : public ::testing::Test
{
  protected:
    CeEnv env;
    void SetUp() override
    {
        env.releves();
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Beta"}});
    }
    // The header record line of the relevé written `n`-th.
    std::string header(size_t n = 0)
    {
        size_t seen = 0;
        for (const auto &l : env.written())
            if (l.starts_with("<record releve_nr=") && seen++ == n) return l;
        return "<none>";
    }
    static std::string attribute(const std::string &line, const std::string &name)
    {
        const size_t at = line.find(" " + name + "=\"");
        if (at == std::string::npos) return "<missing>";
        const size_t from = at + name.size() + 3;
        return line.substr(from, line.find('"', from) - from);
    }
};

std::vector<std::string> golden(const char *file)
{
    std::ifstream in(std::string(PLOTDESK_TEST_DIR) + "/export/" + file, std::ios::binary);
    std::vector<std::string> lines;
    const core::GLOBAL *global = core::OGLOBAL();
    std::string dictionary = global ? xbase::Lower(global->cDefDict) : "";
    if (dictionary.empty()) dictionary = "default";
    const std::map<std::string, std::string> values = {{"{USER}", database::networkUserName()},
                                                       {"{TODAY}", xbase::DToC(xbase::Today())},
                                                       {"{DICT}", dictionary}};
    for (std::string line; std::getline(in, line);) {
        for (const auto &[mark, value] : values)
            line = xbase::StrTran(line, mark, value);
        lines.push_back(line);
    }
    return lines;
}

std::string shell(const std::string &command)
{
    const auto r = test_support::runCommand(command + " 2>&1");
    return std::to_string(r.status) + ":" + r.out;
}

void expectLines(const std::vector<std::string> &written, const std::vector<std::string> &expected)
{
    for (size_t i = 0; i < std::min(written.size(), expected.size()); ++i)
        EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(written.size(), expected.size());
}

} // namespace

// Two relevés of the open database with and without the species list; the relevé of the
// other database is not written. The file passes the outside parser and holds the 118
// generated records of the percentage scale.
TEST_F(XmlCeExport, GoldenFiles)
{
    core::ScopedPrompt prompt;
    const std::string path = env.out() + "pwexportce.xml";
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "with the species list" : "without it");
        XmlCeInfo info;
        info.e9SpeciesList = list;
        ASSERT_TRUE(env.run(info));
        expectLines(env.written(), golden(list ? "xml_ce_golden.xml" : "xml_ce_golden_nolist.xml"));
        EXPECT_EQ(shell("xmllint --noout '" + path + "'"), "0:");
        EXPECT_EQ(shell("xmllint --xpath 'count(//coverscaledata/record[@methodid=\"00\"])' '" + path + "'"),
                  "0:118\n");
    }
    // Without the hand-over the user is told where to copy the file.
    EXPECT_EQ(prompt.scripted.texts("alert"),
              std::vector<std::string>(2, "Copy the PwexportCE.XML file from the folder '" + env.out() +
                                              "' on the desktop computer\r\nto the '..\\PlotwiseCE\\Import' folder "
                                              "on the PocketPC"));
}

TEST(XmlCeParts, DatesLayersAndNumbers)
{
    const std::vector<std::pair<std::string, std::string>> dates = {
        {"20070614", "2007/06/14"}, {"2007  00", "2007/01/01"}, {"", "1901/01/01"},
        {"    0512", "1901/05/12"}, {"19990000", "1999/01/01"}};
    for (const auto &[stored, written] : dates)
        EXPECT_EQ(exporting::xml_ce::envelopeDate(stored), written) << stored;
    EXPECT_EQ(exporting::xml_ce::layerDescription("0 - No layer"), "0 - No layer");
    EXPECT_EQ(exporting::xml_ce::layerDescription("3 - Tree layer -low- (t3)"), "3 - Tree layer -low");
    EXPECT_EQ(exporting::xml_ce::EXTRACTNUMBER(xbase::Value::number(7.5, 5, 1)), "7.5");
    EXPECT_EQ(exporting::xml_ce::EXTRACTNUMBER(xbase::Value::character("ca. 6-7 x")), ".67");
    EXPECT_EQ(exporting::xml_ce::TABS(3), "");
    EXPECT_EQ(exporting::xml_ce::XMLHEADER("Windows-1252 (Latin 1)"),
              "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>");
}

// Native names: two words give genus and species swapped, one word "(soort)", "(G)" the
// genus, the qualifying words move to the species, a bracket part follows the species.
TEST(XmlCeParts, NativeNameSplits)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"Gewoon struisgras", "Struisgras", "gewoon"},
        {"Struisgras", "Struisgras", "(soort)"},
        {"Struisgras (G)", "Struisgras", "(genus)"},
        {"Zwarte s.l.", "Zwarte", "s.l."},
        {"Grote brandnetel(x)", "Brandnetel", "grote (x)"},
    };
    for (const auto &[name, genus, species] : cases) {
        const auto parts = exporting::xml_ce::nativeNameParts(name);
        EXPECT_EQ(parts.first, genus) << name;
        EXPECT_EQ(parts.second, species) << name;
    }
}

// x_coord and y_coord from the grid value times 1000, from R_WERT/H_WERT, or from
// X_COORD/Y_COORD, each written once.
TEST(XmlCeCoordinates, SourcesOfTheCoordinates)
{
    struct Case {
        const char *name;
        xbase::DbStruct extra;
        std::map<std::string, double> values;
        std::string x, y;
    };
    const std::vector<Case> cases = {
        {"grid only", {}, {}, "155500.0", "0.0"},
        {"R_WERT", {{"R_WERT", 'N', 9, 2}, {"H_WERT", 'N', 9, 2}}, {{"R_WERT", 1234.5}, {"H_WERT", 9.25}}, "1234.50",
         "9.25"},
        {"X_COORD", {{"X_COORD", 'N', 12, 3}, {"Y_COORD", 'N', 12, 3}}, {{"X_COORD", 155000.125}}, "155000.125",
         "0.000"},
        {"both",
         {{"R_WERT", 'N', 9, 2}, {"X_COORD", 'N', 12, 3}, {"Y_COORD", 'N', 12, 3}},
         {{"R_WERT", 7}, {"X_COORD", 8}, {"Y_COORD", 9}},
         "8.000",
         "9.000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        core::ScopedPrompt prompt;
        CeEnv env;
        DbShape shape;
        shape.extraHab = c.extra;
        env.releves(shape);
        {
            auto t = xbase::DbfTable::open(env.alpha->path + "pwhabita.dbf", {false, false});
            t->go(1);
            for (const auto &[field, v] : c.values)
                t->put(field, Value::number(v, 12, 3));
            t->close();
        }
        env.select({{1, "Alpha"}});
        XmlCeInfo info;
        info.e9SpeciesList = false;
        ASSERT_TRUE(env.run(info));
        std::string line;
        for (const auto &l : env.written())
            if (l.starts_with("<record releve_nr=")) line = l;
        EXPECT_EQ(line.find("x_coord"), line.rfind("x_coord")) << line;
        EXPECT_EQ(line.find("y_coord"), line.rfind("y_coord")) << line;
        const auto value = [&](const char *name) {
            const size_t at = line.find(std::string(" ") + name + "=\"");
            if (at == std::string::npos) return std::string("<missing>");
            const size_t from = at + std::string(name).size() + 3;
            return line.substr(from, line.find('"', from) - from);
        };
        EXPECT_EQ(value("x_coord"), c.x);
        EXPECT_EQ(value("y_coord"), c.y);
        EXPECT_EQ(shell("xmllint --noout '" + env.out() + "pwexportce.xml'"), "0:");
    }
}

// The flags: "J" true, "N" false, empty stays empty; a popup list without rows gives one
// record "--"; header data only leaves the species out.
TEST_F(XmlCeExport, FlagsEmptyListsAndHeaderOnly)
{
    core::ScopedPrompt prompt;
    env.global().aHelpLst[1].clear();
    XmlCeInfo info;
    info.e10HeaderOnly = true;
    ASSERT_TRUE(env.run(info));
    EXPECT_EQ(attribute(header(0), "pq"), "true");
    EXPECT_EQ(attribute(header(1), "pq"), "false");
    const auto lines = env.written();
    const auto observer = std::find(lines.begin(), lines.end(), "<observer>");
    ASSERT_NE(observer, lines.end());
    EXPECT_EQ(*(observer + 1), "<record id=\"\" desc=\"--\"/>");
    EXPECT_EQ(*(observer + 2), "</observer>");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with("<record species_nr=\"1\" cover"); }), 0);
    // Relevés without species rows are left out on request.
    XmlCeInfo skip;
    skip.e3SkipEmpty = true;
    {
        auto t = xbase::DbfTable::open(env.alpha->path + "pwabund.dbf", {false, false});
        for (uint32_t r = 1; r <= t->recCount(); ++r)
            if (t->go(r), long(t->get("RELEVE_NR").num()) == 2) t->setDeleted(true);
        t->close();
    }
    ASSERT_TRUE(env.run(skip));
    EXPECT_EQ(attribute(header(0), "releve_nr"), "1");
    EXPECT_EQ(header(1), "<none>");
}

// Ecological values: the lookup of the columns marked for calculation and one attribute per
// column on the species with a row; without an ecological database neither appears.
TEST_F(XmlCeExport, EcologicalValues)
{
    core::ScopedPrompt prompt;
    XmlCeInfo info;
    info.e13Eco = true;
    ASSERT_TRUE(env.run(info));
    auto lines = env.written();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "<ecodbase>"), lines.end());
    for (const auto &l : lines)
        EXPECT_EQ(l.find(" eco0"), std::string::npos) << l;

    env.ecoDatabase({{"SPECIES_NR", 'N', 5, 0}, {"LIGHT", 'N', 2, 0}, {"NOTE", 'C', 10, 0}},
                    {{"1", "7", "ca. 4"}, {"3", "0", ""}});
    {
        // Both columns take part in the calculation, with short names.
        const std::string set = env.access().cFloraDir + "floraned/ecodbase.set";
        xbase::Array rows = core::CDARESTORE(set).arr();
        for (size_t i = 1; i < rows.size(); ++i) {
            species::EcoRow row = species::ecoRow(rows[i]);
            row.calculate = true;
            row.shortAlias = i == 1 ? "L" : "Nt";
            rows[i] = species::ecoRowValue(row);
        }
        ASSERT_TRUE(core::CDASAVE(set, Value::array(rows)));
    }
    ASSERT_TRUE(env.run(info));
    lines = env.written();
    const auto eco = std::find(lines.begin(), lines.end(), "<ecodbase>");
    ASSERT_NE(eco, lines.end());
    EXPECT_EQ(*(eco + 1), "<record id=\"01\" desc=\"L\"/>");
    EXPECT_EQ(*(eco + 2), "<record id=\"02\" desc=\"Nt\"/>");
    EXPECT_EQ(*(eco + 3), "</ecodbase>");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<record species_nr=\"1\" genus=\"Poa\" species=\"annua\" group=\"0\" eco01=\"7\" eco02=\".4\"/>"),
              lines.end());
    // A text keeps its digits and points; an empty text column is left out, a number always
    // written.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<record species_nr=\"3\" genus=\"Calluna\" species=\"vulgaris\" group=\"0\" eco01=\"0\"/>"),
              lines.end());
    EXPECT_EQ(shell("xmllint --noout '" + env.out() + "pwexportce.xml'"), "0:");
}

// Synonyms join the list on request; a cancelled run leaves no file and hands nothing over.
TEST_F(XmlCeExport, SynonymsAndCancel)
{
    core::ScopedPrompt prompt;
    XmlCeInfo info;
    info.e14Synonyms = true;
    ASSERT_TRUE(env.run(info));
    auto lines = env.written();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<record species_nr=\"5\" genus=\"Calluna\" species=\"hirsuta\" group=\"0\"/>"),
              lines.end());
    std::filesystem::remove(env.out() + "pwexportce.xml");
    prompt.scripted.log.clear();

    Meter meter;
    meter.cancelAt = 1;
    XmlCeInfo device;
    device.e11Device = true;
    EXPECT_FALSE(env.run(device, &meter));
    EXPECT_FALSE(std::filesystem::exists(env.global().cTempDir + "pwexportce.xml"));
    EXPECT_TRUE(prompt.scripted.log.empty());
}

// The hand-over: the envelope lies in the temporary folder and pdalink is started from the
// program folder; a program that cannot be started is named.
TEST_F(XmlCeExport, HandOverStartFailure)
{
    core::ScopedPrompt prompt;
    env.global().cProgDir = env.out() + "no-such-folder/";
    // A stale envelope of an earlier run does not survive.
    std::ofstream(env.global().cTempDir + "pwexportce.xml") << "stale";
    std::ofstream(env.global().cTempDir + "other.xml") << "kept";
    XmlCeInfo info;
    info.e11Device = true;
    ASSERT_TRUE(env.run(info));
    EXPECT_EQ(prompt.scripted.texts("alert"),
              std::vector<std::string>{"Unable to start " + env.out() + "no-such-folder/pdalink"});
    EXPECT_NE(CeEnv::slurp(env.global().cTempDir + "pwexportce.xml").find("<envelop>"), std::string::npos);
    EXPECT_EQ(CeEnv::slurp(env.global().cTempDir + "other.xml"), "kept");
}
