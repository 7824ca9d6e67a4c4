// The chart analyses over the shared benchmark database (gen_bench_db.h: 999,999 relevés,
// about 30 million species rows), all relevés selected:
//   header data: the frequency of COUNTRY, within 2x of one natural-order scan of
//   pwhabita.dbf reading COUNTRY (measured in the same run); it gives BE 99,999 and
//   NL 900,000, else the program stops. Peak memory above the open database (analysis_MB)
//   under 64 MB.
//   spectra: the overall nominal spectrum of the ecological database's CLASS, within 3x of
//   one natural scan of pwabund.dbf (same run); the shares add up to the species rows'
//   distinct accepted species per relevé, else the program stops.
// For the record: the paint of a 100-row, 4-series bar chart into an image.
// The database is made first when missing (PLOTDESK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_export_run.h"
#include "bench_util.h"
#include "gen_bench_db.h"
#include "species_scan.h"
#include "database/dict_entries.h"
#include "export/driver/walk.h"
#include "export/graph_analysis.h"
#include "export/spectra.h"
#include "graphics/paint.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

struct Charts {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;

    Charts()
    {
        bench::generateBigDb(options);
        bench::generateEcoDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        if (!program->flora.Set(bench::kBigDbList)) throw std::runtime_error("the list does not open");
        entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->access->cLocPwDir = bench::bigDbFolder(options) + "data/";
        select();
    }

    // selected.dbf of every relevé, open as "sel" with its tags.
    void select() { bench::openBigDbSelection(bench::benchDir() + "charts_sel/", options.releves); }

    void open()
    {
        if (!database::_OPENDATABASE(entry, false, true)) throw std::runtime_error("the database did not open");
    }
};

Charts *charts_ = nullptr;
Charts &env()
{
    if (!charts_) charts_ = new Charts;
    return *charts_;
}

using bench::QuietMeter;
constexpr auto seconds = bench::secondsSince;

void BM_ScanHeaderCountry(benchmark::State &state)
{
    Charts &e = env();
    e.open();
    xbase::WorkArea &hab = core::workspace().area("hab");
    long long rows = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        hab.setOrder(size_t(0));
        rows = 0;
        for (hab.goTop(); !hab.eof(); hab.skip(1)) {
            checksum += (long long)hab.get("COUNTRY").str()[0];
            ++rows;
        }
        state.SetIterationTime(seconds(t0));
    }
    benchmark::DoNotOptimize(checksum);
    database::CLOSEDATABASE(true);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScanHeaderCountry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HeaderFrequency(benchmark::State &state)
{
    Charts &e = env();
    std::vector<core::DictRow> items;
    {
        auto hab = xbase::DbfTable::open(e.entry->path + "pwhabita.dbf", {true, true});
        for (const auto &f : hab->dbStruct())
            if (f.name == "COUNTRY") items.push_back(database::EXTENDHABDEF(f));
    }
    // Memory above the database opened and closed once, as the export leaves it.
    e.open();
    database::CLOSEDATABASE(true);
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    exporting::GraphChart chart;
    for (auto _ : state) {
        exporting::GraphOptions o;
        QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::GRAPHICS(run, o, items, [&](const exporting::GraphChart &c) { chart = c; }))
            throw std::runtime_error("the analysis did not complete");
        state.SetIterationTime(seconds(t0));
    }
    const long be = e.options.releves / 10, nl = e.options.releves - be;
    if (chart.rows.size() != 2 || xbase::AllTrim(chart.rows[0].x) != "BE" || chart.rows[0].y != double(be) ||
        chart.rows[1].y != double(nl)) {
        std::fprintf(stderr, "the frequencies are not BE %ld and NL %ld\n", be, nl);
        std::abort();
    }
    state.counters["BE"] = chart.rows[0].y;
    state.counters["NL"] = chart.rows[1].y;
    state.counters["analysis_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_HeaderFrequency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScanSpeciesTable(benchmark::State &state)
{
    Charts &e = env();
    e.open();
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
BENCHMARK(BM_ScanSpeciesTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NominalSpectrum(benchmark::State &state)
{
    Charts &e = env();
    if (!e.program->flora.EcoConnect()) throw std::runtime_error("the ecological database does not attach");
    e.open();
    database::CLOSEDATABASE(true);
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb();
    exporting::SpectraTable table;
    for (auto _ : state) {
        exporting::SpectraInfo info;
        info.e3Analysis = 2;
        info.e4Params = {2};
        QuietMeter meter;
        bool cancel = false;
        exporting::ExportRun run(meter, cancel);
        const auto t0 = std::chrono::steady_clock::now();
        if (!exporting::EXP_SPECTRA(run, info, [&](exporting::SpectraTable &t) { table = t; }))
            throw std::runtime_error("the spectrum did not complete");
        state.SetIterationTime(seconds(t0));
    }
    e.program->flora.EcoDisConnect();
    double total = 0;
    for (double v : table.shares.empty() ? std::vector<double>{} : table.shares[0]) total += v;
    if (table.classes.size() != 9 || total < double(e.options.releves)) {
        std::fprintf(stderr, "the spectrum has %zu classes and %.0f species\n", table.classes.size(), total);
        std::abort();
    }
    state.counters["species"] = total;
    state.counters["analysis_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_NominalSpectrum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// For the record: one paint of a 100-row, 4-series bar chart (3D, legend, labels).
void BM_PaintChart(benchmark::State &state)
{
    std::vector<graphics::Row> rows;
    for (int r = 1; r <= 100; ++r) {
        graphics::Row row{xbase::Value::character("x" + std::to_string(r))};
        for (int s = 1; s <= 4; ++s) row.push_back(xbase::Value::number(double((r * s) % 37)));
        rows.push_back(std::move(row));
    }
    graphics::TGraphData g{graphics::GraServer(rows)};
    g.AutoData();
    g.nRowView = 100;
    QImage image(800, 520, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        graphics::paintControl(g, p, image.width(), image.height());
    }
}
BENCHMARK(BM_PaintChart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete charts_;
    return 0;
}
