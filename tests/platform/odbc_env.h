// Points unixODBC's user and system configuration (and HOME) into a scratch folder for the
// life of the object, so tests of data sources never touch the real user's odbc.ini.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/scratch.h"

class OdbcEnv
{
  public:
    OdbcEnv()
    {
        set("ODBCINI", dir / "odbc.ini");
        set("ODBCSYSINI", dir.path());
        set("HOME", dir.path());
        dir.write("odbcinst.ini", "[MDBTools]\nDescription=MDBTools Driver\nDriver=libmdbodbc.so\n");
    }
    ~OdbcEnv()
    {
        for (const auto &[name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    OdbcEnv(const OdbcEnv &) = delete;
    OdbcEnv &operator=(const OdbcEnv &) = delete;

    // The user's odbc.ini as written.
    std::string userIni() const { return dir.read("odbc.ini"); }

    ScratchDir dir;

  private:
    void set(const std::string &name, const std::string &value)
    {
        const char *old = std::getenv(name.c_str());
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::map<std::string, std::optional<std::string>> saved_;
};
