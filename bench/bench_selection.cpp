// The selection over a header table of many relevés: selecting all of them, flipping them
// all out again, and drawing a tenth of them at random. The header table (RELEVE_NR with
// its "releve_nr" tag) is generated once into the benchmark folder and kept there.
// Reports the peak resident memory of each run ("peak_rss_mb").
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_program.h"
#include "core/prompt.h"
#include "mainwin/selection.h"
#include "xbase/workarea.h"

namespace
{

// pwhabita.dbf of `count` relevés numbered from 0 in record order (six digits hold 1,000,000).
std::string headerTable(long count)
{
    const std::string folder = bench::benchDir() + "selection_" + std::to_string(count) + "/";
    const std::string path = folder + "pwhabita.dbf";
    if (std::filesystem::exists(folder + "pwhabita.cdx")) return path;
    std::filesystem::create_directories(folder);
    xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0}, {"NAME", 'C', 20, 0}});
    {
        auto t = xbase::DbfTable::open(path, {false, false});
        for (long n = 0; n < count; ++n) {
            t->appendBlank();
            t->put(0, xbase::Value::number(double(n)));
        }
        t->close();
    }
    return path;
}

core::IndexDefinition numberTag()
{
    core::IndexDefinition tag;
    tag.tag = "releve_nr";
    tag.key = "str(releve_nr, 6)";
    return tag;
}

struct SelectionRun {
    bench::ProgramObjects objects;
    core::ScopedPrompt prompt;
    std::unique_ptr<mainwin::SELECTION> selection;

    explicit SelectionRun(long count)
    {
        const std::string local = bench::benchDir() + "selection_local/";
        std::filesystem::remove_all(local);
        std::filesystem::create_directories(local);
        objects.access->cLocPwDir = local;
        const std::string hab = headerTable(count);
        if (!core::OPENDBASE(hab, "hab", true, true, false, {numberTag()})) return;
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = "Bench";
        entry->path = std::filesystem::path(hab).parent_path().string() + "/";
        objects.global->aDbfSels = {entry};
        objects.global->cFolder = "";
        selection = std::make_unique<mainwin::SELECTION>();
    }
    ~SelectionRun()
    {
        selection.reset();
        core::resetWorkspace();
    }
};

// Times `work` on a fresh selection over a header table of state.range(0) relevés; the
// setup (and `check` afterwards) is left out of the time.
template <class Work, class Check> void timeSelection(benchmark::State &state, Work work, Check check)
{
    const long count = long(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetPeakRss();
        SelectionRun run(count);
        if (!run.selection) {
            state.SkipWithError("the header table did not open");
            return;
        }
        run.selection->seedRandom(1);
        state.ResumeTiming();
        bool abort = false;
        work(*run.selection, count, abort);
        state.PauseTiming();
        if (const char *fault = check(count)) state.SkipWithError(fault);
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = double(bench::peakRssKb()) / 1024.0;
}

uint64_t entries()
{
    return core::workspace().area("sel").keyCount();
}

void BM_SelectAllThenFlip(benchmark::State &state)
{
    timeSelection(
        state,
        [](mainwin::SELECTION &s, long, bool &abort) {
            s.SelectAll(nullptr, abort);
            s.FlipSelect(nullptr, abort);
        },
        [](long) { return entries() == 0 ? nullptr : "flip left entries"; });
}
BENCHMARK(BM_SelectAllThenFlip)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RandomTenth(benchmark::State &state)
{
    timeSelection(
        state, [](mainwin::SELECTION &s, long count, bool &abort) { s._Random(count / 10, nullptr, abort); },
        [](long count) { return entries() == uint64_t(count / 10) ? nullptr : "wrong number drawn"; });
}
BENCHMARK(BM_RandomTenth)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
