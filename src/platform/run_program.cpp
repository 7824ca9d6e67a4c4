// Outside programs started with posix_spawn: no shell, stdin from /dev/null, every
// descriptor above stderr closed in the child. Waiting polls the child and calls the
// caller's pump in between, so the GUI keeps painting and answering.
#include "platform/run_program.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace platform
{

std::optional<std::vector<std::string>> splitCommandLine(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote) return std::nullopt;
    if (inWord) words.push_back(std::move(word));
    return words;
}

namespace
{

constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The started child's pid, or the reason it did not start.
std::optional<pid_t> spawn(const std::vector<std::string> &argv, const RunOptions &options,
                           std::string &error)
{
    if (argv.empty() || argv[0].empty()) {
        error = "no program named";
        return std::nullopt;
    }
    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    // A stdin file that cannot be read would only make the child fail after the start;
    // refusing here says which file it was.
    if (!options.stdinFile.empty() && access(options.stdinFile.c_str(), R_OK) != 0) {
        error = options.stdinFile + ": " + std::strerror(errno);
        return std::nullopt;
    }
    SpawnActions fa;
    const char *input = options.stdinFile.empty() ? "/dev/null" : options.stdinFile.c_str();
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, input, O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&fa.actions, options.workingFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (options.stop) {
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
    }
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa.actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = argv[0] + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return pid;
}

RunResult fromStatus(int status)
{
    RunResult r;
    if (WIFEXITED(status)) {
        r.status = RunResult::Status::Exited;
        r.exitCode = WEXITSTATUS(status);
    } else {
        r.status = RunResult::Status::Signalled;
        r.exitCode = WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }
    return r;
}

// Ends the process group of `pid`: SIGTERM, then SIGKILL when it is still there after 5 s.
RunResult stopGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    const auto killAt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        if (std::chrono::steady_clock::now() >= killAt) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // What the leader started may outlive it in the group.
    kill(-pid, SIGKILL);
    RunResult r = fromStatus(status);
    r.stopped = true;
    return r;
}

// Waits for `pid` until it ends or `deadline` passes (none: no limit).
RunResult waitFor(pid_t pid, std::optional<std::chrono::steady_clock::time_point> deadline,
                  const std::function<void()> &pump, const std::function<bool()> &stop = {})
{
    for (;;) {
        if (stop && stop()) return stopGroup(pid);
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return fromStatus(status);
        if (done < 0 && errno != EINTR) {
            // Someone else reaped it: it ended, but how is unknown.
            RunResult r;
            r.status = RunResult::Status::Exited;
            r.error = std::strerror(errno);
            return r;
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            std::thread([pid] {
                int st = 0;
                while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            RunResult r;
            r.status = RunResult::Status::Running;
            return r;
        }
        if (pump) pump();
        std::this_thread::sleep_for(kPollInterval);
    }
}

RunResult start(const std::vector<std::string> &argv, std::optional<std::chrono::milliseconds> patience,
                const std::function<void()> &pump, const RunOptions &options = {})
{
    RunResult r;
    const auto begun = std::chrono::steady_clock::now();
    const auto pid = spawn(argv, options, r.error);
    if (!pid) return r;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (patience) deadline = begun + *patience;
    return waitFor(*pid, deadline, pump, options.stop);
}

} // namespace

RunResult runProgram(const std::vector<std::string> &argv, const std::function<void()> &pump)
{
    return start(argv, std::nullopt, pump);
}

RunResult runProgram(const std::vector<std::string> &argv, const RunOptions &options,
                     const std::function<void()> &pump)
{
    return start(argv, std::nullopt, pump, options);
}

RunResult launchProgram(const std::vector<std::string> &argv, std::chrono::milliseconds patience,
                        const std::function<void()> &pump)
{
    return start(argv, patience, pump);
}

} // namespace platform
