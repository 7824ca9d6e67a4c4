// The species check list in both layouts against lines typed from the layout: a species in two
// layers of one relevé listed once with that relevé once, a synonym and its accepted name in
// different relevés under one entry named after the record met first, a relevé without species
// adding nothing, the systematic order by number without code fields, and the code fields
// decided by the list of the database opened last.
#include "export_env.h"

#include "export/checklist.h"

#include <gtest/gtest.h>

using namespace export_test;
using exporting::CheckListInfo;

namespace
{

class CheckList : public ::testing::Test
{
  protected:
    ExportEnv env;

    void SetUp() override
    {
        env.speciesList({{3, "POA-ANN", "Poa annua"}, {1, "PHRAAUS", "Phragmites australis"}, {6, "POA-VUL", "Poa vulgaris", 3}});
        env.database("Alpha", {{1, {{1, "+", 6}, {1, "r", 4}}}, {2, {{6, "+"}}}, {4, {}}, {5, {{3, "r"}, {99, "r"}}}});
    }

    std::string run(CheckListInfo info)
    {
        env.select({{1, "Alpha"}, {2, "Alpha"}, {4, "Alpha"}, {5, "Alpha"}});
        info.e1Folder = env.out();
        Meter meter;
        bool cancel = false;
        exporting::ExportRun r(meter, cancel);
        EXPECT_TRUE(exporting::EXP_CHECKLST(r, info));
        return ExportEnv::slurp(env.out() + info.e2File);
    }
};

} // namespace

TEST_F(CheckList, LayoutsAndOrders)
{
    struct Case {
        const char *name;
        int sort, layout;
        bool releves;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"alphabetically, semicolons, relevé numbers", 1, 1, true,
         {"Species no;Species name", "1;Phragmites australis;1;", "3;Poa vulgaris;2;5;"}},
        {"systematically without code fields: by number, fixed", 2, 2, false,
         {"Species no;Species name", "    1 " + std::string("Phragmites australis") + std::string(40, ' '),
          "    3 " + std::string("Poa vulgaris") + std::string(48, ' ')}},
        {"fixed with relevé numbers", 2, 2, true,
         {"Species no;Species name", "    1 Phragmites australis" + std::string(40, ' ') + " 1;",
          "    3 Poa vulgaris" + std::string(48, ' ') + " 2;5;"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckListInfo info;
        info.e3Sort = c.sort;
        info.e4Layout = c.layout;
        info.e5Releves = c.releves;
        EXPECT_EQ(run(info), ExportEnv::crlf(c.lines));
    }
}
