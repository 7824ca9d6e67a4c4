// The picker's incremental search over a generated list of 50,000 species (3,000 genera, a
// tenth of the names synonyms, six groups of which the default group filter shows four),
// with the group filter on as every picker dialog has it: one keystroke including the
// reading of the first 30 rows of the narrowed range, and the genus restriction for a genus
// near the list's end including its first screen. Each step is timed alone; the median and
// the slowest of them are reported beside Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
#include "species/incsearch.h"
#include "species/species.h"
#include "species/species_pick_rows.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

constexpr int kSpecies = 50'000;
constexpr int kGenera = 3'000;
constexpr size_t kScreen = 30;

// <bench folder>/pick-50000/Pick/species.dbf, made once.
std::string speciesFolder()
{
    return bench::generatedSpeciesFolder("pick-" + std::to_string(kSpecies), "Pick", {kSpecies, kGenera, 6, 13});
}

struct State : bench::ProgramObjects {
    species::FLORA flora;
    explicit State(const std::string &folder)
    {
        access->cFloraDir = folder;
        core::installFlora(&flora);
        flora.Scan();
    }
    ~State() { core::installFlora(nullptr); }
};

// The names of the list in tag order, as the keys their searches type.
std::vector<std::string> someKeys(species::SPECIES &s, size_t count)
{
    xbase::WorkArea &list = *s.area();
    std::vector<std::string> keys;
    std::mt19937 random(5);
    const uint32_t records = list.recCount();
    for (size_t i = 0; i < count; ++i) {
        list.goTo(1 + uint32_t(random() % records));
        keys.push_back(species::abbreviatKey(s.CurrentName()));
    }
    return keys;
}

void report(benchmark::State &state, std::vector<double> &times)
{
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["peak_rss_kb"] = double(bench::peakRssKb());
}

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// One iteration: one keystroke of a six-letter search (the seventh key is Escape, which
// starts the next search), then the first screen of the narrowed range.
void BM_KeystrokeWithFirstScreen(benchmark::State &state)
{
    State s(speciesFolder());
    if (!s.flora.Set("Pick")) state.SkipWithError("the list did not open");
    species::SPECIES picker;
    picker.SetFlora();
    species::SpeciesRows rows(picker);
    std::vector<int> codes;
    for (const std::string &key : someKeys(picker, 2'000)) {
        for (char c : key)
            if (c != ' ') codes.push_back(xbase::Lower(std::string(1, c))[0]);
        codes.push_back(species::SpeciesSearch::kEscape);
    }
    std::vector<double> times;
    bench::resetPeakRss();
    size_t i = 0;
    size_t shown = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        picker.IncrSearch(codes[i++ % codes.size()]);
        rows.reset();
        shown += rows.fetch(kScreen);
        times.push_back(ms(Clock::now() - start));
    }
    benchmark::DoNotOptimize(shown);
    state.counters["rows_read"] = double(shown) / double(times.size());
    report(state, times);
}
BENCHMARK(BM_KeystrokeWithFirstScreen)->Unit(benchmark::kMicrosecond)->Iterations(10'000);

// One iteration: a blank on a name of one of the last genera of the list's order (the
// genus restriction with the group filter on) and the first screen; the restriction is
// lifted again outside the timing.
void BM_GenusRestrictionNearTheEnd(benchmark::State &state)
{
    State s(speciesFolder());
    if (!s.flora.Set("Pick")) state.SkipWithError("the list did not open");
    species::SPECIES picker;
    picker.SetFlora();
    species::SpeciesRows rows(picker);
    xbase::WorkArea &list = *picker.area();
    // The records of the last 20 genera in name-code order.
    std::vector<uint32_t> targets;
    list.goBottom();
    std::string genus;
    int genera = 0;
    for (; !list.bof() && genera <= 20; list.skip(-1)) {
        const std::string name = picker.CurrentName();
        const std::string g = name.substr(0, name.find(' '));
        if (g != genus) {
            genus = g;
            ++genera;
            targets.push_back(list.recNo());
        }
    }
    std::vector<double> times;
    bench::resetPeakRss();
    size_t i = 0;
    size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        picker.IncrSearch(species::SpeciesSearch::kEscape);
        list.goTo(targets[i++ % targets.size()]);
        state.ResumeTiming();
        const auto start = Clock::now();
        picker.IncrSearch(species::SpeciesSearch::kBlank);
        rows.reset();
        shown += rows.fetch(kScreen);
        times.push_back(ms(Clock::now() - start));
        if (picker.cFilter1.empty()) state.SkipWithError("no genus restriction");
    }
    benchmark::DoNotOptimize(shown);
    state.counters["rows_read"] = double(shown) / double(times.size());
    report(state, times);
}
BENCHMARK(BM_GenusRestrictionNearTheEnd)->Unit(benchmark::kMicrosecond)->Iterations(500);

} // namespace
