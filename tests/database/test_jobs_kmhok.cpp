// The soil-type job through a fake connection: the connection keywords made safe, the
// statement and its parameters per square, the password asked for and passed on but never
// shown, the result table, and a refused question that keeps the previous result.
#include "test_jobs_env.h"

#include "core/geo.h"
#include "core/prompt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

using jobs_test::JobsEnv;
using xbase::Value;

// A setting string goes through kmhokConnectionKeywords, which gives either a keyword list with an
// empty error or, for a refused setting, an error text with no keywords. The cases fix when
// sslmode is forced: a local host keeps what the setting says, another machine gets verify-full
// unless verify-ca was already set.
TEST(KmhokConnection, KeywordsOfTheSettingMadeSafe)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string setting;
        Values values;
        std::string error;
    };
    // With no host, localhost, a socket folder or the loopback addresses, no sslmode is added, and
    // an explicit disable stays. One remote name in a host list is enough to force checking for
    // the whole list. A hostaddr of another machine does the same even beside host=localhost,
    // because libpq connects to hostaddr and not to host.
    const std::vector<Case> cases = {
        {"host=localhost dbname=soil user=me",
         {{"user", "me"}, {"dbname", "soil"}, {"host", "localhost"}},
         ""},
        {"dbname=soil", {{"dbname", "soil"}}, ""},
        {"host=/run/postgresql dbname=soil sslmode=disable",
         {{"dbname", "soil"}, {"host", "/run/postgresql"}, {"sslmode", "disable"}},
         ""},
        {"host=127.0.0.1,::1 port=5433 dbname=soil",
         {{"dbname", "soil"}, {"host", "127.0.0.1,::1"}, {"port", "5433"}},
         ""},
        // Another machine: TLS with the certificate checked, whatever weaker mode was set.
        {"host=db.example.org dbname=soil",
         {{"dbname", "soil"}, {"host", "db.example.org"}, {"sslmode", "verify-full"}},
         ""},
        {"host=db.example.org dbname=soil sslmode=disable",
         {{"dbname", "soil"}, {"host", "db.example.org"}, {"sslmode", "verify-full"}},
         ""},
        {"host=db.example.org dbname=soil sslmode=require",
         {{"dbname", "soil"}, {"host", "db.example.org"}, {"sslmode", "verify-full"}},
         ""},
        {"host=db.example.org dbname=soil sslmode=verify-ca",
         {{"dbname", "soil"}, {"host", "db.example.org"}, {"sslmode", "verify-ca"}},
         ""},
        {"host=localhost,db.example.org dbname=soil",
         {{"dbname", "soil"}, {"host", "localhost,db.example.org"}, {"sslmode", "verify-full"}},
         ""},
        {"host=localhost hostaddr=10.1.2.3 dbname=soil",
         {{"dbname", "soil"}, {"host", "localhost"}, {"hostaddr", "10.1.2.3"}, {"sslmode", "verify-full"}},
         ""},
        {"host=localhost dbname=soil password=geheim",
         {},
         "The connection setting may not hold a password: it is asked for when the job runs"},
        {"host=localhost dbname=soil passfile=/tmp/p",
         {},
         "The connection setting may not hold a password: it is asked for when the job runs"},
        {"host=localhost user=me", {}, "The connection setting names no database (dbname)"},
        {"host=localhost dbname='soil",
         {},
         "The connection setting is not valid: unterminated quoted string in connection info string"},
        {"colour=blue dbname=soil",
         {},
         "The connection setting is not valid: invalid connection option \"colour\""},
    };
    for (const Case &c : cases) {
        // Takes its list by value, so the case itself is not reordered. Both sides are sorted
        // because the order of the keywords is not part of this check.
        auto sorted = [](Values v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        const database::ConnectionKeywords k = database::kmhokConnectionKeywords(c.setting);
        EXPECT_EQ(sorted(k.values), sorted(c.values)) << c.setting;
        EXPECT_EQ(k.error, c.error) << c.setting;
    }
}

// The corner from UH2AMERSFRT is scaled by 1000 and rounded to whole metres, and the polygon runs
// from there along x, then y, then back. The first point is repeated at the end, since a WKT
// polygon ring has to be closed.
TEST(KmhokSquare, OneKilometreSquareOfTheCode)
{
    const auto corner = core::UH2AMERSFRT("321443");
    ASSERT_TRUE(corner);
    const long x = std::lround(corner->x * 1000), y = std::lround(corner->y * 1000);
    auto p = [](long a, long b) { return std::to_string(a) + " " + std::to_string(b); };
    EXPECT_EQ(database::squareWkt("321443"), "POLYGON((" + p(x, y) + ", " + p(x + 1000, y) + ", " +
                                                 p(x + 1000, y + 1000) + ", " + p(x, y + 1000) + ", " +
                                                 p(x, y) + "))");
    // An empty code, five digits, seven digits and a letter among the digits give no polygon at
    // all instead of a wrong one.
    for (const char *bad : {"", "32144", "3214433", "32x443"})
        EXPECT_EQ(database::squareWkt(bad), std::nullopt) << bad;
}

// Stands in for the database connection: it notes the questions and answers them from a map keyed
// by the first parameter, the square code. The job receives it as a unique_ptr and may destroy it
// before the test looks, so the notes and answers live in the fixture and are reached through
// pointers. Both pointers must be set before exec runs.
struct FakeDatabase : database::SoilDatabase {
    struct Call {
        std::string statement;
        std::vector<std::string> params;
    };
    std::vector<Call> *calls;
    std::map<std::string, std::vector<std::vector<std::string>>> *answers;
    bool refuse = false;

    std::optional<std::vector<std::vector<std::string>>> exec(const std::string &statement,
                                                              const std::vector<std::string> &params) override
    {
        // Noted before the refusal is considered, so a refused question still counts as a call.
        calls->push_back({statement, params});
        if (refuse) return std::nullopt;
        // A square without a prepared answer yields an empty list, meaning no soil rows, and not a
        // failure. A call without parameters throws from at().
        return (*answers)[params.at(0)];
    }
    // Ends in a line break as libpq's messages do; the refusal test expects the text shown to the
    // user without it.
    std::string error() const override { return "ERROR:  relation \"bodemkaart\" does not exist\n"; }
};

class SoilShares : public JobsEnv
{
  protected:
    // Prepares the input table and settings, then replaces the password question and the database
    // connection by lambdas that record into this fixture. A test may still change password,
    // refuse, answers or a setting afterwards, because these are read when the job runs.
    void SetUp() override
    {
        folder = root() + "kmhok/";
        setting(database::kJobKmhok, folder);
        setting(database::kJobKmhokServer, "host=localhost dbname=soil user=me");
        // The codes are numeric here, so 21443 has lost its leading zero and must come back as
        // "021443". The repeated 321443 must be asked once and the 0 must not be asked, which
        // leaves two questions.
        table(folder + "kmhokken.dbf", {{"KMHOK", 'N', 6, 0}},
              {{Value::number(321443)}, {Value::number(21443)}, {Value::number(321443)}, {Value::number(0)}});
        database::setPasswordAsker([this](const std::string &title, const std::string &text) {
            asked.push_back(title + "|" + text);
            return password;
        });
        // Keeps the keywords and password the job would connect with. An empty passwords list
        // afterwards therefore proves that no connection was tried.
        database::setSoilDatabaseOpener([this](const database::ConnectionKeywords &k, const std::string &pw) {
            keywords = k.values;
            passwords.push_back(pw);
            auto db = std::make_unique<FakeDatabase>();
            db->calls = &calls;
            db->answers = &answers;
            db->refuse = refuse;
            return db;
        });
    }
    void TearDown() override
    {
        // Both lambdas hold a pointer to this fixture, so they are removed before it is destroyed;
        // a later test would otherwise call into a dead object.
        database::setPasswordAsker({});
        database::setSoilDatabaseOpener({});
    }
    // Every text the user was shown.
    std::string shown()
    {
        std::string all;
        // Titles are searched as well as texts, so a password in either of them is found.
        for (const auto &e : scripted().log)
            all += e.text + "\n" + e.title + "\n";
        return all;
    }

    std::string folder;
    // An empty optional plays the user who gives no password.
    std::optional<std::string> password = std::string("s3cret");
    std::vector<std::string> asked, passwords;
    std::vector<std::pair<std::string, std::string>> keywords;
    std::vector<FakeDatabase::Call> calls;
    std::map<std::string, std::vector<std::vector<std::string>>> answers;
    bool refuse = false;
};

TEST_F(SoilShares, OneRowPerSoilTypeWithAShareOfItsSquare)
{
    // A square is 1,000,000 square metres, so one per cent is 10,000. 523456.7 gives 52.3 and is
    // stored as 52, 4999 gives 0.4999 and rounds to 0, which drops the row, and 5001 gives 0.5001
    // and rounds up to 1.
    answers["021443"] = {
        {"021443", "Zn21", "523456.7"}, {"021443", "pZg23", "4999"}, {"021443", "Vz", "5001"}};
    answers["321443"] = {{"321443", "hVb", "1000000"}};
    // The result is the number of rows written: two for square 021443 and one for 321443.
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), 3);

    // Asked once for the whole run, not once per square.
    EXPECT_EQ(asked, std::vector<std::string>{"Soil database|Password of the soil database"});
    EXPECT_EQ(passwords, std::vector<std::string>{"s3cret"});
    EXPECT_EQ(shown().find("s3cret"), std::string::npos);
    // The order counts here, unlike in the keyword test, since the lists are compared unsorted.
    EXPECT_EQ(keywords, (std::vector<std::pair<std::string, std::string>>{
                            {"user", "me"}, {"dbname", "soil"}, {"host", "localhost"}}));
    // Each square once, in code order, every value a parameter.
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string code = i == 0 ? "021443" : "321443";
        EXPECT_EQ(calls[i].statement, database::kSoilShareStatement);
        // The code and the polygon travel as parameters, so the statement text stays the same for
        // both squares.
        EXPECT_EQ(calls[i].params, (std::vector<std::string>{code, *database::squareWkt(code)}));
    }
    auto corner = [](const char *code) {
        const auto c = core::UH2AMERSFRT(code);
        return std::to_string(std::lround(c->x * 1000)) + "|" + std::to_string(std::lround(c->y * 1000));
    };
    // The soil type pZg23 is absent because its share rounded to 0.
    EXPECT_EQ(records(folder + "bodemtype.dbf", {"KMHOK", "X", "Y", "EERSTE_BOD", "AANDEEL"}),
              (std::vector<std::string>{"021443|" + corner("021443") + "|Zn21|52",
                                        "021443|" + corner("021443") + "|Vz|1",
                                        "321443|" + corner("321443") + "|hVb|100"}));
    // KMHOK is a character field in the result although it was numeric in the input, which keeps
    // the leading zero. Three digits for AANDEEL are enough for a full 100.
    const auto structure = xbase::DbfTable::open(folder + "bodemtype.dbf", {true, true})->dbStruct();
    EXPECT_EQ(structure, (xbase::DbStruct{{"KMHOK", 'C', 6, 0},
                                          {"X", 'N', 6, 0},
                                          {"Y", 'N', 6, 0},
                                          {"EERSTE_BOD", 'C', 12, 0},
                                          {"AANDEEL", 'N', 3, 0}}));
}

TEST_F(SoilShares, ARefusedQuestionKeepsThePreviousResult)
{
    table(folder + "bodemtype.dbf", {{"KMHOK", 'C', 6, 0}}, {{Value::character("old")}});
    // Taken after the old table is written and before the job runs, so the comparison at the end
    // covers that table.
    const auto before = snapshot(folder);
    refuse = true;
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), -1);
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{"The soil database refused the question for square 021443: ERROR:  "
                                       "relation \"bodemkaart\" does not exist"});
    // The job stops at the first refusal: square 321443, next in order, is not asked.
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(SoilShares, NoPasswordNoConnection)
{
    password.reset();
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), -1);
    // The opener was not called, so giving no password ends the job before a connection is made.
    EXPECT_TRUE(passwords.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "bodemtype.dbf"));
}

TEST_F(SoilShares, APasswordInTheSettingIsRefusedBeforeAnythingIsAsked)
{
    setting(database::kJobKmhokServer, "host=localhost dbname=soil password=geheim");
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), -1);
    // The setting is checked before the password question, so the user is not asked for something
    // the job could not use.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(passwords.empty());
    EXPECT_EQ(scripted().texts("stop"),
              std::vector<std::string>{
                  "The connection setting may not hold a password: it is asked for when the job runs"});
    // The refusal names the problem without repeating the password from the setting.
    EXPECT_EQ(shown().find("geheim"), std::string::npos);
}

// A server that speaks just enough of the PostgreSQL protocol on 127.0.0.1 to take a password
// from a client willing to send it in clear: it refuses TLS ('N'), reads the startup
// message and asks for the password as plain text. Everything the clients sent is kept.
class ClearTextServer
{
  public:
    // Port 0 in the zeroed address lets the system choose a free port, which getsockname then
    // reads back. If a step fails, port_ stays 0 and no thread starts, so a user of the class must
    // check port() first. The thread starts last because it uses the listening socket at once.
    ClearTextServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ClearTextServer()
    {
        // The thread is joined before the listener is closed, so serve() does not poll a closed
        // descriptor. joinable() is false when received() has already joined it.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // What the clients sent, after the server stopped.
    std::string received()
    {
        // Joining comes first because received_ has no lock: the server thread appends to it until
        // it ends. A conversation in progress is finished before this returns.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    int connections() const { return connections_; }

  private:
    // Up to `want` bytes, waiting at most two seconds for each piece.
    std::string readSome(int fd, size_t want)
    {
        std::string got;
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            // A timeout or error ends the loop, as does a closed connection below, so the result
            // can be shorter than `want` and callers must check its size.
            if (::poll(&p, 1, 2000) <= 0) break;
            char buf[512];
            // Reading no more than is still wanted leaves the bytes of the next message for the
            // next call.
            const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - got.size()));
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        received_ += got;
        return got;
    }
    static uint32_t lengthOf(const std::string &bytes)
    {
        // The length is big-endian: the bytes 0, 0, 1, 2 give 258. The cast to uint8_t keeps bytes
        // above 127 from being sign-extended. Fewer than four bytes give 0, which talk() rejects
        // as too short.
        return bytes.size() < 4 ? 0
                                : (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
                                      (uint32_t(uint8_t(bytes[2])) << 8) | uint32_t(uint8_t(bytes[3]));
    }
    void talk(int fd)
    {
        std::string first = readSome(fd, 8);
        // The explicit size of 8 is needed because the text starts with a zero byte, where a plain
        // C string would end.
        if (first == std::string("\0\0\0\x08\x04\xd2\x16\x2f", 8)) { // SSLRequest
            (void)!::send(fd, "N", 1, MSG_NOSIGNAL);
            // A client willing to go on without TLS now sends its startup message on the same
            // connection. One that insists on TLS hangs up, so the read comes back short and the
            // check below ends the talk.
            first = readSome(fd, 8);
        }
        const uint32_t length = lengthOf(first);
        // The length counts the eight bytes already read, so anything under 8 would wrap around in
        // the subtraction below. The upper bound limits how much is waited for.
        if (first.size() < 8 || length < 8 || length > 10000) return;
        readSome(fd, length - 8);
        // The type byte is not part of the length: 8 covers the four length bytes and the four
        // bytes of the request code.
        const char askClearText[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
        (void)!::send(fd, askClearText, sizeof askClearText, MSG_NOSIGNAL);
        // A password sent in answer ends up in received_, where the test looks for it.
        readSome(fd, 1000);
    }
    void serve()
    {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The short wait lets the loop notice stop_ within about a tenth of a second when no
            // client comes.
            if (::poll(&p, 1, 100) <= 0) continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            // Counted on accept, before anything is read, so a client that hangs up at once still
            // counts.
            ++connections_;
            talk(fd);
            ::close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::string received_;
};

// The setting names only a service; the service file's entry names a host of another
// machine by the rule (0.0.0.0, which Linux delivers to this one) and turns TLS off. The
// password must not leave in clear: the connection to that host checks TLS, which the
// server refuses.
TEST_F(SoilShares, AServiceEntryOnAnotherHostGetsCheckedTlsToo)
{
    ClearTextServer server;
    ASSERT_NE(server.port(), 0);
    const std::string services = root() + "pg_service.conf";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // libpq reads it.
    std::ofstream(services) << "[soil]\nhost=0.0.0.0\nport=" << server.port()
                            << "\ndbname=soil\nuser=me\nsslmode=disable\nconnect_timeout=5\n";
    ::setenv("PGSERVICEFILE", services.c_str(), 1);
    database::setSoilDatabaseOpener({}); // the real libpq connection
    setting(database::kJobKmhokServer, "service=soil dbname=soil");
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), -1);
    ::unsetenv("PGSERVICEFILE");
    // This stops the server, so the number of connections checked next is final.
    const std::string received = server.received();
    // Without a connection the password could not have been sent anyway, and the next check would
    // prove nothing.
    EXPECT_GE(server.connections(), 1) << "the service entry's host was not tried";
    EXPECT_EQ(received.find("s3cret"), std::string::npos) << "the password went out in clear";
    const auto stops = scripted().texts("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].starts_with("Unable to connect to the soil database: ")) << stops[0];
    EXPECT_FALSE(std::filesystem::exists(folder + "bodemtype.dbf"));
}

} // namespace
