// Web-service calls against a stub HTTP server on 127.0.0.1 run by the test itself:
// canned answers, form checks, error statuses, a time-out and refused addresses.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/webservice.h"
#include "support/http_stub_server.h"

using platform::ServiceAnswer;
using Status = platform::ServiceAnswer::Status;

namespace
{

// Fixes the path under which the stub offers its pages. The closing slash matters, because the
// calls append their page name directly to the base address.
class StubServer : public test_support::HttpStubServer
{
  public:
    std::string base() const { return HttpStubServer::base("/plotwise/.net/"); }
};

using Call = ServiceAnswer (*)(const std::string &, const platform::WebServiceConfig &);

// gtest makes a new fixture for each test, so routes and recorded requests do not carry over.
// config() gives a fresh copy at every call, which a test may change without touching the next.
struct Fixture : ::testing::Test {
    platform::WebServiceConfig config() const
    {
        platform::WebServiceConfig c;
        c.baseAddress = server.base();
        // The stub speaks plain http, which the calls refuse without this option, even on the
        // loopback address.
        c.allowLoopbackHttp = true;
        c.connectTimeoutMs = 2000;
        // Bounds how long a test can hang when the stub does not answer; the time-out test lowers
        // it further.
        c.totalTimeoutMs = 2000;
        return c;
    }
    StubServer server;
};

} // namespace

using WebService = Fixture;

TEST_F(WebService, AnswersOfTheRightFormReachTheCaller)
{
    // text is what the caller must get: white space and line ends around the answer are gone,
    // while the closing semicolon of the red list stays. The -1 of the service counts as an
    // answer, left for the caller to interpret. An empty body is valid for a grid code and a red
    // list, but not for coordinates, as the next test shows.
    struct Case {
        const char *what;
        Call call;
        std::string page;
        std::string body;
        std::string text;
    } cases[] = {
        {"lng|lat", platform::XYToLngLat, "xytolnglat.aspx", "5.38720351|52.15517230\r\n",
         "5.38720351|52.15517230"},
        {"x|y|zone", platform::LngLatToXY, "lnglattoxy.aspx", "682296.50000|5781063.25|31",
         "682296.50000|5781063.25|31"},
        {"zone with band", platform::LngLatToXY, "lnglattoxy.aspx", "-1.5e3|2|32U", "-1.5e3|2|32U"},
        {"grid code", platform::CEBACode, "dfs/stvorce/getcebacode.php", " 1kmE3921N3211 \n",
         "1kmE3921N3211"},
        {"empty grid code", platform::CEBACode, "dfs/stvorce/getcebacode.php", "", ""},
        {"inside", platform::LigtInNederland, "geocheck.aspx", "1", "1"},
        {"server error", platform::LigtInNederland, "geocheck.aspx", "-1", "-1"},
        {"red list", platform::ErnstigBedreigdeSoorten, "getrodelijstsoorten.aspx", "12;345;6789;\r\n",
         "12;345;6789;"},
        {"empty red list", platform::ErnstigBedreigdeSoorten, "getrodelijstsoorten.aspx", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes status, body and a delay in milliseconds. The route is registered without the
        // query, so the stub matches on the path alone.
        server.route("/plotwise/.net/" + c.page, {200, c.body, 0});
        ServiceAnswer a = c.call(c.page + "?q=1", config());
        EXPECT_EQ(a.status, Status::Answer) << a.reason;
        EXPECT_EQ(a.text, c.text);
    }
}

TEST_F(WebService, AnswersOfAnotherFormAreRefused)
{
    // All of these come with status 200, so the body alone decides. That includes an error page
    // sent as a success and a list of numbers in which a single name spoils the whole. Decimal
    // commas are refused rather than converted, and a line break inside a grid code is not trimmed
    // as one at its end is.
    struct Case {
        const char *what;
        Call call;
        std::string body;
    } cases[] = {
        {"empty coordinates", platform::XYToLngLat, ""},
        {"one part", platform::XYToLngLat, "5.38"},
        {"three parts", platform::XYToLngLat, "5.38|52.1|31"},
        {"comma decimals", platform::XYToLngLat, "5,38|52,15"},
        {"html error page", platform::XYToLngLat, "<html><body>Runtime Error</body></html>"},
        {"two parts for x|y|zone", platform::LngLatToXY, "682296.5|5781063.2"},
        {"zone not a zone", platform::LngLatToXY, "682296.5|5781063.2|zone"},
        {"code over two lines", platform::CEBACode, "E39\nN32"},
        {"code too long", platform::CEBACode, std::string(255, 'E')},
        {"not a number", platform::LigtInNederland, "True"},
        {"names in the red list", platform::ErnstigBedreigdeSoorten, "12;Carex;14"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The page name has no influence on the form check, which goes by the function called, so
        // one route serves all cases.
        server.route("/plotwise/.net/page", {200, c.body, 0});
        ServiceAnswer a = c.call("page", config());
        EXPECT_EQ(a.status, Status::BadForm);
        EXPECT_FALSE(a.ok());
    }
}

TEST_F(WebService, RequestIsAppendedToTheBaseAddressAsItStands)
{
    server.route("/plotwise/.net/xytolnglat.aspx", {200, "1|2", 0});
    // The query must arrive with its separators and closing zeros as given, neither encoded again
    // nor reordered. The result does not matter here.
    platform::XYToLngLat("xytolnglat.aspx?grid=1&zone=31&x=682296.50000&y=5781063.25000", config());
    // Comparing the whole list also proves that one call makes exactly one request.
    EXPECT_EQ(server.targets(),
              std::vector<std::string>{
                  "/plotwise/.net/xytolnglat.aspx?grid=1&zone=31&x=682296.50000&y=5781063.25000"});
}

TEST_F(WebService, ErrorStatusesAreNoAnswer)
{
    for (int status : {404, 500, 503, 301}) {
        SCOPED_TRACE(status);
        // The body "1" would be a valid answer to this call, so nothing but the status can make it
        // fail. The redirect 301 counts as a failure like the others.
        server.route("/plotwise/.net/geocheck.aspx", {status, "1", 0});
        ServiceAnswer a = platform::LigtInNederland("geocheck.aspx", config());
        EXPECT_EQ(a.status, Status::NoAnswer);
        EXPECT_EQ(a.code, status);
        // The body of an error page is withheld, so a caller who overlooks the status cannot take
        // it for an answer.
        EXPECT_TRUE(a.text.empty());
    }
}

TEST_F(WebService, ASlowServiceTimesOut)
{
    // The stub waits 3000 ms, longer than the fixture's 2000 and the 300 set below.
    server.route("/plotwise/.net/getrodelijstsoorten.aspx", {200, "1;2", 3000});
    // The local variable hides the method of the same name, hence this->.
    auto config = this->config();
    config.totalTimeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    ServiceAnswer a = platform::ErnstigBedreigdeSoorten("getrodelijstsoorten.aspx", config);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(a.status, Status::NoAnswer);
    // code holds curl's error number when the transfer itself fails, and the HTTP status when the
    // server did answer, as in the test of the error statuses.
    EXPECT_EQ(a.code, 28); // CURLE_OPERATION_TIMEDOUT
    // Less than the stub's delay, so the call cannot have waited for the answer, with ample room
    // above 300 ms for a slow machine.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(WebService, AnOversizedAnswerIsNoAnswer)
{
    server.route("/plotwise/.net/getrodelijstsoorten.aspx", {200, std::string(5 * 1024 * 1024, '1'), 0});
    ServiceAnswer a = platform::ErnstigBedreigdeSoorten("getrodelijstsoorten.aspx", config());
    EXPECT_EQ(a.status, Status::NoAnswer);
    // The status is the same for every failure of the transfer, so the reason has to show that the
    // size was the ground.
    EXPECT_EQ(a.reason, "answer too large");
}

TEST_F(WebService, OnlyHttpsLeavesTheMachine)
{
    // The stub would give a valid "1", so an address wrongly let through would show up as an
    // answer.
    server.route("/plotwise/.net/geocheck.aspx", {200, "1", 0});
    const std::string port = std::to_string(server.port());
    // The exception for plain http holds for the loopback address written as a number. "localhost"
    // is refused even with the option on, as a name can resolve to something else. An empty base
    // is refused too, instead of the page name being tried as an address.
    struct Case {
        const char *what;
        std::string base;
        bool loopbackAllowed;
    } cases[] = {
        {"plain http without the test option", server.base(), false},
        {"plain http to another host", "http://localhost:" + port + "/plotwise/.net/", true},
        {"plain http to a remote host", "http://example.com/plotwise/.net/", true},
        {"file address", "file:///etc/", true},
        {"ftp address", "ftp://127.0.0.1:" + port + "/", true},
        {"no address at all", "", true},
        // https is tried: the stub speaks plain http, so the secure handshake fails.
        {"https to a server without TLS", "https://127.0.0.1:" + port + "/plotwise/.net/", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto config = this->config();
        config.baseAddress = c.base;
        config.allowLoopbackHttp = c.loopbackAllowed;
        ServiceAnswer a = platform::LigtInNederland("geocheck.aspx", config);
        EXPECT_EQ(a.status, Status::NoAnswer);
        // A refusal before any connection must still explain itself to the caller.
        EXPECT_FALSE(a.reason.empty());
    }
    // Only the https attempt reached the stub (as an unreadable handshake, not a request).
    for (const std::string &t : server.targets())
        EXPECT_EQ(t.find("geocheck"), std::string::npos) << t;
}

TEST(WebServiceUnreachable, NobodyListeningIsNoAnswer)
{
    // Binding to port 0 lets the system choose a free port, so the test does not depend on a fixed
    // number that may be in use.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    // Overwrites addr with the address really bound; until then its port is still 0.
    getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len);
    close(s); // the port is now free and nobody listens on it
    platform::WebServiceConfig config;
    config.baseAddress = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    config.allowLoopbackHttp = true;
    ServiceAnswer a = platform::XYToLngLat("xytolnglat.aspx", config);
    EXPECT_EQ(a.status, Status::NoAnswer);
    // Tells a refused connection from a time-out, which has the same status but code 28.
    EXPECT_EQ(a.code, 7); // CURLE_COULDNT_CONNECT
}
