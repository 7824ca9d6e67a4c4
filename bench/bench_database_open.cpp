// Opening a database of 1,000,000 relevés and 30,000,000 species rows with current indexes:
// _OPENDATABASE with its layout probe, the index-age checks of the three tables, the
// provenance table opened with its relation from the header table, and aDictHab worked out.
// Reports the peak resident memory of the run ("peak_rss_mb").
#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "gen_database.h"

namespace
{

void BM_OpenDatabase(benchmark::State &state)
{
    bench::BenchBinding binding;
    database::setSpeciesBinding(&binding);
    bench::DatabaseProgram program;
    core::DbfEntryPtr entry;
    try {
        entry = bench::generatedDatabase(program);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        database::setSpeciesBinding(nullptr);
        return;
    }
    bench::resetPeakRss();
    for (auto _ : state) {
        if (!database::_OPENDATABASE(entry)) state.SkipWithError("the database did not open");
        benchmark::DoNotOptimize(program.global->aDictHab.size());
        state.PauseTiming();
        database::CLOSEDATABASE();
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["header_fields"] = double(program.global->aDictHab.size());
    database::setSpeciesBinding(nullptr);
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
