// Statistics of header fields and species counts: the figures against python3's statistics
// module (large values included), grouping on the first characters of a field, and the text
// table byte for byte.
#include "database/db_commands_env.h"
#include "database/species_rows.h"

#include "database/statistics.h"

#include <cstdio>
#include <sstream>

namespace
{

using namespace commands_test;

// Runs known numbers through StatisticsRow and _STATISTICS and compares the results with an
// outside calculation, with figures worked out by hand and with an exported file. The fixture
// writes two header fields and four species rows straight into the tables, closes the header table
// and only then opens the database, so the command works on finished tables. EXPORT_STATISTICS
// gets the rows that _STATISTICS returned and does not need the grouping repeated. The progress
// object ignores what it is told and never cancels, so no run is cut short from that side.
struct Meter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

// Mean and sample standard deviation of the values by python3's statistics module.
std::pair<double, double> pythonFigures(const std::vector<double> &values)
{
    std::ostringstream list;
    // Seventeen significant digits bring a double back unchanged, so python works on the same
    // values as StatisticsRow. With the default six, 1000000001 would be printed as 1e+09.
    list.precision(17);
    for (double v : values)
        list << v << ",";
    // The comma after the last value is valid in a python list. stdev needs two values or more, so
    // a single value gives 0.0 here, which is also what StatisticsRow has to give.
    const std::string cmd =
        "/usr/bin/python3 -c \"import statistics as s; v=[" + list.str() +
        "]; print(repr(float(s.fmean(v))), repr(float(s.stdev(v)) if len(v) > 1 else 0.0))\"";
    const test_support::CommandOutput out = test_support::runCommand(cmd);
    EXPECT_EQ(out.status, 0);
    double mean = 0, deviation = 0;
    EXPECT_EQ(std::sscanf(out.out.c_str(), "%lf %lf", &mean, &deviation), 2) << out.out;
    return {mean, deviation};
}

TEST(StatisticsRow, FiguresAgreeWithPython)
{
    // The values around 1e9 have squares near 1e18, more than a double holds exactly, while their
    // deviation is only about 1.58. A plain sum of squares would lose it.
    const std::vector<std::vector<double>> cases = {
        {5},
        {1, 2, 3, 4},
        {1e9 + 1, 1e9 + 2, 1e9 + 3, 1e9 + 4, 1e9 + 5},
        {999999999.5, 1000000000.25, 999999999.75, 0.5},
        {0, 0, 0},
    };
    for (const auto &values : cases) {
        SCOPED_TRACE(values.size());
        database::StatisticsRow row;
        for (double v : values)
            row.add(v);
        const auto [mean, deviation] = pythonFigures(values);
        // The tolerance grows with the mean, but the deviation below keeps a fixed one, so lost
        // digits show there.
        EXPECT_NEAR(row.average, mean, 1e-9 * std::max(1.0, std::abs(mean)));
        EXPECT_NEAR(row.deviation, deviation, 1e-6);
        EXPECT_GE(row.deviation, 0);
        EXPECT_EQ(row.number, (long long)values.size());
    }
}

class Statistics : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(t.loaded);
        folder = t.makeDb("stats", {{1}, {2}, {3}, {4}});
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            // Cut to two characters these give two groups, BE with 10 and 30, NL with 20.5 and 0.
            // Uncut, the four names all differ.
            const std::vector<std::pair<std::string, double>> values = {
                {"BE-north", 10}, {"NL-south", 20.5}, {"BE-south", 30}, {"NL", 0}};
            for (uint32_t r = 1; r <= values.size(); ++r) {
                hab->go(r);
                hab->put("E37", Value::character(values[r - 1].first));
                hab->put("E38", Value::number(values[r - 1].second, 5, 1));
            }
            hab->close();
        }
        // Relevé 1 has species 100 twice, with a different third value, and relevés 2 and 4 have
        // no species at all.
        database_test::appendSpeciesRows(
            folder + "pwabund.dbf", {{1, 100, 0, ""}, {1, 100, 1, ""}, {1, 200, 0, ""}, {3, 300, 0, ""}});
        entry = t.entry(folder, "stats");
        core::OGLOBAL()->aDbfSels = {entry};
        ASSERT_TRUE(database::_OPENDATABASE(entry));
    }
    CommandEnv t;
    std::string folder;
    core::DbfEntryPtr entry;
    Meter meter;
};

TEST_F(Statistics, GroupedOnTheFirstCharacters)
{
    const auto rows = database::_STATISTICS({"E38", "E37", 2}, meter);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].name, "BE");
    EXPECT_EQ((*rows)[0].number, 2);
    EXPECT_DOUBLE_EQ((*rows)[0].sum, 40);
    EXPECT_EQ((*rows)[1].name, "NL");
    EXPECT_EQ((*rows)[1].number, 2);
    EXPECT_DOUBLE_EQ((*rows)[1].minimum, 0);
    EXPECT_DOUBLE_EQ((*rows)[1].maximum, 20.5);

    // A length of 0 groups on the whole field, so "NL" and "NL-south" are separate rows.
    const auto whole = database::_STATISTICS({"E38", "E37", 0}, meter);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 4u);
}

TEST_F(Statistics, NumberOfSpeciesMergesLayers)
{
    // Without field names the command counts species per relevé, and relevés without species take
    // part with 0.
    const auto rows = database::_STATISTICS({"", "", 0}, meter);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].name, "Number of species");
    EXPECT_EQ((*rows)[0].number, 4);
    EXPECT_DOUBLE_EQ((*rows)[0].sum, 3); // 2 + 0 + 1 + 0
    EXPECT_DOUBLE_EQ((*rows)[0].maximum, 2);
}

TEST_F(Statistics, TextTableIsExact)
{
    const auto rows = database::_STATISTICS({"E38", "E37", 2}, meter);
    ASSERT_TRUE(rows);
    const std::string file = t.access().cLocPwDir + "stats.txt";
    ASSERT_TRUE(database::EXPORT_STATISTICS(*rows, file));
    // Binary mode keeps the carriage returns, which are part of the comparison.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // For BE the mean is 20 and the sample deviation is the root of (100 + 100) / 1, or 14.14.
    EXPECT_EQ(text, "Name  Number Minimum Maximum   Sum Average Std_deviation\r\n"
                    "--------------------------------------------------------\r\n"
                    "   BE      2   10.00   30.00 40.00   20.00         14.14\r\n"
                    "   NL      2    0.00   20.50 20.50   10.25         14.50\r\n");
    EXPECT_FALSE(database::EXPORT_STATISTICS(*rows, "/nonexistent/stats.txt"));
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to create /nonexistent/stats.txt"});
}

} // namespace
