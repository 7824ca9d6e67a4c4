// DSN-less queries over unixODBC: one environment and connection per QueryConnection, a
// statement per call, texts fetched piece by piece so no column is cut at a buffer size.
#include "platform/odbc_query.h"

#include "platform/ascii.h"

#include <sql.h>
#include <sqlext.h>

#include <string.h>

namespace platform
{

namespace
{

// Both codes count as success: a cut column or a driver warning comes back as
// SQL_SUCCESS_WITH_INFO, and treating that as failure would break the piecewise reading in
// columnText.
bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The character of `text` a connection string cannot carry unquoted, as the message names it.
std::optional<std::string> uncarried(std::string_view text)
{
    // Stops at the first offender, so "a;{b" is reported as the semicolon alone.
    for (char c : text) {
        switch (c) {
        case ';': return std::string("\";\"");
        case '{': return std::string("\"{\"");
        case '}': return std::string("\"}\"");
        case '\r':
        case '\n': return std::string("a line break");
        case '\0': return std::string("a NUL character");
        default: break;
        }
    }
    return std::nullopt;
}

// The diagnostic records of a handle, each "[state] message" as the driver manager gives them.
std::vector<std::string> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<std::string> out;
    // A null handle yields an empty list, which lets fail() pass the handle of a statement that
    // was never allocated.
    if (!handle) return out;
    // Records are numbered from 1; the first number without a record ends the loop.
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
        if (!ok(rc)) break;
        out.push_back(std::string(reinterpret_cast<const char *>(text)));
    }
    return out;
}

// One column of the current row as text; nullopt when the driver failed.
std::optional<std::string> columnText(SQLHSTMT stmt, SQLUSMALLINT column)
{
    // Repeated SQLGetData calls on one column each continue where the last one stopped. A text of
    // 10000 bytes arrives as 4095, 4095 and 1810 bytes, since every full buffer gives one byte to
    // its NUL; the first two calls return SQL_SUCCESS_WITH_INFO, the last SQL_SUCCESS. A NULL
    // column comes back as an empty string, so callers cannot tell the two apart.
    std::string value;
    char buffer[4096];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        if (rc == SQL_NO_DATA) return value;
        if (!ok(rc)) return std::nullopt;
        if (indicator == SQL_NULL_DATA) return value;
        // With the text cut (01004), the buffer is full but for its NUL; otherwise it holds
        // the rest of the text, of the length the indicator gives when the driver knows it.
        size_t piece = strnlen(buffer, sizeof buffer);
        // The indicator is used only on the final piece: on a cut one it gives the length still
        // left before the call, or a negative value when that is unknown.
        if (rc == SQL_SUCCESS && indicator >= 0 && size_t(indicator) < piece) piece = size_t(indicator);
        value.append(buffer, piece);
        if (rc == SQL_SUCCESS) return value;
    }
}

class Statement
{
  public:
    explicit Statement(SQLHDBC dbc)
    {
        // A failed allocation leaves a null handle, so users must test get() before the first call
        // and the destructor has nothing to free.
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) stmt_ = SQL_NULL_HSTMT;
    }
    ~Statement()
    {
        if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    SQLHSTMT get() const { return stmt_; }

  private:
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

class OdbcConnection final : public QueryConnection
{
  public:
    ~OdbcConnection() override
    {
        // Handles go in reverse order of creation, and a connection must be disconnected before
        // its handle is freed. Statements are locals of hasTable and query, so none is left by
        // now.
        if (dbc_) {
            if (connected_) SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    bool connect(std::string &text)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
            env_ = SQL_NULL_HENV;
            errors_ = {"The ODBC driver manager could not be started"};
            return false;
        }
        // The version has to be set before a connection handle can be allocated from this
        // environment.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
            dbc_ = SQL_NULL_HDBC;
            // No connection handle exists yet, so the reason is recorded on the environment.
            errors_ = diagnostics(SQL_HANDLE_ENV, env_);
            return false;
        }
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR *>(text.data()),
                                              static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLength,
                                              SQL_DRIVER_NOPROMPT);
        // After a failure dbc_ stays allocated, because its diagnostics are read next; the
        // destructor frees it.
        connected_ = ok(rc);
        if (!connected_) errors_ = diagnostics(SQL_HANDLE_DBC, dbc_);
        return connected_;
    }

    // Three outcomes: true, false once the whole list was read without a match, and nullopt on
    // failure with the reason in errors().
    std::optional<bool> hasTable(const std::string &name) override
    {
        errors_.clear();
        Statement stmt(dbc_);
        // Every table is listed and compared here: drivers differ in how they match patterns.
        if (!stmt.get() || !ok(SQLTables(stmt.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)))
            return fail(stmt.get()), std::nullopt;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt.get());
            if (rc == SQL_NO_DATA) return false;
            // fail() runs while stmt is still alive, since the diagnostics belong to its handle;
            // the comma drops its false and returns nullopt.
            if (!ok(rc)) return fail(stmt.get()), std::nullopt;
            // Column 3 of the SQLTables result is the table name.
            const auto table = columnText(stmt.get(), 3);
            if (!table) return fail(stmt.get()), std::nullopt;
            if (equalsNoCase(*table, name)) return true;
        }
    }

    // A callback that returns false ends the reading early, and that still counts as success. A
    // failure midway returns false after earlier rows have already been handed over.
    bool query(const std::string &sql, const std::function<bool(const QueryRow &)> &row) override
    {
        errors_.clear();
        Statement stmt(dbc_);
        SQLSMALLINT columns = 0;
        if (!stmt.get() ||
            !ok(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS)) ||
            !ok(SQLNumResultCols(stmt.get(), &columns)))
            return fail(stmt.get());
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt.get());
            if (rc == SQL_NO_DATA) return true;
            if (!ok(rc)) return fail(stmt.get());
            QueryRow values;
            // Columns count from 1 and are read in ascending order, which many drivers require for
            // SQLGetData.
            for (SQLSMALLINT c = 1; c <= columns; ++c) {
                auto text = columnText(stmt.get(), SQLUSMALLINT(c));
                if (!text) return fail(stmt.get());
                values.push_back(std::move(*text));
            }
            if (!row(values)) return true;
        }
    }

    std::vector<std::string> errors() const override { return errors_; }
    std::vector<std::string> takeErrors() { return std::move(errors_); }

  private:
    // Must be called before another call on the same handle replaces the records. It falls back
    // from statement to connection to a fixed text, so errors_ is never empty after a failure, and
    // it always returns false so that callers can return it directly.
    bool fail(SQLHSTMT stmt)
    {
        errors_ = diagnostics(SQL_HANDLE_STMT, stmt);
        if (errors_.empty()) errors_ = diagnostics(SQL_HANDLE_DBC, dbc_);
        if (errors_.empty()) errors_ = {"The ODBC driver reported a failure without a reason"};
        return false;
    }

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::vector<std::string> errors_;
};

} // namespace

// The file part is unquoted, so a semicolon in it would start a new keyword. "MDBTools" and
// "/tmp/a.mdb" give DRIVER={MDBTools};DBQ=/tmp/a.mdb, while "/tmp/a;b.mdb" gives nullopt.
// `refused` may be null and is written only on refusal.
std::optional<std::string> fileConnectionString(std::string_view driver, std::string_view file,
                                                std::string *refused)
{
    for (std::string_view part : {driver, file}) {
        if (const auto bad = uncarried(part)) {
            if (refused) *refused = *bad;
            return std::nullopt;
        }
    }
    return "DRIVER={" + std::string(driver) + "};DBQ=" + std::string(file);
}

QueryConnect connectOdbc(std::string connectionString)
{
    QueryConnect result;
    auto connection = std::make_unique<OdbcConnection>();
    const bool connected = connection->connect(connectionString);
    // The string can carry a login, so this copy is wiped whether or not the connection succeeded;
    // explicit_bzero is not optimised away as a plain memset could be.
    explicit_bzero(connectionString.data(), connectionString.size());
    if (connected)
        result.connection = std::move(connection);
    else
        result.errors = connection->takeErrors();
    return result;
}

} // namespace platform
