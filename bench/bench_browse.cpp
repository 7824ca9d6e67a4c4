// The header browse over the shared benchmark database (gen_bench_db.h: 999,999 relevés,
// about 30 million species rows), offscreen, every measure warm:
//   open the database and show the first screen      target < 1 s
//   jump to the last row                              target < 50 ms
//   scroll one page                                   target < 16 ms
//   switch the sort to a tag already built, shown     target < 100 ms
//   species child refresh on a row change             target < 5 ms
//   the same after another process appended a species row, and after the user's own
//   species edit (the species tag changed under the child)  target < 5 ms
//   open and first screen with the files evicted from the page cache  target < 1 s
//   peak memory of the browse                         target < 200 MB (browse_MB: the peak
//                                                     above the program before the open)
// and, for the record, the build of a new temporary sort tag over all relevés.
// The database is made first when missing (PLOTDESK_BENCH_DIR, about 2 GB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QTableView>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_util.h"
#include "gen_bench_db.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

std::string scratch;

void prepareEnvironment()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "plotdesk-bench-browse-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    scratch = pattern + "/";
    for (const char *folder : {"home", "config", "tmp", "runtime"})
        std::filesystem::create_directories(scratch + folder);
    setenv("HOME", (scratch + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch + "runtime").c_str(), 1);
    setenv("TMPDIR", (scratch + "tmp").c_str(), 1);
    std::filesystem::permissions(scratch + "runtime", std::filesystem::perms::owner_all);
}

// The program over the generated database with one MDI area for the windows.
struct Browsing {
    bench::BigDbOptions options;
    std::unique_ptr<bench::BigDbProgram> program;
    QMdiArea mdi;

    Browsing()
    {
        bench::generateBigDb(options);
        program = std::make_unique<bench::BigDbProgram>(bench::bigDbFolder(options));
        program->global->GetTempDir();
        program->flora.Scan();
        mdi.resize(1400, 900);
        mdi.show();
    }
    ~Browsing() { close(); }

    mainwin::BROWSE *open()
    {
        auto entry = bench::bigDbEntry(options);
        program->global->aDbfNames = {entry};
        program->global->aDbfSels = {entry};
        if (!database::_OPENDATABASE(entry)) return nullptr;
        mainwin::BROWSE *b = mainwin::WBROWSE();
        b->OpenHab(&mdi);
        shown(b);
        return b;
    }
    void close()
    {
        if (mainwin::BROWSE *b = mainwin::OBROWSE()) b->end();
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // The screen painted: the view's visible rows read and drawn.
    static void shown(mainwin::BROWSE *b)
    {
        if (b && b->oBrwHab) b->oBrwHab->viewport()->repaint();
        QApplication::processEvents();
    }
};

Browsing *browsing = nullptr;
Browsing &env()
{
    if (!browsing) browsing = new Browsing;
    return *browsing;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OpenAndFirstScreen(benchmark::State &state)
{
    Browsing &e = env();
    e.close();
    if (!e.open()) return state.SkipWithError("the database did not open"); // warms the files
    e.close();
    bench::resetPeakRss();
    const long baseline = bench::peakRssKb(); // the program without a database open
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        mainwin::BROWSE *b = e.open();
        state.SetIterationTime(seconds(t0));
        if (!b) return state.SkipWithError("the database did not open");
        state.PauseTiming();
        e.close();
        state.ResumeTiming();
    }
    mainwin::BROWSE *b = e.open();
    state.counters["rows"] = b ? double(b->model()->rowCount()) : 0;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
    state.counters["browse_MB"] = double(bench::peakRssKb() - baseline) / 1024.0;
}
BENCHMARK(BM_OpenAndFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

mainwin::BROWSE *opened(benchmark::State &state)
{
    mainwin::BROWSE *b = mainwin::OBROWSE();
    if (!b) b = env().open();
    if (!b) state.SkipWithError("the database did not open");
    return b;
}

void BM_JumpToLastRow(benchmark::State &state)
{
    mainwin::BROWSE *b = opened(state);
    if (!b) return;
    for (auto _ : state) {
        state.PauseTiming();
        b->KeyDown(mainwin::kKeyCtrlPgUp);
        Browsing::shown(b);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        b->KeyDown(mainwin::kKeyCtrlPgDn);
        Browsing::shown(b);
        state.SetIterationTime(seconds(t0));
    }
    state.counters["row"] = double(b->oBrwHab->currentIndex().row() + 1);
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_JumpToLastRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ScrollOnePage(benchmark::State &state)
{
    mainwin::BROWSE *b = opened(state);
    if (!b) return;
    b->KeyDown(mainwin::kKeyCtrlPgUp);
    Browsing::shown(b);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        b->KeyDown(mainwin::kKeyPgDn);
        Browsing::shown(b);
        state.SetIterationTime(seconds(t0));
    }
    state.counters["row"] = double(b->oBrwHab->currentIndex().row() + 1);
    state.counters["cached_rows"] = double(b->model()->cachedRows());
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_ScrollOnePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// A row change to a random relevé, timed; `before` runs untimed first with that relevé (a
// change of the species table, say).
void rowChanges(benchmark::State &state, const std::function<bool(long releve)> &before)
{
    mainwin::BROWSE *b = opened(state);
    if (!b) return;
    std::mt19937 random(5);
    const int rows = b->model()->rowCount();
    xbase::WorkArea &hab = core::workspace().area("hab");
    for (auto _ : state) {
        state.PauseTiming();
        hab.goToKeyNo(1 + random() % uint32_t(rows));
        if (before && !before(long(hab.get("RELEVE_NR").num())))
            return state.SkipWithError("the change failed");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        b->rowChanged();
        QApplication::processEvents();
        state.SetIterationTime(seconds(t0));
    }
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}

void BM_SpeciesChildOnRowChange(benchmark::State &state)
{
    rowChanges(state, {});
}
BENCHMARK(BM_SpeciesChildOnRowChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Drops the database's files from the page cache, so the next open reads them from the disk.
void evict(const std::string &folder)
{
    for (const auto &file : std::filesystem::directory_iterator(folder)) {
        const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void BM_OpenAndFirstScreenCold(benchmark::State &state)
{
    Browsing &e = env();
    const std::string folder = bench::bigDbEntry(e.options)->path;
    for (auto _ : state) {
        state.PauseTiming();
        e.close();
        evict(folder);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        mainwin::BROWSE *b = e.open();
        state.SetIterationTime(seconds(t0));
        if (!b) return state.SkipWithError("the database did not open");
    }
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_OpenAndFirstScreenCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One species row appended for `releve` through the species table's own index: by another
// process (a child with a workspace of its own), or by this one in its work area "abu".
bool appendSpecies(xbase::WorkArea &abu, long releve, long species)
{
    if (!abu.lockFile()) return false;
    abu.appendBlank();
    abu.replace("RELEVE_NR", xbase::Value::number(double(releve), 6));
    abu.replace("SPECIES_NR", xbase::Value::number(double(species), 5));
    abu.replace("COVER_CODE", xbase::Value::character("1"));
    abu.unlock();
    return true;
}
// The other process is this program started again with kAppendArgument (posix_spawn: a fork
// would leave this one's pages copy-on-write, and the timed step would pay for that).
constexpr const char *kAppendArgument = "--append-species-row";

bool appendSpeciesRow(const std::string &folder, long releve)
{
    try {
        xbase::Workspace ws;
        xbase::WorkArea &abu = ws.open(folder + "pwabund.dbf", "abu", {true, false});
        abu.addIndex(folder + "pwabund.cdx");
        return appendSpecies(abu, releve, 1);
    } catch (...) {
        return false;
    }
}

bool appendSpeciesElsewhere(const std::string &folder, long releve)
{
    const std::string number = std::to_string(releve);
    char *args[] = {const_cast<char *>("bench_browse"), const_cast<char *>(kAppendArgument),
                    const_cast<char *>(folder.c_str()), const_cast<char *>(number.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_SpeciesChildAfterOtherAppend(benchmark::State &state)
{
    const std::string folder = bench::bigDbEntry(env().options)->path;
    rowChanges(state, [&](long releve) { return appendSpeciesElsewhere(folder, releve); });
}
BENCHMARK(BM_SpeciesChildAfterOtherAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_SpeciesChildAfterOwnEdit(benchmark::State &state)
{
    rowChanges(state, [](long releve) { return appendSpecies(core::workspace().area("abu"), releve, 2); });
}
BENCHMARK(BM_SpeciesChildAfterOwnEdit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Builds the temporary sort tag once (reported), then switches between it (already built,
// put back as after closing and opening the database) and the database's own order.
void BM_BuildTemporarySortTag(benchmark::State &state)
{
    mainwin::BROWSE *b = opened(state);
    if (!b) return;
    for (auto _ : state) {
        state.PauseTiming();
        mainwin::SORTHEADER(1);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        mainwin::SORTHEADER(3); // the third field of the browse form
        Browsing::shown(b);
        state.SetIterationTime(seconds(t0));
    }
    state.counters["tag"] = b->tagInForce() == "order" ? 1 : 0;
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_BuildTemporarySortTag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SwitchToBuiltSortTag(benchmark::State &state)
{
    mainwin::BROWSE *b = opened(state);
    if (!b) return;
    if (b->tagInForce() != "order") mainwin::SORTHEADER(3);
    const std::any sorted = b->filter();
    const int position = b->sortOrder();
    bool toOrder = false;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (toOrder) {
            b->restoreFilter(sorted, position);
            b->RestFilter();
        } else {
            mainwin::SORTHEADER(1);
        }
        Browsing::shown(b);
        state.SetIterationTime(seconds(t0));
        toOrder = !toOrder;
    }
    state.counters["peak_rss_MB"] = double(bench::peakRssKb()) / 1024.0;
}
BENCHMARK(BM_SwitchToBuiltSortTag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == kAppendArgument)
        return appendSpeciesRow(argv[2], std::strtol(argv[3], nullptr, 10)) ? 0 : 1;
    prepareEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete browsing;
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
