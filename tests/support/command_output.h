// Runs a command line through the shell and collects its standard output. Tests build the
// command from fixed words and scratch paths only.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test_support
{

struct CommandOutput {
    int status = -1; // the exit status; -1 when the command did not start or did not exit
    std::string out;
    bool ok() const { return status == 0; }
};

inline CommandOutput runCommand(const std::string &command)
{
    CommandOutput result;
    FILE *p = ::popen(command.c_str(), "r");
    if (!p) return result;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        result.out.append(buf, n);
    const int status = ::pclose(p);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace test_support
