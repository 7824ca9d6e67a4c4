// The Cornell condensed export over the shared benchmark database (gen_bench_db.h: 999,999
// relevés, about 30 million species rows), all relevés selected, default options:
//   target: within 3x of one scan of pwabund.dbf in natural order reading SPECIES_NR and
//   COVER_CODE through the work area (the first benchmark, same run)
//   memory: peak resident memory above the opened database (export_MB) under 256 MB and
//   not growing with the species rows; reported for 100,000 selected relevés too
//   check: the file's last line ends with the label of the last selected relevé, else the
//   program stops.
// For the record: the header data of 10 fields of every relevé as fixed-width text.
// The database is made first when missing (PLOTDESK_BENCH_DIR); PLOTDESK_BIGDB_DIR names an
// existing one to read instead. The user is not the manager here, so the database opens
// read-only as the export asks and nothing is written into it.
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
#include "bench_util.h"
#include "species_scan.h"
#include "database/dict_entries.h"
#include "export/cornell.h"
#include "export/driver/walk.h"
#include "export/espresso.h"
#include "export/fuzphy.h"
#include "export/header.h"
#include "export/syntax.h"
#include "gen_bench_db.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

struct Exporting : bench::SharedDbReader {
    Exporting() : SharedDbReader("export_out/") {}

    // selected.dbf of relevés 1 ... count, in its own folder, open as "sel" with its tags.
    void select(long count)
    {
        bench::openBigDbSelection(bench::benchDir() + "export_sel_" + std::to_string(count) + "/", count);
    }
};

Exporting *exporting_ = nullptr;
Exporting &env()
{
    if (!exporting_) exporting_ = new Exporting;
    return *exporting_;
}

using bench::QuietMeter;
constexpr auto seconds = bench::secondsSince;

// The peak is measured from here: memory an earlier benchmark freed goes back to the system
// first, so the resident memory it starts from holds only what is in use.
long startPeak()
{
    ::malloc_trim(0);
    bench::resetPeakRss();
    return bench::peakRssKb();
}

std::string lastLine(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const auto size = long(in.tellg());
    const long from = std::max(0L, size - 200);
    in.seekg(from);
    std::string tail(size_t(size - from), '\0');
    in.read(tail.data(), long(tail.size()));
    const size_t end = tail.rfind("\r\n");
    const size_t start = tail.rfind("\r\n", end - 1);
    return tail.substr(start + 2, end - start - 2);
}

void BM_ScanSpeciesTable(benchmark::State &state)
{
    Exporting &e = env();
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    xbase::WorkArea &abu = core::workspace().area("abu");
    long long rows = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rows = bench::scanSpeciesRows(abu, checksum);
        state.SetIterationTime(seconds(t0));
    }
    benchmark::DoNotOptimize(checksum);
    database::CLOSEDATABASE(true);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScanSpeciesTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// All selected relevés (state.range(0)) to a Cornell file with the dialog's defaults.
void BM_CornellExport(benchmark::State &state)
{
    Exporting &e = env();
    const long count = long(state.range(0));
    e.select(count);
    // The export runs with the user's database closed, as the driver leaves it.
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    database::CLOSEDATABASE(true);
    const long baseline = startPeak();
    for (auto _ : state) {
        exporting::CornellInfo info;
        info.e1Folder = e.out;
        info.e5LabelField = "RELEVE_NR";
        QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_CORNELL(run, info)) throw std::runtime_error("the export did not complete");
        state.SetIterationTime(seconds(t0));
    }
    const std::string last = lastLine(e.out + "pwexport.cc!");
    const std::string label = xbase::Str(double(count), 8, 0);
    if (last.size() < 8 || last.substr(last.size() - 8) != label) {
        std::fprintf(stderr, "the last line \"%s\" does not end with \"%s\"\n", last.c_str(), label.c_str());
        std::abort();
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(e.out + "pwexport.cc!")) / 1e6;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_CornellExport)
    ->Arg(100'000)
    ->Arg(999'999)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// For the record: 10 header fields of every selected relevé as fixed-width text.
void BM_SdfExport(benchmark::State &state)
{
    Exporting &e = env();
    e.select(long(state.range(0)));
    std::vector<core::DictRow> fields;
    {
        auto hab = xbase::DbfTable::open(e.entry->path + "pwhabita.dbf", {true, true});
        for (int i = 0; i < 10; ++i)
            fields.push_back(database::EXTENDHABDEF(hab->dbStruct()[size_t(i)]));
    }
    std::vector<int> chosen;
    for (int i = 1; i <= 10; ++i)
        chosen.push_back(i);
    const long baseline = startPeak();
    for (auto _ : state) {
        exporting::HeaderInfo info;
        info.e1Folder = e.out;
        info.e2File = "pwhabitx.exp";
        info.e3StructFile = "pwhabitx.str";
        QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_HEADER(run, info, fields, chosen))
            throw std::runtime_error("the export did not complete");
        state.SetIterationTime(seconds(t0));
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(e.out + "pwhabitx.exp")) / 1e6;
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_SdfExport)->Arg(999'999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The table-program writers ----
// ESPRESSO, MULVA, SYNTAX, TAXAL and FuzPhy over the first 1,000 relevés:
//   target: each within 3x of its yardstick, measured in the same run: one walk of the same
//   selection reading every relevé's species rows, plus plain buffered writing of the byte
//   count the writer produced (ratio = writer / yardstick)
//   memory: peak resident memory above the opened database (export_MB) under 64 MB.
enum MatrixFormat { kEspresso, kMulva, kSyntax, kTaxal, kFuzPhy };

// The writer's files and their byte count, after the run.
uintmax_t runMatrixWriter(Exporting &e, int format, exporting::ExportRun &run, const xbase::DbStruct &hab)
{
    const auto size = [&](const char *f) { return std::filesystem::file_size(e.out + f); };
    switch (format) {
    case kEspresso: {
        exporting::EspressoInfo info;
        info.e1Folder = e.out;
        if (!exporting::EXP_ESPRESSO(run, info)) break;
        return size("pwexport.tab");
    }
    case kMulva: {
        exporting::MulvaInfo info;
        info.e1Folder = e.out;
        if (!exporting::EXP_MULVA(run, info)) break;
        return size("origda");
    }
    case kSyntax: {
        exporting::SyntaxInfo info;
        info.e1Folder = e.out;
        if (!exporting::EXP_SYNTAX(run, info)) break;
        return size("matrix.syn") + size("species.syn") + size("releves.syn") + size("info.syn");
    }
    case kTaxal: {
        exporting::TaxalInfo info;
        info.e1Folder = e.out;
        if (!exporting::EXP_TAXAL(run, info)) break;
        return size("pwexport.tax");
    }
    default: {
        exporting::FuzPhyInfo info;
        info.e1Folder = e.out;
        if (!exporting::EXP_FUZPHY(run, info, hab, {})) break;
        return size("pwexport.hab") + size("pwexport.spe");
    }
    }
    throw std::runtime_error("the export did not complete");
}

// The yardstick: the walk reading every species row, then `bytes` written through stdio.
double matrixYardstick(Exporting &e, uintmax_t bytes)
{
    QuietMeter meter;
    bool cancel = false;
    exporting::ExportRun run(meter, cancel);
    const auto t0 = std::chrono::steady_clock::now();
    long long rows = 0;
    exporting::SelectionWalk walk(run, {.progress = true, .openLog = false});
    walk.run([&](exporting::ReleveView &r) { rows += static_cast<long long>(r.species().size()); });
    benchmark::DoNotOptimize(rows);
    const std::string path = e.out + "yardstick.txt";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("no yardstick file");
    const std::string line = std::string(78, 'x') + "\r\n";
    for (uintmax_t done = 0; done < bytes; done += line.size())
        std::fwrite(line.data(), 1, size_t(std::min<uintmax_t>(line.size(), bytes - done)), f);
    std::fclose(f);
    const double spent = seconds(t0);
    std::filesystem::remove(path);
    return spent;
}

void BM_MatrixWriters(benchmark::State &state)
{
    Exporting &e = env();
    const int format = int(state.range(0));
    e.select(long(state.range(1)));
    const xbase::DbStruct hab = xbase::DbfTable::open(e.entry->path + "pwhabita.dbf", {true, true})->dbStruct();
    if (!database::_OPENDATABASE(e.entry, false, true)) throw std::runtime_error("the database did not open");
    database::CLOSEDATABASE(true);
    const long baseline = startPeak();
    uintmax_t bytes = 0;
    double spent = 0;
    for (auto _ : state) {
        QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        bytes = runMatrixWriter(e, format, run, hab);
        spent = seconds(t0);
        state.SetIterationTime(spent);
    }
    const double exportMb = double(bench::peakRssKb() - baseline) / 1024.0;
    const double yardstick = matrixYardstick(e, bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.counters["yardstick_ms"] = yardstick * 1000;
    state.counters["ratio"] = spent / yardstick;
    state.counters["export_MB"] = exportMb;
    static const char *const names[] = {"ESPRESSO", "MULVA", "SYNTAX", "TAXAL", "FuzPhy"};
    state.SetLabel(names[format]);
}
BENCHMARK(BM_MatrixWriters)
    ->ArgsProduct({{kEspresso, kMulva, kSyntax, kTaxal, kFuzPhy}, {1'000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// ---- end of the table-program writers ----

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete exporting_;
    return 0;
}
