// Rebuilding the header table of a database of 1,000,000 relevés in a new structure (one
// field more), as the structure editor and EXTENDDBF do: the new table built beside the old
// one record by record and swapped in. The header is the default dictionary's extended layout
// with a memo field (every tenth relevé has notes); the species and remarks tables are empty.
// The yardstick is the plain copy of the table's two files, which any rebuild must at least
// read and write. Reports the peak resident memory ("peak_rss_mb"), which must not grow with
// the table: the rebuild streams.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_util.h"
#include "database/rebuild.h"
#include "gen_database.h"
#include "platform/paths.h"
#include "xbase/workarea.h"

namespace
{

namespace fs = std::filesystem;

xbase::DbStruct memoHeader()
{
    auto s = database::habStruct(true);
    s.push_back({"NOTES", 'M', 10, 0});
    return s;
}

// The database, written once into the bench folder and reused while its marker is there.
core::DbfEntryPtr rebuildDatabase(bench::DatabaseProgram &program)
{
    const std::string folder = program.access->cLocPwDir + "rebuild1m/";
    auto entry = std::make_shared<core::DbfEntry>();
    entry->name = "Rebuild1m";
    entry->path = folder;
    entry->flora = "Benchlist";
    if (fs::exists(folder + "done")) return entry;
    fs::remove_all(folder);
    fs::create_directories(folder);
    xbase::DbfTable::create(folder + database::kHeaderTable, memoHeader());
    xbase::DbfTable::create(folder + database::kSpeciesTable, database::abuStruct(false));
    xbase::DbfTable::create(folder + database::kRemarksTable, database::remStruct());
    {
        auto hab = xbase::DbfTable::open(folder + database::kHeaderTable, {false, false});
        const int nr = hab->fieldIndex("RELEVE_NR");
        const int scale = hab->fieldIndex("COVERSCALE");
        const int notes = hab->fieldIndex("NOTES");
        for (long r = 0; r < bench::kBenchReleves; ++r) {
            hab->appendBlank();
            hab->put(nr, xbase::Value::number(double(r), 6));
            hab->putRaw(scale, "02");
            if (r % 10 == 0) hab->put(notes, xbase::Value::memo("Field notes of releve " + std::to_string(r)));
        }
        hab->close();
    }
    core::writeDbSettings(folder, {entry->flora, {0, 999999}, {0, bench::kBenchReleves - 1}, "", ""});
    std::ofstream(folder + "done") << "";
    return entry;
}

struct Setup {
    Setup() { database::setSpeciesBinding(&binding); }
    ~Setup() { database::setSpeciesBinding(nullptr); }
    bool ready(benchmark::State &state)
    {
        try {
            entry = rebuildDatabase(program);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return false;
        }
        return true;
    }
    void report(benchmark::State &state) const
    {
        state.counters["peak_rss_mb"] = double(bench::peakRssKb()) / 1024.0;
        state.SetItemsProcessed(int64_t(state.iterations()) * bench::kBenchReleves);
    }
    bench::BenchBinding binding;
    bench::DatabaseProgram program;
    core::DbfEntryPtr entry;
};

void BM_RebuildHeader(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    // The structure alternates between one field more and the original, so every run starts
    // from the same table size.
    bool grow = true;
    for (auto _ : state) {
        state.PauseTiming();
        if (!database::_OPENDATABASE(setup.entry, true)) {
            state.SkipWithError("the database did not open");
            break;
        }
        auto rows = memoHeader();
        if (grow) rows.push_back({"COMPUTED", 'N', 8, 2});
        bench::resetPeakRss();
        state.ResumeTiming();
        if (!database::REBUILD(setup.entry, 1, rows)) state.SkipWithError("the table was not rebuilt");
        state.PauseTiming();
        database::CLOSEDATABASE();
        grow = !grow;
        state.ResumeTiming();
    }
    setup.report(state);
}
BENCHMARK(BM_RebuildHeader)->Unit(benchmark::kMillisecond)->Iterations(2);

// The yardstick: the header table's files copied as they are.
void BM_CopyHeaderFiles(benchmark::State &state)
{
    Setup setup;
    if (!setup.ready(state)) return;
    const std::string scratch = bench::benchDir() + "rebuild-copy/";
    fs::create_directories(scratch);
    for (auto _ : state) {
        for (const char *ext : {".dbf", ".fpt"}) {
            const auto from = platform::findFile(setup.entry->path, std::string("pwhabita") + ext);
            if (from) fs::copy_file(*from, scratch + "pwhabita" + ext, fs::copy_options::overwrite_existing);
        }
    }
    fs::remove_all(scratch);
    setup.report(state);
}
BENCHMARK(BM_CopyHeaderFiles)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
