// The Cornell condensed export over real databases and a real species list: one table of
// files typed from the format's layout, each with the message-log lines it must leave, and
// the cancelled run that must leave the user's earlier file as it was.
#include "export_env.h"

#include "core/cover.h"
#include "export/cornell.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::CornellInfo;

namespace
{

// Runs the Cornell export over two databases, Alpha and Beta, and compares the whole file and the
// message log with typed text. SetUp builds the species list, the databases and the ecological
// table; each case then adds a selection and its changes to the default options. Two further tests
// check the exclusion rule on its own and a cancelled run. Expected lines pass through pad, which
// fills with blanks or cuts to an exact length.
std::string pad(std::string s, size_t n)
{
    s.resize(n, ' ');
    return s;
}

class CornellExport : public ::testing::Test
{
  protected:
    ExportEnv env;
    xbase::DbStruct alphaAbu;

    void SetUp() override
    {
        // Species 5 is a synonym of 1 and is exported as 1. Number 99 is not in the list, so it
        // gets the code "*   99**".
        env.speciesList({{1, "POA-ANN", "Poa annua"},
                         {2, "PHRAAUS", "Phragmites australis"},
                         {3, "CALLVUL", "Calluna vulgaris"},
                         {5, "POA-ANN", "Poa annua reptans", 1},
                         {7, "AGROCAP", "Agrostis capillaris"},
                         {99999, "LASTSPC", "Last species"}});
        DbShape withBiomass;
        withBiomass.extraAbu = {{"BIOMASS", 'N', 5, 1}};
        // Relevé 1 holds species 2 in two layers, which makes two entries (PHRAAUS1 and PHRAAUS6)
        // unless layers are combined. Relevé 3 holds 5 and 1 in the same layer, hence the
        // duplicate; relevé 4 has no species.
        env.database("Alpha",
                     {{1,
                       {{2, "+", 1, 12.5}, {2, "r", 6, 3}, {1, "r", 6, 0.5}},
                       {{"E37", xbase::Value::character("Grassland 12")}}},
                      {3, {{5, "+", 6, 4}, {3, "r", 4, 100}, {1, "r", 6, 7}}},
                      {4}},
                     withBiomass);
        alphaAbu = database::abuStruct(true);
        alphaAbu.push_back({"BIOMASS", 'N', 5, 1});
        env.ecoDatabase({{"SPECIES_NR", 'N', 5, 0}, {"GROUP", 'C', 3, 0}, {"MOIST", 'N', 2, 0}},
                        {{"1", "GRA", "5"}, {"2", "REE", "9"}, {"3", "HEA", "2"}, {"7", "GRA", "4"}});
        // Relevé 5 stores the number 300 in scale 98, 6 names the unknown scale 77, 7 has two
        // zeros, which must stay 0.00 after standardising, and 8 holds species 99999 in layer 0.
        env.database("Beta", {{2, {{7, "r", 6}, {99, "+", 6}}},
                              {5, {{3, core::WORD2BIN(300), 6}}, {}, "98"},
                              {6, {{1, "r", 6}}, {}, "77"},
                              {7, {{1, core::WORD2BIN(0), 6}, {2, core::WORD2BIN(0), 6}}, {}, "98"},
                              {8, {{99999, "r", 0}}}});
    }
};

// The lines in file carry no line ends, crlf adds them. The log is compared in order, so it also
// fixes when a message is written: the unknown species number comes after the messages about later
// relevés.
struct Case {
    const char *name;
    std::vector<std::pair<long, std::string>> selection;
    std::function<void(CornellInfo &)> options;
    std::vector<std::string> file;
    std::vector<std::string> log;
};

// The default title counts all five selected relevés, though relevé 6 is never written and relevé
// 4 only when empty relevés are kept.
const std::vector<std::pair<long, std::string>> kMain = {
    {1, "Alpha"}, {2, "Beta"}, {3, "Alpha"}, {4, "Alpha"}, {6, "Beta"}};

} // namespace

TEST_F(CornellExport, FilesOfTheFormat)
{
    // In relevé 3 species 1 comes before its synonym 5, although its row was given last, so the
    // species field case writes 7.0 and not 4.0.
    const std::string dup = "Poa annua found more than once (first occurence is exported)";
    const std::vector<Case> cases = {
        {"classic, percentages, labels by number",
         kMain,
         [](CornellInfo &) {},
         {pad("Selection: 5 releves", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5",
          "    1    1    1.00    2    2.00    3    1.00", "    2    4    1.00    5    2.00",
          "    3    1    1.00    6    1.00", "0000", "POA-ANN6PHRAAUS1PHRAAUS6AGROCAP6*   99**CALLVUL4",
          "       1       2       3"},
         {dup, "No species found, releve not exported", "Wrong coverscale, 77", "Unknown species number 99"}},
        {"canoco, layers combined, presence, text labels, dummy for the empty relevé",
         kMain,
         [](CornellInfo &i) {
             i.e3Header = 2;
             i.e4Transform = 6;
             i.e5LabelField = "E37";
             i.e6Title = "Dunes";
             // Combined layers turn the layer digit into 0, so the two entries of species 2 in
             // relevé 1 become the single PHRAAUS0.
             i.e7Layers.combineAll = true;
             // Relevé 4 now gets a line of its own, and the dummy species fills it: index 6, after
             // the five real ones, with the value 1.00.
             i.e8ExcludeEmpty = false;
             i.e13Dummy = true;
         },
         {pad("Dunes", 70), pad("(I5,5(I5,F8.2))", 69), "5", "    1    1    1.00    2    1.00",
          "    2    3    1.00    4    1.00", "    3    1    1.00    5    1.00", "    4    6    1.00", "0000",
          "POA-ANN0PHRAAUS0AGROCAP0*   99**CALLVUL0DUMMYSPE", "Grasslan     2       3       4  "},
         {dup, "Wrong coverscale, 77", "Unknown species number 99"}},
        {"vespan, herb layer excluded, ordinal classes",
         kMain,
         [](CornellInfo &i) {
             i.e3Header = 3;
             i.e4Transform = 2;
             i.e6Title = "Herbs out";
             i.e7Layers.combineAll = true;
             // The index is one less than the layer: this removes layer 6. Relevé 2 then has
             // nothing left and species 99 is not reported, but the duplicate of relevé 3 is still
             // logged although both its rows lie in that layer.
             i.e7Layers.exclude[5] = true;
         },
         {pad("Herbs out", 70), pad("05  (I5,5(I5,F8.2))", 68), "    1    1    2.00", "    2    2    1.00",
          "0000", "PHRAAUS0CALLVUL0", "       1       3"},
         {"No species found, releve not exported", dup, "No species found, releve not exported",
          "Wrong coverscale, 77"}},
        {"a species field N 5.1 as the value",
         {{1, "Alpha"}, {3, "Alpha"}},
         [this](CornellInfo &i) {
             i.e9Parameter = 2;
             // The field is N 5.1, and its width plus one gives F6.1; six couplets then go on a
             // line instead of five.
             i.e10AbuFields = alphaAbu;
             i.e6Title = "Field";
         },
         {pad("Field", 70) + "T", pad("(I5,6(I5,F6.1))", 69) + "6", "    1    1   0.5    2  12.5    3   3.0",
          "    2    1   7.0    4 100.0", "0000", "POA-ANN6PHRAAUS1PHRAAUS6CALLVUL4", "       1       3"},
         {dup}},
        {"number scale 98 at 300, no code message",
         {{5, "Beta"}},
         [](CornellInfo &) {},
         {pad("Selection: 1 releves", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5", "    1    1  300.00",
          "0000", "CALLVUL6", "       5"},
         {}},
        {"standardised values all zero",
         {{7, "Beta"}},
         [](CornellInfo &i) { i.e4Transform = 5; },
         {pad("Selection: 1 releves", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5",
          "    1    1    0.00    2    0.00", "0000", "POA-ANN6PHRAAUS6", "       7"},
         {}},
        // The reed group of the ecological database (its second field) is left out: species 2
        // in both layers, so the later species move up one index.
        {"an ecological exclusion",
         kMain,
         [this](CornellInfo &i) {
             ASSERT_TRUE(env.flora.EcoConnect());
             i.e12Exclude = species::EcoExclusion{2, {xbase::Value::character("REE")}};
         },
         {pad("Selection: 5 releves", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5", "    1    1    1.00",
          "    2    2    1.00    3    2.00", "    3    1    1.00    4    1.00", "0000",
          "POA-ANN6AGROCAP6*   99**CALLVUL4", "       1       2       3"},
         {dup, "No species found, releve not exported", "Wrong coverscale, 77", "Unknown species number 99"}},
        // The dummy's code marks the dummy alone: species 99999 of layer 0 keeps its own.
        {"the dummy beside species 99999 of layer 0",
         {{4, "Alpha"}, {8, "Beta"}},
         [](CornellInfo &i) {
             i.e8ExcludeEmpty = false;
             i.e13Dummy = true;
         },
         {pad("Selection: 2 releves", 70) + "T", pad("(I5,5(I5,F8.2))", 69) + "5", "    1    1    0.10",
          "    2    2    1.00", "0000", "DUMMYSPELASTSPC0", "       4       8"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        env.select(c.selection);
        // Closing the log here keeps the messages of the previous case out of this comparison.
        env.errors.Close(true);
        CornellInfo info;
        info.e1Folder = env.out();
        info.e5LabelField = "RELEVE_NR";
        c.options(info);
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        ASSERT_TRUE(exporting::EXP_CORNELL(run, info));
        EXPECT_EQ(ExportEnv::slurp(env.out() + "pwexport.cc!"), ExportEnv::crlf(c.file));
        EXPECT_EQ(env.logLines(), c.log);
        env.flora.EcoDisConnect();
    }
}

// EXCLSPECIES looks a species up by its stored number and compares its ecological record's
// value in the chosen field (the item number is the field number) with the list, exactly.
TEST_F(CornellExport, SpeciesExclusionByTheEcologicalDatabase)
{
    ASSERT_TRUE(env.flora.EcoConnect());
    using species::EcoExclusion;
    using xbase::Value;
    // Species 2 is in group REE. The second list holds the MOIST values 9 and 5, so species 2 and
    // 1 each match one of them and species 3, with 2, matches neither.
    const EcoExclusion reed{2, {Value::character("REE")}}, wet{3, {Value::number(9), Value::number(5)}};
    struct Case {
        int species;
        std::optional<EcoExclusion> exclusion;
        bool excluded;
    } cases[] = {
        {2, reed, true},
        {1, reed, false},
        {2, std::nullopt, false},
        {2, wet, true},
        {1, wet, true},
        {3, wet, false},
        {2, EcoExclusion{3, {Value::character("9")}}, false},   // another type never equals
        {2, EcoExclusion{2, {Value::character("RE")}}, false},  // exact comparison
        {99, reed, false},                                      // not in the list
        {99999, wet, false},                                    // in the list, not in the database
        {2, EcoExclusion{4, {Value::character("REE")}}, false}, // no such field
        {2, EcoExclusion{0, {Value::character("REE")}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(species::EXCLSPECIES(c.species, c.exclusion, env.flora), c.excluded)
            << c.species << " item " << (c.exclusion ? c.exclusion->item : -1);
    env.flora.EcoDisConnect();
    EXPECT_FALSE(species::EXCLSPECIES(2, reed, env.flora)); // no database attached
}

TEST_F(CornellExport, CancelKeepsTheEarlierFile)
{
    env.select(kMain);
    const std::string path = env.out() + "pwexport.cc!";
    {
        // The temporary stream is destroyed at the end of the statement, so the text is written
        // out before the export starts.
        std::ofstream(path, std::ios::binary) << "earlier\r\n";
    }
    CornellInfo info;
    info.e1Folder = env.out();
    Meter meter;
    meter.cancelAt = 2;
    bool cancel = false;
    // The meter raises the same flag that the run is given, so the cancel comes while the export
    // is under way.
    meter.cancelFlag = &cancel;
    exporting::ExportRun run(meter, cancel);
    EXPECT_FALSE(exporting::EXP_CORNELL(run, info));
    EXPECT_TRUE(cancel);
    EXPECT_EQ(ExportEnv::slurp(path), "earlier\r\n");
    // A count of one shows that no partly written file stays beside the earlier one.
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(env.out()))
        ++files;
    EXPECT_EQ(files, 1u);
}
