// DSN-less connections through unixODBC: the connection string and what a connection that
// does not start reports. No Access file can be made on this system (mdbtools only reads),
// so the rows themselves are read through a fake in the editor's tests.
#include <gtest/gtest.h>

#include "odbc_env.h"
#include "platform/odbc_dsn.h"
#include "platform/odbc_query.h"

using namespace platform;

struct ConnectionCase {
    const char *name;
    std::string file;
    std::optional<std::string> text; // nullopt: refused
    std::string refused;
};

class OdbcConnectionString : public testing::TestWithParam<ConnectionCase>
{
};

TEST_P(OdbcConnectionString, CarriesTheFileOrRefusesIt)
{
    const ConnectionCase &c = GetParam();
    std::string refused;
    EXPECT_EQ(fileConnectionString(kAccessOdbcDriver, c.file, &refused), c.text);
    EXPECT_EQ(refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OdbcConnectionString,
    testing::Values(ConnectionCase{"Plain", "/data/kvd.mdb", "DRIVER={MDBTools};DBQ=/data/kvd.mdb", ""},
                    ConnectionCase{"BlanksAndEquals", "/data/a=b c.mdb", "DRIVER={MDBTools};DBQ=/data/a=b c.mdb", ""},
                    ConnectionCase{"Semicolon", "/x.mdb;DRIVER={Other}", std::nullopt, "\";\""},
                    ConnectionCase{"OpeningBrace", "/{x}.mdb", std::nullopt, "\"{\""},
                    ConnectionCase{"ClosingBrace", "/x}.mdb", std::nullopt, "\"}\""},
                    ConnectionCase{"LineBreak", "/x\n.mdb", std::nullopt, "a line break"},
                    ConnectionCase{"Nul", std::string("/x\0.mdb", 7), std::nullopt, "a NUL character"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(OdbcQuery, UnknownDriverReportsTheDriverManagersError)
{
    OdbcEnv env;
    const QueryConnect c = connectOdbc("DRIVER={NoSuchDriver};DBQ=/data/kvd.mdb");
    EXPECT_EQ(c.connection, nullptr);
    ASSERT_FALSE(c.errors.empty());
    EXPECT_NE(c.errors.front().find("NoSuchDriver"), std::string::npos) << c.errors.front();
}

TEST(OdbcQuery, AccessDriverRefusesWhatIsNoAccessFile)
{
    OdbcEnv env;
    env.dir.write("junk.mdb", std::string(4096, 'x'));
    for (const std::string &file : {env.dir / "missing.mdb", env.dir / "junk.mdb"})
        EXPECT_EQ(connectOdbc(*fileConnectionString(kAccessOdbcDriver, file)).connection, nullptr) << file;
}
