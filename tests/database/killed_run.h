// A command run in a child process that is killed with SIGKILL at a chosen point: after its
// `at`-th completed progress pass, or before a step of the table swap, counting on through
// both. The tests of bulk rewrites use it to see that a crash anywhere leaves the old tables or
// the new ones.
#pragma once

#include "core/globals.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "database/opendb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace commands_test
{

struct KillingPrompt : core::ScriptedPrompt {
    int at = 0, seen = 0;
    void event()
    {
        if (seen++ == at) ::kill(::getpid(), SIGKILL);
    }
    void meter(const std::string &title, const std::string &text,
               const std::function<void(core::Progress &)> &action) override
    {
        ScriptedPrompt::meter(title, text, action);
        event();
    }
};

// Puts the folder back to `files`, runs `command` in a child killed at `at`, and recovers the
// folder's swaps. True when the child was killed; a child that ran to the end must succeed.
inline bool runKilledAt(int at, const std::string &folder, const std::map<std::string, std::string> &files,
                        const std::function<bool()> &command)
{
    namespace fs = std::filesystem;
    for (const auto &f : fs::directory_iterator(folder))
        fs::remove(f.path());
    for (const auto &[path, bytes] : files)
        std::ofstream(path, std::ios::binary) << bytes;
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid == 0) {
        KillingPrompt prompt;
        prompt.at = at;
        core::setPrompt(&prompt);
        core::setTableSwapHook([&](std::string_view) {
            prompt.event();
            return true;
        });
        ::_exit(command() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_TRUE(core::recoverTableSwaps(folder));
    return killed;
}

// The command as the child runs it: on the database opened as the only open one.
inline std::function<bool()> onOpened(const core::DbfEntryPtr &entry, const std::function<bool()> &command)
{
    return [entry, command] {
        core::OGLOBAL()->aDbfSels = {entry};
        return database::_OPENDATABASE(entry) && command();
    };
}

// Runs the command killed at every point in turn until a run goes through. After each, `state`
// says whether the folder holds the new data (true), the old (false) or neither (nullopt).
// Both must have been seen, with at least `minKilled` runs killed.
inline void expectOldOrNewAfterKills(const std::string &folder,
                                     const std::map<std::string, std::string> &files,
                                     const std::function<bool()> &command,
                                     const std::function<std::optional<bool>()> &state, int minKilled)
{
    int oldSeen = 0, newSeen = 0, killed = 0;
    for (int at = 0; at < 60; ++at) {
        SCOPED_TRACE(at);
        const bool wasKilled = runKilledAt(at, folder, files, command);
        const std::optional<bool> now = state();
        EXPECT_TRUE(now.has_value()) << "neither the old data nor the new";
        if (now) (*now ? newSeen : oldSeen)++;
        if (!wasKilled) break;
        ++killed;
    }
    EXPECT_GE(killed, minKilled);
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
}

} // namespace commands_test
