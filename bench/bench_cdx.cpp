// Index benchmarks over a generated species-occurrence tag: the build of
// "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)" over 10,000,000 keys against
// std::sort of the same keys, the build's peak memory, warm seeks, a relevé's walk after a
// seek, and inserts with upkeep (exclusive, and shared with a lock and commit per key).
// Run in registration order: the build leaves the file the later benchmarks use.
#include "bench_util.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "xbase/cdx_build.h"
#include "xbase/cdx_file.h"

using namespace xbase;

namespace
{

using bench::benchDir;
using bench::peakRssKb;
using bench::resetPeakRss;

constexpr uint32_t kRows = 10000000;
constexpr uint32_t kReleves = 333334; // about 30 species rows per relevé
constexpr uint16_t kKeyLength = 12;

std::string benchFile()
{
    static std::string path = [] {
        const char *t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp") + "/bench_cdx_" + std::to_string(::getpid()) + ".cdx";
    }();
    return path;
}

struct Cleanup {
    ~Cleanup() { std::filesystem::remove(benchFile()); }
} cleanup;

void rightAligned(char *out, uint32_t v, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = v || i == width - 1 ? static_cast<char>('0' + v % 10) : ' ';
        v /= 10;
    }
}

// Row r (1-based) of the generated table: relevés in a scrambled order, so the keys do not
// arrive sorted; species numbers random within a relevé, layers 0-9.
uint32_t releveOf(uint32_t r)
{
    return static_cast<uint32_t>((uint64_t{(r - 1) / 30} * 7919) % kReleves) + 1;
}

void keyOf(uint32_t r, char *out)
{
    uint32_t h = r * 2654435761u;
    rightAligned(out, releveOf(r), 6);
    rightAligned(out + 6, 1 + (h >> 8) % 99999, 5);
    rightAligned(out + 11, (h >> 4) % 10, 1);
}

double gSortSeconds = 0;

struct Rec {
    char key[kKeyLength];
    uint32_t recno;
};

void BM_StdSortOfTheSameKeys(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<Rec> recs(kRows);
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t r = 1; r <= kRows; ++r) {
            keyOf(r, recs[r - 1].key);
            recs[r - 1].recno = r;
        }
        std::sort(recs.begin(), recs.end(), [](const Rec &a, const Rec &b) {
            int c = std::memcmp(a.key, b.key, kKeyLength);
            return c < 0 || (c == 0 && a.recno < b.recno);
        });
        gSortSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(recs.data());
        state.SetIterationTime(gSortSeconds);
    }
    state.counters["keys"] = kRows;
}
BENCHMARK(BM_StdSortOfTheSameKeys)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BuildTag(benchmark::State &state)
{
    for (auto _ : state) {
        std::filesystem::remove(benchFile());
        resetPeakRss();
        long before = peakRssKb();
        auto t0 = std::chrono::steady_clock::now();
        auto file = CdxFile::create(benchFile());
        CdxBuildOptions opt;
        opt.expectedKeys = kRows;
        auto b = file->buildTag({"releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)",
                                 "! Deleted()", kKeyLength, KeyType::Character, false, false},
                                opt);
        char key[kKeyLength];
        for (uint32_t r = 1; r <= kRows; ++r) {
            keyOf(r, key);
            b->add(std::string_view(key, kKeyLength), r);
        }
        b->finish();
        file->commit();
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
        state.counters["rss_before_MB"] = static_cast<double>(before) / 1024.0;
        state.counters["x_std_sort"] = gSortSeconds > 0 ? secs / gSortSeconds : 0;
        state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(benchFile())) / 1048576.0;
    }
}
BENCHMARK(BM_BuildTag)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Median and 99th percentile of per-call times, in microseconds.
void reportLatency(benchmark::State &state, std::vector<double> &us)
{
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
}

std::string releveKey(uint32_t releve)
{
    char k[6];
    rightAligned(k, releve, 6);
    return std::string(k, 6);
}

void BM_SeekWarm(benchmark::State &state)
{
    auto file = CdxFile::open(benchFile(), state.range(0) != 0);
    CdxTag &tag = *file->findTag("releve_nr");
    std::mt19937 rng(1);
    for (int i = 0; i < 20000; ++i)
        tag.seek(releveKey(1 + rng() % kReleves)); // warm the cache
    std::vector<double> us;
    for (auto _ : state) {
        std::string k = releveKey(1 + rng() % kReleves);
        auto t0 = std::chrono::steady_clock::now();
        bool found = tag.seek(k);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (!found) state.SkipWithError("relevé not found");
    }
    reportLatency(state, us);
}
BENCHMARK(BM_SeekWarm)->Arg(0)->Arg(1)->ArgName("shared")->Iterations(200000);

void BM_SeekAndWalk30(benchmark::State &state)
{
    auto file = CdxFile::open(benchFile(), state.range(0) != 0);
    CdxTag &tag = *file->findTag("releve_nr");
    std::mt19937 rng(2);
    for (int i = 0; i < 20000; ++i)
        tag.seek(releveKey(1 + rng() % kReleves));
    std::vector<double> us;
    for (auto _ : state) {
        std::string k = releveKey(1 + rng() % kReleves);
        auto t0 = std::chrono::steady_clock::now();
        int rows = 0;
        for (bool ok = tag.seek(k); ok && rows < 30 && tag.key().compare(0, 6, k) == 0; ok = tag.next())
            ++rows;
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(rows);
    }
    reportLatency(state, us);
}
BENCHMARK(BM_SeekAndWalk30)->Arg(0)->Arg(1)->ArgName("shared")->Iterations(200000);

// Rows appended to the table, each row's key inserted as it comes: new relevés (numbers above
// the existing ones, 30 rows each, species in random order) or, as the harder case, keys
// anywhere in the tag. Shared: the index lock and a commit around every key.
void BM_InsertWithUpkeep(benchmark::State &state)
{
    bool shared = state.range(0) != 0;
    bool anywhere = state.range(1) != 0;
    auto file = CdxFile::open(benchFile(), shared);
    CdxTag &tag = *file->findTag("releve_nr");
    static uint32_t nextRecno = kRows + 1;
    static uint32_t nextReleve = kReleves + 1;
    std::mt19937 rng(3);
    char key[kKeyLength];
    uint32_t row = 0;
    for (auto _ : state) {
        uint32_t h = rng();
        uint32_t releve = anywhere ? 1 + h % 999999 : (row++ % 30 == 0 ? ++nextReleve : nextReleve);
        rightAligned(key, releve, 6);
        rightAligned(key + 6, 1 + (h >> 4) % 99999, 5);
        rightAligned(key + 11, h % 10, 1);
        if (shared) file->lock(1000);
        tag.insert(std::string_view(key, kKeyLength), nextRecno++);
        if (shared) file->commit();
    }
    file->commit();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertWithUpkeep)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"shared", "anywhere"})
    ->Iterations(200000);

} // namespace
