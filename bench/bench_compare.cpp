// The relevé comparison over the shared benchmark database (gen_bench_db.h: 999,999 relevés,
// 30 species rows each, dates over 75 years), warm:
//   the whole database against itself with "&Year", quantitative
//     target: within 3x of one natural-order scan of pwabund.dbf (RELEVE_NR, SPECIES_NR,
//     LAYER, COVER_CODE) plus one of pwhabita.dbf (RELEVE_NR, DATE, COVERSCALE) through the
//     work areas (the baseline below, same run); 999,998 result rows, else the program
//     stops; peak memory above the open database (compare_MB) under 512 MB; the pairs whose
//     similarity was computed against n (n - 1) / 2 (pairs, pairs_share)
//   growth without the year: the browse filtered to numbers = 3 mod 10 (100,000 relevés),
//   then = 3 mod 5 (200,000); the planted common species is in neither. The second at most
//   4.5x the first (growth_ratio on the second).
// The database is made first when missing (PLOTDESK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/compare.h"
#include "bench_util.h"
#include "gen_bench_db.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

long currentRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Comparing {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;
    double baselineSeconds = 0;
    double mod10Seconds = 0;
    std::string scratch;

    ~Comparing()
    {
        program.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    Comparing()
    {
        // The result table goes to a private temporary folder of this run; the shared
        // database stays where TMPDIR put it before.
        setenv("PLOTDESK_BENCH_DIR", bench::benchDir().c_str(), 0);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plotdesk-bench-compare-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        scratch = pattern;
        setenv("TMPDIR", pattern.c_str(), 1);
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->aDbfSels = {entry};
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the database did not open");
    }
};

Comparing *comparing = nullptr;
Comparing &env()
{
    if (!comparing) comparing = new Comparing;
    return *comparing;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads the given fields of every record in natural order through the work area.
long long scan(xbase::WorkArea &area, std::initializer_list<const char *> fields)
{
    std::vector<int> index;
    for (const char *f : fields)
        index.push_back(area.fieldIndex(f));
    const size_t order = area.order();
    const uint32_t at = area.recNo();
    area.setOrder(size_t(0));
    long long n = 0;
    for (area.goTop(); !area.eof(); area.skip()) {
        for (int i : index)
            benchmark::DoNotOptimize(area.fieldValue(i));
        ++n;
    }
    area.setOrder(order);
    area.goTo(at);
    return n;
}

void BM_ScanBaseline(benchmark::State &state)
{
    Comparing &e = env();
    xbase::Workspace &ws = core::workspace();
    for (auto _ : state) {
        long long rows = 0;
        e.baselineSeconds = seconds([&] {
            rows = scan(ws.area("abu"), {"RELEVE_NR", "SPECIES_NR", "LAYER", "COVER_CODE"});
            rows += scan(ws.area("hab"), {"RELEVE_NR", "DATE", "COVERSCALE"});
        });
        state.SetIterationTime(e.baselineSeconds);
        state.counters["rows"] = double(rows);
    }
}
BENCHMARK(BM_ScanBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// One run of the comparison of the open database with itself over the browse as it stands.
struct Run {
    double seconds = 0;
    long long rows = 0, pairs = 0, sources = 0;
    double peakAboveMb = 0;
};

Run compareSelf(Comparing &e, bool year)
{
    Run run;
    xbase::WorkArea &hab = core::workspace().area("hab");
    for (hab.goTop(); !hab.eof(); hab.skip())
        ++run.sources;
    hab.goTop();
    const long before = currentRssKb();
    bench::resetPeakRss();
    analysis::TCOMPARE compare(e.entry);
    compare.lYear = year;
    if (!compare.OpenIndex()) throw std::runtime_error("no result table");
    run.seconds = seconds([&] {
        if (!compare.Calculate()) throw std::runtime_error("the comparison did not run");
    });
    run.peakAboveMb = double(bench::peakRssKb() - before) / 1024.0;
    run.pairs = compare.nPairs;
    run.rows = core::workspace().area("index").recCount();
    compare.Close();
    return run;
}

void report(benchmark::State &state, const Run &run)
{
    state.SetIterationTime(run.seconds);
    state.counters["rows"] = double(run.rows);
    state.counters["pairs"] = double(run.pairs);
    state.counters["pairs_share"] = double(run.pairs) / double(analysis::Faculty(run.sources));
    state.counters["compare_MB"] = run.peakAboveMb;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}

void BM_CompareWholeDatabaseByYear(benchmark::State &state)
{
    Comparing &e = env();
    for (auto _ : state) {
        const Run run = compareSelf(e, true);
        if (run.rows != e.options.releves - 1) {
            std::fprintf(stderr, "expected %ld rows, got %lld\n", e.options.releves - 1, run.rows);
            std::exit(1);
        }
        report(state, run);
        if (e.baselineSeconds > 0) state.counters["x_baseline"] = run.seconds / e.baselineSeconds;
    }
}
BENCHMARK(BM_CompareWholeDatabaseByYear)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void growth(benchmark::State &state, int modulus)
{
    Comparing &e = env();
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.setFilter("MOD(RELEVE_NR, " + std::to_string(modulus) + ") = 3");
    for (auto _ : state) {
        const Run run = compareSelf(e, false);
        report(state, run);
        if (modulus == 10)
            e.mod10Seconds = run.seconds;
        else if (e.mod10Seconds > 0)
            state.counters["growth_ratio"] = run.seconds / e.mod10Seconds;
    }
    hab.clearFilter();
}

void BM_CompareGrowthMod10(benchmark::State &state)
{
    growth(state, 10);
}
BENCHMARK(BM_CompareGrowthMod10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CompareGrowthMod5(benchmark::State &state)
{
    growth(state, 5);
}
BENCHMARK(BM_CompareGrowthMod5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete comparing;
    return 0;
}
