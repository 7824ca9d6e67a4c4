// Code-page conversion of table text, the conversion every displayed or exported field
// goes through, look-ups in a settings file of realistic size, and settings files of extreme
// shapes (10 MB of bare carriage returns; 200,000 sections listed and removed), whose memory
// and time must grow in proportion to the file.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_util.h"

#include "platform/codepage.h"
#include "platform/profile_file.h"

namespace
{

void BM_OemToAnsiField(benchmark::State &state)
{
    std::string field(static_cast<size_t>(state.range(0)), '\0');
    for (size_t i = 0; i < field.size(); ++i)
        field[i] = static_cast<char>(32 + (i * 37) % 224);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::OemToAnsi(field));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OemToAnsiField)->Arg(40)->Arg(1 << 20);

void BM_ProfileLookup(benchmark::State &state)
{
    std::string text;
    for (int s = 0; s < 30; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            text += "Key" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
    }
    platform::ProfileFile p;
    p.parse(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(p.getString("section29", "key19"));
}
BENCHMARK(BM_ProfileLookup);

void BM_ProfileParseBareCarriageReturns(benchmark::State &state)
{
    const std::string text(10u << 20, '\r');
    bench::resetPeakRss();
    for (auto _ : state) {
        platform::ProfileFile p;
        p.parse(text);
        benchmark::DoNotOptimize(p.getString("s", "k"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["peak_rss_MB"] = static_cast<double>(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_ProfileParseBareCarriageReturns)->Unit(benchmark::kMillisecond);

void BM_ProfileManySections(benchmark::State &state)
{
    std::string text;
    for (int s = 0; s < 200000; ++s)
        text += "[S" + std::to_string(s) + "]\r\nk=1\r\n[Twin]\r\nk=2\r\n";
    for (auto _ : state) {
        platform::ProfileFile p;
        p.parse(text);
        benchmark::DoNotOptimize(p.sections().size());
        benchmark::DoNotOptimize(p.keys("S199999").size());
        p.removeSection("twin");
    }
}
BENCHMARK(BM_ProfileManySections)->Unit(benchmark::kMillisecond);

} // namespace
