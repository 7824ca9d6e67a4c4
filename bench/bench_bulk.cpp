// The bulk jobs on a database of the shared benchmark size (gen_bench_db.h: 999,999 relevés,
// 30 species rows each, the list "Benchlist" of 20,000 names, every tenth a synonym). The
// scratch database is a new empty one bound to "Benchlist", filled by appending the shared
// database (which is only read); the jobs after it work on the scratch database.
//   append: within 3x of copying the four table files (pwhabita, pwabund, remarks, PwAdmin)
//   plus building their tags (the first benchmark, same run)
//   synonyms, a 1,000-row conversion table: each within 2x of copying pwabund.dbf plus
//   building its tags; the synonym count equals the count made here from the list and rows
//   memory: the peak resident memory above the open database ("above_open_mb") under 128 MB
//   statistics of ALTITUDE by COUNTRY over the shared database: within 2x of one natural scan
//   of those fields, with the counts BE 99,999 and NL 900,000; "Number of species" within 2x
//   of a walk of pwabund in "releve_nr" order
//   mean phylogenetic distance on the scratch database, with a random tree over the 20,000
//   species: within 3x of that walk plus copying pwhabita.dbf
// Each job runs once per benchmark (a second run would find nothing left to do). The
// database is made first when missing (PLOTDESK_BENCH_DIR); PLOTDESK_BIGDB_DIR names an
// existing one to read instead. The scratch folder goes when the program ends.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "bench_util.h"
#include "core/errors.h"
#include "database/append.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "database/replace_species.h"
#include "database/statistics.h"
#include "export/phylogen.h"
#include "gen_bench_db.h"
#include "scratch_program.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

namespace fs = std::filesystem;

struct QuietMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

// Resident memory now, in kB.
long rssKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// What the run holds at its peak beyond what it held before, in MB.
struct AboveOpen {
    long before = 0;
    AboveOpen()
    {
        ::malloc_trim(0);
        before = rssKb();
        bench::resetPeakRss();
    }
    double mb() const { return double(bench::peakRssKb() - before) / 1024.0; }
};

const char *const kTables[] = {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf"};

struct Bulk : bench::ScratchProgram {
    core::DbfEntryPtr shared, scratch;
    QuietMeter meter;

    Bulk() : ScratchProgram(bench::benchDir() + "bulk/")
    {
        shared = bench::bigDbEntry(options);
    }

    core::DbfEntryPtr entryOf(const std::string &name)
    {
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = name;
        entry->path = program->access->cLocPwDir + xbase::Lower(name) + "/";
        entry->flora = bench::kBigDbList;
        return entry;
    }
    void open(const core::DbfEntryPtr &entry)
    {
        database::CLOSEDATABASE();
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("database " + entry->name + " does not open");
        program->global->aDbfSels = {entry};
    }
    // A new empty database, open as the only one.
    core::DbfEntryPtr empty(const std::string &name)
    {
        database::CLOSEDATABASE();
        fs::remove_all(program->access->cLocPwDir + xbase::Lower(name));
        database::CreateForm form;
        form.name = name;
        form.min = 1;
        form.max = 999'999;
        form.headerExtended = true;
        form.flora = bench::kBigDbList;
        if (!database::createDatabase(form)) throw std::runtime_error("the create routine refused " + name);
        auto entry = entryOf(name);
        open(entry);
        return entry;
    }
    // Copies of the tables of `from` (with their memo files) in a new folder beside the scratch
    // database, with its settings; the tags are built when it opens.
    core::DbfEntryPtr copy(const std::string &from, const std::vector<std::string> &tables, const std::string &name)
    {
        const std::string to = program->access->cLocPwDir + xbase::Lower(name) + "/";
        fs::remove_all(to);
        fs::create_directories(to);
        for (const std::string &t : tables) {
            const std::string dbf = database::dbFile(from, t);
            fs::copy_file(dbf, to + t);
            const std::string fpt = fs::path(dbf).replace_extension(".fpt").string();
            if (fs::exists(fpt)) fs::copy_file(fpt, fs::path(to + t).replace_extension(".fpt"));
        }
        fs::copy_file(database::dbFile(from, database::kSettingsFile), to + database::kSettingsFile);
        return entryOf(name);
    }
};

Bulk *bulk_ = nullptr;
Bulk &env()
{
    if (!bulk_) bulk_ = new Bulk;
    return *bulk_;
}

void BM_Baseline_CopyFourTablesAndTags(benchmark::State &state)
{
    Bulk &b = env();
    for (auto _ : state) {
        auto copied = b.copy(b.shared->path, {std::begin(kTables), std::end(kTables)}, "Copy4");
        b.open(copied);
        database::CLOSEDATABASE();
        state.PauseTiming();
        fs::remove_all(copied->path);
        state.ResumeTiming();
    }
}

void BM_AppendSharedIntoEmpty(benchmark::State &state)
{
    Bulk &b = env();
    for (auto _ : state) {
        state.PauseTiming();
        b.scratch = b.empty("Scratch");
        AboveOpen memory;
        state.ResumeTiming();
        if (!database::_APPENDDBASE(b.shared)) state.SkipWithError("the append failed");
        state.PauseTiming();
        state.counters["above_open_mb"] = memory.mb();
        xbase::WorkArea *hab = core::workspace().find("hab");
        if (!hab || hab->recCount() != 999'999) state.SkipWithError("the scratch database lacks relevés");
        state.ResumeTiming();
    }
}

void BM_Baseline_CopySpeciesTableAndTags(benchmark::State &state)
{
    Bulk &b = env();
    if (!b.scratch) return state.SkipWithError("no scratch database");
    for (auto _ : state) {
        const std::string to = b.program->access->cLocPwDir + "copy1/";
        fs::remove_all(to);
        fs::create_directories(to);
        fs::copy_file(b.scratch->path + database::kSpeciesTable, to + database::kSpeciesTable);
        if (!database::openTable(to, database::DbTable::Species, {})) state.SkipWithError("no tags");
        core::workspace().close(database::kAbuAlias);
        state.PauseTiming();
        fs::remove_all(to);
        state.ResumeTiming();
    }
}

// The synonyms' rows counted here: the list's synonyms, then the species rows naming one.
long synonymRows(Bulk &b)
{
    std::set<int> synonyms;
    auto list = xbase::DbfTable::open(b.program->access->cFloraDir + bench::kBigDbList + "/species.dbf", {true, true});
    for (uint32_t r = 1; r <= list->recCount(); ++r) {
        list->go(r);
        if (!list->deleted() && list->get("SYNONYM").logical()) synonyms.insert(int(list->get("SPECIES_NR").num()));
    }
    long rows = 0;
    auto abu = xbase::DbfTable::open(b.scratch->path + database::kSpeciesTable, {true, true});
    const int species = abu->fieldIndex("SPECIES_NR");
    abu->scan([&](const xbase::RecordView &t) {
        if (!t.deleted() && synonyms.count(int(t.number(species)))) ++rows;
    });
    return rows;
}

// One timed run of a job on the scratch database, opened (untimed) as the only one; its
// memory above the open database is reported. The job's result.
long timedOnScratch(benchmark::State &state, Bulk &b, const std::function<long()> &job)
{
    state.PauseTiming();
    b.open(b.scratch);
    AboveOpen memory;
    state.ResumeTiming();
    const long result = job();
    state.PauseTiming();
    state.counters["above_open_mb"] = memory.mb();
    state.ResumeTiming();
    return result;
}

void BM_ReplaceSynonyms(benchmark::State &state)
{
    Bulk &b = env();
    if (!b.scratch) return state.SkipWithError("no scratch database");
    for (auto _ : state) {
        state.PauseTiming();
        database::CLOSEDATABASE();
        const long expected = synonymRows(b);
        state.ResumeTiming();
        const long changed = timedOnScratch(state, b, [] { return database::_REPLACESYNONYMS(); });
        state.counters["rows_changed"] = double(changed);
        if (changed != expected)
            state.SkipWithError(("replaced " + std::to_string(changed) + ", counted " + std::to_string(expected)).c_str());
    }
}

void BM_ReplaceByConversionTable(benchmark::State &state)
{
    Bulk &b = env();
    if (!b.scratch) return state.SkipWithError("no scratch database");
    const std::string table = b.base + "convert.dbf";
    if (!fs::exists(table)) {
        xbase::DbfTable::create(table, {{"OLD_NR", 'N', 5, 0}, {"NEW_NR", 'N', 5, 0}, {"NEW_LAYER", 'C', 1, 0}});
        auto t = xbase::DbfTable::open(table, {false, false});
        for (int k = 0; k < 1000; ++k) {
            t->appendBlank();
            t->put("OLD_NR", xbase::Value::number(2 * k + 1, 5));
            t->put("NEW_NR", xbase::Value::number(2 * k + 2, 5));
        }
        t->close();
    }
    for (auto _ : state) {
        const long changed =
            timedOnScratch(state, b, [&] { return database::_REPLACESPECIES(true, 1, 999'999, {}, table); });
        state.counters["rows_changed"] = double(changed);
        if (changed <= 0) state.SkipWithError("nothing was replaced");
    }
}

// The shared database opened read-only: a user who may not edit it.
void openSharedReadOnly(Bulk &b)
{
    b.program->access->nLevel = 3;
    b.open(b.shared);
    b.program->access->nLevel = 0;
}

void BM_Baseline_ScanAltitudeCountry(benchmark::State &state)
{
    Bulk &b = env();
    openSharedReadOnly(b);
    xbase::WorkArea &hab = core::workspace().area("hab");
    const int altitude = hab.fieldIndex("ALTITUDE"), country = hab.fieldIndex("COUNTRY");
    long long checksum = 0;
    for (auto _ : state) {
        hab.setOrder(size_t(0));
        for (hab.goTop(); !hab.eof(); hab.skip())
            checksum += (long long)xbase::Val(hab.fieldValue(altitude).str()).value + hab.fieldValue(country).str()[0];
    }
    benchmark::DoNotOptimize(checksum);
}

void BM_StatisticsAltitudeByCountry(benchmark::State &state)
{
    Bulk &b = env();
    openSharedReadOnly(b);
    for (auto _ : state) {
        const auto rows = database::_STATISTICS({"ALTITUDE", "COUNTRY", 0}, b.meter);
        state.PauseTiming();
        if (!rows || rows->size() != 2 || (*rows)[0].name != "BE" || (*rows)[0].number != 99'999 ||
            (*rows)[1].name != "NL" || (*rows)[1].number != 900'000)
            state.SkipWithError("the counts per country are not BE 99,999 and NL 900,000");
        state.ResumeTiming();
    }
}

// Every species row in relevé order through the tag.
long long walkSpecies()
{
    xbase::WorkArea &abu = core::workspace().area("abu");
    abu.clearScope();
    abu.setOrder("releve_nr");
    const int nr = abu.fieldIndex("RELEVE_NR"), species = abu.fieldIndex("SPECIES_NR");
    long long checksum = 0;
    for (abu.goTop(); !abu.eof(); abu.skip())
        checksum += (long long)abu.fieldValue(nr).num() + (long long)abu.fieldValue(species).num();
    return checksum;
}

void BM_Baseline_WalkSpeciesInReleveOrder(benchmark::State &state)
{
    Bulk &b = env();
    openSharedReadOnly(b);
    long long checksum = 0;
    for (auto _ : state)
        checksum += walkSpecies();
    benchmark::DoNotOptimize(checksum);
}

void BM_StatisticsNumberOfSpecies(benchmark::State &state)
{
    Bulk &b = env();
    openSharedReadOnly(b);
    for (auto _ : state) {
        const auto rows = database::_STATISTICS({"", "", 0}, b.meter);
        if (!rows || rows->size() != 1 || rows->front().number != 999'999) state.SkipWithError("not every relevé counted");
    }
}

// phylogen.dbf of the scratch program's popup folder: a random tree of four branches per node
// and eight levels; each species has the rows of its path's eight prefixes, the whole path first.
void writePhylogeny(Bulk &b)
{
    const std::string path = b.program->access->cPopUpDir + "phylogen.dbf";
    if (fs::exists(path)) return;
    xbase::DbfTable::create(path, {{"SPECIES_NR", 'N', 5, 0}, {"PHYLOGEN", 'C', 20, 0}});
    auto t = xbase::DbfTable::open(path, {false, false});
    std::mt19937 random(7);
    for (int nr = 1; nr <= b.options.species; ++nr) {
        std::string node;
        for (int level = 0; level < 8; ++level)
            node += char('A' + random() % 4);
        for (size_t length = node.size(); length >= 1; --length) {
            t->appendBlank();
            t->put("SPECIES_NR", xbase::Value::number(nr, 5));
            t->put("PHYLOGEN", xbase::Value::character(node.substr(0, length)));
        }
    }
    t->close();
}

void BM_Baseline_WalkSpeciesAndCopyHeader(benchmark::State &state)
{
    Bulk &b = env();
    if (!b.scratch) return state.SkipWithError("no scratch database");
    b.open(b.scratch);
    long long checksum = 0;
    for (auto _ : state) {
        checksum += walkSpecies();
        const std::string to = b.base + "header-copy.dbf";
        fs::remove(to);
        fs::copy_file(b.scratch->path + database::kHeaderTable, to);
        state.PauseTiming();
        fs::remove(to);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(checksum);
}

void BM_MeanPhylogeneticDistance(benchmark::State &state)
{
    Bulk &b = env();
    if (!b.scratch) return state.SkipWithError("no scratch database");
    writePhylogeny(b);
    b.open(b.scratch);
    // The two fields once, outside the timed run.
    xbase::DbStruct structure = core::workspace().area("hab").table().dbStruct();
    if (core::workspace().area("hab").fieldIndex("PHYLO_DIST") < 0) {
        structure.push_back({"PHYLO_DIST", 'N', 6, 2});
        structure.push_back({"PHYLO_STDV", 'N', 6, 2});
        if (!database::EXTENDDBASE(b.scratch, structure, 1)) return state.SkipWithError("the fields were not added");
    }
    for (auto _ : state) {
        if (!timedOnScratch(state, b, [] { return long(exporting::MEANPHYLOGENETICDISTANCE()); }))
            state.SkipWithError("the run failed");
    }
}

void once(benchmark::internal::Benchmark *b)
{
    b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Baseline_CopyFourTablesAndTags)->Apply(once);
BENCHMARK(BM_AppendSharedIntoEmpty)->Apply(once);
BENCHMARK(BM_Baseline_CopySpeciesTableAndTags)->Apply(once);
BENCHMARK(BM_ReplaceSynonyms)->Apply(once);
BENCHMARK(BM_ReplaceByConversionTable)->Apply(once);
BENCHMARK(BM_Baseline_ScanAltitudeCountry)->Apply(once);
BENCHMARK(BM_StatisticsAltitudeByCountry)->Apply(once);
BENCHMARK(BM_Baseline_WalkSpeciesInReleveOrder)->Apply(once);
BENCHMARK(BM_StatisticsNumberOfSpecies)->Apply(once);
BENCHMARK(BM_Baseline_WalkSpeciesAndCopyHeader)->Apply(once);
BENCHMARK(BM_MeanPhylogeneticDistance)->Apply(once);

// The scratch folder goes with the program. The program objects themselves are left to the
// end of the process: the work areas they refer to may be gone by then.
[[maybe_unused]] static const struct Cleanup {
    ~Cleanup()
    {
        if (!bulk_) return;
        std::error_code ec;
        fs::remove_all(bulk_->base, ec);
    }
} cleanup;
