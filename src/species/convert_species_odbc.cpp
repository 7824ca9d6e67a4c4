// The conversion tool's connection over unixODBC: one connection, and for each look-up a
// prepared statement whose two integers are bound as input parameters.
//
// The connection string carries the password, so it lives only for the connect call and is
// wiped afterwards; the driver's diagnostics are never shown, since they may repeat it.
#include "species/convert_species.h"

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstring>
#include <string.h>

namespace species
{

namespace
{

constexpr const char *kDriver = "MariaDB Unicode";
constexpr const char *kPort = "3306";
constexpr const char *kOption = "3";
constexpr SQLULEN kLoginSeconds = 15;

bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// A value in braces, as ODBC reads values that hold ";" or "=": a "}" inside is doubled.
std::string braced(const std::string &value)
{
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

class OdbcNumberSource final : public NumberSource
{
  public:
    ~OdbcNumberSource() override
    {
        if (dbc_) {
            if (connected_) SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    bool open(const ConvertAccount &account)
    {
        if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) return false;
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!ok(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return false;
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(kLoginSeconds), 0);
        // A NUL would end the string early and drop the keys after it.
        for (const std::string *value :
             {&account.server, &account.database, &account.user, &account.password})
            if (value->find('\0') != std::string::npos) return false;
        std::string text = std::string("DRIVER=") + braced(kDriver) + ";SERVER=" + braced(account.server) +
                           ";PORT=" + kPort + ";DATABASE=" + braced(account.database) +
                           ";UID=" + braced(account.user) + ";PWD=" + braced(account.password) +
                           ";OPTION=" + kOption + ";";
        SQLSMALLINT outLength = 0;
        const SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR *>(text.data()),
                                              static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLength,
                                              SQL_DRIVER_NOPROMPT);
        explicit_bzero(text.data(), text.size());
        connected_ = ok(rc);
        return connected_;
    }

    std::optional<long> Number(const std::string &sql, const std::array<long, 2> &params) override
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return std::nullopt;
        running_ = stmt;
        std::optional<long> result;
        std::array<SQLINTEGER, 2> values{static_cast<SQLINTEGER>(params[0]),
                                         static_cast<SQLINTEGER>(params[1])};
        bool bound =
            ok(SQLPrepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(sql.c_str())), SQL_NTS));
        for (SQLUSMALLINT i = 0; bound && i < values.size(); ++i)
            bound = ok(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG,
                                        SQL_INTEGER, 0, 0, &values[i], 0, nullptr));
        if (bound && ok(SQLExecute(stmt)) && ok(SQLFetch(stmt))) {
            SQLINTEGER value = 0;
            SQLLEN indicator = 0;
            if (ok(SQLGetData(stmt, 1, SQL_C_SLONG, &value, sizeof value, &indicator)) &&
                indicator != SQL_NULL_DATA)
                result = value;
        }
        running_ = SQL_NULL_HSTMT;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }

    void Cancel() override
    {
        if (SQLHSTMT stmt = running_.load()) SQLCancel(stmt);
    }

  private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    std::atomic<SQLHSTMT> running_{SQL_NULL_HSTMT};
};

} // namespace

std::unique_ptr<NumberSource> openOdbcNumberSource(const ConvertAccount &account)
{
    auto source = std::make_unique<OdbcNumberSource>();
    if (!source->open(account)) return nullptr;
    return source;
}

} // namespace species
