// The header-data analysis: frequencies, means, classes of an interval, empty values, the
// ".del" file, its messages and the value axis's steps.
#include "export_env.h"

#include "database/dict_entries.h"
#include "export/graph_analysis.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::GraphChart;
using exporting::GraphOptions;
using exporting::GraphRow;

namespace
{

// Runs the graph export over five relevés whose cover, place and height are chosen so that
// frequencies and means can be worked out by hand. SetUp fills a database and selects its relevés;
// draw() then passes the options to GRAPHICS and catches the chart handed to the callback, and
// bars() reduces it to pairs of label and value. The options name an item by its 1-based place in
// the items list, whose rows item() builds. Some tests skip this path and call INTERVAL or
// GETVALUES directly. Replies to prompts are queued before the export starts, because it asks
// while it runs.
core::DictRow item(const char *name, char type, int width, int decimals, const char *label)
{
    core::DictRow row = database::EXTENDHABDEF({name, type, width, decimals});
    row[core::kDicDesc] = xbase::Value::character(label);
    return row;
}

class GraphAnalysis : public ::testing::Test
{
  protected:
    ExportEnv env;
    core::ScopedPrompt prompt;
    // The order counts: xItem and yItem are 1-based, so 1 is COVERTOT, 2 is PLACE and 3 is HEIGHT.
    // Widths and decimals repeat those of the columns that SetUp adds to the database.
    std::vector<core::DictRow> items = {item("COVERTOT", 'N', 3, 0, "Cover total (%)"),
                                        item("PLACE", 'C', 6, 0, "Place"), item("HEIGHT", 'N', 5, 1, "Height")};

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}});
        DbShape shape;
        shape.extraHab = {{"COVERTOT", 'N', 3, 0}, {"PLACE", 'C', 6, 0}, {"HEIGHT", 'N', 5, 1}};
        std::vector<Plot> plots;
        // Relevés 2 and 5 share cover 12, 1 and 3 share "Aa", 2 and 5 share "Bb", and relevé 4 has
        // no place. The expected bars in the tests rest on these repeats, so a changed value
        // shifts several of them.
        const std::tuple<long, double, const char *, double> values[] = {
            {1, 3, "Aa", 1.5}, {2, 12, "Bb", 2}, {3, 25, "Aa", 2.5}, {4, 47, "", 4}, {5, 12, "Bb", 3}};
        std::vector<std::pair<long, std::string>> sel;
        for (auto [nr, cover, place, height] : values) {
            plots.push_back({nr,
                             {},
                             {{"COVERTOT", xbase::Value::number(cover, 3)},
                              {"PLACE", xbase::Value::character(place)},
                              {"HEIGHT", xbase::Value::number(height, 5, 1)}}});
            sel.push_back({nr, "Alpha"});
        }
        env.database("Alpha", plots, shape);
        env.select(sel);
    }

    // The return value of GRAPHICS has to agree with whether the callback was called. That holds
    // for drawing and for refusals, but not for an export with draw set to false, which succeeds
    // without a chart and therefore can't go through here.
    std::optional<GraphChart> draw(GraphOptions options)
    {
        Meter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        std::optional<GraphChart> chart;
        const bool ok = exporting::GRAPHICS(run, options, items, [&](const GraphChart &c) { chart = c; });
        EXPECT_EQ(ok, chart.has_value());
        return chart;
    }

    // Labels are trimmed because numeric ones may carry padding; the tests compare the text
    // without it.
    static std::vector<std::pair<std::string, double>> bars(const GraphChart &c)
    {
        std::vector<std::pair<std::string, double>> out;
        for (const GraphRow &r : c.rows) out.push_back({xbase::AllTrim(r.x), r.y});
        return out;
    }
};

// Taking one item for both axes counts relevés instead of averaging. The bars stand in numeric
// order, with 3 before 12, where plain text order would put "12" first.
TEST_F(GraphAnalysis, SameItemCountsTheRelevesPerValue)
{
    GraphOptions o;
    o.xItem = o.yItem = 1;
    const auto chart = draw(o);
    ASSERT_TRUE(chart);
    EXPECT_EQ(bars(*chart), (std::vector<std::pair<std::string, double>>{{"3", 1}, {"12", 2}, {"25", 1}, {"47", 1}}));
    EXPECT_EQ(chart->title, "Frequency 'Cover total (%)'");
    EXPECT_EQ(chart->subtitle, "Number");
    EXPECT_EQ(chart->caption, "Header data analysis");
    EXPECT_EQ(chart->step, 1);
    EXPECT_EQ(chart->picture, "999,999.99");
}

// With two different items the X label becomes the title and the Y label the subtitle, while a
// title given in the options goes into the caption.
TEST_F(GraphAnalysis, MeanOfTheSecondItemPerValue)
{
    GraphOptions o;
    o.xItem = 2;
    o.yItem = 3;
    o.title = "Mine";
    const auto chart = draw(o);
    ASSERT_TRUE(chart);
    // "Aa": (1.5 + 2.5) / 2; "Bb": (2 + 3) / 2; the empty place is left out.
    EXPECT_EQ(bars(*chart), (std::vector<std::pair<std::string, double>>{{"Aa", 2}, {"Bb", 2.5}}));
    EXPECT_EQ(chart->title, "Place");
    EXPECT_EQ(chart->subtitle, "Height");
    EXPECT_EQ(chart->caption, "Mine");
}

// Relevé 4 supplies the empty bar, which sorts before "Aa". The default options leave such values
// out, as the test of the means shows.
TEST_F(GraphAnalysis, EmptyValuesFormTheirOwnBarWhenNotExcluded)
{
    GraphOptions o;
    o.xItem = o.yItem = 2;
    o.excludeEmpty = false;
    const auto chart = draw(o);
    ASSERT_TRUE(chart);
    EXPECT_EQ(bars(*chart), (std::vector<std::pair<std::string, double>>{{"", 1}, {"Aa", 2}, {"Bb", 2}}));
}

// The interval of 10 is centred on its label: 3 falls in -5 to 5 and counts under "0", 47 falls in
// 45 to 55 and counts under "50". Classes without values stay in the chart with 0.
TEST_F(GraphAnalysis, IntervalClassesAreLabelledByTheirMidpoints)
{
    GraphOptions o;
    o.xItem = o.yItem = 1;
    o.interval = 10;
    const auto chart = draw(o);
    ASSERT_TRUE(chart);
    // Bounds -5, 5, 15, 25, 35, 45, 55 over the values 3, 12, 12, 25, 47: 25 opens its class.
    EXPECT_EQ(bars(*chart), (std::vector<std::pair<std::string, double>>{
                                {"0", 1}, {"10", 2}, {"20", 0}, {"30", 1}, {"40", 0}, {"50", 1}}));
}

TEST_F(GraphAnalysis, IntervalMeansAndTextClasses)
{
    // A row holds the label, the number of relevés and the sum of the Y values, so 5 with 2
    // relevés has to come out as 2.5.
    const std::vector<GraphRow> rows = {{"  3", 1, 1.5}, {"  12", 2, 5}, {"  25", 1, 2.5}};
    auto classes = exporting::INTERVAL(rows, 10, true, 3, false);
    ASSERT_TRUE(classes);
    // Classes from -5 while the lower bound is not above 25.
    ASSERT_EQ(classes->size(), 4u);
    EXPECT_EQ((*classes)[0].y, 1.5);
    EXPECT_EQ((*classes)[1].y, 2.5); // 5 over 2 relevés
    EXPECT_EQ((*classes)[2].y, 0);   // an empty class
    EXPECT_EQ(xbase::AllTrim((*classes)[3].x), "30");
    // A text item keeps the bounds as its labels.
    auto text = exporting::INTERVAL({{"3", 1, 1}, {"9", 1, 1}}, 5, false, 1, true);
    ASSERT_TRUE(text);
    EXPECT_EQ((*text)[0].x, "0-5");
}

// The highest value, 5, does not reach the interval of 10, so the caller gets no classes and the
// user one alert.
TEST_F(GraphAnalysis, AnIntervalBeyondTheValuesIsRefused)
{
    const auto classes = exporting::INTERVAL({{"3", 1, 1}, {"5", 1, 1}}, 10, false, 1, true);
    EXPECT_FALSE(classes);
    EXPECT_EQ(prompt.scripted.texts("alert"), (std::vector<std::string>{"Interval NOT correct"}));
}

// Relevé 4 has an empty place and empty values are excluded by default, so nothing is left to
// draw.
TEST_F(GraphAnalysis, NoValuesForTheXAxis)
{
    env.select({{4, "Alpha"}});
    GraphOptions o;
    o.xItem = o.yItem = 2;
    EXPECT_FALSE(draw(o));
    EXPECT_EQ(prompt.scripted.texts("alert"), (std::vector<std::string>{"No values for the X-axis"}));
}

TEST_F(GraphAnalysis, ExportWritesTheFileAndDrawsNothing)
{
    const std::string file = env.out() + "graph.del";
    // The path answers the save prompt and must be queued before GRAPHICS asks for it.
    prompt.scripted.paths.push_back(file);
    GraphOptions o;
    o.xItem = 2;
    o.yItem = 3;
    o.draw = false;
    Meter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    bool drawn = false;
    EXPECT_TRUE(exporting::GRAPHICS(run, o, items, [&](const GraphChart &) { drawn = true; }));
    EXPECT_FALSE(drawn);
    EXPECT_EQ(ExportEnv::slurp(file), "X\tY_01\t\r\n"
                                      "Aa\t      2.00\t\r\n"
                                      "Bb\t      2.50\t\r\n");
    ASSERT_EQ(prompt.scripted.texts("save").size(), 1u);
    // The title is not part of texts(), so it is read from the log; the size check above makes
    // sure that the loop meets a save entry.
    for (const auto &e : prompt.scripted.log)
        if (e.kind == "save") {
            EXPECT_EQ(e.title, "Save as...");
        }
}

TEST_F(GraphAnalysis, MoreThanFiftyValuesAsk)
{
    std::vector<Plot> plots;
    std::vector<std::pair<long, std::string>> sel;
    for (long nr = 1; nr <= 51; ++nr) {
        plots.push_back({nr, {}, {{"COVERTOT", xbase::Value::number(double(nr), 3)}}});
        sel.push_back({nr, "Many"});
    }
    DbShape shape;
    shape.extraHab = {{"COVERTOT", 'N', 3, 0}, {"PLACE", 'C', 6, 0}, {"HEIGHT", 'N', 5, 1}};
    env.database("Many", plots, shape);
    env.select(sel);
    GraphOptions o;
    o.xItem = o.yItem = 1;
    // The first draw() takes the refusal and gives no chart, the second takes the consent and
    // draws all 51 values.
    prompt.scripted.answers = {false, true};
    EXPECT_FALSE(draw(o));
    EXPECT_EQ(prompt.scripted.texts("yesno").front(),
              "There are more than 50 (51) X-values\nWould you like to continue? (or to make a smaller selection or "
              "define a larger interval for the X-axis values");
    const auto chart = draw(o);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->rows.size(), 51u);
    EXPECT_EQ(chart->step, 1); // one relevé per value
    EXPECT_EQ(chart->picture, "999,999.99");
}

TEST(GraphSteps, GetValues)
{
    // Steps grow with the value to cover: 37 with step 5 gives 7.4 steps, 1500 with step 200 gives
    // 7.5. The picture does not follow the size, since 7 and 1500 show two decimals while 20, 37,
    // 110 and 180 show none.
    const std::tuple<double, double, const char *> cases[] = {{7, 1, "999,999.99"},   {37, 5, "999,999"},
                                                              {110, 25, "999,999"},   {180, 25, "999,999"},
                                                              {1500, 200, "999,999.99"}, {20, 2, "999,999"}};
    for (auto [m, step, picture] : cases) {
        const auto s = exporting::GETVALUES(m);
        EXPECT_EQ(s.step, step) << m;
        EXPECT_EQ(s.picture, picture) << m;
    }
}

} // namespace
