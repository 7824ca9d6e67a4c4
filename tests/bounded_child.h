// Runs a piece of a test in a child process with a time limit, for faults that would hang or
// kill the test program itself: an open that waits forever on a FIFO, a write past a file
// size limit. The result is the child's exit code, or kHung when it did not finish in time.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace bounded_child
{

constexpr int kHung = -1;
constexpr int kCrashed = -2;

// `body` runs in the child, after `prepare`; its return value is the exit code.
inline int run(const std::function<int()> &body, unsigned seconds = 10,
               const std::function<void()> &prepare = {})
{
    const pid_t pid = ::fork();
    if (pid < 0) return kCrashed;
    if (pid == 0) {
        ::alarm(seconds);
        int code = 99;
        try {
            if (prepare) prepare();
            code = body();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? kHung : kCrashed;
}

// A child whose files may grow to `bytes` at most: a longer write fails (EFBIG) instead of
// filling the disk.
inline void limitFileSize(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace bounded_child
