// The field edition's files over the shared benchmark database (gen_bench_db.h):
//   envelope: relevés 1 ... 100,000 selected, written with the species list; target within
//   3x of one natural-order scan of those relevés' records in pwhabita, pwabund and remarks
//   through the work areas, every field read (the benchmark before it, same run)
//   recorded file: 10,000 relevés of the shared database written in the device's layout and
//   imported into a new empty database; target within 3x of appending the same header and
//   species records to an empty database with its tags open, under file locks (the
//   benchmark before it, same run). The import's reindex is timed apart (reindex_s) and
//   left out of the compared time.
//   memory: peak resident memory above the opened database (export_MB, import_MB) under
//   256 MB each.
// The user is not the manager, so the shared database opens read-only and is never written.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_export_run.h"
#include "core/errors.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "export/driver/walk.h"
#include "export/xml_ce.h"
#include "gen_bench_db.h"
#include "scratch_program.h"
#include "import/xml_ce.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

namespace fs = std::filesystem;
constexpr auto seconds = bench::secondsSince;

struct Shared : bench::SharedDbReader {
    Shared() : SharedDbReader("xml_ce_out/") {}
};

Shared *shared_ = nullptr;
struct Importing;
Importing *importing_ = nullptr;
void dropImporting();

Shared &env()
{
    dropImporting();
    if (!shared_) shared_ = new Shared;
    return *shared_;
}

void BM_ScanReleveRecords(benchmark::State &state)
{
    bench::scanReleveTables(state, env().entry, {"pwhabita", "pwabund", "remarks"});
}

void BM_EnvelopeExport(benchmark::State &state)
{
    Shared &e = env();
    const long count = long(state.range(0));
    bench::openBigDbSelection(bench::benchDir() + "xml_sel_" + std::to_string(count) + "/", count);
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    e.program->global->aDbfSels = {e.entry};
    ::malloc_trim(0);
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    for (auto _ : state) {
        exporting::XmlCeInfo info;
        info.e1Folder = e.out;
        info.e5Encoding = "Windows-1252 (Latin 1)";
        bench::QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_XML_CE(run, info)) throw std::runtime_error("the envelope was not written");
        state.SetIterationTime(seconds(t0));
    }
    const std::string file = e.out + exporting::kEnvelopeFile;
    std::ifstream in(file, std::ios::binary);
    long releves = 0;
    for (std::string line; std::getline(in, line);)
        releves += line.starts_with("<releve database=");
    if (releves != count) {
        std::fprintf(stderr, "%ld relevés in the envelope, not %ld\n", releves, count);
        std::abort();
    }
    state.counters["file_MB"] = double(fs::file_size(file)) / 1e6;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    database::CLOSEDATABASE();
}

// ---- The recorded file -----------------------------------------------------------------

struct Importing : bench::ScratchProgram {
    Importing() : ScratchProgram(bench::benchDir() + "xml_ce_import/") {}

    // Relevés 1 ... count of the shared database as the device records them: every header
    // field by its lower-case name, remarks included, then every species row.
    std::string recorded(long count)
    {
        const std::string path = base + "releves_" + std::to_string(count) + ".xml";
        if (fs::exists(path)) return path;
        const std::string source = bench::bigDbFolder(options) + "data/bigdb/";
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<NewDataSet>\r\n  <dictionary>\r\n";
        for (const char *name : {"releve_nr", "remarks", "releve_nr"})
            out << "    <name>" << name << "</name>\r\n    <type>int</type>\r\n    <length>6</length>\r\n";
        out << "  </dictionary>\r\n";
        auto hab = xbase::DbfTable::open(source + "pwhabita.dbf", {true, true});
        std::vector<std::string> names;
        for (int i = 0; i < hab->fieldCount(); ++i)
            names.push_back(xbase::Lower(hab->field(i).name));
        long id = 0;
        for (uint32_t r = 1; r <= hab->recCount(); ++r) {
            hab->go(r);
            if (hab->get(0).num() > double(count)) break;
            out << "  <plots>\r\n    <id>" << ++id << "</id>\r\n";
            for (int i = 0; i < hab->fieldCount(); ++i) {
                const std::string v = xbase::AllTrim(hab->raw(i));
                if (v.empty() && i > 0) continue;
                out << "    <" << names[size_t(i)] << ">" << v << "</" << names[size_t(i)] << ">\r\n";
            }
            out << "  </plots>\r\n";
        }
        auto abu = xbase::DbfTable::open(source + "pwabund.dbf", {true, true});
        const int cover = abu->fieldIndex("COVER_CODE");
        for (uint32_t r = 1; r <= abu->recCount(); ++r) {
            abu->go(r);
            if (abu->get(0).num() > double(count)) break;
            out << "  <opnamen>\r\n    <id>" << ++id << "</id>\r\n    <releve_nr>" << xbase::AllTrim(abu->raw(0))
                << "</releve_nr>\r\n    <species_nr>" << xbase::AllTrim(abu->raw(1)) << "</species_nr>\r\n    <cover>"
                << xbase::AllTrim(abu->raw(cover)) << "</cover>\r\n    <layer>" << xbase::AllTrim(abu->raw(3))
                << "</layer>\r\n  </opnamen>\r\n";
        }
        out << "</NewDataSet>\r\n";
        return path;
    }
};

void dropImporting()
{
    delete importing_;
    importing_ = nullptr;
}

Importing &importEnv()
{
    delete shared_;
    shared_ = nullptr;
    if (!importing_) importing_ = new Importing;
    return *importing_;
}

// The yardstick: the header and species records of relevés 1 ... n appended to the new
// database's tables with their tags open, under file locks.
void BM_AppendRecords(benchmark::State &state)
{
    Importing &e = importEnv();
    const long count = long(state.range(0));
    for (auto _ : state) {
        e.newDatabase("Append");
        const auto t0 = std::chrono::steady_clock::now();
        e.appendShared(count, {{database::kHeaderTable, "hab"}, {database::kSpeciesTable, "abu"}});
        state.SetIterationTime(seconds(t0));
    }
    state.counters["releves"] = double(core::workspace().area("hab").recCount());
    database::CLOSEDATABASE();
}

void BM_RecordedImport(benchmark::State &state)
{
    Importing &e = importEnv();
    const long count = long(state.range(0));
    const std::string path = e.recorded(count);
    core::DbfEntryPtr entry;
    double reindex = 0;
    for (auto _ : state) {
        entry = e.newDatabase("Import");
        ::malloc_trim(0);
        bench::resetPeakRss();
        const long baseline = bench::peakRssKb();
        const auto t0 = std::chrono::steady_clock::now();
        if (!importing::IMPORTXMLCE(path, false, false)) throw std::runtime_error("the import stopped");
        const double whole = seconds(t0);
        // The reindex the import ends with, once more on its own, to take it out.
        const auto r0 = std::chrono::steady_clock::now();
        database::_REINDEX(entry);
        reindex = seconds(r0);
        state.SetIterationTime(std::max(whole - reindex, 0.0));
        state.counters["import_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    }
    database::CLOSEDATABASE();
    auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
    if (hab->recCount() != uint32_t(count)) {
        std::fprintf(stderr, "%u relevés imported, not %ld\n", hab->recCount(), count);
        std::abort();
    }
    auto abu = xbase::DbfTable::open(entry->path + "pwabund.dbf", {true, true});
    state.counters["species_rows"] = double(abu->recCount());
    state.counters["reindex_s"] = reindex;
    state.counters["log_lines"] = double(e.errors.lineCount());
    state.counters["file_MB"] = double(fs::file_size(path)) / 1e6;
}

BENCHMARK(BM_ScanReleveRecords)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EnvelopeExport)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendRecords)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecordedImport)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete shared_;
    dropImporting();
    return 0;
}
