// The surroundings a message log needs in a test: a private temporary folder of its own
// (TMPDIR points at a scratch folder), fresh work areas, the relevé searches recorded, and
// every installed hook of the log taken away again afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "platform/scratch.h"

class MessageLogEnv
{
  public:
    MessageLogEnv()
    {
        if (const char *old = std::getenv("TMPDIR")) oldTmp_ = old;
        setenv("TMPDIR", tmp.path().c_str(), 1);
        core::resetWorkspace();
        core::installReleveSearch([this](long long nr) { searched.push_back(nr); });
    }
    ~MessageLogEnv()
    {
        core::installErrorsWindow(nullptr);
        core::installReleveSearch(nullptr);
        core::installQmnVersion(nullptr);
        core::resetWorkspace();
        if (oldTmp_)
            setenv("TMPDIR", oldTmp_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    MessageLogEnv(const MessageLogEnv &) = delete;
    MessageLogEnv &operator=(const MessageLogEnv &) = delete;

    ScratchDir tmp;
    std::vector<long long> searched;

  private:
    std::optional<std::string> oldTmp_;
};
