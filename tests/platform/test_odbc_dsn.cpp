// User data sources written, read back and removed through unixODBC's installer library, in
// a scratch configuration; the odbcinst tool reads them back independently.
#include <gtest/gtest.h>

#include "odbc_env.h"
#include "platform/odbc_dsn.h"
#include "platform/tool_output.h"

using namespace platform;
using Names = std::vector<std::string>;

// The tests work through writeUserDataSource, userDataSources, userDataSourceValue and
// removeUserDataSource, each test after making its own OdbcEnv, so the sources it lists are the
// ones it wrote. Writing and removing return a text that is empty on success; a look-up returns
// nullopt when the source or the key is absent. Several results are checked a second time outside
// these functions, in the text of the ini file or the output of odbcinst.
TEST(OdbcDsn, WrittenEntriesAreListedAndReadBack)
{
    OdbcEnv env;
    // An empty start makes the exact list comparison further down meaningful: a source from
    // elsewhere would show here first.
    EXPECT_EQ(userDataSources(), Names{});
    EXPECT_EQ(writeUserDataSource("Plotwise2Access", kAccessOdbcDriver,
                                  {{kAccessOdbcFileKey, "/home/jan/data/pw2acces.mdb"}}),
              "");
    EXPECT_EQ(writeUserDataSource(
                  "Woudplan2Plotwise", kAccessOdbcDriver,
                  {{kAccessOdbcFileKey, "/media/usb/wood plan.mdb"}, {"SystemDB", "/x/system.mdw"}}),
              "");
    EXPECT_EQ(userDataSources(), (Names{"Plotwise2Access", "Woudplan2Plotwise"}));
    EXPECT_EQ(userDataSourceValue("Woudplan2Plotwise", "Database"), "/media/usb/wood plan.mdb");
    EXPECT_EQ(userDataSourceValue("Woudplan2Plotwise", "SystemDB"), "/x/system.mdw");
    // None of the pairs passed above has the key Driver; this entry comes from the driver argument
    // of the write.
    EXPECT_EQ(userDataSourceValue("Woudplan2Plotwise", "Driver"), "MDBTools");
    EXPECT_EQ(userDataSourceValue("Plotwise2Access", "SystemDB"), std::nullopt);
    EXPECT_EQ(userDataSourceValue("NoSuchSource", "Driver"), std::nullopt);

    // The entries are in the scratch odbc.ini, where the odbcinst tool finds them too.
    EXPECT_NE(env.userIni().find("[Woudplan2Plotwise]"), std::string::npos);
    EXPECT_NE(odbcinstTool("").find("[Plotwise2Access]"), std::string::npos);
    EXPECT_NE(odbcinstTool("-n Woudplan2Plotwise").find("Database=/media/usb/wood plan.mdb"),
              std::string::npos);
}

TEST(OdbcDsn, RewritingReplacesTheWholeEntry)
{
    OdbcEnv env;
    ASSERT_EQ(writeUserDataSource("Src", kAccessOdbcDriver, {{"Database", "/a.mdb"}, {"SystemDB", "/s.mdw"}}),
              "");
    // This write leaves out SystemDB. Merging it into the old entry would keep /s.mdw, which the
    // last check would then find.
    ASSERT_EQ(writeUserDataSource("Src", kAccessOdbcDriver, {{"Database", "/b.mdb"}}), "");
    EXPECT_EQ(userDataSources(), Names{"Src"});
    EXPECT_EQ(userDataSourceValue("Src", "Database"), "/b.mdb");
    EXPECT_EQ(userDataSourceValue("Src", "SystemDB"), std::nullopt);
}

TEST(OdbcDsn, RemovalLeavesTheOthers)
{
    OdbcEnv env;
    ASSERT_EQ(writeUserDataSource("One", kAccessOdbcDriver, {{"Database", "/1.mdb"}}), "");
    ASSERT_EQ(writeUserDataSource("Two", kAccessOdbcDriver, {{"Database", "/2.mdb"}}), "");
    EXPECT_EQ(removeUserDataSource("One"), "");
    EXPECT_EQ(userDataSources(), Names{"Two"});
    EXPECT_EQ(removeUserDataSource("One"), ""); // already gone
    // Removing a name that was never written also counts as success, so a caller need not look
    // first.
    EXPECT_EQ(removeUserDataSource("Never"), "");
    EXPECT_EQ(userDataSourceValue("Two", "Database"), "/2.mdb");
    EXPECT_EQ(odbcinstTool("-n One").find("Database"), std::string::npos);
}

TEST(OdbcDsn, RefusesWhatWouldBreakTheFile)
{
    OdbcEnv env;
    struct Case {
        std::string name;
        std::string key;
        std::string value;
    };
    // Three bad names, two values with a line break and two bad keys. Written as it stands, the
    // first of those values would end the Database line and open a section [Injected] with a
    // Driver of its own.
    const Case cases[] = {
        {"", "Database", "/a.mdb"},
        {"Bad[Name]", "Database", "/a.mdb"},
        {"Semi;colon", "Database", "/a.mdb"},
        {"Good", "Database", "/a.mdb\n[Injected]\nDriver=evil"},
        {"Good", "Database", "/a.mdb\rx"},
        {"Good", "Data=base", "/a.mdb"},
        {"Good", "", "/a.mdb"},
    };
    for (const auto &c : cases)
        EXPECT_NE(writeUserDataSource(c.name, kAccessOdbcDriver, {{c.key, c.value}}), "")
            << c.name << c.value;
    // Four of the cases use the valid name Good, so an empty list also shows that a refused key or
    // value leaves no half-made source behind.
    EXPECT_EQ(userDataSources(), Names{});
    EXPECT_EQ(env.userIni().find("Injected"), std::string::npos);
}
