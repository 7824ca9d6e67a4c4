// Filling the computed header columns over generated databases of 10,000 and 100,000
// relevés (30 species rows each, the shared generator) with a generated ecological database of
// three indicator items: the diversity figures and the indicator means, each against the
// yardstick of one walk of the species rows through the "releve_nr" tag plus one pass that
// replaces the same header fields. The columns are added once before the timed runs, so the
// runs measure the fill alone. Each item runs right after its own yardstick, which replaces
// the fields that item fills, and reports its ratio to it ("x_yardstick"). Reports the peak
// resident memory ("peak_rss_mb") and what the run added to it ("run_mb"), which must stay
// flat from the small database to the large one: the fill streams.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "bench_util.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "database/header_columns.h"
#include "gen_bench_db.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace
{

struct QuietMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

const std::vector<std::string> kItems = {"F", "N", "R"};

// ecodbase.dbf and its settings beside the generated list: every species with the three
// items 1-9 from its number.
void writeEcodbase(const std::string &list, int species)
{
    if (std::filesystem::exists(list + "ecodbase.set")) return;
    xbase::DbStruct structure{{"SPECIES_NR", 'N', 5, 0}};
    for (const std::string &item : kItems)
        structure.push_back({item, 'N', 2, 0});
    xbase::DbfTable::create(list + "ecodbase.dbf", structure);
    auto eco = xbase::DbfTable::open(list + "ecodbase.dbf", {false, false});
    for (int nr = 1; nr <= species; ++nr) {
        eco->appendBlank();
        eco->put(0, xbase::Value::number(nr, 5));
        for (size_t i = 0; i < kItems.size(); ++i)
            eco->put(int(i + 1), xbase::Value::number(1 + (nr * (i + 3)) % 9, 2));
    }
    eco->close();
    xbase::Array settings{species::ecoRowValue({"SPECIES_NR", "N", 5, 0, 1, "Species_nr", "", true, false})};
    for (size_t i = 0; i < kItems.size(); ++i)
        settings.push_back(
            species::ecoRowValue({kItems[i], "N", 2, 0, int(i + 2), kItems[i], kItems[i], false, true}));
    core::CDASAVE(list + "ecodbase.set", xbase::Value::array(settings));
}

struct Columns {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    core::ScopedPrompt prompt;
    QuietMeter meter;

    explicit Columns(long releves)
    {
        options.releves = releves;
        options.folder = bench::benchDir() + "columns-" + std::to_string(releves) + "/";
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        program->flora.Set(bench::kBigDbList);
        writeEcodbase(program->access->cFloraDir + bench::kBigDbList + "/", options.species);
        auto entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->aDbfSels = {entry};
        if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the database did not open");
        if (!program->flora.EcoConnect()) throw std::runtime_error("the ecological database did not connect");
        // The columns once, outside the timed runs.
        if (!database::_ADDDIVERSITYINDEXVALUES(meter, {true, true, true, true}, 1, 1) ||
            !database::_EXTRA(meter, indicatorForm(), 1, 1))
            throw std::runtime_error("the columns were not added");
    }
    static database::IndicatorForm indicatorForm()
    {
        database::IndicatorForm form;
        form.method = 3;
        form.chosen = {0, 1, 2};
        return form;
    }
};

std::map<long, std::unique_ptr<Columns>> made;
Columns *columns(benchmark::State &state)
{
    const long releves = long(state.range(0));
    try {
        if (!made.count(releves)) {
            made.clear(); // one database open at a time
            made[releves] = std::make_unique<Columns>(releves);
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
    return made[releves].get();
}

// The fields each item fills, as the yardstick replaces them.
xbase::DbStruct diversityFields()
{
    return database::diversityColumns();
}
xbase::DbStruct indicatorFields()
{
    const database::IndicatorForm form = Columns::indicatorForm();
    xbase::DbStruct fields;
    for (const std::string &item : kItems)
        for (int s = 0; s < 4; ++s)
            if (form.statistics[size_t(s)])
                fields.push_back(database::indicatorColumn(item, 2, 0, s, form.method));
    return fields;
}

// The yardstick's seconds per run, by its fields and the relevés, for the ratio of the item
// measured after it in the same run.
std::map<std::pair<std::string, long>, double> yardsticks;

void report(benchmark::State &state, const std::string &fields, double seconds, long before)
{
    state.counters["peak_rss_mb"] = double(bench::peakRssKb()) / 1024.0;
    // What the run added at its peak to what the open database already held.
    state.counters["run_mb"] = double(bench::peakRssKb() - before) / 1024.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    const double perRun = seconds / double(std::max<int64_t>(1, int64_t(state.iterations())));
    const auto key = std::make_pair(fields, long(state.range(0)));
    if (fields.rfind("yardstick ", 0) == 0)
        yardsticks[{fields.substr(10), long(state.range(0))}] = perRun;
    else if (const auto found = yardsticks.find(key); found != yardsticks.end())
        state.counters["x_yardstick"] = perRun / found->second;
}

double secondsOf(const std::function<bool()> &run)
{
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok ? s : -1;
}

void BM_DiversityColumns(benchmark::State &state)
{
    Columns *c = columns(state);
    if (!c) return;
    bench::resetPeakRss();
    const long before = bench::peakRssKb();
    double total = 0;
    for (auto _ : state) {
        const double s = secondsOf([&] {
            return database::_ADDDIVERSITYINDEXVALUES(c->meter, {true, true, true, true}, 1, state.range(0));
        });
        if (s < 0) state.SkipWithError("the run failed");
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "diversity", total, before);
}

void BM_IndicatorColumns(benchmark::State &state)
{
    Columns *c = columns(state);
    if (!c) return;
    bench::resetPeakRss();
    const long before = bench::peakRssKb();
    double total = 0;
    for (auto _ : state) {
        const double s = secondsOf(
            [&] { return database::_EXTRA(c->meter, Columns::indicatorForm(), 1, state.range(0)); });
        if (s < 0) state.SkipWithError("the run failed");
        state.SetIterationTime(s);
        total += s;
    }
    report(state, "indicator", total, before);
}

// The yardstick: every relevé's species rows read through the tag, then the fields the item
// fills replaced in one pass under the file lock.
void walkAndReplace(benchmark::State &state, const std::string &name, const xbase::DbStruct &fields)
{
    Columns *c = columns(state);
    if (!c) return;
    xbase::WorkArea &hab = core::workspace().area("hab");
    xbase::WorkArea &abu = core::workspace().area("abu");
    bench::resetPeakRss();
    const long before = bench::peakRssKb();
    long long checksum = 0;
    double total = 0;
    for (auto _ : state) {
        const double s = secondsOf([&] {
            abu.setOrder("releve_nr");
            const int nr = hab.fieldIndex("RELEVE_NR"), abuNr = abu.fieldIndex("RELEVE_NR"),
                      species = abu.fieldIndex("SPECIES_NR"), code = abu.fieldIndex("COVER_CODE");
            for (hab.goTop(); !hab.eof(); hab.skip()) {
                const double number = hab.fieldValue(nr).num();
                if (!abu.seek(xbase::Value::character(xbase::Str(number, 6, 0)))) continue;
                for (; !abu.eof() && abu.fieldValue(abuNr).num() == number; abu.skip())
                    checksum += long(abu.fieldValue(species).num()) + long(abu.table().raw(code).size());
            }
            if (!core::NETLOCK(hab, core::kLockFile)) return false;
            for (hab.goTop(); !hab.eof(); hab.skip())
                for (const xbase::FieldDef &f : fields)
                    hab.replace(f.name, xbase::Value::number(double(checksum % 7), f.width, f.decimals));
            hab.commit();
            hab.unlock();
            return true;
        });
        if (s < 0) state.SkipWithError("no lock");
        state.SetIterationTime(s);
        total += s;
    }
    benchmark::DoNotOptimize(checksum);
    report(state, "yardstick " + name, total, before);
}

void BM_WalkAndReplaceDiversity(benchmark::State &state)
{
    walkAndReplace(state, "diversity", diversityFields());
}
void BM_WalkAndReplaceIndicator(benchmark::State &state)
{
    walkAndReplace(state, "indicator", indicatorFields());
}

// Each item right after its yardstick on the same database.
void twoRuns(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
}
BENCHMARK(BM_WalkAndReplaceDiversity)->Arg(10000)->Apply(twoRuns);
BENCHMARK(BM_DiversityColumns)->Arg(10000)->Apply(twoRuns);
BENCHMARK(BM_WalkAndReplaceIndicator)->Arg(10000)->Apply(twoRuns);
BENCHMARK(BM_IndicatorColumns)->Arg(10000)->Apply(twoRuns);
BENCHMARK(BM_WalkAndReplaceDiversity)->Arg(100000)->Apply(twoRuns);
BENCHMARK(BM_DiversityColumns)->Arg(100000)->Apply(twoRuns);
BENCHMARK(BM_WalkAndReplaceIndicator)->Arg(100000)->Apply(twoRuns);
BENCHMARK(BM_IndicatorColumns)->Arg(100000)->Apply(twoRuns);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The database closes before the program's own state goes.
    made.clear();
    return 0;
}
