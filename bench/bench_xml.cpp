// The standard XML interchange file over the shared benchmark database (gen_bench_db.h):
// relevés 1 ... n selected (n = 10,000 and 100,000), written with the dialog's defaults.
//   export target: within 3x of one natural-order scan of those relevés' records in
//   pwhabita, pwabund, remarks and PwAdmin through the work areas, every field read (the
//   first benchmark of the same run, for the same n)
//   memory: peak resident memory above the opened database (export_MB) under 256 MB, and
//   equal within 10 % at 10,000 and 100,000 relevés
//   check: the file holds n Plot elements and ends with the closing tag, else the program stops.
// The user is not the manager here, so the database opens read-only as the export asks and
// nothing is written into the shared database (the manager's open would give every relevé
// without a GUID one on the first run).
//
// The import half (the file read into a new empty database bound to the same species list
// and dictionary, against appending the same records with the tags open) joins this program
// with the reader: see the marked place below. The database is made first when missing
// (PLOTDESK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "big_selection.h"
#include "database/opendb.h"
#include "export/driver/walk.h"
#include "export/xml.h"
#include "gen_bench_db.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

constexpr int kNotManager = 1;

struct XmlBench {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;
    std::string out;

    XmlBench()
    {
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->access->nLevel = kNotManager;
        program->global->GetTempDir();
        program->flora.Scan();
        entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->access->cLocPwDir = bench::bigDbFolder(options) + "data/";
        out = bench::benchDir() + "xml_out/";
        std::filesystem::create_directories(out);
    }

    // The structures the driver's scan would pass: the database's own.
    std::pair<xbase::DbStruct, xbase::DbStruct> structures()
    {
        auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
        auto abu = xbase::DbfTable::open(entry->path + "pwabund.dbf", {true, true});
        return {hab->dbStruct(), abu->dbStruct()};
    }
};

XmlBench *bench_ = nullptr;
XmlBench &env()
{
    if (!bench_) bench_ = new XmlBench;
    return *bench_;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every field of the records of relevés 1 ... count in natural order; the relevés lie in
// record order in each table. Gives the records read.
long long scanRecords(xbase::WorkArea &area, long count, long long &checksum)
{
    area.setOrder(size_t(0));
    const int number = area.fieldIndex("RELEVE_NR");
    const int fields = area.table().fieldCount();
    long long records = 0;
    for (area.goTop(); !area.eof(); area.skip(1)) {
        if (long(area.fieldValue(number).num()) > count) break;
        for (int i = 0; i < fields; ++i) {
            const xbase::Value v = area.fieldValue(i);
            checksum += v.isString() ? (long long)v.str().size() : (long long)v.isNumber();
        }
        ++records;
    }
    return records;
}

void BM_ScanReleveRecords(benchmark::State &state)
{
    XmlBench &e = env();
    const long count = long(state.range(0));
    // The four tables in work areas of their own, without their tags: natural order.
    std::vector<std::string> aliases;
    for (const char *table : {"pwhabita", "pwabund", "remarks", "PwAdmin"}) {
        const std::string alias = std::string("scan_") + table;
        if (!core::_OPENDBASE(e.entry->path + table, alias, true, true, true))
            throw std::runtime_error(std::string("no table ") + table);
        aliases.push_back(alias);
    }
    long long records = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        records = 0;
        for (const std::string &alias : aliases)
            records += scanRecords(core::workspace().area(alias), count, checksum);
        state.SetIterationTime(seconds(t0));
    }
    benchmark::DoNotOptimize(checksum);
    for (const std::string &alias : aliases)
        core::workspace().close(alias);
    state.counters["records"] = double(records);
}
BENCHMARK(BM_ScanReleveRecords)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Plot elements of the file, and whether it ends with the closing tag.
std::pair<long, bool> plotsIn(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    long plots = 0;
    std::string line, last;
    while (std::getline(in, line)) {
        if (line.starts_with("\t\t<Plot ")) ++plots;
        last = line;
    }
    return {plots, last == "</Plot_package>\r"};
}

void BM_XmlExport(benchmark::State &state)
{
    XmlBench &e = env();
    const long count = long(state.range(0));
    bench::selectFirstReleves(count, "xml_sel");
    const auto [habFields, abuFields] = e.structures();
    // The export runs with the user's database closed, as the driver leaves it.
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    database::CLOSEDATABASE(true);
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    for (auto _ : state) {
        exporting::XmlInfo info;
        info.e1Folder = e.out;
        info.e5Encoding = "Windows-1252 (Latin 1)";
        bench::QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_XML(run, info, habFields, abuFields))
            throw std::runtime_error("the export did not complete");
        state.SetIterationTime(seconds(t0));
    }
    const std::string file = e.out + "pwexport.xml";
    const auto [plots, closed] = plotsIn(file);
    if (plots != count || !closed) {
        std::fprintf(stderr, "%ld Plot elements of %ld, closing tag %s\n", plots, count,
                     closed ? "found" : "missing");
        std::abort();
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_XmlExport)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// For the record: the selection walk alone, reading what the writer reads of each relevé
// (species rows, remarks, provenance), to tell the walk's share from the writer's.
void BM_WalkOnly(benchmark::State &state)
{
    env();
    const long count = long(state.range(0));
    bench::selectFirstReleves(count, "xml_sel");
    for (auto _ : state) {
        bench::QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        long long sum = 0;
        const auto t0 = std::chrono::steady_clock::now();
        exporting::SelectionWalk walk(run);
        walk.run([&](exporting::ReleveView &r) {
            sum += long(r.species().size());
            sum += long(r.remarks().size());
            if (auto *a = database::oAdmin()) sum += long(a->cGuid().size() + a->cCreate_user().size());
        });
        state.SetIterationTime(seconds(t0));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkOnly)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The import half -----------------------------------------------------------------
// With the reader: BM_AppendReleveRecords (the same records appended to an empty database
// bound to Benchlist and the shipped dictionary, its tags open) as the yardstick, then
// BM_XmlImport reading e.out + "pwexport.xml" of the export above into a new empty
// database, within 3x, with its peak memory above the open database reported the same way.

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete bench_;
    return 0;
}
