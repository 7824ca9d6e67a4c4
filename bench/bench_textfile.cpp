// The line reader over a generated import file: reading every line, counting lines, and
// searching for a text near the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/textfile.h"

namespace
{

// A file of `lines` relevé-like lines of about 60 bytes, CR LF ended; removed at exit.
const std::string &sampleFile(long lines)
{
    // Both statics outlive the call, so benchmarks asking for the same count share one file;
    // another count overwrites it under the same name.
    static std::string path;
    static long made = 0;
    if (made != lines) {
        path = "/tmp/bench_textfile_" + std::to_string(getpid()) + ".txt";
        FILE *f = std::fopen(path.c_str(), "wb");
        for (long i = 0; i < lines; ++i)
            std::fprintf(f, "%8ld  Calluna vulgaris                 %3ld  2m  %6.2f\r\n", i, i % 9, i * 0.25);
        // One line beyond `lines`, and the only one holding this text, so a count of 1000000 gives
        // 1000001 lines.
        std::fprintf(f, "END OF DATA\r\n");
        std::fclose(f);
        made = lines;
        static bool registered = false;
        if (!registered) {
            // Registered after `path` is constructed, so at exit this runs before the string is
            // destroyed.
            std::atexit([] { std::remove(path.c_str()); });
            registered = true;
        }
    }
    return path;
}

void BM_ReadAllLines(benchmark::State &state)
{
    // Made before the loop, so writing the file stays out of the time.
    const std::string &file = sampleFile(state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        // A fresh handle per iteration starts again at the top; opening and closing are timed too.
        int h = core::_FOPEN(file);
        while (!core::FEOF(h)) {
            std::string line = core::FREADLINE(h);
            // The 2 stands for the CR LF, counted apart from the line's own text.
            bytes += static_cast<int64_t>(line.size()) + 2;
            benchmark::DoNotOptimize(line);
        }
        core::_FCLOSE(h);
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadAllLines)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LineCount(benchmark::State &state)
{
    const std::string &file = sampleFile(state.range(0));
    for (auto _ : state) {
        int h = core::_FOPEN(file);
        benchmark::DoNotOptimize(core::FLINECOUNT(h));
        core::_FCLOSE(h);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LineCount)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LocateNearTheEnd(benchmark::State &state)
{
    const std::string &file = sampleFile(state.range(0));
    for (auto _ : state) {
        int h = core::_FOPEN(file);
        // The match lies in the last line, so the search has the whole file ahead of it.
        benchmark::DoNotOptimize(core::FLOCATE(h, "END OF DATA"));
        core::_FCLOSE(h);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LocateNearTheEnd)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
