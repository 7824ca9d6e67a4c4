// The species-by-relevé table in its text forms against lines typed from the layout: the
// SYNTAXON form with codes, percentages and ordinal classes; the delimited forms with header
// rows across and down, a layer code column, "." for an absent species, and the separator
// inside a name or value turned into "/"; the ordinal classes at their edges; the limit of
// the text forms refused before anything is written.
#include "export_env.h"

#include "export/driver/export.h"
#include "export/table.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::TableInfo;

namespace
{

class Table : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        env.speciesList({{1, "POA-ANN", "Poa annua"}, {2, "PHRAAUS", "Phragmites australis, s.l."}});
        env.database("Alpha", {{1, {{2, "+", 6}, {1, "r", 0}, {2, "r", 4}}, {{"F2", Value::character("a;b")}}},
                               {2, {{1, "+", 0}}, {{"F2", Value::character("xy")}}}});
    }

    std::string run(TableInfo info, const std::vector<int> &header, bool syntaxon)
    {
        env.select({{1, "Alpha"}, {2, "Alpha"}});
        exporting::EXPORT owner(5);
        owner.ComHabFlds();
        info.e1Folder = env.out();
        Meter meter;
        bool cancel = false;
        exporting::ExportRun r(meter, cancel);
        EXPECT_TRUE(exporting::EXP_TABLE(r, info, owner.aComHabFlds, header, {}, syntaxon));
        return ExportEnv::slurp(env.out() + info.e2File);
    }
};

} // namespace

TEST_F(Table, SyntaxonFormOfTheCellValues)
{
    struct Case {
        int values;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {1, {"Poa annua\t\tr\t+\t1\t", "Phragmites australis; s.l.\ts1\tr\t.\t2\t", "Phragmites australis; s.l.\thl\t+\t.\t2\t"}},
        {2, {"Poa annua\t\t1.00\t2.00\t1\t", "Phragmites australis; s.l.\ts1\t1.00\t\t2\t",
             "Phragmites australis; s.l.\thl\t2.00\t\t2\t"}},
        {3, {"Poa annua\t\t1\t2\t1\t", "Phragmites australis; s.l.\ts1\t1\t\t2\t", "Phragmites australis; s.l.\thl\t2\t\t2\t"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values);
        TableInfo info;
        info.e2File = "pwexport.csv";
        info.e5Values = c.values;
        EXPECT_EQ(run(info, {}, true), ExportEnv::crlf({"Table number\t\t1\t2\t", c.rows[0], c.rows[1], c.rows[2]}));
    }
}

TEST_F(Table, DelimitedFormsWithHeaderRows)
{
    TableInfo info;
    info.e14Format = 3;
    // F2 is the second header item; its value holds the separator.
    EXPECT_EQ(run(info, {2}, false), ExportEnv::crlf({"Table number;;1;2;", "F2 label;;a/b ;xy  ;",
                                                      ";;;;Species no.;Species name;", "Poa annua;;r;+;1;",
                                                      "Phragmites australis/ s.l.;s1;r;.;2;",
                                                      "Phragmites australis/ s.l.;hl;+;.;2;"}));
    info.e4Orientation = 1;
    info.e14Format = 4;
    EXPECT_EQ(run(info, {2}, false),
              ExportEnv::crlf({"Table number,,1,2,", "F2 label,,a,x,", ",,;,y,", ",,b, ,", ",, , ,",
                               ",,,,Species no.,Species name,", "Poa annua,,r,+,1,",
                               "Phragmites australis; s.l.,s1,r,.,2,", "Phragmites australis; s.l.,hl,+,.,2,"}));
}

TEST_F(Table, OrdinalClassesAtTheirEdges)
{
    const std::array<double, 10> fromZero = {0, 1, 2, 3, 6, 12, 25, 50, 75, 100};
    EXPECT_EQ(exporting::ordinalClass(0, fromZero), 0);
    EXPECT_EQ(exporting::ordinalClass(100, fromZero), 9);
    EXPECT_EQ(exporting::ordinalClass(130, fromZero), 9);
    EXPECT_EQ(exporting::ordinalClass(4, fromZero), 4);
    EXPECT_EQ(exporting::ordinalClass(0.5, core::kPerc2OrdStart), 1);
}

TEST_F(Table, TooManyRelevesForTheTextFormsAreRefusedFirst)
{
    std::vector<std::pair<long, std::string>> many;
    for (long i = 1; i <= 2001; ++i)
        many.push_back({i, "Alpha"});
    env.select(many);
    TableInfo info;
    info.e1Folder = env.out();
    Meter meter;
    bool cancel = false;
    exporting::ExportRun r(meter, cancel);
    EXPECT_FALSE(exporting::EXP_TABLE(r, info, {}, {}, {}));
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"Sorry, the maximum number of releves to be exported is 2000"});
    EXPECT_FALSE(std::filesystem::exists(env.out() + info.e2File));
}
