// The time-series analyses over a three-relevé table whose third relevé is in another cover
// scale, the similarity index, the value axis's steps, the sorting and the exported lines.
#include "compare_env.h"

#include "analysis/time_series.h"
#include "analysis/time_series_table.h"
#include "core/arrayfile.h"
#include "core/global_ports.h"
#include "species/flora.h"
#include "species/flora_eco.h"

#include <gtest/gtest.h>

using analysis::SeriesTable;

namespace
{

// Three species over three relevés. The scale differs per column, so a code has a cover only
// together with the scale of its own relevé. Each test gets a fresh fixture object and may change
// the table freely.
class TimeSeries : public ::testing::Test
{
  protected:
    compare_test::CompareEnv env;
    SeriesTable table;

    void SetUp() override
    {
        table.labels = {"2001", "2002", "2003"};
        table.scales = {"00", "00", "01"}; // percentages twice, then Braun-Blanquet
        table.totCover = {60, 70, 80};
        // Codes are matched to labels, scales and total covers by position. A code of blanks means
        // that the species is absent from that relevé.
        table.rows = {{false, "000011", "Aaa", {"10", "20", "2a"}, {}},
                      {false, "000021", "Bbb", {"5 ", "  ", "r "}, {}},
                      {false, "000031", "Ccc", {"  ", "30", "3 "}, {}}};
    }

    // Runs analysis n; row is the one used when no row is marked. A failed analysis is reported
    // and gives empty data, so that expectNear then stops on the size instead of reading a missing
    // result.
    std::vector<std::vector<double>> run(int n, size_t row = 0)
    {
        const auto result = analysis::seriesAnalysis(table, n, row);
        EXPECT_TRUE(result);
        return result ? result->data : std::vector<std::vector<double>>{};
    }
};

// The sizes are asserted before the values are indexed. A fatal failure leaves this helper only,
// so a loop over several cases continues with the next one, and n in the message tells which
// analysis failed.
void expectNear(const std::vector<std::vector<double>> &got, const std::vector<std::vector<double>> &want, int n)
{
    ASSERT_EQ(got.size(), want.size()) << n;
    for (size_t s = 0; s < want.size(); ++s) {
        ASSERT_EQ(got[s].size(), want[s].size()) << n;
        for (size_t i = 0; i < want[s].size(); ++i) EXPECT_NEAR(got[s][i], want[s][i], 0.005) << n << ":" << s << "," << i;
    }
}

TEST_F(TimeSeries, AnalysesOneToTwelve)
{
    // Bbb stays unmarked. Analyses 1 and 2 leave it out, while the species counts and the summed
    // covers of the others still include it: analysis 6 gives 10 + 5 = 15 for 2001, where the
    // marked sum of analysis 2 gives 10.
    table.rows[0].marked = table.rows[2].marked = true;
    // Covers: Aaa 10, 20, 8 ("2a"); Bbb 5, 0, 1 ("r"); Ccc 0, 30, 38 ("3").
    const std::vector<std::pair<int, std::vector<std::vector<double>>>> cases = {
        {1, {{10, 20, 8}, {0, 30, 38}}},
        {2, {{10, 20, 8}, {0, 30, 38}, {10, 50, 46}}},
        {3, {{2, 2, 3}}},
        {4, {{2, 2, 3}, {2, 3, 3}}},
        {5, {{60, 70, 80}}},
        {6, {{15, 50, 47}}},
        {7, {{2, 1}}},
        // Each code in its own relevé's scale: 10 + 5 + 30, then 12 + 1 + 8.
        {8, {{45, 21}}},
        {9, {{100.0 / 3, 200.0 / 3}}},
        {10, {{1000.0 / 55, 3800.0 / 59}}},
        {11, {{200.0 / 3, 100.0 / 3}}},
        {12, {{100 - 1000.0 / 55, 100 - 3800.0 / 59}}},
    };
    // Analysis 4 adds the species met so far: Aaa and Bbb, then Ccc makes three. For 2001 - 2002,
    // analysis 7 counts Bbb lost and Ccc gained, 2; analysis 9 has one shared species of three,
    // 33.3. Analysis 10 divides the smaller covers by the larger ones: 10 / (20 + 5 + 30), and for
    // 2002 - 2003 (8 + 30) / (20 + 1 + 38). Analyses 11 and 12 are 100 minus 9 and 10.
    for (const auto &[n, want] : cases) expectNear(run(n), want, n);
    // An analysis of changes has one point for each two neighbouring relevés, so three relevés
    // give two labels.
    const auto pairs = analysis::seriesAnalysis(table, 7, 0);
    EXPECT_EQ(pairs->labels, (std::vector<std::string>{"2001 - 2002", "2002 - 2003"}));
    EXPECT_EQ(pairs->title, "Qualitatieve veranderings/differentiewaarde");
    // Two marked rows give a third series with their sum, in analysis 2.
    const auto sum = analysis::seriesAnalysis(table, 2, 0);
    EXPECT_EQ(sum->series, (std::vector<std::string>{"Aaa", "Ccc", "Sommatie"}));
    EXPECT_EQ(analysis::seriesAnalysis(table, 11, 0)->axis, "Qualitatieve dissimilariteit (x100)");
}

TEST_F(TimeSeries, WithoutMarksTheDialogsRowCounts)
{
    // No row is marked, so the last argument counts: row 1, which is Bbb.
    const auto one = analysis::seriesAnalysis(table, 2, 1);
    EXPECT_EQ(one->series, (std::vector<std::string>{"Bbb"})); // no "Sommatie" for one series
    expectNear(one->data, {{5, 0, 1}}, 2);
}

TEST_F(TimeSeries, SimilarityOfTwoPairs)
{
    // {A, B} then {B, C}: one in common of three, and two present in one of the two only.
    table.labels = {"1", "2"};
    table.scales = {"00", "00"};
    table.rows = {{false, "A", "A", {"1", " "}, {}}, {false, "B", "B", {"1", "1"}, {}}, {false, "C", "C", {" ", "1"}, {}}};
    EXPECT_NEAR(run(9)[0][0], 33.3, 0.05);
    EXPECT_EQ(run(7)[0][0], 2);
}

TEST(SeriesIndex, SharedOverAll)
{
    // The smaller value of each shared key is divided by the sum of the larger values over all
    // keys: b gives 1, and a, b and c give 2 + 3 + 4 = 9. The result is a fraction; the analyses
    // show it times 100.
    EXPECT_DOUBLE_EQ(analysis::Index({{"a", 2}, {"b", 3}}, {{"b", 1}, {"c", 4}}), 1.0 / 9);
    // Two empty sets would divide zero by zero; the index is 0 for them.
    EXPECT_EQ(analysis::Index({}, {}), 0);
}

TEST(SeriesSteps, GetValues)
{
    const std::tuple<double, double, const char *> cases[] = {{7, 1, "999,999.99"},   {37, 5, "999,999"},
                                                              {110, 12.5, "999,999"}, {180, 25, "999,999"},
                                                              {1500, 200, "999,999.99"}};
    // The step grows with the value so that these cases span between 7 and 9 steps: 37 / 5 is 7.4
    // and 110 / 12.5 is 8.8. The steps can be compared exactly, as each is a binary fraction
    // without rounding.
    for (auto [v, step, picture] : cases) {
        const auto s = analysis::GETVALUES(v);
        EXPECT_EQ(s.step, step) << v;
        EXPECT_EQ(s.picture, picture) << v;
    }
}

TEST_F(TimeSeries, RedListSortAndExport)
{
    EXPECT_EQ(analysis::RodeLijst("KW"), "Kwetsbaar");
    // A code without a known description comes back unchanged.
    EXPECT_EQ(analysis::RodeLijst("XX"), "XX");
    // Compared as text, "5 " is greater than "10", and blanks are the smallest, so Bbb comes
    // before Aaa although its cover is lower.
    analysis::SORT(table, 3); // the first relevé, descending as text
    EXPECT_EQ(table.rows[0].name, "Bbb");
    // The sort works on the table itself, so this one starts from the order the first sort left.
    analysis::SORT(table, 2);
    EXPECT_EQ(table.rows[0].name, "Aaa");
    // Without the last argument, the title has a line of its own, a blank line follows, and the
    // given caption heads the label column. Values are written with two decimals.
    const auto lines = analysis::seriesExportLines(*analysis::seriesAnalysis(table, 3, 0), "Jaar", ';');
    EXPECT_EQ(lines, (std::vector<std::string>{"Titel: Soortenrijkdom", "", "Jaar;2001;2002;2003",
                                               "Aantal soorten;2.00;2.00;3.00"}));
}

} // namespace

namespace
{

// Gives buildSeriesTable its relevé numbers in the order of shown, which the test sets. The sort
// name and picture decide the column labels: the date 20030601 becomes "2003-06-01".
struct Browse : analysis::SeriesBrowse {
    std::vector<long> shown;
    std::vector<Shown> releves() const override
    {
        std::vector<Shown> out;
        for (long nr : shown) out.push_back({nr, 0});
        return out;
    }
    std::string sortName() const override { return "DATE"; }
    std::string sortPicture() const override { return "@R 9999-99-99"; }
};

TEST(SeriesTableOfTheBrowse, RelevesInBrowseOrderWithTheirCodes)
{
    compare_test::CompareEnv env;
    // Relevé 3 is given species 3 before species 1, yet the expected rows start with species 1.
    // Its scale also differs from that of the other two, so the scales must move along with the
    // browse order.
    const auto entry = env.database("Plot", {{1, "20010601", "00", {{1, 0, "10"}, {2, 0, "5 "}}},
                                             {2, "20020601", "00", {{1, 0, "20"}}},
                                             {3, "20030601", "01", {{3, 0, "3 "}, {1, 0, "2a"}}}});
    env.open(entry);
    Browse browse;
    browse.shown = {3, 1, 2};
    const auto table = analysis::buildSeriesTable(browse);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->labels, (std::vector<std::string>{"2003-06-01", "2001-06-01", "2002-06-01"}));
    EXPECT_EQ(table->scales, (std::vector<std::string>{"01", "00", "00"}));
    // A row's key is the species number in five positions followed by the layer, so species 1 in
    // layer 0 is "    10".
    ASSERT_EQ(table->rows.size(), 3u);
    // Rows in the order first met: species 1 and 3 of relevé 3, then species 2 of relevé 1.
    EXPECT_EQ(table->rows[0].key, "    10");
    // The codes stand in browse order 3, 1, 2, not in order of relevé number. A relevé without the
    // species gets two blanks, as the next rows show.
    EXPECT_EQ(table->rows[0].codes, (std::vector<std::string>{"2a", "10", "20"}));
    EXPECT_EQ(table->rows[1].codes, (std::vector<std::string>{"3 ", "  ", "  "}));
    EXPECT_EQ(table->rows[2].codes, (std::vector<std::string>{"  ", "5 ", "  "}));
    EXPECT_EQ(table->rows[2].name, "2"); // no species list: the number

    // One relevé is too few and 101 are too many. The second list repeats one relevé, since only
    // the length counts. Both refusals give an alert and no table.
    browse.shown = {1};
    EXPECT_FALSE(analysis::buildSeriesTable(browse));
    browse.shown.assign(101, 1);
    EXPECT_FALSE(analysis::buildSeriesTable(browse));
    EXPECT_EQ(env.ui.scripted.texts("alert"),
              (std::vector<std::string>{analysis::kTooFewReleves, analysis::kTooManyReleves}));
}

} // namespace

namespace
{

// A species list with an ecological database of one calculated indicator "F".
class IndicatorSeries : public ::testing::Test
{
  protected:
    compare_test::CompareEnv env;
    // core::installFlora gets the address of this member, so the pointer must be withdrawn before
    // the fixture is destroyed.
    species::FLORA flora;

    void SetUp() override
    {
        core::ACCESS &access = *core::OACCESS();
        access.cFloraDir = env.env.root.path() + "species/";
        const std::string list = access.cFloraDir + "Alpha/";
        std::filesystem::create_directories(list);
        xbase::DbfTable::create(list + "species.dbf", {{"SPECIES_NR", 'N', 5, 0},
                                                       {"LETTERCODE", 'C', 7, 0},
                                                       {"SHORTNAME", 'C', 22, 0},
                                                       {"ABBREVIAT", 'C', 56, 0},
                                                       {"SYNONYM", 'L', 1, 0},
                                                       {"VALID_NR", 'N', 5, 0}});
        // The indicator is a character field, so its values are stored as text, "4" and not 4, and
        // must be turned into numbers before a mean can be taken.
        xbase::DbfTable::create(list + "ecodbase.dbf", {{"SPECIES_NR", 'N', 5, 0}, {"F", 'C', 2, 0}});
        {
            auto sp = xbase::DbfTable::open(list + "species.dbf", {false, false});
            auto eco = xbase::DbfTable::open(list + "ecodbase.dbf", {false, false});
            for (auto [nr, f] : std::vector<std::pair<int, const char *>>{{1, "4"}, {2, "8"}, {3, "6"}}) {
                sp->appendBlank();
                sp->put("SPECIES_NR", xbase::Value::number(nr, 5));
                sp->put("LETTERCODE", xbase::Value::character("SP" + std::to_string(nr)));
                sp->put("SHORTNAME", xbase::Value::character("Species " + std::to_string(nr)));
                sp->put("ABBREVIAT", xbase::Value::character("Species " + std::to_string(nr)));
                sp->put("SYNONYM", xbase::Value::logical(false));
                sp->put("VALID_NR", xbase::Value::number(nr, 5));
                eco->appendBlank();
                eco->put("SPECIES_NR", xbase::Value::number(nr, 5));
                eco->put("F", xbase::Value::character(f));
            }
            // Both tables are closed before the flora is scanned and set, so that their records
            // are complete on disk when it opens the list.
            sp->close();
            eco->close();
        }
        xbase::Array settings;
        // The closing flags are opposite in the two rows. Only F comes out as a series, and it
        // does so under its title "Moisture" instead of its field name.
        settings.push_back(species::ecoRowValue({"SPECIES_NR", "N", 5, 0, 1, "Species_nr", "", true, false}));
        settings.push_back(species::ecoRowValue({"F", "C", 2, 0, 2, "Moisture", "F", false, true}));
        ASSERT_TRUE(core::CDASAVE(list + "ecodbase.set", xbase::Value::array(settings)));
        // The flora is installed and the settings file written before Scan, and Scan comes before
        // Set, which picks the list by its directory name. A failure here keeps the test body from
        // running.
        core::installFlora(&flora);
        flora.Scan();
        ASSERT_TRUE(flora.Set("Alpha"));
    }
    // The open areas are closed while the flora is still installed; then the global pointer is
    // cleared, before the member it points to goes.
    void TearDown() override
    {
        core::workspace().closeAll();
        core::installFlora(nullptr);
    }
};

TEST_F(IndicatorSeries, MeanIndicatorValuesPerReleve)
{
    SeriesTable table;
    table.labels = {"2001", "2002", "2003"};
    table.scales = {"00", "00", "00"};
    table.totCover = {0, 0, 0};
    // The keys carry the species numbers of the list, "    10" being species 1 in layer 0, and
    // that is how a row finds its indicator value.
    table.rows = {{false, "    10", "Species 1", {"10", "20", "  "}, {}},
                  {false, "    20", "Species 2", {"10", "  ", "  "}, {}},
                  {false, "    30", "Species 3", {"  ", "60", "  "}, {}}};
    // Presence: (4 + 8) / 2, (4 + 6) / 2, and nothing in the third relevé.
    const auto presence = analysis::indicatorAnalysis(table, 1);
    ASSERT_TRUE(presence);
    EXPECT_EQ(presence->series, (std::vector<std::string>{"Moisture"}));
    EXPECT_EQ(presence->title, "Gemiddelde qualitatieve indicatiewaarden");
    ASSERT_EQ(presence->data.size(), 1u);
    // The third relevé has no species, so there is nothing to divide by; its mean is 0.
    expectNear(presence->data, {{6, 5, 0}}, 13);
    // Cover-weighted (ordinal weights: the rounded square roots 3, 3; 4, 8).
    const auto cover = analysis::indicatorAnalysis(table, 2);
    // In the first relevé both covers of 10 weigh 3, so the mean stays (4 + 8) / 2 = 6. In the
    // second, 20 weighs 4 and 60 weighs 8, which gives (16 + 48) / 12 = 5.33, pulled towards
    // species 3.
    expectNear(cover->data, {{6, (4.0 * 4 + 6.0 * 8) / 12, 0}}, 14);
    // With the last argument set, the head line starts with an empty cell instead of "Jaar", and
    // the value line carries the title after the series name.
    const auto lines = analysis::seriesExportLines(*presence, "Jaar", ';', true);
    EXPECT_EQ(lines[2], ";2001;2002;2003");
    EXPECT_EQ(lines[3], "Moisture;Gemiddelde qualitatieve indicatiewaarden;6.00;5.00;0.00");
}

} // namespace
