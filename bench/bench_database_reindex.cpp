// Re-indexing a database of 1,000,000 relevés and 30,000,000 species rows (the generator of
// gen_database.h): the full _REINDEX (exclusive hold, index files erased, the four tables
// packed, the database opened exclusively so every tag is built), and its parts measured
// apart: the packing alone, the tag builds through the database open, and the table engine's
// own build of the same tags over the same tables (the yardstick: the open's builds should
// take at most 1.2 times as long). Reports the peak resident memory ("peak_rss_mb").
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_util.h"
#include "database/dbcommands.h"
#include "gen_database.h"
#include "platform/paths.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

namespace fs = std::filesystem;

// The program, the generated database and the species-list stand-in for one benchmark.
struct Setup {
    Setup() { database::setSpeciesBinding(&binding); }
    ~Setup() { database::setSpeciesBinding(nullptr); }
    bool ready(benchmark::State &state)
    {
        try {
            entry = bench::generatedDatabase(program);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return false;
        }
        bench::resetPeakRss();
        return true;
    }
    void report(benchmark::State &state) const
    {
        state.counters["peak_rss_mb"] = double(bench::peakRssKb()) / 1024.0;
    }
    bench::BenchBinding binding;
    bench::DatabaseProgram program;
    core::DbfEntryPtr entry;
};

void eraseIndexes(const std::string &folder)
{
    for (const char *name : {"pwhabita.cdx", "pwabund.cdx", "remarks.cdx", "pwadmin.cdx"})
        if (const auto path = platform::findFile(folder, name)) fs::remove(*path);
}

void BM_Reindex(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    for (auto _ : state) {
        database::_REINDEX(setup.entry);
        if (!platform::findFile(setup.entry->path, "pwabund.cdx")) state.SkipWithError("no index after _REINDEX");
    }
    setup.report(state);
}
BENCHMARK(BM_Reindex)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PackTables(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    for (auto _ : state) {
        auto hold = database::DatabaseHold::take(setup.entry->path);
        if (!hold || !hold->pack()) state.SkipWithError("the tables could not be packed");
    }
    setup.report(state);
}
BENCHMARK(BM_PackTables)->Unit(benchmark::kMillisecond)->Iterations(1);

// The tags built by the database open (index files erased beforehand, outside the timing).
void BM_TagsThroughOpen(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        eraseIndexes(setup.entry->path);
        state.ResumeTiming();
        if (!database::_OPENDATABASE(setup.entry, true)) state.SkipWithError("the database did not open");
        state.PauseTiming();
        database::CLOSEDATABASE();
        state.ResumeTiming();
    }
    setup.report(state);
}
BENCHMARK(BM_TagsThroughOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

// The engine's own build of the same tags, into index files of a scratch folder.
void BM_TagsEngineOwnBuild(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    const std::string scratch = bench::benchDir() + "reindex-scratch/";
    fs::create_directories(scratch);
    const auto own = [](const core::IndexDefinition &d) {
        return xbase::IndexDef{d.tag, d.key, d.forText, d.unique, d.descending};
    };
    const std::vector<std::pair<std::string, std::vector<xbase::IndexDef>>> tables = {
        {"pwhabita.dbf", {own(database::habTags().front())}},
        {"pwabund.dbf", {own(database::abuTags(true)[0]), own(database::abuTags(true)[1])}},
        {"remarks.dbf", {own(database::remTags().front())}},
        {"PwAdmin.dbf", {{"releve_nr", "Str(field->releve_nr, 6)", "! Deleted()"}}},
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto &[table, tags] : tables) fs::remove(scratch + fs::path(table).stem().string() + ".cdx");
        xbase::Workspace ws;
        state.ResumeTiming();
        for (const auto &[table, tags] : tables) {
            const auto path = platform::findFile(setup.entry->path, table);
            if (!path) {
                state.SkipWithError("a table of the generated database is missing");
                break;
            }
            xbase::WorkArea &area = ws.open(*path, fs::path(table).stem().string(), {false, false});
            for (const auto &tag : tags)
                area.createTag(scratch + fs::path(table).stem().string() + ".cdx", tag);
        }
    }
    fs::remove_all(scratch);
    setup.report(state);
}
BENCHMARK(BM_TagsEngineOwnBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
