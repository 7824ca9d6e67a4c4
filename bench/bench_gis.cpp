// The GIS exports over the shared benchmark database (gen_bench_db.h: 999,999 relevés with
// decimal LONGITUDE 3-7 and LATITUDE 50-54), all relevés selected:
//   target: the shapefile with x LONGITUDE, y LATITUDE and the attributes RELEVE_NR,
//   COUNTRY, AUTHOR, DATE and _YEAR_ within 3x of one natural-order scan of pwhabita.dbf
//   reading those fields through the work area (the first benchmark, same run)
//   memory: peak resident memory above the opened database (export_MB) under 64 MB
//   check: ogrinfo -so reports 999,999 features within longitude 3-7 and latitude 50-54,
//   else the program stops
// For the record: the KMZ of all relevés (same memory bound) and the time to open the
// distribution map of the selection.
// The database is made first when missing (PLOTDESK_BENCH_DIR); PLOTDESK_BIGDB_DIR names an
// existing one to read instead (nothing is written into it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "bench_export_run.h"
#include "bench_util.h"
#include "database/dict_entries.h"
#include "export/driver/walk.h"
#include "export/google_earth.h"
#include "export/shapefile.h"
#include "gen_bench_db.h"
#include "graphics/map/distribution_map.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

struct Gis {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;
    std::string out;

    Gis()
    {
        if (const char *shared = std::getenv("PLOTDESK_BIGDB_DIR")) options.folder = shared;
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->nFormatLongLat = 1;
        program->access->cLocPwDir = bench::bigDbFolder(options) + "data/";
        out = bench::benchDir() + "gis_out/";
        std::filesystem::create_directories(out);
        bench::openBigDbSelection(bench::benchDir() + "gis_sel/", options.releves);
    }

    // The header-field list of the export dialog: the chosen fields, then x and y.
    std::vector<core::DictRow> fields() const
    {
        std::vector<core::DictRow> rows;
        auto hab = xbase::DbfTable::open(entry->path + "pwhabita.dbf", {true, true});
        for (const char *name :
             {"RELEVE_NR", "COUNTRY", "AUTHOR", "DATE", "_YEAR_", "LONGITUDE", "LATITUDE"}) {
            const int at = hab->fieldIndex(name);
            core::DictRow row = database::EXTENDHABDEF(at >= 0 ? hab->dbStruct()[size_t(at)]
                                                               : xbase::FieldDef{name, 'C', 4, 0});
            row[core::kDicDesc] = xbase::Value::character(name);
            rows.push_back(row);
        }
        return rows;
    }
};

Gis *gis_ = nullptr;
Gis &env()
{
    if (!gis_) gis_ = new Gis;
    return *gis_;
}

void stop(const std::string &why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
}

// The yardstick: one pass over the header table in natural order reading the exported fields.
void BM_ScanHeaderTable(benchmark::State &state)
{
    Gis &e = env();
    if (!database::_OPENDATABASE(e.entry, false, true)) stop("the database did not open");
    xbase::WorkArea &hab = core::workspace().area("hab");
    long long rows = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        hab.setOrder(size_t(0));
        rows = 0;
        for (hab.goTop(); !hab.eof(); hab.skip(1)) {
            checksum += (long long)hab.get("RELEVE_NR").num();
            for (const char *f : {"COUNTRY", "AUTHOR", "DATE", "LONGITUDE", "LATITUDE"})
                checksum += (long long)hab.get(f).str().size();
            ++rows;
        }
        state.SetIterationTime(bench::secondsSince(t0));
    }
    benchmark::DoNotOptimize(checksum);
    database::CLOSEDATABASE(true);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScanHeaderTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ShapefileExport(benchmark::State &state)
{
    Gis &e = env();
    const std::vector<core::DictRow> fields = e.fields();
    if (!database::_OPENDATABASE(e.entry, false, true)) stop("the database did not open");
    database::CLOSEDATABASE(true);
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    for (auto _ : state) {
        exporting::ShapefileInfo info;
        info.e1Folder = e.out;
        info.e8XLabel = "LONGITUDE";
        info.e9YLabel = "LATITUDE";
        bench::QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_SHAPEFILE(run, info, fields, {1, 2, 3, 4, 5}))
            stop("the shapefile was not written");
        state.SetIterationTime(bench::secondsSince(t0));
    }
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    state.counters["shp_MB"] = double(std::filesystem::file_size(e.out + "pwexport.shp")) / 1e6;
    state.counters["dbf_MB"] = double(std::filesystem::file_size(e.out + "pwexport.dbf")) / 1e6;
    // What an outside reader makes of it.
    const std::string command = "ogrinfo -so -al '" + e.out + "pwexport.shp' 2>&1";
    std::string text;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            text.append(buf, n);
        ::pclose(p);
    }
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("Feature Count: (\\d+)")) ||
        std::stol(m[1]) != e.options.releves)
        stop("ogrinfo does not count every relevé:\n" + text);
    const std::regex extent("Extent: \\(([-0-9.]+), ([-0-9.]+)\\) - \\(([-0-9.]+), ([-0-9.]+)\\)");
    if (!std::regex_search(text, m, extent) || std::stod(m[1]) < 3 || std::stod(m[3]) > 7 ||
        std::stod(m[2]) < 50 || std::stod(m[4]) > 54)
        stop("the extent is not within longitude 3-7 and latitude 50-54:\n" + text);
}
BENCHMARK(BM_ShapefileExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// For the record: the KMZ of every relevé.
void BM_KmzExport(benchmark::State &state)
{
    Gis &e = env();
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    for (auto _ : state) {
        exporting::GoogleEarthInfo info;
        info.e1Folder = e.out;
        info.e4Show = false;
        bench::QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_GOOGLEEARTH(run, info)) stop("the KMZ was not written");
        state.SetIterationTime(bench::secondsSince(t0));
    }
    state.counters["export_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
    state.counters["kmz_MB"] = double(std::filesystem::file_size(e.out + "pwexport.kmz")) / 1e6;
}
BENCHMARK(BM_KmzExport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// For the record: the distribution map of the selection read (outline and dots).
void BM_SelectionMap(benchmark::State &state)
{
    Gis &e = env();
    const std::string maps = bench::benchDir() + "gis_maps/";
    std::filesystem::create_directories(maps);
    if (!std::filesystem::exists(maps + "greece.dbf")) {
        xbase::DbfTable::create(maps + "greece.dbf",
                                {{"CHANGE", 'N', 2, 0}, {"X", 'N', 10, 3}, {"Y", 'N', 10, 3}});
        auto t = xbase::DbfTable::open(maps + "greece.dbf", {false, false});
        for (int i = 0; i < 8000; ++i) {
            t->appendBlank();
            t->put(0, xbase::Value::number(i % 50 ? 1 : 0, 2));
            t->put(1, xbase::Value::number(1000 + i % 700, 10, 3));
            t->put(2, xbase::Value::number(2000 + i / 7, 10, 3));
        }
        t->close();
    }
    e.program->access->cMapDir = maps;
    e.entry->map = "greece";
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    size_t dots = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto data = graphics::loadSelectionMap(nullptr);
        if (!data) stop("the map did not load");
        dots = data->dots.size();
        state.SetIterationTime(bench::secondsSince(t0));
    }
    state.counters["dots"] = double(dots);
    state.counters["map_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_SelectionMap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete gis_;
    return 0;
}
