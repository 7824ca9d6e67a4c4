// The importers of outside results into header fields: VEGTOOL's table (fields added, a
// relevé not in the database and a value too wide logged) and the saline-marsh lines (only
// lines of two numbers and a code count), each through the dispatcher's entry.
#include <gtest/gtest.h>

#include "child_hold.h"
#include "headtable_env.h"
#include "import/vegtool_import.h"

using header_import_test::HeadEnv;

namespace
{

// A VEGTOOL line: the relevé in 1-6, then each field's text at its place.
std::string vegtoolLine(long releve, const std::vector<std::string> &texts)
{
    std::string line = xbase::Str(double(releve), 6);
    const auto &fields = importing::vegtoolFields();
    for (size_t i = 0; i < fields.size() && i < texts.size(); ++i) {
        line.resize(fields[i].start - 1, ' ');
        line += xbase::PadL(texts[i], int64_t(fields[i].length));
    }
    return line;
}

} // namespace

TEST(OutsideResults, VegtoolTable)
{
    HeadEnv t;
    t.plots({{1}, {2}});
    const std::vector<std::string> one = {"1.5", "2.0", "12", "3", "4", "5", "6", "7.5", "8.5", "9.5", "10.5", "11.5",
                                          "12.5", "13.5"};
    std::vector<std::string> two = one;
    two[2] = "1000"; // NTOT is three digits wide
    const std::string file = t.write("result.tbv", vegtoolLine(1, one) + "\r\n" + vegtoolLine(7, one) + "\r\n" +
                                                       vegtoolLine(2, two) + "\r\n");
    t.scripted().paths = {file};
    importing::IMP_VEGTOOL();
    EXPECT_TRUE(t.alerts().empty());
    EXPECT_EQ(t.header({"RELEVE_NR", "ZOEV", "NTOT", "BPOEV"}),
              (std::vector<std::string>{"RELEVE_NR=1|ZOEV=1.5|NTOT=12|BPOEV=13.5", "RELEVE_NR=2|ZOEV=1.5|NTOT=|BPOEV=13.5"}));
    EXPECT_EQ(t.logLines(),
              (std::vector<std::string>{"Releve not found in database", "Error writing data in field NTOT"}));
}

TEST(OutsideResults, SalineMarshLines)
{
    HeadEnv t;
    t.plots({{1}, {2}, {3}});
    const std::string file = t.write("ostrak.txt", "Classification of releves\r\n  1   2  Sa12 extra\r\n"
                                                   "x 3 Sb1\r\n  2   3\r\n  3   1  Pu4\r\n  4   9  Ab1\r\n");
    t.scripted().paths = {file};
    importing::IMP_OSTRAKMARSH();
    EXPECT_EQ(t.header({"RELEVE_NR", "OSTRAK97"}),
              (std::vector<std::string>{"RELEVE_NR=1|OSTRAK97=Pu4", "RELEVE_NR=2|OSTRAK97=Sa12",
                                        "RELEVE_NR=3|OSTRAK97="}));
    EXPECT_EQ(t.logLines(), std::vector<std::string>{"Releve not found in database"});
}

TEST(OutsideResults, ALockedHeaderTableWritesNothing)
{
    HeadEnv t;
    const auto db = t.plots({{1}});
    const std::string file = t.write("ostrak.txt", "1 1 Sa12\r\n");
    // The field exists already, so only the lock stands in the way.
    ASSERT_TRUE(importing::addHeaderFields({{"OSTRAK97", 'C', 4, 0}}));
    const auto before = HeadEnv::snapshot(db->path);
    ChildHold other([&](xbase::Workspace &ws) { return ws.open(db->path + "pwhabita.dbf", "h", {true, false}).lockFile(); });
    ASSERT_TRUE(other.held());
    t.scripted().paths = {file};
    t.scripted().answers = {false};
    importing::IMP_OSTRAKMARSH();
    EXPECT_EQ(t.alerts(), std::vector<std::string>{"Unable to lock the database; the data can NOT be written to the database"});
    EXPECT_EQ(HeadEnv::snapshot(db->path), before);
}
