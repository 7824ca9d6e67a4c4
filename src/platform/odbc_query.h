// Reading rows from a file database through unixODBC without a data source: a connection
// string that names the driver and the file, a check that a table exists, and a fixed query
// whose rows come back as texts. The callers hold the connection through QueryConnection,
// so their tests can hand them rows of their own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// "DRIVER={<driver>};DBQ=<file>". The MDBTools driver splits the string at every ";" and
// takes braces literally, so the file cannot be quoted: a file name holding ";", "{", "}",
// a line break or a NUL cannot be carried and gives nullopt, with *refused naming the
// character. The same holds for the driver name.
std::optional<std::string> fileConnectionString(std::string_view driver, std::string_view file,
                                                std::string *refused = nullptr);

// One row of a result: every column as the driver's text, NULL as "".
using QueryRow = std::vector<std::string>;

class QueryConnection
{
  public:
    virtual ~QueryConnection() = default;
    // Whether a table of that name (compared without regard to ASCII case) exists; nullopt
    // when the driver could not list its tables (errors() tells why).
    virtual std::optional<bool> hasTable(const std::string &name) = 0;
    // Runs a fixed statement (no value is ever put into its text) and hands every row to
    // `row` in turn; `row` returns false to stop early. False when the statement or a fetch
    // failed, with errors() listing the driver's diagnostics.
    virtual bool query(const std::string &sql, const std::function<bool(const QueryRow &)> &row) = 0;
    // The diagnostics of the last failed call, one text per record.
    virtual std::vector<std::string> errors() const = 0;
};

struct QueryConnect {
    std::unique_ptr<QueryConnection> connection; // null when the connection did not start
    std::vector<std::string> errors;             // the driver manager's and driver's diagnostics
};

// Connects through unixODBC with a complete connection string, never prompting. The string
// lives only for the call: it is wiped afterwards.
QueryConnect connectOdbc(std::string connectionString);

} // namespace platform
