// What the export benchmarks over the shared database share: a program reading it in place, a
// meter that stays quiet, the selection of relevés 1 ... count kept in its own folder, the
// natural-order scan of a table's records, and the seconds since a start.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_util.h"
#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "gen_bench_db.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"

namespace bench
{

struct QuietMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

// A program over the shared database in place, as a user who is not its manager (the
// manager's opens would write into it), with an output folder of its own in the bench folder.
struct SharedDbReader {
    static constexpr int kNotManager = 1;
    BigDbOptions options;
    std::unique_ptr<BigDbProgram> program;
    core::ScopedPrompt prompt;
    core::DbfEntryPtr entry;
    std::string out;

    explicit SharedDbReader(const std::string &outFolder)
    {
        if (const char *shared = std::getenv("PLOTDESK_BIGDB_DIR")) options.folder = shared;
        generateBigDb(options);
        program = std::make_unique<BigDbProgram>(bigDbFolder(options));
        program->access->nLevel = kNotManager;
        program->global->GetTempDir();
        program->flora.Scan();
        entry = bigDbEntry(options);
        program->global->aDbfNames = {entry};
        // The selection names the database by its folder below the data area.
        program->access->cLocPwDir = bigDbFolder(options) + "data/";
        out = benchDir() + outFolder;
        std::filesystem::create_directories(out);
    }
};

// Every field of the records of relevés 1 ... count in natural order; the relevés lie in
// record order in each table of the shared database. Gives the records read.
inline long long scanRecords(xbase::WorkArea &area, long count, long long &checksum)
{
    area.setOrder(size_t(0));
    const int number = area.fieldIndex("RELEVE_NR");
    const int fields = area.table().fieldCount();
    long long records = 0;
    for (area.goTop(); !area.eof(); area.skip(1)) {
        if (long(area.fieldValue(number).num()) > count) break;
        for (int i = 0; i < fields; ++i) {
            const xbase::Value v = area.fieldValue(i);
            checksum += v.isString() ? (long long)v.str().size() : (long long)v.isNumber();
        }
        ++records;
    }
    return records;
}

inline double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The yardstick of the exports that read whole relevés: every field of the records of relevés
// 1 ... state.range(0) in the shared database's `tables`, each in a work area of its own
// without its tags (natural order).
inline void scanReleveTables(benchmark::State &state, const core::DbfEntryPtr &entry,
                             std::initializer_list<const char *> tables)
{
    const long count = long(state.range(0));
    std::vector<std::string> aliases;
    for (const char *table : tables) {
        const std::string alias = std::string("scan_") + table;
        if (!core::_OPENDBASE(entry->path + table, alias, true, true, true))
            throw std::runtime_error(std::string("no table ") + table);
        aliases.push_back(alias);
    }
    long long records = 0, checksum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        records = 0;
        for (const std::string &alias : aliases)
            records += scanRecords(core::workspace().area(alias), count, checksum);
        state.SetIterationTime(secondsSince(t0));
    }
    benchmark::DoNotOptimize(checksum);
    for (const std::string &alias : aliases)
        core::workspace().close(alias);
    state.counters["records"] = double(records);
}

// selected.dbf of relevés 1 ... count of the shared database in `folder` (made once), open as
// "sel" with its tags in relevé order.
inline void openBigDbSelection(const std::string &folder, long count)
{
    core::workspace().close("sel");
    const std::string dbf = folder + "selected.dbf";
    if (!std::filesystem::exists(folder + "selected.cdx")) {
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(
            dbf, {{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 100, 0}, {"FOLDER", 'C', 100, 0}});
        auto t = xbase::DbfTable::open(dbf, {false, false});
        for (long n = 1; n <= count; ++n) {
            t->appendBlank();
            t->put(0, xbase::Value::number(double(n), 6));
            t->put(1, xbase::Value::character(kBigDbName));
        }
        t->close();
    }
    core::IndexDefinition all, dbs;
    all.tag = "all_fields";
    all.key = "Str(releve_nr, 6, 0)+folder+database";
    dbs.tag = "databases";
    dbs.key = "folder+database";
    dbs.unique = true;
    if (!core::OPENDBASE(dbf, "sel", true, false, false, {all, dbs}))
        throw std::runtime_error("no selection");
    core::workspace().area("sel").setOrder("all_fields");
}

} // namespace bench
