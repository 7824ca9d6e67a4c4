// The standard XML interchange file over the shared benchmark database (gen_bench_db.h):
// relevés 1 ... n selected (n = 10,000 and 100,000), written with the dialog's defaults, then
// the file of relevés 1 ... n read into a new empty database bound to the same species list
// and dictionary, without updates.
//   export target: within 3x of one natural-order scan of those relevés' records in
//   pwhabita, pwabund, remarks and PwAdmin through the work areas, every field read (the
//   first benchmark of the same run, for the same n)
//   import target: within 3x of appending the same records (header, species, remarks rows)
//   to an empty database with its tags open, through the work areas under file locks (the
//   benchmark before it, same run, same n)
//   memory: peak resident memory above the opened database (export_MB, import_MB) under
//   256 MB for each, and equal within 10 % at 10,000 and 100,000 relevés
//   check: the file holds n Plot elements and ends with the closing tag, and the new
//   database holds n relevés, else the program stops.
// The user is not the manager here, so the database opens read-only as the export asks and
// nothing is written into the shared database (the manager's open would give every relevé
// without a GUID one on the first run). The import's dictionary and species list are copies
// in the benchmark folder, so the shared database's own are never changed.
// The database is made first when missing (PLOTDESK_BENCH_DIR); PLOTDESK_BIGDB_DIR names an
// existing one to read instead. PLOTDESK_XML_FILE names another file to import.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_export_run.h"
#include "core/errors.h"
#include "database/opendb.h"
#include "export/driver/walk.h"
#include "export/xml.h"
#include "gen_bench_db.h"
#include "scratch_program.h"
#include "import/xml_parser.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

struct XmlBench : bench::SharedDbReader {
    XmlBench() : SharedDbReader("xml_out/") {}

    // The structures the driver's scan would pass: the database's own.
    std::pair<xbase::DbStruct, xbase::DbStruct> structures()
    {
        auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
        auto abu = xbase::DbfTable::open(entry->path + "pwabund.dbf", {true, true});
        return {hab->dbStruct(), abu->dbStruct()};
    }
};

// The program objects point at one base folder at a time: the export's (the shared
// database) until the import's (copies beside an empty data folder) replace them.
XmlBench *bench_ = nullptr;
struct Importing;
Importing *importing_ = nullptr;
void dropImporting();
XmlBench &env()
{
    dropImporting();
    if (!bench_) bench_ = new XmlBench;
    return *bench_;
}

// The memory earlier benchmarks freed goes back to the system, so the resident size the peak
// is measured from holds only what is in use.
void releaseFreedMemory()
{
    ::malloc_trim(0);
}

constexpr auto seconds = bench::secondsSince;

void BM_ScanReleveRecords(benchmark::State &state)
{
    bench::scanReleveTables(state, env().entry, {"pwhabita", "pwabund", "remarks", "PwAdmin"});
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
    bench::openBigDbSelection(bench::benchDir() + "xml_sel_" + std::to_string(count) + "/", count);
    const auto [habFields, abuFields] = e.structures();
    // The export runs with the user's database closed, as the driver leaves it.
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    database::CLOSEDATABASE(true);
    releaseFreedMemory();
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
    bench::openBigDbSelection(bench::benchDir() + "xml_sel_" + std::to_string(count) + "/", count);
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

namespace fs = std::filesystem;

// The import dialog accepted as it opens; no species to map.
struct Accept : importing::XmlImportWindows {
    bool importXml(importing::ImportXmlForm &form) override { return form.validate(form); }
    void replaceSpecies(importing::SpeciesMapping &) override {}
};

struct Importing : bench::ScratchProgram {
    Accept windows;

    Importing() : ScratchProgram(bench::benchDir() + "xml_import/")
    {
        importing::installXmlImportWindows(&windows);
    }

    // The exported file cut to its first `count` relevés (the lookup tables and the template
    // as they are).
    std::string file(long count)
    {
        const char *named = std::getenv("PLOTDESK_XML_FILE");
        const std::string whole = named ? named : bench::benchDir() + "xml_out/pwexport.xml";
        if (!fs::exists(whole)) return {};
        const std::string cut = base + "in_" + std::to_string(count) + ".xml";
        std::ifstream in(whole, std::ios::binary);
        std::ofstream out(cut, std::ios::binary);
        long plots = 0;
        bool skipping = false;
        for (std::string line; std::getline(in, line);) {
            const size_t text = line.find_first_not_of('\t');
            const std::string_view start =
                text == std::string::npos ? "" : std::string_view(line).substr(text);
            if (start.starts_with("<Plot database=") && ++plots > count) skipping = true;
            if (start.starts_with("</Plots>")) skipping = false;
            if (!skipping) out << line << '\n';
        }
        return plots >= count ? cut : std::string();
    }
};

void dropImporting()
{
    delete importing_;
    importing_ = nullptr;
}

Importing &importEnv()
{
    delete bench_;
    bench_ = nullptr;
    if (!importing_) importing_ = new Importing;
    return *importing_;
}

// The yardstick: relevés 1 ... n of the shared database appended record by record, field by
// field, to the new database's tables with their tags open, under file locks.
void BM_AppendRecords(benchmark::State &state)
{
    Importing &e = importEnv();
    const long count = long(state.range(0));
    for (auto _ : state) {
        e.newDatabase("Append");
        const auto t0 = std::chrono::steady_clock::now();
        e.appendShared(count, {{database::kHeaderTable, "hab"},
                               {database::kSpeciesTable, "abu"},
                               {database::kRemarksTable, "rem"}});
        state.SetIterationTime(seconds(t0));
    }
    state.counters["releves"] = double(core::workspace().area("hab").recCount());
    database::CLOSEDATABASE();
}

// The file of relevés 1 ... n imported into a new empty database.
void BM_XmlImport(benchmark::State &state)
{
    Importing &e = importEnv();
    const long count = long(state.range(0));
    const std::string path = e.file(count);
    if (path.empty()) {
        state.SkipWithError("no exported file: run bench_xml first, or set PLOTDESK_XML_FILE");
        return;
    }
    for (auto _ : state) {
        e.newDatabase("Import");
        releaseFreedMemory();
        bench::resetPeakRss();
        const long baseline = bench::peakRssKb();
        e.prompt->scripted.paths = {path};
        e.prompt->scripted.answers = {true, true, true, true};
        const auto t0 = std::chrono::steady_clock::now();
        importing::IMP_XML();
        state.SetIterationTime(seconds(t0));
        state.counters["import_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    }
    const uint32_t releves = core::workspace().area("hab").recCount();
    if (releves != uint32_t(count)) {
        std::fprintf(stderr, "%u relevés imported, not %ld\n", releves, count);
        std::abort();
    }
    state.counters["species_rows"] = double(core::workspace().area("abu").recCount());
    state.counters["log_lines"] = double(e.errors.lineCount());
    // The first lines say what the import refused, for the record.
    for (uint32_t i = 1; i <= std::min(e.errors.lineCount(), uint32_t(5)); ++i) {
        std::string text;
        for (const std::string &column : e.errors.line(i))
            text += column + " ";
        std::fprintf(stderr, "log: %s\n", text.c_str());
    }
    state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
    database::CLOSEDATABASE();
}

BENCHMARK(BM_AppendRecords)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlImport)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendRecords)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XmlImport)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete bench_;
    dropImporting();
    return 0;
}
