// Starting outside programs without a shell: a command line is split into words here and
// the program gets them as its argument vector, so nothing in a path or an argument is ever
// read by a shell. The caller waits with its GUI responsive through a pump it passes in.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// The words of a command line. Blanks and tabs separate words; a double-quoted or
// single-quoted stretch belongs to its word with its blanks, and "" or '' makes an empty
// word. Backslashes are ordinary characters (Windows paths come with them). Nothing when a
// quote is left open, so a damaged command line never runs as something else.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view line);

struct RunResult {
    enum class Status {
        NotStarted, // the program could not be started; `error` says why
        Exited,     // it ended with `exitCode`
        Signalled,  // it was ended by a signal (`exitCode` holds the signal number)
        Running,    // still running when the caller stopped waiting; reaped in the background
    };
    Status status = Status::NotStarted;
    int exitCode = -1;
    std::string error;

    bool stopped = false; // ended because the caller asked it to stop

    bool succeeded() const { return status == Status::Exited && exitCode == 0; }
};

// How a program is started and watched beyond its argument vector.
struct RunOptions {
    std::string workingFolder; // "" our own current folder
    std::string stdinFile;     // "" /dev/null; a file it cannot open keeps it from starting
    // Asked between waits; true ends the program: its whole process group (a launcher such
    // as wine starts further processes) gets SIGTERM, and SIGKILL 5 seconds later.
    std::function<bool()> stop;
};

// Starts argv[0] (looked up on PATH when it holds no "/") with the other words as its
// arguments and waits for its end, calling `pump` (when given) every few milliseconds
// meanwhile. The program reads nothing (stdin is /dev/null) and inherits no file descriptor
// but stdout and stderr: a table handle left to it would keep our record locks alive.
RunResult runProgram(const std::vector<std::string> &argv, const std::function<void()> &pump = {});
// The same with a working folder, a file as stdin and a stop request. The program runs in
// a process group of its own so that stopping it reaches what it started.
RunResult runProgram(const std::vector<std::string> &argv, const RunOptions &options,
                     const std::function<void()> &pump = {});

// The same, but waits at most `patience`. A program still running then is left to run (it
// is reaped in the background when it ends) and the result says Running. For launchers such
// as xdg-open, which either fail at once or may stay for as long as the program they start.
RunResult launchProgram(const std::vector<std::string> &argv, std::chrono::milliseconds patience,
                        const std::function<void()> &pump = {});

} // namespace platform
