// SQLite through its C library. A file is checked for the SQLite header before it is opened
// for writing, so an Access file handed to open() is refused untouched rather than taken for
// an empty database.
#include "platform/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "xbase/error.h"

namespace platform
{

namespace
{

using xbase::Error;
using xbase::ErrorKind;

constexpr char kHeader[] = "SQLite format 3"; // followed by a NUL: the first 16 bytes of the file
constexpr int kBusyTimeoutMs = 5000;

// The connection to `path` with the given open flags; throws with SQLite's message.
sqlite3 *connect(const std::string &path, int flags)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw Error(ErrorKind::Io, "cannot open database: " + msg, path);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    return db;
}

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

} // namespace

SqliteDb::SqliteDb(std::string path, sqlite3 *db) : path_(std::move(path)), db_(db) {}

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(db_);
}

void SqliteDb::fail(const std::string &what) const
{
    throw Error(ErrorKind::Io, what + ": " + sqlite3_errmsg(db_), path_);
}

std::unique_ptr<SqliteDb> SqliteDb::create(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw Error(ErrorKind::Io, std::string("cannot erase: ") + std::strerror(errno), path);
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        ::unlink((path + suffix).c_str()); // a stale journal would be replayed into the new file
    std::unique_ptr<SqliteDb> db(
        new SqliteDb(path, connect(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)));
    // SQLite writes nothing until the first change; this one writes the header page, so the
    // file is a complete, empty database from here on.
    db->execute("PRAGMA user_version = 0");
    return db;
}

std::unique_ptr<SqliteDb> SqliteDb::open(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(ErrorKind::NotFound, "database file not found", path);
    char head[sizeof kHeader] = {};
    in.read(head, sizeof head);
    if (in.gcount() != 0 &&
        (in.gcount() != std::streamsize(sizeof head) || std::memcmp(head, kHeader, sizeof head)))
        throw Error(ErrorKind::CorruptFile, "not an SQLite database", path, 0);
    std::unique_ptr<SqliteDb> db(new SqliteDb(path, connect(path, SQLITE_OPEN_READWRITE)));
    // Reads the header and the schema: a damaged file fails here, not at the first write.
    db->execute("PRAGMA schema_version");
    return db;
}

void SqliteDb::execute(std::string_view sql, std::span<const SqlValue> values)
{
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &s.stmt, nullptr) != SQLITE_OK)
        fail("cannot prepare \"" + std::string(sql) + "\"");
    if (!s.stmt) return; // only blanks or a comment
    if (size_t(sqlite3_bind_parameter_count(s.stmt)) != values.size())
        throw Error(ErrorKind::Argument,
                    "\"" + std::string(sql) + "\" takes " +
                        std::to_string(sqlite3_bind_parameter_count(s.stmt)) + " values, " +
                        std::to_string(values.size()) + " given",
                    path_);
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = int(i) + 1;
        int rc = SQLITE_OK;
        if (const auto *n = std::get_if<int64_t>(&values[i]))
            rc = sqlite3_bind_int64(s.stmt, at, *n);
        else if (const auto *d = std::get_if<double>(&values[i]))
            rc = sqlite3_bind_double(s.stmt, at, *d);
        else if (const auto *t = std::get_if<std::string>(&values[i]))
            rc = sqlite3_bind_text(s.stmt, at, t->data(), int(t->size()), SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_null(s.stmt, at);
        if (rc != SQLITE_OK) fail("cannot bind value " + std::to_string(at));
    }
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail("\"" + std::string(sql) + "\" failed");
}

void SqliteDb::vacuum()
{
    execute("VACUUM");
}

} // namespace platform
