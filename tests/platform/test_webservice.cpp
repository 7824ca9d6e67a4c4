// Web-service calls against a stub HTTP server on 127.0.0.1 run by the test itself:
// canned answers, form checks, error statuses, a time-out and refused addresses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/webservice.h"

using platform::ServiceAnswer;
using Status = platform::ServiceAnswer::Status;

namespace
{

// Answers each request by its path (the part before "?") from `routes`; unknown paths get
// 404. One connection at a time, "Connection: close".
class StubServer
{
  public:
    struct Reply {
        int status = 200;
        std::string body;
        int delayMs = 0;
    };

    StubServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(listener_, 8);
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StubServer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/plotwise/.net/"; }
    int port() const { return port_; }

    void route(const std::string &path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }
    std::vector<std::string> targets() const
    {
        std::lock_guard lock(mutex_);
        return targets_;
    }

  private:
    void serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int conn = accept(listener_, nullptr, nullptr);
            if (conn < 0) continue;
            answer(conn);
            close(conn);
        }
    }

    void answer(int conn)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{conn, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) return;
            ssize_t n = recv(conn, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string target = request.substr(request.find(' ') + 1);
        target = target.substr(0, target.find(' '));
        Reply reply{404, "not found", 0};
        {
            std::lock_guard lock(mutex_);
            targets_.push_back(target);
            auto it = routes_.find(target.substr(0, target.find('?')));
            if (it != routes_.end()) reply = it->second;
        }
        for (int waited = 0; waited < reply.delayMs && !stop_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                               " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
        send(conn, response.data(), response.size(), MSG_NOSIGNAL);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::vector<std::string> targets_;
};

using Call = ServiceAnswer (*)(const std::string &, const platform::WebServiceConfig &);

struct Fixture : ::testing::Test {
    platform::WebServiceConfig config() const
    {
        platform::WebServiceConfig c;
        c.baseAddress = server.base();
        c.allowLoopbackHttp = true;
        c.connectTimeoutMs = 2000;
        c.totalTimeoutMs = 2000;
        return c;
    }
    StubServer server;
};

} // namespace

using WebService = Fixture;

TEST_F(WebService, AnswersOfTheRightFormReachTheCaller)
{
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
        server.route("/plotwise/.net/" + c.page, {200, c.body, 0});
        ServiceAnswer a = c.call(c.page + "?q=1", config());
        EXPECT_EQ(a.status, Status::Answer) << a.reason;
        EXPECT_EQ(a.text, c.text);
    }
}

TEST_F(WebService, AnswersOfAnotherFormAreRefused)
{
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
        server.route("/plotwise/.net/page", {200, c.body, 0});
        ServiceAnswer a = c.call("page", config());
        EXPECT_EQ(a.status, Status::BadForm);
        EXPECT_FALSE(a.ok());
    }
}

TEST_F(WebService, RequestIsAppendedToTheBaseAddressAsItStands)
{
    server.route("/plotwise/.net/xytolnglat.aspx", {200, "1|2", 0});
    platform::XYToLngLat("xytolnglat.aspx?grid=1&zone=31&x=682296.50000&y=5781063.25000", config());
    EXPECT_EQ(server.targets(),
              std::vector<std::string>{
                  "/plotwise/.net/xytolnglat.aspx?grid=1&zone=31&x=682296.50000&y=5781063.25000"});
}

TEST_F(WebService, ErrorStatusesAreNoAnswer)
{
    for (int status : {404, 500, 503, 301}) {
        SCOPED_TRACE(status);
        server.route("/plotwise/.net/geocheck.aspx", {status, "1", 0});
        ServiceAnswer a = platform::LigtInNederland("geocheck.aspx", config());
        EXPECT_EQ(a.status, Status::NoAnswer);
        EXPECT_EQ(a.code, status);
        EXPECT_TRUE(a.text.empty());
    }
}

TEST_F(WebService, ASlowServiceTimesOut)
{
    server.route("/plotwise/.net/getrodelijstsoorten.aspx", {200, "1;2", 3000});
    auto config = this->config();
    config.totalTimeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    ServiceAnswer a = platform::ErnstigBedreigdeSoorten("getrodelijstsoorten.aspx", config);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(a.status, Status::NoAnswer);
    EXPECT_EQ(a.code, 28); // CURLE_OPERATION_TIMEDOUT
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(WebService, AnOversizedAnswerIsNoAnswer)
{
    server.route("/plotwise/.net/getrodelijstsoorten.aspx", {200, std::string(5 * 1024 * 1024, '1'), 0});
    ServiceAnswer a = platform::ErnstigBedreigdeSoorten("getrodelijstsoorten.aspx", config());
    EXPECT_EQ(a.status, Status::NoAnswer);
    EXPECT_EQ(a.reason, "answer too large");
}

TEST_F(WebService, OnlyHttpsLeavesTheMachine)
{
    server.route("/plotwise/.net/geocheck.aspx", {200, "1", 0});
    const std::string port = std::to_string(server.port());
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
        EXPECT_FALSE(a.reason.empty());
    }
    // Only the https attempt reached the stub (as an unreadable handshake, not a request).
    for (const std::string &t : server.targets())
        EXPECT_EQ(t.find("geocheck"), std::string::npos) << t;
}

TEST(WebServiceUnreachable, NobodyListeningIsNoAnswer)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len);
    close(s); // the port is now free and nobody listens on it
    platform::WebServiceConfig config;
    config.baseAddress = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    config.allowLoopbackHttp = true;
    ServiceAnswer a = platform::XYToLngLat("xytolnglat.aspx", config);
    EXPECT_EQ(a.status, Status::NoAnswer);
    EXPECT_EQ(a.code, 7); // CURLE_COULDNT_CONNECT
}
