// Loading a dictionary as start-up and every change of dictionary do: the shipped default
// dictionary, and a dictionary whose syntaxa list holds a national list's 100,000 rows
// (files.dbf, dbasedic.dbf and every popup list read, indexes current, rules compiled).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_program.h"
#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "xbase/dbf_table.h"

namespace
{

// The default dictionary made from the shipped sources, with `rows` syntaxa added.
std::string popupFolder(long rows)
{
    const std::string folder = bench::benchDir() + "dict-" + std::to_string(rows) + "/";
    if (!std::filesystem::exists(folder + "done")) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!core::installDefaultDictionary(folder, core::shippedPopupSources()))
            throw std::runtime_error("no default dictionary in " + folder);
        if (rows > 0) {
            auto table = xbase::DbfTable::open(folder + "syntaxa.dbf", {false, false});
            for (long r = 1; r <= rows; ++r) {
                table->appendBlank();
                const std::string code = std::to_string(1000000 + r);
                table->put(0, xbase::Value::character(code));
                table->put(1, xbase::Value::character("Syntaxon number " + code));
            }
            table->close();
        }
        std::ofstream(folder + "done") << "";
    }
    return folder;
}

struct State : bench::ProgramObjects {
    explicit State(const std::string &popup) { access->cPopUpDir = popup; }
};

void BM_LoadDictionary(benchmark::State &state)
{
    State s(popupFolder(state.range(0)));
    bench::resetPeakRss();
    for (auto _ : state) {
        s.global->aDict.clear();
        s.global->aFiles.clear();
        s.global->aHelpLst.clear();
        if (!core::loadPopupLists(*s.global)) state.SkipWithError("the dictionary did not load");
    }
    state.counters["syntaxa"] = double(s.global->aHelpLst.at(4).size());
    state.counters["peak_kB"] = double(bench::peakRssKb());
}
BENCHMARK(BM_LoadDictionary)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
