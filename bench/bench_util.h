// Helpers shared by the benchmark programs: where generated data lives and how much memory
// a run has taken at its peak.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// $PLOTDESK_BENCH_DIR, else ${TMPDIR:-/tmp}/plotdesk-bench-<uid>/; created when missing.
// Generated tables are kept there between runs.
inline std::string benchDir()
{
    std::string dir;
    if (const char *d = std::getenv("PLOTDESK_BENCH_DIR")) {
        dir = d;
    } else {
        const char *tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/plotdesk-bench-" + std::to_string(::getuid());
    }
    std::filesystem::create_directories(dir);
    return dir + "/";
}

// Peak resident memory of the process in kB (VmHWM), -1 when unknown.
inline long peakRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Lets each benchmark report its own peak, not that of the one before.
inline void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

} // namespace bench
