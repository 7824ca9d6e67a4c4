// Soil-type shares per kilometre square of the national grid, asked of a PostGIS database:
// every value goes to the server as a bound parameter, the password is asked for each run
// and never kept, and a server that is not on this machine is reached only over TLS with its
// certificate checked.
#include "database/jobs.h"
#include "database/jobs_common.h"

#include "core/dbfaccess.h"
#include "core/geo.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace database
{

// Turns each square code into a polygon, has the spatial database sum the overlap of that polygon
// with each soil type, and stores the sums as whole percentages in a new table. KMHOK_BODEMTYPE
// runs the steps in order: settings, keywords, square codes, password, connection, then one
// question per square. Without an installed opener the connection goes through libpq, where the
// hosts are judged twice: on the keywords and again on the started connection. The installed
// opener and password asker outlive a run; without an asker the job stops before connecting.
const char *const kSoilShareStatement =
    "SELECT $1::text, b.eerste_bod, sum(ST_Area(ST_Intersection(b.geom, q.square)))"
    " FROM bodemkaart b, (SELECT ST_GeomFromText($2::text, 28992) AS square) q"
    " WHERE ST_Intersects(b.geom, q.square)"
    " GROUP BY b.eerste_bod ORDER BY b.eerste_bod";

namespace
{

// libpq's texts end with a line feed.
std::string trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr const char *kSquareTable = "kmhokken.dbf";
constexpr const char *kResultTable = "bodemtype.dbf";
constexpr const char *kSquareAlias = "kmhokken";
constexpr const char *kResultAlias = "bodemtype";
constexpr double kSquareArea = 1000000; // m2 of one kilometre square

// A host the connection reaches without leaving this machine: a socket folder, the
// loopback names and addresses.
bool localHost(std::string_view host)
{
    host = platform::trimBlanks(host);
    // An empty host counts as local because libpq then falls back on its default, a local socket
    // or localhost. A leading "/" is a socket folder and a leading "@" an abstract socket.
    return host.empty() || host.front() == '/' || host.front() == '@' ||
           platform::equalsNoCase(host, "localhost") || host.starts_with("127.") || host == "::1";
}

bool allLocal(const std::string &hosts)
{
    // libpq may try each host of a comma-separated list, so one remote entry makes the whole list
    // remote. For "localhost,gisserver" the comma is at 9: the first entry passes, the second
    // starts at 10 and gives false. An empty text is a single empty entry and gives true.
    size_t at = 0;
    while (true) {
        const size_t comma = hosts.find(',', at);
        if (!localHost(std::string_view(hosts).substr(at, comma == std::string::npos ? std::string::npos
                                                                                     : comma - at)))
            return false;
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

// Overwrites a secret before its memory is given back.
void wipe(std::string &secret)
{
    // Without volatile the compiler may drop these writes, since the text is not read again before
    // it is cleared.
    volatile char *p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// Owns the connection it is given and finishes it when destroyed, so nobody else may call PQfinish
// on it. The text of the last failed statement stays in error_; a later success does not clear it.
class PgSoilDatabase : public SoilDatabase
{
  public:
    explicit PgSoilDatabase(PGconn *conn) : conn_(conn) {}
    ~PgSoilDatabase() override { PQfinish(conn_); }

    std::optional<std::vector<std::vector<std::string>>> exec(const std::string &statement,
                                                              const std::vector<std::string> &params) override
    {
        // These pointers borrow the text of params and are valid just as long as params is left
        // unchanged, which covers the call below.
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        // The null arrays leave the parameter types to the server and mark the values as text; the
        // last 0 asks for the results as text too.
        PGresult *result = PQexecParams(conn_, statement.c_str(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        // A null result also ends up here, because PQresultStatus reports it as a fatal error. Its
        // reason is then held by the connection, and PQclear accepts the null.
        if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            // The message belongs to the result, so it has to be copied before PQclear.
            error_ = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
            PQclear(result);
            return std::nullopt;
        }
        std::vector<std::vector<std::string>> rows(size_t(PQntuples(result)));
        for (int r = 0; r < PQntuples(result); ++r)
            for (int c = 0; c < PQnfields(result); ++c)
                rows[size_t(r)].push_back(PQgetvalue(result, r, c));
        PQclear(result);
        return rows;
    }
    std::string error() const override { return error_; }

  private:
    PGconn *conn_;
    std::string error_;
};

bool checkedTls(std::string_view sslmode)
{
    // Just the two modes that check the server's certificate count; "require" gives false.
    return sslmode == "verify-ca" || sslmode == "verify-full";
}

// Whether the hosts a started connection goes to, as libpq took them from the keywords, a
// service file entry ("service=") or the environment, all lie on this machine.
bool connectsLocally(PGconn *conn, std::string &sslmode)
{
    std::string hosts, hostaddrs;
    PQconninfoOption *options = PQconninfo(conn);
    for (PQconninfoOption *o = options; o && o->keyword; ++o) {
        const std::string_view keyword = o->keyword;
        const std::string value = o->val ? o->val : "";
        if (keyword == "host") hosts = value;
        if (keyword == "hostaddr") hostaddrs = value;
        if (keyword == "sslmode") sslmode = value;
    }
    PQconninfoFree(options);
    return allLocal(hosts) && (hostaddrs.empty() || allLocal(hostaddrs));
}

// Starts a connection; nothing has been sent that holds the password when this returns.
PGconn *startConnection(const ConnectionKeywords &keywords, const std::string &password, const char *sslmode)
{
    std::vector<const char *> names, values;
    for (const auto &[name, value] : keywords.values) {
        // The setting's own mode is left out when one is imposed, so the keyword is passed once,
        // with the imposed value.
        if (sslmode && name == "sslmode") continue;
        names.push_back(name.c_str());
        values.push_back(value.c_str());
    }
    if (sslmode) {
        names.push_back("sslmode");
        values.push_back(sslmode);
    }
    names.push_back("password");
    values.push_back(password.c_str());
    // Both arrays run in parallel and libpq reads them up to a null name.
    names.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 keeps dbname a plain database name; otherwise libpq would expand a connection
    // string placed there, which could name other hosts.
    return PQconnectStartParams(names.data(), values.data(), 0);
}

// The connection's connect_timeout in seconds (0: none), as libpq's own blocking connect
// honours it.
long connectTimeout(PGconn *conn)
{
    long seconds = 0;
    PQconninfoOption *options = PQconninfo(conn);
    for (PQconninfoOption *o = options; o && o->keyword; ++o)
        if (std::string_view(o->keyword) == "connect_timeout" && o->val) seconds = std::atol(o->val);
    PQconninfoFree(options);
    return seconds > 0 ? seconds : 0;
}

// Drives a started connection to its end; false when its time ran out.
bool finishConnection(PGconn *conn)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole attempt, all hosts together. With 10 seconds set and 3 used,
    // the next wait lasts at most 7000 ms; with 0 the wait has no limit.
    const long seconds = connectTimeout(conn);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    // libpq wants a freshly started connection handled as if the last poll had asked for writing.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        // The socket is fetched anew each round because it can change when libpq moves on to
        // another host or attempt.
        pollfd wait{PQsocket(conn), short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        // True means that time did not run out, not that the connection succeeded; the caller must
        // still look at PQstatus.
        if (wait.fd < 0) return true;
        int ms = -1;
        if (seconds > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            ms = int(left.count());
        }
        const int ready = ::poll(&wait, 1, ms);
        if (ready < 0 && errno != EINTR) return true;
        if (ready == 0) return false;
        status = PQconnectPoll(conn);
    }
    return true;
}

std::unique_ptr<SoilDatabase> openWithLibpq(const ConnectionKeywords &keywords, const std::string &password)
{
    PGconn *conn = startConnection(keywords, password, nullptr);
    // The setting judged the hosts it names; a service entry or the environment may name
    // others. The rule holds for the hosts the connection actually goes to: started only, it
    // has sent no password yet, and it starts again with the certificate checked.
    std::string sslmode;
    // A setting with a service entry but no host passes the first check as local. If the entry
    // leads to a remote host with mode "prefer", this condition holds and the connection starts
    // afresh with "verify-full".
    if (conn && PQstatus(conn) != CONNECTION_BAD && !connectsLocally(conn, sslmode) && !checkedTls(sslmode)) {
        PQfinish(conn);
        conn = startConnection(keywords, password, "verify-full");
    }
    const bool inTime = !conn || PQstatus(conn) == CONNECTION_BAD || finishConnection(conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // libpq's text names the server and the reason, never the password.
        core::prompt().stop("Unable to connect to the soil database: " +
                            trimmed(!conn    ? "out of memory"
                                    : inTime ? PQerrorMessage(conn)
                                             : "timeout expired"));
        // The connection is finished after the message is shown, because PQerrorMessage points
        // into it. PQfinish accepts a null connection.
        PQfinish(conn);
        return nullptr;
    }
    return std::make_unique<PgSoilDatabase>(conn);
}

SoilDatabaseOpener &installedOpener()
{
    // A static inside the function exists from its first use, so it can be set at any moment,
    // start-up included. It is empty until then.
    static SoilDatabaseOpener opener;
    return opener;
}

PasswordAsker &installedAsker()
{
    static PasswordAsker asker;
    return asker;
}

// The square codes of the square table (its first field), six digits, in code order.
std::optional<std::vector<std::string>> squareCodes(const std::string &file)
{
    xbase::Workspace &ws = core::workspace();
    if (ws.find(kSquareAlias)) ws.close(kSquareAlias);
    if (!core::OPENDBASE(file, kSquareAlias, true, true, true)) {
        jobs::cannotOpen(file);
        return std::nullopt;
    }
    xbase::WorkArea &squares = ws.area(kSquareAlias);
    std::vector<std::string> codes;
    for (squares.goTop(); !squares.eof(); squares.skip()) {
        const xbase::Value v = squares.fieldValue(0);
        // A numeric field has lost its leading zeros: 12345 becomes the text "12345" here and
        // "012345" when it is padded below.
        std::string code =
            v.isNumber() ? xbase::Str(v.num(), 6, 0) : std::string(platform::trimBlanks(v.str()));
        code = std::string(platform::trimBlanks(code));
        // Blank, overlong and non-digit codes are passed over without a message. The length test
        // also keeps the subtraction below from going negative.
        if (code.empty() || code.size() > 6 || !std::all_of(code.begin(), code.end(), isDigit)) continue;
        codes.push_back(std::string(6 - code.size(), '0') + code);
    }
    ws.close(kSquareAlias);
    // unique removes only neighbouring duplicates, so the codes must be sorted first. Each square
    // is then asked once and gets no double rows.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

} // namespace

ConnectionKeywords kmhokConnectionKeywords(const std::string &setting)
{
    ConnectionKeywords out;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(setting.c_str(), &error);
    // The error text is allocated by libpq, so it is copied before PQfreemem. It stays null when
    // memory ran out.
    if (!options) {
        out.error = "The connection setting is not valid: " + trimmed(error ? error : "out of memory");
        PQfreemem(error);
        return out;
    }
    std::string hosts, hostaddrs, sslmode;
    bool database = false;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // Parsing fills in no defaults, so a null value means the setting does not name the
        // keyword.
        if (!o->val) continue;
        const std::string keyword = o->keyword;
        if (keyword == "password" || keyword == "passfile") {
            out.error = "The connection setting may not hold a password: it is asked for when the job runs";
            break;
        }
        if (keyword == "host") hosts = o->val;
        if (keyword == "hostaddr") hostaddrs = o->val;
        // An empty "dbname=" counts as naming no database.
        if (keyword == "dbname") database = *o->val != 0;
        if (keyword == "sslmode") {
            sslmode = o->val;
            // The mode is held back until the hosts are known and is then added at most once.
            continue;
        }
        out.values.emplace_back(keyword, o->val);
    }
    PQconninfoFree(options);
    if (out.error.empty() && !database) out.error = "The connection setting names no database (dbname)";
    if (!out.error.empty()) {
        // A refused setting returns no keywords, not even those gathered before the fault was met.
        out.values.clear();
        return out;
    }
    // Keywords the setting leaves out are taken by libpq from the environment.
    if (hosts.empty())
        if (const char *env = std::getenv("PGHOST")) hosts = env;
    if (hostaddrs.empty())
        if (const char *env = std::getenv("PGHOSTADDR")) hostaddrs = env;
    const bool local = allLocal(hosts) && (hostaddrs.empty() || allLocal(hostaddrs));
    // "host=gisserver dbname=soil" gets "verify-full", also when it asks for "require", while
    // "verify-ca" stays as it is. For local hosts the mode is passed on as given, or left to libpq
    // when absent.
    if (!local && !checkedTls(sslmode)) sslmode = "verify-full";
    if (!sslmode.empty()) out.values.emplace_back("sslmode", sslmode);
    return out;
}

void setSoilDatabaseOpener(SoilDatabaseOpener opener)
{
    installedOpener() = std::move(opener);
}

std::unique_ptr<SoilDatabase> openSoilDatabase(const ConnectionKeywords &keywords,
                                               const std::string &password)
{
    return installedOpener() ? installedOpener()(keywords, password) : openWithLibpq(keywords, password);
}

void setPasswordAsker(PasswordAsker asker)
{
    installedAsker() = std::move(asker);
}

std::optional<std::string> squareWkt(std::string_view code)
{
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), isDigit)) return std::nullopt;
    const auto corner = core::UH2AMERSFRT(code);
    if (!corner) return std::nullopt;
    // Corners come in kilometres; rounding to whole metres keeps fractions out of the polygon
    // text.
    const long x = std::lround(corner->x * 1000), y = std::lround(corner->y * 1000);
    auto point = [](long px, long py) { return std::to_string(px) + " " + std::to_string(py); };
    // The ring runs from the lower left corner and repeats it at the end, as WKT requires. A
    // corner at 155, 463 gives 155000 463000, 156000 463000, 156000 464000, 155000 464000 and
    // 155000 463000.
    return "POLYGON((" + point(x, y) + ", " + point(x + 1000, y) + ", " + point(x + 1000, y + 1000) + ", " +
           point(x, y + 1000) + ", " + point(x, y) + "))";
}

long KMHOK_BODEMTYPE()
{
    const std::string folder = jobs::folderSetting(kJobKmhok);
    if (!jobs::requireSetting(folder, kJobKmhok)) return -1;
    const std::string server = jobSetting(kJobKmhokServer);
    if (!jobs::requireSetting(server, kJobKmhokServer)) return -1;
    const ConnectionKeywords keywords = kmhokConnectionKeywords(server);
    if (!keywords.error.empty()) {
        core::prompt().stop(keywords.error);
        return -1;
    }
    // The codes are read before the password is asked, so an unusable square table ends the job
    // without troubling the user.
    const auto codes = squareCodes(platform::resolveFile(folder, kSquareTable));
    if (!codes) return -1;

    std::optional<std::string> password;
    if (installedAsker()) password = installedAsker()("Soil database", "Password of the soil database");
    // A cancelled question and the absence of an asker both end the job here, before any file is
    // changed.
    if (!password) return -1;
    std::unique_ptr<SoilDatabase> db = openSoilDatabase(keywords, *password);
    // The copy held here is overwritten whether or not the database could be opened.
    wipe(*password);
    if (!db) return -1;

    // The result is made beside and moved in complete.
    const std::string result = platform::resolveFile(folder, kResultTable);
    const std::string work = folder + "bodemtype_new.dbf";
    std::error_code ec;
    // A run that was broken off may have left this file behind.
    std::filesystem::remove(work, ec);
    xbase::DbfTable::create(work, {{"kmhok", 'C', 6, 0},
                                   {"X", 'N', 6, 0},
                                   {"Y", 'N', 6, 0},
                                   {"EERSTE_BOD", 'C', 12, 0},
                                   {"AANDEEL", 'N', 3, 0}});
    xbase::Workspace &ws = core::workspace();
    if (ws.find(kResultAlias)) ws.close(kResultAlias);
    long rows = 0;
    bool ok = core::OPENDBASE(work, kResultAlias, true, false, false);
    if (!ok) jobs::cannotOpen(work);
    try {
        xbase::WorkArea *out = ok ? &ws.area(kResultAlias) : nullptr;
        for (size_t i = 0; ok && i < codes->size(); ++i) {
            const std::string &code = (*codes)[i];
            const auto wkt = squareWkt(code);
            // A code that names no square is skipped without ending the job.
            if (!wkt) continue;
            const auto answer = db->exec(kSoilShareStatement, {code, *wkt});
            if (!answer) {
                core::prompt().stop("The soil database refused the question for square " + code + ": " +
                                    trimmed(db->error()));
                // One refused question gives up the whole result: the new table is removed below
                // and an existing bodemtype.dbf is left alone.
                ok = false;
                break;
            }
            // This is the lookup squareWkt has just done for the same code, so the corner is
            // present.
            const auto corner = core::UH2AMERSFRT(code);
            for (const auto &row : *answer) {
                if (row.size() < 3) continue;
                // An overlap of 254000 m2 gives 25.4 and is stored as 25; one of 4000 m2 gives
                // 0.4, rounds to 0 and is dropped. The shares of a square therefore need not add
                // up to 100.
                const double share = xbase::roundDecimal(xbase::Val(row[2]).value * 100 / kSquareArea, 0);
                if (share <= 0) continue;
                out->appendBlank();
                out->replace("kmhok", xbase::Value::character(code));
                out->replace("X", xbase::Value::number(std::round(corner->x * 1000)));
                out->replace("Y", xbase::Value::number(std::round(corner->y * 1000)));
                out->replace("EERSTE_BOD", xbase::Value::character(row[1]));
                out->replace("AANDEEL", xbase::Value::number(share));
                ++rows;
            }
        }
    } catch (const xbase::Error &e) {
        core::prompt().stop(e.what());
        ok = false;
    }
    // The table has to be closed before its file is moved or removed, after an error as well.
    if (ws.find(kResultAlias)) ws.close(kResultAlias);
    // The swap happens only when every square was answered and written; if it fails, the new table
    // is removed as after any other failure.
    if (ok) ok = core::swapTables(result, work);
    if (!ok) {
        std::filesystem::remove(work, ec);
        return -1;
    }
    return rows;
}

} // namespace database
