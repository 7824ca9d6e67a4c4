// The soil-type job against a real PostGIS server: a throw-away cluster on 127.0.0.1 in a
// temporary folder, with password authentication, started for these tests and stopped
// after them. Run by the CTest entry labelled "integration" (the tests are disabled in the
// ordinary run of the program).
#include "test_jobs_env.h"

#include "core/geo.h"
#include "core/prompt.h"
#include "support/loopback_port.h"

#include <gtest/gtest.h>

#include <cmath>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace
{

using jobs_test::JobsEnv;
using xbase::Value;

// Ends in a slash, because program names are appended directly.
const std::string kBin = "/usr/lib/postgresql/15/bin/";
const std::string kPostgisControl = "/usr/share/postgresql/15/extension/postgis.control";
// Goes unquoted into the psql command line, so it must stay free of characters that the shell
// treats specially.
const std::string kPassword = "k0rrel-Zand";

// Makes one shell word of the text. Quotes inside it are not escaped, so it must not contain a
// single quote.
std::string sq(const std::string &s)
{
    return "'" + s + "'";
}

// The cluster, owned by the user the server runs as (as root: postgres, else nobody).
class Cluster
{
  public:
    // Makes the folder, sets up the user, creates the data folder and starts the server, in that
    // order. A failing step returns early with started_ still false; the destructor then removes
    // whatever folder was made.
    Cluster()
    {
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real name afterwards.
        std::string tmpl = "/tmp/plotdesk-pg-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        dir_ = tmpl + "/";
        // PostgreSQL refuses to run as root, so as_ becomes a prefix that switches user for the
        // commands given to run(). For an ordinary user it stays empty. The folder changes owner
        // too, since mkdtemp makes it accessible to its owner alone.
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw) pw = ::getpwnam("nobody");
            if (!pw) return;
            as_ = "setpriv --reuid=" + std::to_string(pw->pw_uid) + " --regid=" + std::to_string(pw->pw_gid) +
                  " --clear-groups env HOME=" + dir_ + " ";
            if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
        }
        port_ = test_support::unusedLoopbackPort();
        std::ofstream(dir_ + "pw") << kPassword << "\n";
        // The password file was written by root, so it is given the folder's owner for initdb to
        // read it.
        if (::geteuid() == 0 && std::system(("chown --reference=" + dir_ + " " + dir_ + "pw").c_str()) != 0)
            return;
        if (!run(kBin + "initdb -D " + sq(dir_ + "data") +
                 " -U postgres --auth=scram-sha-256 --pwfile=" + sq(dir_ + "pw") + " --no-sync"))
            return;
        // With -w, pg_ctl waits up to 60 seconds for the server to be ready, so started_ means
        // that it takes connections. The socket goes into the cluster's own folder, and fsync is
        // off because the data need not survive a crash.
        started_ =
            run(kBin + "pg_ctl -D " + sq(dir_ + "data") + " -l " + sq(dir_ + "log") + " -w -t 60 -o " +
                sq("-h 127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_ + " -c fsync=off") + " start");
    }
    ~Cluster()
    {
        // The server must stop before its folder is removed. An immediate stop skips the orderly
        // shutdown, which does not matter for data deleted right after.
        if (started_) run(kBin + "pg_ctl -D " + sq(dir_ + "data") + " -m immediate -w stop");
        if (!dir_.empty()) std::system(("rm -rf " + sq(dir_)).c_str());
    }
    bool started() const { return started_; }
    int port() const { return port_; }
    std::string log() const
    {
        std::ifstream in(dir_ + "log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs SQL through psql as the cluster's superuser.
    bool sql(const std::string &statements) const
    {
        // Passing the SQL in a file avoids quoting it for the shell.
        std::ofstream(dir_ + "setup.sql") << statements;
        // The password is set through env because a plain assignment would not work behind the
        // setpriv prefix. ON_ERROR_STOP makes psql fail at the first bad statement, so the result
        // tells whether all of them ran.
        return run("env PGPASSWORD=" + kPassword + " " + kBin +
                   "psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(port_) +
                   " -U postgres -d postgres -f " + sq(dir_ + "setup.sql"));
    }

  private:
    bool run(const std::string &command) const
    {
        // True only for exit status 0. The output is appended to run.log in the cluster's folder,
        // apart from the server's own log.
        return std::system((as_ + command + " >>" + sq(dir_ + "run.log") + " 2>&1").c_str()) == 0;
    }
    std::string dir_, as_;
    int port_ = 0;
    bool started_ = false;
};

class SoilSharesServer : public JobsEnv
{
  protected:
    // One cluster serves the whole suite, as creating it is slow. A null cluster means the
    // programs are not installed and skips the tests, while a cluster that did not start makes
    // them fail with the server's log.
    static void SetUpTestSuite()
    {
        if (::access((kBin + "initdb").c_str(), X_OK) != 0 ||
            ::access((kBin + "pg_ctl").c_str(), X_OK) != 0 || ::access(kPostgisControl.c_str(), R_OK) != 0)
            return;
        cluster = new Cluster;
    }
    static void TearDownTestSuite()
    {
        delete cluster;
        cluster = nullptr;
    }
    void SetUp() override
    {
        if (!cluster)
            GTEST_SKIP() << "PostgreSQL 15 with PostGIS is not installed (" << kBin << "initdb, "
                         << kPostgisControl << ")";
        ASSERT_TRUE(cluster->started()) << cluster->log();
        folder = root() + "kmhok/";
        setting(database::kJobKmhok, folder);
        setting(database::kJobKmhokServer,
                "host=127.0.0.1 port=" + std::to_string(cluster->port()) + " dbname=postgres user=postgres");
        // The code is a character field here and numeric in the tests with the fake connection;
        // the job takes both.
        table(folder + "kmhokken.dbf", {{"KMHOK", 'C', 6, 0}}, {{Value::character("321443")}});
        // The member is read when the job asks, so a test can change the password after SetUp. No
        // opener is set, so the job makes its real connection.
        database::setPasswordAsker([this](const std::string &, const std::string &) { return password; });
    }
    void TearDown() override { database::setPasswordAsker({}); }

    static inline Cluster *cluster = nullptr;
    std::string folder;
    std::string password = kPassword;
};

TEST_F(SoilSharesServer, DISABLED_SharesOfTheSoilTypesInTheSquare)
{
    const auto c = core::UH2AMERSFRT("321443");
    ASSERT_TRUE(c);
    const long x = std::lround(c->x * 1000), y = std::lround(c->y * 1000);
    // Takes two opposite corners in metres and repeats the first point to close the ring. 28992
    // must match the geometry column, which accepts no other reference system.
    auto box = [](long x0, long y0, long x1, long y1) {
        auto p = [](long a, long b) { return std::to_string(a) + " " + std::to_string(b); };
        return "ST_GeomFromText('POLYGON((" + p(x0, y0) + "," + p(x1, y0) + "," + p(x1, y1) + "," +
               p(x0, y1) + "," + p(x0, y0) + "))', 28992)";
    };
    // 60 % sand, 20 % peat (part of a larger polygon), 0.01 % clay, and a polygon elsewhere.
    ASSERT_TRUE(cluster->sql("CREATE EXTENSION IF NOT EXISTS postgis;\n"
                             "DROP TABLE IF EXISTS bodemkaart;\n"
                             "CREATE TABLE bodemkaart (eerste_bod text, geom geometry(Polygon, 28992));\n"
                             "INSERT INTO bodemkaart VALUES ('Zn21', " +
                             box(x, y, x + 600, y + 1000) +
                             "),"
                             "('hVb', " +
                             box(x + 600, y - 2000, x + 1400, y + 500) +
                             "),"
                             "('Mn25A', " +
                             box(x + 700, y + 900, x + 710, y + 910) +
                             "),"
                             "('Vz', " +
                             box(x + 5000, y, x + 6000, y + 1000) + ");\n"))
        << cluster->log();
    // Zn21 covers 600 by 1000 metres, 600,000 of 1,000,000, so 60. Of hVb only 400 by 500 metres
    // lie in the square, giving 20; its full area would be twice the square. Mn25A covers 100
    // square metres, rounds to 0 and gets no row, and Vz starts 5000 metres further along x. That
    // leaves two rows.
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), 2) << ::testing::PrintToString(scripted().texts("stop"));
    const std::string corner = std::to_string(x) + "|" + std::to_string(y);
    EXPECT_EQ(records(folder + "bodemtype.dbf", {"KMHOK", "X", "Y", "EERSTE_BOD", "AANDEEL"}),
              (std::vector<std::string>{"321443|" + corner + "|Zn21|60", "321443|" + corner + "|hVb|20"}));
}

TEST_F(SoilSharesServer, DISABLED_AWrongPasswordIsRefusedAndNotShown)
{
    password = "wrong-one";
    EXPECT_EQ(database::KMHOK_BODEMTYPE(), -1);
    const auto stops = scripted().texts("stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_TRUE(stops[0].starts_with("Unable to connect to the soil database: ")) << stops[0];
    // The server's own reason must reach the user, which also shows that the failure was the
    // password and not an unreachable server.
    EXPECT_NE(stops[0].find("password authentication failed"), std::string::npos) << stops[0];
    EXPECT_EQ(stops[0].find("wrong-one"), std::string::npos);
    // A failed connection leaves no result table behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(folder + "bodemtype.dbf"));
}

} // namespace
