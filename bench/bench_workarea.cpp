// Work-area speed over the generated 10,000,000-row species table: building the species tag
// through the work area (records read, FOR and key evaluated, keys streamed into the index)
// against evaluating the same keys and std::sort of them; warm seeks and a relevé's walk of
// 30 rows in tag order; appends with index upkeep, exclusive and shared with a lock per
// append; scans in natural and tag order; and the peak resident memory of each.
//
// The species table is the one bench_dbf generates, in $PLOTDESK_BENCH_DIR (default
// ${TMPDIR:-/tmp}/plotdesk-bench-<uid>); it is generated here the same way when missing.
// Run in registration order: the build leaves the index file the later benchmarks use.
#include "bench_species.h"
#include "bench_util.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "xbase/cdx_file.h"
#include "xbase/workspace.h"

using namespace xbase;

namespace
{

using bench::benchDir;
using bench::peakRssKb;
using bench::resetPeakRss;

using bench::kSpeciesRows;
constexpr uint32_t kRowsPerReleve = 30;
constexpr uint32_t kReleves = kSpeciesRows / kRowsPerReleve;
const char *const kKey = "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)";
const char *const kFor = "! Deleted()";

const DbStruct &kSpecies = bench::speciesStruct();

// Row i (0-based) as bench_dbf writes it: 30 rows per relevé in relevé order.
void fillRow(WorkArea &a, uint32_t i)
{
    static const char *covers[] = {"r ", "+ ", "1 ", "2m", "2a", "2b", "3 ", "4 ", "5 "};
    a.replace(0, Value::number(1 + i / kRowsPerReleve));
    a.replace(1, Value::number(1 + (i * 7919u) % 40000));
    a.replace(2, Value::character(covers[i % 9]));
    a.replace(3, Value::number(i % 7));
}

const std::string &speciesPath()
{
    static const std::string path = [] {
        const std::string p = benchDir() + "bench_species.dbf";
        try {
            if (DbfTable::open(p, {true, true})->recCount() == kSpeciesRows) return p;
        } catch (const Error &) {
            // missing or unreadable: generated below
        }
        DbfTable::create(p, kSpecies);
        Workspace ws;
        WorkArea &a = ws.open(p, "gen", {false, false});
        for (uint32_t i = 0; i < kSpeciesRows; ++i) {
            a.appendBlank();
            fillRow(a, i);
        }
        ws.closeAll();
        return p;
    }();
    return path;
}

std::string indexPath()
{
    return benchDir() + "bench_workarea.cdx";
}

double gKeysAndSortSeconds = 0;

// The baseline: the same keys evaluated over the same records, then sorted with their
// record numbers as the index orders them.
void BM_KeysAndStdSort(benchmark::State &state)
{
    using Rec = std::array<char, 16>; // 12 key bytes, the record number big-endian
    Workspace ws;
    WorkArea &a = ws.open(speciesPath(), "abu", {false, true});
    const Expression key = Expression::compile(kKey, &a);
    const Expression cond = Expression::compile(kFor, &a);
    for (auto _ : state) {
        std::vector<Rec> recs;
        recs.reserve(kSpeciesRows);
        const auto t0 = std::chrono::steady_clock::now();
        for (a.goTop(); !a.eof(); a.skip()) {
            if (!cond.evalLogical(&a)) continue;
            Rec r;
            const Value k = key.eval(&a);
            std::memcpy(r.data(), k.str().data(), 12);
            const uint32_t n = a.recNo();
            for (int b = 0; b < 4; ++b)
                r[12 + b] = static_cast<char>(n >> (24 - 8 * b));
            recs.push_back(r);
        }
        std::sort(recs.begin(), recs.end(),
                  [](const Rec &x, const Rec &y) { return std::memcmp(x.data(), y.data(), 16) < 0; });
        gKeysAndSortSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(recs.data());
        state.SetIterationTime(gKeysAndSortSeconds);
    }
}
BENCHMARK(BM_KeysAndStdSort)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildTagThroughTheWorkArea(benchmark::State &state)
{
    for (auto _ : state) {
        std::filesystem::remove(indexPath());
        Workspace ws;
        WorkArea &a = ws.open(speciesPath(), "abu", {false, false});
        resetPeakRss();
        const auto t0 = std::chrono::steady_clock::now();
        if (!a.createTag(indexPath(), {"releve_nr", kKey, kFor})) state.SkipWithError("build cancelled");
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
        state.counters["x_keys_and_sort"] = gKeysAndSortSeconds > 0 ? secs / gKeysAndSortSeconds : 0;
        state.counters["keys"] = static_cast<double>(a.keyCount());
    }
}
BENCHMARK(BM_BuildTagThroughTheWorkArea)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string releveKey(uint32_t releve)
{
    std::string k(6, ' ');
    for (int i = 5; i >= 0 && releve; --i, releve /= 10)
        k[i] = static_cast<char>('0' + releve % 10);
    return k;
}

void report(benchmark::State &state, const char *name, std::vector<double> &us)
{
    std::sort(us.begin(), us.end());
    state.counters[std::string(name) + "_median_us"] = us[us.size() / 2];
    state.counters[std::string(name) + "_p99_us"] = us[us.size() * 99 / 100];
}

WorkArea &openIndexed(Workspace &ws, bool shared)
{
    WorkArea &a = ws.open(speciesPath(), "abu", {shared, !shared});
    a.addIndex(indexPath());
    a.setOrder("releve_nr");
    return a;
}

void BM_SeekWarm(benchmark::State &state)
{
    Workspace ws;
    WorkArea &a = openIndexed(ws, state.range(0) != 0);
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i)
        a.seek(Value::character(releveKey(1 + rng() % kReleves)));
    std::vector<double> us;
    for (auto _ : state) {
        const Value k = Value::character(releveKey(1 + rng() % kReleves));
        const auto t0 = std::chrono::steady_clock::now();
        const bool found = a.seek(k);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (!found) state.SkipWithError("relevé not found");
    }
    report(state, "seek", us);
}
BENCHMARK(BM_SeekWarm)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(200000);

// A relevé's rows as the program reads them: seek Str(RELEVE_NR, 6), then skip while the
// number stays the same.
void BM_WalkOneReleve(benchmark::State &state)
{
    Workspace ws;
    WorkArea &a = openIndexed(ws, state.range(0) != 0);
    const int releveField = a.fieldIndex("RELEVE_NR");
    std::mt19937 rng(2);
    for (int i = 0; i < 20000; ++i)
        a.seek(Value::character(releveKey(1 + rng() % kReleves)));
    std::vector<double> seekUs, walkUs;
    for (auto _ : state) {
        const uint32_t releve = 1 + rng() % kReleves;
        const auto t0 = std::chrono::steady_clock::now();
        a.seek(Value::character(releveKey(releve)));
        const auto t1 = std::chrono::steady_clock::now();
        int rows = 0;
        for (; !a.eof() && a.table().number(releveField) == releve; a.skip())
            ++rows;
        const auto t2 = std::chrono::steady_clock::now();
        seekUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        walkUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        if (rows != kRowsPerReleve) state.SkipWithError("a relevé without its 30 rows");
    }
    report(state, "seek", seekUs);
    report(state, "walk30", walkUs);
}
BENCHMARK(BM_WalkOneReleve)->ArgName("shared")->Arg(0)->Arg(1)->Iterations(100000);

// Full scans reading every field, in natural order and in tag order.
void BM_Scan(benchmark::State &state)
{
    const bool tagOrder = state.range(0) != 0;
    for (auto _ : state) {
        Workspace ws;
        WorkArea &a = openIndexed(ws, false);
        if (!tagOrder) a.setOrder(size_t{0});
        resetPeakRss();
        double sum = 0;
        uint64_t rows = 0;
        for (a.goTop(); !a.eof(); a.skip(), ++rows)
            for (int f = 0; f < 4; ++f) {
                const Value v = a.fieldValue(f);
                sum += v.isNumber() ? v.num() : static_cast<double>(v.str()[0]);
            }
        benchmark::DoNotOptimize(sum);
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    }
}
BENCHMARK(BM_Scan)->ArgName("tag_order")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Appends with key upkeep of the species tag into a fresh table: exclusive (committed once at
// the end), or shared as the program writes (append under the lock, fill, commit, unlock).
void BM_AppendWithIndex(benchmark::State &state)
{
    const bool shared = state.range(0) != 0;
    const uint32_t rows = shared ? 100'000 : 1'000'000;
    const std::string path = benchDir() + "bench_workarea_append.dbf";
    const std::string bag = benchDir() + "bench_workarea_append.cdx";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(bag);
        DbfTable::create(path, kSpecies);
        Workspace ws;
        WorkArea &a = ws.open(path, "abu", {shared, false});
        a.createTag(bag, {"releve_nr", kKey, kFor});
        state.ResumeTiming();
        for (uint32_t i = 0; i < rows; ++i) {
            if (shared) {
                if (!a.tryAppend()) state.SkipWithError("append refused");
                fillRow(a, i);
                a.commit();
                a.unlock();
            } else {
                a.appendBlank();
                fillRow(a, i);
            }
        }
        a.commit();
        state.PauseTiming();
        if (a.keyCount() != rows) state.SkipWithError("keys missing");
        ws.closeAll();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
    std::filesystem::remove(path);
    std::filesystem::remove(bag);
}
BENCHMARK(BM_AppendWithIndex)
    ->ArgName("shared")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
