// The grid code against a loopback stand-in of the grid-code service: a code is stored cut to
// the field, an answer with control characters and no answer are refused with a message.
#include "mainwin/test_browse_ops_env.h"

#include "mainwin/browse_paste.h"
#include "support/http_stub_server.h"

using namespace browse_ops_test;

namespace
{

// Answers every request with one status and body; keeps the request targets.
class GridService : public test_support::HttpStubServer
{
  public:
    // The stub speaks plain HTTP on the loopback address, which the client has to be told to
    // allow. The short time limits keep a test from hanging when no answer comes.
    platform::WebServiceConfig config() const
    {
        platform::WebServiceConfig c;
        c.baseAddress = base("/grid/");
        c.allowLoopbackHttp = true;
        c.connectTimeoutMs = 2000;
        c.totalTimeoutMs = 2000;
        return c;
    }
    // Sets the reply for the requests that follow until the next call, so a test can change it
    // between cases.
    void answer(int status, std::string body) { fallback({status, std::move(body), 0}); }
};

} // namespace

// The service belongs to the fixture, so each test starts with an empty list of requests and can
// count on what it finds there.
struct GridCode : ::testing::Test, OpsEnv {
    // A header table with the grid-code fields, open as "hab" on one relevé.
    void openTable(double longitude, double latitude)
    {
        const std::string path = core::GLOBAL::TempFolder() + "grid.dbf";
        // Removing the old file lets a test call openTable twice, provided it has closed "hab" in
        // between.
        std::filesystem::remove(path);
        xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0},
                                       {"LONGITUDE", 'N', 12, 7},
                                       {"LATITUDE", 'N', 12, 7},
                                       {"CEBA_GRID", 'C', 10, 0}});
        auto t = xbase::DbfTable::open(path, {false, false});
        t->appendBlank();
        t->put(0, Value::number(1, 6));
        t->put(1, Value::number(longitude, 12, 7));
        t->put(2, Value::number(latitude, 12, 7));
        t->close();
        ASSERT_TRUE(core::OPENDBASE(path, "hab"));
    }
    std::string grid()
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.goTo(1);
        // The raw field is always ten characters wide, so a shorter code is compared with its
        // trailing blanks.
        return std::string(hab.table().raw(hab.fieldIndex("CEBA_GRID")));
    }
    GridService service;
};

TEST_F(GridCode, TheAnswerIsStoredCutToTheField)
{
    openTable(5.1234, 52.456);
    EXPECT_TRUE(mainwin::cebaFieldsPresent());
    // The line end after the first code is dropped and the code is padded to ten; the second has
    // sixteen characters and loses the last six.
    struct Case {
        std::string body;
        std::string stored;
    } cases[] = {{"E39N32\r\n", "E39N32    "}, {"1kmE3921N3211XYZ", "1kmE3921N3"}};
    for (const Case &c : cases) {
        service.answer(200, c.body);
        EXPECT_TRUE(mainwin::GetCEBACode(service.config())) << c.body;
        EXPECT_EQ(grid(), c.stored);
    }
    // The position is sent with two decimals and a decimal point, rounded: 5.1234 becomes 5.12 and
    // 52.456 becomes 52.46.
    EXPECT_EQ(service.targets().front(), "/grid/dfs/stvorce/getcebacode.php?lng=5.12&lat=52.46");
    EXPECT_TRUE(scripted().texts("alert").empty());
}

TEST_F(GridCode, RefusedAnswersLeaveTheFieldAsItWas)
{
    openTable(5.1234, 52.456);
    // A line end after the code was accepted above, but a tab or line break inside it is refused.
    // With 404 the body looks like a code, which shows that the status decides first.
    struct Case {
        int status;
        std::string body;
        std::string message;
    } cases[] = {
        {200, "E39\tN32", "The grid code service's answer is not a grid code: "},
        {200, "E39\nN32", "The grid code service's answer is not a grid code: "},
        {404, "E39N32", "No grid code: the grid code service did not answer ("},
        {500, "", "No grid code: the grid code service did not answer ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        scripted().log.clear();
        service.answer(c.status, c.body);
        EXPECT_FALSE(mainwin::GetCEBACode(service.config()));
        const auto alerts = scripted().texts("alert");
        ASSERT_EQ(alerts.size(), 1u);
        // Only the beginning is compared, because the message goes on with details of the answer.
        EXPECT_TRUE(alerts[0].starts_with(c.message)) << alerts[0];
        // No case may write, so the field is still blank from openTable after each of them.
        EXPECT_EQ(grid(), std::string(10, ' '));
    }
}

TEST_F(GridCode, AnEmptyPositionOrNoServiceAsksNothing)
{
    openTable(0, 52.456);
    // A longitude of 0 counts as empty even though the latitude is filled in.
    EXPECT_FALSE(mainwin::GetCEBACode(service.config()));
    EXPECT_EQ(scripted().texts("alert"), std::vector<std::string>{"Empty value for longitude and/or latitude"});
    core::workspace().close("hab");
    openTable(5.5, 52.456);
    scripted().log.clear();
    // Without an argument the address comes from the settings, where none has been given yet; the
    // position is filled in this time, so the missing address is the reason for the refusal.
    EXPECT_FALSE(mainwin::GetCEBACode());
    EXPECT_EQ(scripted().texts("alert"),
              std::vector<std::string>{"The address of the grid code service is not set ([Web service] GridServer in pwdesk.ini)"});
    ini("Web service", "GridServer", "https://grid.example//");
    // However many slashes the setting ends with here, one is left, so a path can be added
    // directly.
    EXPECT_EQ(mainwin::cebaServer(), "https://grid.example/");
    // Checked last, so it covers the whole test: the refusal for the empty position came before
    // any request was sent.
    EXPECT_TRUE(service.targets().empty());
}
