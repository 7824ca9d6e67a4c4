// The catalogue scan at start-up over generated data folders: many databases whose
// pwdesk.set is current (the usual start), the same databases with every pwdesk.set older
// than its header table (each header table opened and read at both ends), and one database
// whose large header table must be read for its first and last relevé.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_program.h"
#include "core/access.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "xbase/dbf_table.h"

namespace
{

const xbase::DbStruct kHeader = {
    {"RELEVE_NR", 'N', 6, 0}, {"COVERSCALE", 'C', 2, 0}, {"AUTHOR", 'C', 40, 0}, {"REMARKS", 'C', 56, 0}};

void makeDatabase(const std::string &folder, long records)
{
    std::filesystem::create_directories(folder);
    xbase::DbfTable::create(folder + "pwhabita.dbf", kHeader);
    if (records > 0) {
        auto table = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        for (long r = 1; r <= records; ++r) {
            table->appendBlank();
            table->put(0, xbase::Value::number(double(r), 6));
        }
        table->close();
    }
    xbase::DbfTable::create(folder + "pwabund.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}});
    xbase::DbfTable::create(folder + "remarks.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});
    core::writeDbSettings(folder, {"Floraned", {0, 0}, {1, records}, "Nl", ""});
}

// The data area of `count` databases (in groups of 50), generated once per size.
std::string dataArea(long count)
{
    const std::string root = bench::benchDir() + "catalogue-" + std::to_string(count) + "/";
    if (!std::filesystem::exists(root + "done")) {
        std::filesystem::remove_all(root);
        for (long i = 0; i < count; ++i)
            makeDatabase(root + "group" + std::to_string(i / 50) + "/db" + std::to_string(i) + "/", 20);
        std::ofstream(root + "done") << "";
    }
    return root;
}

void setAge(const std::string &path, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct State : bench::ProgramObjects {
    explicit State(const std::string &root) { access->cLocPwDir = access->cRemPwDir = root; }
};

void BM_ScanCurrentSettings(benchmark::State &state)
{
    State s(dataArea(state.range(0)));
    for (auto _ : state) {
        s.global->ReadDatabases();
        benchmark::DoNotOptimize(s.global->aDbfNames.size());
    }
    state.counters["databases"] = double(s.global->aDbfNames.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanCurrentSettings)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Every pwdesk.set older than its table: each header table is opened, read and the file written.
void BM_ScanStaleSettings(benchmark::State &state)
{
    const std::string root = dataArea(state.range(0));
    State s(root);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename() == "pwdesk.set") setAge(entry.path().string(), 1000000000);
        state.ResumeTiming();
        s.global->ReadDatabases();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScanStaleSettings)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// One database of a national data bank: 999,999 header records (RELEVE_NR is N 6) read at both ends.
void BM_ScanLargeHeaderTable(benchmark::State &state)
{
    const std::string root = bench::benchDir() + "catalogue-large/";
    if (!std::filesystem::exists(root + "done")) {
        std::filesystem::remove_all(root);
        makeDatabase(root + "Databank/", 999999);
        std::ofstream(root + "done") << "";
    }
    State s(root);
    for (auto _ : state) {
        state.PauseTiming();
        setAge(root + "Databank/pwdesk.set", 1000000000);
        state.ResumeTiming();
        s.global->ReadDatabases();
    }
    state.counters["last"] = double(s.global->aDbfNames.at(0)->found.high);
}
BENCHMARK(BM_ScanLargeHeaderTable)->Unit(benchmark::kMillisecond);

} // namespace
