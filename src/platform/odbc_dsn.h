// The user's ODBC data sources, through unixODBC's installer library: the entries of the
// user's odbc.ini ($ODBCINI, else ~/.odbc.ini), written, read back and removed. Only user
// data sources are touched, never the system's.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform
{

// The unixODBC driver that reads Access files (odbc-mdbtools), and the key it takes the
// file from.
inline constexpr const char *kAccessOdbcDriver = "MDBTools";
inline constexpr const char *kAccessOdbcFileKey = "Database";

// The names of the user's data sources, as written.
std::vector<std::string> userDataSources();
// The value of `key` in the user data source `name`; nothing when either is missing.
std::optional<std::string> userDataSourceValue(const std::string &name, const std::string &key);

// Writes the user data source `name` for `driver` with `attributes` (key, value) in order,
// replacing an entry of that name. Names ODBC forbids and values holding a line break (which
// would write further lines into odbc.ini) are refused. Returns "" on success, else why not.
std::string writeUserDataSource(const std::string &name, const std::string &driver,
                                const std::vector<std::pair<std::string, std::string>> &attributes);
// Removes the user data source `name`. "" on success (also when there was none), else why not.
std::string removeUserDataSource(const std::string &name);

} // namespace platform
