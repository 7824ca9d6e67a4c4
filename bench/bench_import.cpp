// The species-data imports over generated data: 10,000 relevés of about 25 of 500 species
// of the shared benchmark list (the big database's "Benchlist"), seeded, written as an .xlsx
// sheet (species by relevés, through libxlsxwriter) and as a Cornell condensed file, each
// imported into a new empty database bound to that list.
//   baseline: appending the same header and species records to an empty database with its
//   tags open, through the work areas under file locks (the first benchmark of the run)
//   wizard target: reading the sheet, matching and Complete within 3x of the baseline
//   Cornell target: Load and Import within 2x of the baseline
//   memory: peak resident memory above the opened database (import_MB) under 256 MB
//   check: every import leaves 10,000 relevés and the baseline's species rows, else the
//   program stops.
// The big database is read, never written (PLOTDESK_BIGDB_DIR names it, else it is made
// under PLOTDESK_BENCH_DIR); the work goes to PLOTDESK_IMPORT_WORK, else a folder of its own
// under /tmp.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/errors.h"
#include "database/opendb.h"
#include "gen_bench_db.h"
#include "scratch_program.h"
#include "import/cornell.h"
#include "import/spectable.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

namespace fs = std::filesystem;

constexpr long kReleves = 10'000;
constexpr int kSpecies = 500;
constexpr int kPerReleve = 25;
const double kValues[] = {0.5, 1, 2, 3, 5, 10, 15, 20, 25, 30, 40, 50, 60, 75};

struct Cell {
    int species; // index into the 500
    double value;
};

// The scratch folder: PLOTDESK_IMPORT_WORK, else one of this user's in /tmp.
std::string importWork()
{
    const char *work = std::getenv("PLOTDESK_IMPORT_WORK");
    return work ? std::string(work) + "/" : "/tmp/plotdesk-import-bench-" + std::to_string(::getuid()) + "/";
}

struct Env : bench::ScratchProgram {
    std::vector<long> numbers;
    std::vector<std::string> codes, names;
    std::vector<std::vector<Cell>> releves;
    std::string xlsx, cornell;
    long rows = 0;

    Env() : ScratchProgram(importWork())
    {
        pickSpecies();
        makeReleves();
        writeXlsx();
        writeCornell();
    }

    // The first 500 accepted species of the list whose short name is their whole name.
    void pickSpecies()
    {
        auto t = xbase::DbfTable::open(base + "flora/" + bench::kBigDbList + "/species.dbf", {true, true});
        for (uint32_t r = 1; r <= t->recCount() && int(numbers.size()) < kSpecies; ++r) {
            t->go(r);
            if (t->get("SYNONYM").logical()) continue;
            const std::string name = xbase::RTrim(t->get("ABBREVIAT").str());
            if (name.size() > 22 || name.find(' ') == std::string::npos) continue;
            numbers.push_back(long(t->get("SPECIES_NR").num()));
            codes.push_back(xbase::PadR(xbase::RTrim(t->get("LETTERCODE").str()), 7));
            names.push_back(name);
        }
    }

    void makeReleves()
    {
        std::mt19937 random(29);
        releves.resize(size_t(kReleves));
        for (auto &rel : releves) {
            std::vector<int> all(kSpecies);
            for (int i = 0; i < kSpecies; ++i)
                all[size_t(i)] = i;
            for (int i = 0; i < kPerReleve; ++i) {
                std::swap(all[size_t(i)], all[size_t(i) + random() % size_t(kSpecies - i)]);
                rel.push_back({all[size_t(i)], kValues[random() % std::size(kValues)]});
            }
            std::sort(rel.begin(), rel.end(), [](const Cell &a, const Cell &b) { return a.species < b.species; });
            rows += long(rel.size());
        }
    }

    void writeXlsx()
    {
        xlsx = base + "table.xlsx";
        lxw_workbook *book = workbook_new(xlsx.c_str());
        lxw_worksheet *sheet = workbook_add_worksheet(book, "Table");
        for (int s = 0; s < int(numbers.size()); ++s)
            worksheet_write_string(sheet, lxw_row_t(s), 0, names[size_t(s)].c_str(), nullptr);
        for (size_t r = 0; r < releves.size(); ++r)
            for (const Cell &c : releves[r])
                worksheet_write_number(sheet, lxw_row_t(c.species), lxw_col_t(r + 1), c.value, nullptr);
        if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("the sheet is not written");
    }

    void writeCornell()
    {
        cornell = base + "table.cc!";
        std::ofstream out(cornell, std::ios::binary);
        out << "Benchmark\r\n(I5,10(I5,F6.1))\r\n";
        char buf[32];
        for (size_t r = 0; r < releves.size(); ++r) {
            std::string line;
            int n = 0;
            for (const Cell &c : releves[r]) {
                if (n == 10) {
                    out << line << "\r\n";
                    line.clear();
                    n = 0;
                }
                if (n == 0) {
                    std::snprintf(buf, sizeof buf, "%5zu", r + 1);
                    line = buf;
                }
                std::snprintf(buf, sizeof buf, "%5d%6.1f", c.species + 1, c.value);
                line += buf;
                ++n;
            }
            out << line << "\r\n";
        }
        out << "    0\r\n";
        for (size_t i = 0; i < codes.size(); ++i)
            out << codes[i] << ' ' << ((i % 10 == 9 || i + 1 == codes.size()) ? "\r\n" : "");
        for (size_t i = 0; i < releves.size(); ++i) {
            std::snprintf(buf, sizeof buf, "R%-7zu", i + 1);
            out << buf << ((i % 10 == 9 || i + 1 == releves.size()) ? "\r\n" : "");
        }
    }


    void check(const char *what) const
    {
        const uint32_t hab = core::workspace().area("hab").recCount();
        const uint32_t abu = core::workspace().area("abu").recCount();
        if (hab != uint32_t(kReleves) || abu != uint32_t(rows)) {
            std::fprintf(stderr, "%s: %u relevés and %u species rows, not %ld and %ld\n", what, hab, abu, kReleves,
                         rows);
            std::abort();
        }
    }
};

Env *env_ = nullptr;
Env &env()
{
    if (!env_) env_ = new Env;
    return *env_;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The yardstick: the same header and species records appended under file locks.
void BM_AppendSameRecords(benchmark::State &state)
{
    Env &e = env();
    core::TCOVER cover;
    cover.Set("00");
    for (auto _ : state) {
        e.newDatabase("Append");
        xbase::WorkArea &hab = core::workspace().area("hab");
        xbase::WorkArea &abu = core::workspace().area("abu");
        const auto t0 = std::chrono::steady_clock::now();
        if (!core::NETLOCK(hab, core::kLockFile) || !core::NETLOCK(abu, core::kLockFile))
            throw std::runtime_error("no lock");
        const int coverField = abu.fieldIndex("COVER_CODE");
        for (size_t r = 0; r < e.releves.size(); ++r) {
            hab.appendBlank(false);
            hab.replace("RELEVE_NR", xbase::Value::number(double(r + 1), 6));
            hab.replace("COVERSCALE", xbase::Value::character("00"));
            for (const Cell &c : e.releves[r]) {
                abu.appendBlank(false);
                abu.replace("RELEVE_NR", xbase::Value::number(double(r + 1), 6));
                abu.replace("SPECIES_NR", xbase::Value::number(double(e.numbers[size_t(c.species)]), 5));
                abu.replaceRaw(coverField, cover.Num2Code(c.value));
                abu.replace("LAYER", xbase::Value::number(0, 1));
            }
        }
        hab.unlock();
        abu.unlock();
        state.SetIterationTime(seconds(t0));
        e.check("append");
    }
    database::CLOSEDATABASE();
}

struct SheetOnly : importing::SpecTableWindows {
    void wizard(importing::SPECTABLE &) override {}
    std::optional<size_t> chooseSheet(const std::vector<std::string> &) override { return 0; }
    importing::CoverAnswer coverCode(const std::string &, const std::vector<std::string> &) override { return {}; }
    std::optional<importing::PickedSpecies> pickSpecies(long, int) override { return std::nullopt; }
};

// The sheet read, its species matched and the relevés written as the wizard does.
void BM_SpeciesTableWizard(benchmark::State &state)
{
    Env &e = env();
    SheetOnly windows;
    importing::installSpecTableWindows(&windows);
    for (auto _ : state) {
        e.newDatabase("Wizard");
        ::malloc_trim(0);
        bench::resetPeakRss();
        const long baseline = bench::peakRssKb();
        const auto t0 = std::chrono::steady_clock::now();
        {
            importing::SPECTABLE w;
            w.cFile = e.xlsx;
            if (!w.Excel() || !w.Load2()) throw std::runtime_error("the sheet is not read");
            w.nWizard = 2;
            w.nColSpec = 1;
            for (size_t c = 1; c < w.table.columnCount(); ++c)
                w.toggleMark2(c);
            if (w.Next().step != 3) throw std::runtime_error("step 3 refused");
            w.cScale = "00";
            if (w.Next().step != 4) throw std::runtime_error("step 4 refused");
            w.Complete();
        }
        state.SetIterationTime(seconds(t0));
        state.counters["import_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
        e.check("wizard");
    }
    importing::installSpecTableWindows(nullptr);
    database::CLOSEDATABASE();
}

struct ImportAtOnce : importing::CornellWindows {
    void wizard(importing::CORNELL &c) override
    {
        c.SetCover(c.scalePositionOf("00"));
        c.Import(1, 1, 0);
    }
    std::optional<std::pair<int, int>> pickSpecies(std::optional<int>, std::optional<int>) override { return {}; }
};

// The Cornell file loaded and imported.
void BM_CornellImport(benchmark::State &state)
{
    Env &e = env();
    ImportAtOnce windows;
    importing::installCornellWindows(&windows);
    for (auto _ : state) {
        e.newDatabase("Cornell");
        ::malloc_trim(0);
        bench::resetPeakRss();
        const long baseline = bench::peakRssKb();
        e.prompt->scripted.paths = {e.cornell};
        const auto t0 = std::chrono::steady_clock::now();
        importing::IMP_CORNELL();
        state.SetIterationTime(seconds(t0));
        state.counters["import_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
        e.check("cornell");
    }
    importing::installCornellWindows(nullptr);
    database::CLOSEDATABASE();
}

BENCHMARK(BM_AppendSameRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpeciesTableWizard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CornellImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete env_;
    return 0;
}
