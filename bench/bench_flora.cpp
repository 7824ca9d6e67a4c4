// The species-list store over a generated list of 50,000 species (a tenth of them synonyms),
// opened shared and read-only as every database opening does: the start-up scan with the
// opening of the current list when its tags are current, the first opening that builds all
// five tags, and random name look-ups by species number (beside the engine's bare seek).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_program.h"
#include "gen_species_list.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

constexpr int kSpecies = 50'000;
constexpr int kLookups = 1'000'000;

// <bench folder>/flora-50000/Bench/species.dbf, made once.
std::string speciesFolder()
{
    return bench::generatedSpeciesFolder("flora-" + std::to_string(kSpecies), "Bench", {kSpecies, 0, 3, 11});
}

struct State : bench::ProgramObjects {
    species::FLORA flora;
    explicit State(const std::string &folder)
    {
        access->cFloraDir = folder;
        core::installFlora(&flora);
    }
    ~State() { core::installFlora(nullptr); }
};

void BM_ScanAndOpen(benchmark::State &state)
{
    State s(speciesFolder());
    s.flora.Scan(); // the tags current before the timing
    s.flora.Close("Bench");
    bench::resetPeakRss();
    for (auto _ : state) {
        s.flora.Scan();
        if (!s.flora.Set(s.flora.cAlias)) state.SkipWithError("the list did not open");
        state.PauseTiming();
        s.flora.Close();
        state.ResumeTiming();
    }
    state.counters["peak_rss_kb"] = double(bench::peakRssKb());
}
BENCHMARK(BM_ScanAndOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FirstOpenBuildsFiveTags(benchmark::State &state)
{
    State s(speciesFolder());
    const std::string cdx = s.access->cFloraDir + "Bench/species.cdx";
    bench::resetPeakRss();
    for (auto _ : state) {
        state.PauseTiming();
        s.flora.Close("Bench");
        std::filesystem::remove(cdx);
        state.ResumeTiming();
        if (!s.flora.Open("Bench")) state.SkipWithError("the list did not open");
    }
    state.counters["tags"] = double(core::workspace().area("Bench").orderCount());
    state.counters["peak_rss_kb"] = double(bench::peakRssKb());
}
BENCHMARK(BM_FirstOpenBuildsFiveTags)->Unit(benchmark::kMillisecond)->Iterations(5);

std::vector<int> randomNumbers()
{
    std::mt19937 random(7);
    std::vector<int> numbers(kLookups);
    for (int &n : numbers)
        n = 1 + int(random() % kSpecies);
    return numbers;
}

// One look-up per iteration, a million of them per repetition; the median over the
// repetitions is the figure to read.
void BM_GetSpeciesName(benchmark::State &state)
{
    State s(speciesFolder());
    s.flora.Scan();
    if (!s.flora.Set("Bench")) state.SkipWithError("the list did not open");
    const std::vector<int> numbers = randomNumbers();
    bench::resetPeakRss();
    size_t i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes += s.flora.GetSpeciesName(numbers[i++ % numbers.size()]).size();
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["peak_rss_kb"] = double(bench::peakRssKb());
}
BENCHMARK(BM_GetSpeciesName)->Unit(benchmark::kMicrosecond)->Iterations(kLookups)->Repetitions(5);

// The engine's seek on tag 1 with the same keys, for comparison.
void BM_EngineSeek(benchmark::State &state)
{
    State s(speciesFolder());
    s.flora.Scan();
    if (!s.flora.Set("Bench")) state.SkipWithError("the list did not open");
    std::vector<std::string> keys;
    for (int n : randomNumbers())
        keys.push_back(xbase::Str(n, 5));
    xbase::WorkArea &area = core::workspace().area("Bench");
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(area.seek(xbase::Value::character(keys[i++ % keys.size()])));
}
BENCHMARK(BM_EngineSeek)->Unit(benchmark::kMicrosecond)->Iterations(kLookups)->Repetitions(5);

} // namespace
