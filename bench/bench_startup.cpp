// Start-up of the program, offscreen and in process: from creating the program-wide objects
// to the frame shown with lWait false, on the shipped defaults (the default folders, the
// shipped dictionary and species list) in a temporary home. The first run that installs them
// is made before the timed runs, so each run is a warm start; the teardown is not timed.
// Target: under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_util.h"
#include "core/global.h"
#include "core/globals.h"
#include "mainwin/startup.h"

namespace
{

std::string home;

// A home with the default folders present, so the first run takes the defaults without the
// folder dialog and installs the shipped dictionary and species lists.
void prepareHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plotdesk-bench-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    home = pattern + "/";
    for (const char *folder : {"home", "config", "tmp", "runtime"})
        std::filesystem::create_directories(home + folder);
    for (const char *folder : {"USERS", "DATA", "SPECIES", "MAPS", "POPUP", "IDENTIFY", "OLD_SELS"})
        std::filesystem::create_directories(home + "data/plotdesk/" + folder);
    setenv("HOME", (home + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "runtime").c_str(), 1);
    setenv("TMPDIR", (home + "tmp").c_str(), 1);
    std::filesystem::permissions(home + "runtime", std::filesystem::perms::owner_all);
}

// One start: true when the frame came up ready.
bool startOnce(std::unique_ptr<mainwin::Program> &program)
{
    program = std::make_unique<mainwin::Program>();
    return program->start() && program->init() && !core::OGLOBAL()->lWait;
}

void BM_StartUp(benchmark::State &state)
{
    {
        std::unique_ptr<mainwin::Program> first;
        if (!startOnce(first)) {
            state.SkipWithError("the first run did not come up");
            return;
        }
        first->shutDown();
    }
    bench::resetPeakRss();
    for (auto _ : state) {
        std::unique_ptr<mainwin::Program> program;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ready = startOnce(program);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!ready) {
            state.SkipWithError("start-up did not come up");
            return;
        }
        program->shutDown();
        program.reset();
    }
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_StartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The offscreen platform warns about window calls it ignores; keep the report readable.
void quietOffscreen(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (!message.startsWith("This plugin does not support")) fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char **argv)
{
    prepareHome();
    qInstallMessageHandler(quietOffscreen);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return 0;
}
