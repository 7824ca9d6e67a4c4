// A query over the shared benchmark database (gen_bench_db.h: 999,999 relevés, about 30
// million species rows), warm:
//   a header range matching a tenth of the relevés (COUNTRY "BE") with two species that
//   must occur, one of them obligatory (the planted common and rare species): the selected
//   count must be the planted one (every 100th relevé), else the program stops
//   target: within 2x of the scan below
//   one scan of pwabund.dbf in natural order reading SPECIES_NR and COVER_CODE through the
//   work area, the measure the query is held against
// and, for the record, the header range alone (a tenth of the relevés selected).
// Each reports its peak resident memory (peak_rss_MB) and the query its memory above the
// open database (query_MB). The database is made first when missing (PLOTDESK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench_util.h"
#include "species_scan.h"
#include "gen_bench_db.h"
#include "mainwin/query.h"
#include "mainwin/selection.h"
#include "xbase/workarea.h"

namespace
{

struct Querying {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    std::unique_ptr<mainwin::SELECTION> selection;
    std::string local;

    Querying()
    {
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        auto entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->aDbfSels = {entry};
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the database did not open");
        // The selection lives in a local data folder of its own, not beside the database.
        local = bench::benchDir() + "query_local/";
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        program->access->cLocPwDir = local;
        selection = std::make_unique<mainwin::SELECTION>();
        core::installSelect(selection.get());
    }
    ~Querying()
    {
        core::installSelect(nullptr);
        selection.reset();
    }
};

Querying *querying = nullptr;
Querying &env()
{
    if (!querying) querying = new Querying;
    return *querying;
}

struct QuietSays : mainwin::QuerySays {
    void database(const std::string &) override {}
    void total(const std::string &) override {}
    void selected(const std::string &) override {}
    bool cancelled() override { return false; }
};

xbase::Value speciesRow(long species, long layer, bool obligatory)
{
    using xbase::Value;
    return Value::array({Value::number(double(species)), Value::number(double(layer)),
                         Value::character("    0"), Value::character("24000"), Value::character("planted"),
                         Value::character(""), Value::logical(obligatory)});
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ScanSpeciesTable(benchmark::State &state)
{
    env();
    xbase::WorkArea &abu = core::workspace().area("abu");
    const size_t order = abu.order();
    bench::resetPeakRss();
    long long rows = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rows = bench::scanSpeciesRows(abu, checksum);
        state.SetIterationTime(seconds(t0));
    }
    abu.setOrder(order);
    benchmark::DoNotOptimize(checksum);
    state.counters["rows"] = double(rows);
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_ScanSpeciesTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the query `q` and stops the program unless it selected `planted` relevés.
void timeQuery(benchmark::State &state, const std::function<void(mainwin::QUERY &)> &criteria, long planted)
{
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    long selected = 0;
    for (auto _ : state) {
        mainwin::QUERY q;
        q.lEmbargo = false;
        q.nOldSel = 1;
        criteria(q);
        QuietSays says;
        bool abort = false;
        const auto t0 = std::chrono::steady_clock::now();
        q.Execute(says, abort);
        state.SetIterationTime(seconds(t0));
        selected = long(core::workspace().area(mainwin::kSelAlias).keyCount());
        if (q.nSelected != planted || selected != planted) {
            std::fprintf(stderr, "selected %d (%ld in the selection), planted %ld\n", q.nSelected, selected,
                         planted);
            std::abort();
        }
    }
    state.counters["selected"] = double(selected);
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["query_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}

const char *kCountryBE = "(hab->COUNTRY>='BE'.and. hab->COUNTRY<='BE')";

void BM_QueryHeaderRangeAndTwoSpecies(benchmark::State &state)
{
    Querying &e = env();
    timeQuery(
        state,
        [](mainwin::QUERY &q) {
            q.cHabCondition = kCountryBE;
            q.aAndOr = {speciesRow(bench::kPlantedCommon, 1, true),
                        speciesRow(bench::kPlantedRare, 1, false)};
            q.nFixed = 1;
            q.nMatch = 1;
        },
        e.options.releves / 100);
}
BENCHMARK(BM_QueryHeaderRangeAndTwoSpecies)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// For the record: the header range alone reads every header record and selects a tenth.
void BM_QueryHeaderRangeAlone(benchmark::State &state)
{
    Querying &e = env();
    timeQuery(
        state, [](mainwin::QUERY &q) { q.cHabCondition = kCountryBE; }, e.options.releves / 10);
}
BENCHMARK(BM_QueryHeaderRangeAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete querying;
    return 0;
}
