// The one fixture that builds the program-wide objects in a temporary environment: HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR point into a scratch folder for the life of the
// object, so no test reads or writes the real settings, data or temporary folders. The
// objects it creates are installed for their accessors and removed again at the end, and
// the program's workspace is empty at the start and closed at the end.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "platform/scratch.h"

class ProgramEnv
{
  public:
    ProgramEnv()
    {
        std::filesystem::create_directories(home());
        std::filesystem::create_directories(root.path() + "tmp");
        setVar("HOME", home());
        setVar("XDG_CONFIG_HOME", root.path() + "config");
        setVar("XDG_DATA_HOME", root.path() + "data");
        setVar("TMPDIR", root.path() + "tmp");
        core::resetWorkspace();
    }
    ~ProgramEnv()
    {
        core::resetWorkspace();
        core::installGlobal(nullptr);
        core::installAccess(nullptr);
        for (const auto &[name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }
    ProgramEnv(const ProgramEnv &) = delete;
    ProgramEnv &operator=(const ProgramEnv &) = delete;

    // Sets (or with nullopt removes) an environment variable until the end of the test.
    void setVar(const std::string &name, std::optional<std::string> value)
    {
        if (!saved_.contains(name)) {
            const char *old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

    std::string home() const { return root.path() + "home/"; }
    std::string configFolder() const { return root.path() + "config/plotdesk/"; }
    std::string baseFolder() const { return root.path() + "data/plotdesk/"; }

    // A new ACCESS, as start-up makes it, installed for OACCESS().
    core::ACCESS &newAccess(std::string_view folder = {})
    {
        core::installAccess(nullptr);
        access_ = std::make_unique<core::ACCESS>(folder);
        core::installAccess(access_.get());
        return *access_;
    }

    ScratchDir root;

    // A new GLOBAL, as start-up makes it, installed for OGLOBAL().
    core::GLOBAL &newGlobal(int width = 0, int height = 0)
    {
        core::installGlobal(nullptr);
        global_ = std::make_unique<core::GLOBAL>(width, height);
        core::installGlobal(global_.get());
        return *global_;
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
    std::unique_ptr<core::ACCESS> access_;
    std::unique_ptr<core::GLOBAL> global_;
};
