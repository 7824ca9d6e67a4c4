// The identification's hot paths over a generated database of 100,000 relevés (gen_bench_db
// --releves 100000, 30 species rows each), warm:
//   storing ASSOCIA's result file of 100,000 relevés x 10 alternatives (nStore 0, 4,000,000
//     result rows) into an empty result table
//     target: within 2x of appending the same 4,000,000 rows to an empty associa.dbf with its
//     tag (the baseline below, same run); peak memory above the open database under 64 MB
//   the saline-marsh key over every relevé, with key tables made here (35 groups, 25 key
//     species mapped onto the commonest species numbers)
//     target: within 3x of a walk of the species rows in relevé order plus one pass writing
//     one header field (the baseline below, same run)
// The database is made first when missing (PLOTDESK_BENCH_DIR).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/identify.h"
#include "analysis/ostrak.h"
#include "bench_util.h"
#include "core/dbfaccess.h"
#include "gen_bench_db.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

// Three places share this count: the generated database, typall.out and the append baseline. The
// row totals of the two storing benchmarks compare only while all three use the same number:
// 100,000 x 10 alternatives x 4 rows = 4,000,000.
constexpr long kReleves = 100'000;
constexpr int kAlternatives = 10;

// Resident memory at this moment in kB, read from the VmRSS line of the process status. substr(6)
// drops the label, and stol skips the blanks and stops before the unit, so "VmRSS:   5124 kB"
// gives 5124. Returns -1 when no such line is found.
long currentRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Progress sink that drops every report and never cancels, so a timed run goes to its end and no
// display cost enters the figure.
struct Quiet : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

struct Identifying {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;
    std::string scratch;
    // Seconds taken by the two baselines, kept here for the benchmarks that follow them. Zero
    // means the baseline has not run, for instance when a filter left it out, and then no ratio is
    // reported.
    double appendSeconds = 0, walkSeconds = 0;

    Identifying()
    {
        // The last argument 0 keeps a folder the user has already set.
        setenv("PLOTDESK_BENCH_DIR", bench::benchDir().c_str(), 0);
        options.releves = kReleves;
        options.folder = bench::benchDir() + "ident100k/";
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plotdesk-bench-ident-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so from here on pattern holds the real folder
        // name. The lines below depend on that.
        if (!mkdtemp(pattern.data())) std::abort();
        scratch = pattern + "/";
        // Both variables are replaced even when set, and before the program object exists, so that
        // temporary files and per-user data land in the scratch folder. GetTempDir must not be
        // called before this.
        setenv("TMPDIR", pattern.c_str(), 1);
        setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->aDbfSels = {entry};
        // The database stays open for the whole run: the benchmarks below find its header table as
        // "hab" and its species rows as "abu".
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the database did not open");
        writeTypall();
        writeKeyTables();
    }
    ~Identifying()
    {
        // The program goes first, so that nothing of it is still at work in the folder when that
        // is removed. The error_code form keeps a failed removal from throwing out of the
        // destructor.
        program.reset();
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

    // typall.out: 15 lines per relevé, ten 16-character fields on lines 8 to 11.
    void writeTypall() const
    {
        std::ofstream out(scratch + "typall.out", std::ios::binary);
        char field[32];
        for (long r = 1; r <= kReleves; ++r) {
            out << " Rel: " << xbase::PadL(std::to_string(r), 8) << "\r\n";
            for (int l = 2; l <= 7; ++l)
                out << " line\r\n";
            for (int v = 0; v < 4; ++v) {
                out << ' ';
                for (int k = 0; k < kAlternatives; ++k) {
                    // Relevé 12345 with k = 3 and v = 2 gives the name S032345 and the value 32.0.
                    // The remainder by 10000 holds the name to seven characters, the width of
                    // SYNTAXON in the baseline table.
                    std::snprintf(field, sizeof field, "S%02d%04ld %6.1f ", k, r % 10000, double(k * 10 + v));
                    out << field;
                }
                out << "\r\n";
            }
            for (int l = 12; l <= 15; ++l)
                out << " line\r\n";
        }
    }

    void writeKeyTables() const
    {
        const std::string dir = scratch + "plotdesk/Ostrak/";
        std::filesystem::create_directories(dir);
        // These codes are the link between the two tables: SPECCODE in the group table must match
        // SPECCODE in the species list letter for letter.
        const char *codes[] = {"Zoste mar", "Salic eur", "Pucci mar", "Festu rub", "Juncu ger",
                               "Agros sto", "Elytr ath", "Aster tri", "Limon vul", "Atrip pro",
                               "Glaux mar", "Artem mar", "Plant mar", "Trigl mar", "Spart ang",
                               "Suaed mar", "Juncu mar", "Poten ans", "Loliu per", "Cirsi arv",
                               "Phrag aus", "Bolbo mar", "Leymu are", "Urtic dio", "Carex ext"};
        xbase::DbfTable::create(dir + "OstrakSpeciesGroups.dbf",
                                {{"GROUP", 'C', 12, 0}, {"SPECCODE", 'C', 20, 0}});
        auto groups = xbase::DbfTable::open(dir + "OstrakSpeciesGroups.dbf", {false, false});
        const auto &names = analysis::ostrakRuleGroups();
        for (size_t g = 0; g < names.size(); ++g)
            for (size_t k = 0; k < 3; ++k) {
                groups->appendBlank();
                groups->put("GROUP", xbase::Value::character(names[g]));
                // Each group takes the next three codes and wraps round after the last: group 0
                // gets codes 0, 1, 2 and group 8 gets 24, 0, 1. Later groups therefore share
                // species with earlier ones.
                groups->put("SPECCODE", xbase::Value::character(codes[(g * 3 + k) % 25]));
            }
        groups->close();
        xbase::DbfTable::create(dir + "ostrakSpeciesList.dbf",
                                {{"SPECIESNR2", 'N', 5, 0}, {"SPECCODE", 'C', 20, 0}});
        auto list = xbase::DbfTable::open(dir + "ostrakSpeciesList.dbf", {false, false});
        for (int i = 0; i < 25; ++i) {
            list->appendBlank();
            // Code i belongs to species number kPlantedCommon + i, so the key meets species that
            // really occur in the generated rows.
            list->put("SPECIESNR2", xbase::Value::number(bench::kPlantedCommon + i, 5));
            list->put("SPECCODE", xbase::Value::character(codes[i]));
        }
        list->close();
    }
};

Identifying *identifying = nullptr;
// Built on first use, so the set-up cost falls on whichever benchmark runs first, outside its
// manually taken time.
Identifying &env()
{
    if (!identifying) {
        identifying = new Identifying;
        // The object lives to the end of the run; its scratch folder must not outlive it.
        std::atexit([] {
            // An exception leaving an exit handler would end the program abnormally, hence the
            // error_code.
            std::error_code ec;
            std::filesystem::remove_all(identifying->scratch, ec);
        });
    }
    return *identifying;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Removes the table together with its index, so that the next run starts empty and meets no index
// of the old rows. Files that are not there are no error.
void eraseTable(const std::string &base)
{
    std::error_code ec;
    std::filesystem::remove(base + ".dbf", ec);
    std::filesystem::remove(base + ".cdx", ec);
}

// Must be registered before BM_StoreAssociaResults, which divides its own time by appendSeconds.
void BM_AppendBaseline(benchmark::State &state)
{
    Identifying &e = env();
    for (auto _ : state) {
        const std::string base = e.scratch + "baseline";
        eraseTable(base);
        xbase::DbfTable::create(
            base + ".dbf",
            {{"RELEVE_NR", 'N', 6, 0}, {"SYNTAXON", 'C', 7, 0}, {"INDEX", 'N', 1, 0}, {"VALUE", 'N', 5, 1}});
        core::IndexDefinition tag;
        tag.tag = "releve_nr";
        tag.key = "Str(releve_nr, 6, 0)";
        if (!core::OPENDBASE(base + ".dbf", "baseline", true, true, false, {tag})) std::abort();
        xbase::WorkArea &t = core::workspace().area("baseline");
        // Creating and opening the table is not timed, but closing it is, so work put off until
        // the close counts as well. One file lock covers all the appends.
        e.appendSeconds = seconds([&] {
            t.lockFile();
            for (long r = 1; r <= kReleves; ++r)
                for (int k = 0; k < kAlternatives; ++k)
                    for (int i = 1; i <= 4; ++i) {
                        t.appendBlank(false);
                        t.replace(0, xbase::Value::number(double(r), 6));
                        t.replace(1, xbase::Value::character("S00" + std::to_string(r % 10000)));
                        t.replace(2, xbase::Value::number(i, 1));
                        t.replace(3, xbase::Value::number(double(k * 10 + i), 5, 1));
                    }
            t.unlock();
            core::workspace().close("baseline");
        });
        state.SetIterationTime(e.appendSeconds);
        state.counters["rows"] = double(kReleves * kAlternatives * 4);
    }
}
// With manual time only the value given to SetIterationTime counts. The fixed single iteration
// keeps the library from repeating a run of 4,000,000 rows.
BENCHMARK(BM_AppendBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StoreAssociaResults(benchmark::State &state)
{
    Identifying &e = env();
    for (auto _ : state) {
        analysis::IDENTIFY identify;
        identify.cAssFile = e.scratch + "associa";
        eraseTable(identify.cAssFile);
        // The folder where writeTypall has put typall.out.
        identify.cWriteDir = e.scratch;
        identify.lSave = true; // the file stays for a second iteration
        identify.nStore = 0;
        Quiet quiet;
        bool cancel = false;
        // Taken after the database is open and just before the peak is reset, so store_MB shows
        // the growth caused by storing and not the size of the process.
        const long before = currentRssKb();
        bench::resetPeakRss();
        const double took = seconds([&] { identify.ReadAssResults(quiet, 3, kAlternatives, cancel); });
        state.SetIterationTime(took);
        state.counters["store_MB"] = double(bench::peakRssKb() - before) / 1024.0;
        // Counted in the table on disk, not computed, so a run that stored too few rows shows in
        // the report.
        state.counters["rows"] =
            double(xbase::DbfTable::open(identify.cAssFile + ".dbf", {true, true})->recCount());
        if (e.appendSeconds > 0) state.counters["x_baseline"] = took / e.appendSeconds;
    }
}
BENCHMARK(BM_StoreAssociaResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WalkAndWriteBaseline(benchmark::State &state)
{
    Identifying &e = env();
    // The key's own field, added once outside the measurement.
    analysis::TOstrak key;
    Quiet quiet;
    bool cancel = false;
    xbase::WorkArea *hab = core::workspace().find("hab");
    // One full run of the key adds the field when the header table lacks it. The areas and field
    // positions are looked up only afterwards, so they fit the table as it then is.
    if (hab && hab->fieldIndex("OSTRAK2009") < 0) key.Identify(quiet, cancel);
    for (auto _ : state) {
        xbase::WorkArea &abu = core::workspace().area("abu");
        xbase::WorkArea &h = core::workspace().area("hab");
        const int nr = abu.fieldIndex("RELEVE_NR"), sp = abu.fieldIndex("SPECIES_NR"),
                  code = abu.fieldIndex("COVER_CODE"), field = h.fieldIndex("OSTRAK2009");
        long long rows = 0;
        e.walkSeconds = seconds([&] {
            // Walks the species rows through the tag, in relevé order. DoNotOptimize keeps the
            // compiler from dropping reads whose values nobody uses.
            abu.setOrder("releve_nr");
            for (abu.goTop(); !abu.eof(); abu.skip()) {
                benchmark::DoNotOptimize(abu.fieldValue(nr));
                benchmark::DoNotOptimize(abu.fieldValue(sp));
                benchmark::DoNotOptimize(abu.fieldValue(code));
                ++rows;
            }
            h.lockFile();
            // Order 0 is the natural record order, so the writing pass goes straight through the
            // header table without the index.
            h.setOrder(size_t(0));
            for (h.goTop(); !h.eof(); h.skip())
                h.replace(field, xbase::Value::character("x"));
            h.unlock();
        });
        state.SetIterationTime(e.walkSeconds);
        state.counters["rows"] = double(rows);
    }
}
BENCHMARK(BM_WalkAndWriteBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OstrakBatch(benchmark::State &state)
{
    Identifying &e = env();
    for (auto _ : state) {
        // The key object is made anew and checked before the clock starts, so only Identify itself
        // is timed.
        analysis::TOstrak key;
        if (!key.lOke) std::abort();
        Quiet quiet;
        bool cancel = false;
        const double took = seconds([&] { key.Identify(quiet, cancel); });
        state.SetIterationTime(took);
        // The peak of the whole process, with the open database included, unlike store_MB, which
        // is a difference.
        state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
        if (e.walkSeconds > 0) state.counters["x_baseline"] = took / e.walkSeconds;
    }
}
BENCHMARK(BM_OstrakBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
