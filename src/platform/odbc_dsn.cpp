// User data sources through the odbcinst installer calls. Every call runs in the user
// configuration mode, so the system's odbc.ini is never read or written here, and the mode
// is set back afterwards for whatever else uses the library.
#include "platform/odbc_dsn.h"

#include <odbcinst.h>

#include <algorithm>

namespace platform
{

namespace
{

constexpr const char *kOdbcIni = "ODBC.INI";

// Runs the installer calls of one operation against the user's odbc.ini only.
class UserMode
{
  public:
    UserMode()
    {
        if (!SQLGetConfigMode(&saved_)) saved_ = ODBC_BOTH_DSN;
        SQLSetConfigMode(ODBC_USER_DSN);
    }
    ~UserMode() { SQLSetConfigMode(saved_); }
    UserMode(const UserMode &) = delete;
    UserMode &operator=(const UserMode &) = delete;

  private:
    UWORD saved_ = ODBC_BOTH_DSN;
};

// The installer's message for the call that just failed.
std::string installerError(const std::string &what)
{
    DWORD code = 0;
    char text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    WORD length = 0;
    std::string msg = what;
    if (SQLInstallerError(1, &code, text, sizeof text, &length) == SQL_SUCCESS && text[0])
        msg += " (" + std::string(text) + ")";
    return msg;
}

// A profile string of the user's odbc.ini; the buffer grows until the answer fits. With an
// empty section: the list of sections, NUL-separated.
std::string profileString(const char *section, const char *key)
{
    std::string buffer(4096, '\0');
    for (;;) {
        const int n =
            SQLGetPrivateProfileString(section, key, "", buffer.data(), int(buffer.size()), kOdbcIni);
        if (n < 0) return {};
        if (size_t(n) + 2 < buffer.size()) {
            buffer.resize(size_t(n));
            return buffer;
        }
        buffer.assign(buffer.size() * 4, '\0');
    }
}

bool holdsLineBreak(const std::string &s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::vector<std::string> userDataSources()
{
    UserMode mode;
    const std::string list = profileString(nullptr, nullptr);
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::min(list.find('\0', at), list.size());
        if (end > at) names.emplace_back(list.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

std::optional<std::string> userDataSourceValue(const std::string &name, const std::string &key)
{
    const auto names = userDataSources();
    if (std::find(names.begin(), names.end(), name) == names.end()) return std::nullopt;
    UserMode mode;
    // A key that is absent and one that is empty read alike; the list of keys tells them apart.
    const std::string keys = profileString(name.c_str(), nullptr);
    bool found = false;
    for (size_t at = 0; at < keys.size() && !found;) {
        const size_t end = std::min(keys.find('\0', at), keys.size());
        found = keys.compare(at, end - at, key) == 0;
        at = end + 1;
    }
    if (!found) return std::nullopt;
    return profileString(name.c_str(), key.c_str());
}

std::string writeUserDataSource(const std::string &name, const std::string &driver,
                                const std::vector<std::pair<std::string, std::string>> &attributes)
{
    if (!SQLValidDSN(name.c_str()) || name.empty()) return "'" + name + "' is not a valid data source name";
    if (holdsLineBreak(driver)) return "the driver name holds a line break";
    for (const auto &[key, value] : attributes)
        if (key.empty() || holdsLineBreak(key) || key.find_first_of("=[]") != std::string::npos ||
            holdsLineBreak(value))
            return "the value of " + key + " cannot be written into odbc.ini";

    UserMode mode;
    SQLRemoveDSNFromIni(name.c_str()); // so no key of an older entry survives
    if (!SQLWriteDSNToIni(name.c_str(), driver.c_str()))
        return installerError("cannot write the data source '" + name + "'");
    for (const auto &[key, value] : attributes)
        if (!SQLWritePrivateProfileString(name.c_str(), key.c_str(), value.c_str(), kOdbcIni))
            return installerError("cannot write " + key + " of the data source '" + name + "'");
    return {};
}

std::string removeUserDataSource(const std::string &name)
{
    {
        const auto names = userDataSources();
        if (std::find(names.begin(), names.end(), name) == names.end()) return {};
    }
    UserMode mode;
    if (!SQLRemoveDSNFromIni(name.c_str()))
        return installerError("cannot remove the data source '" + name + "'");
    return {};
}

} // namespace platform
