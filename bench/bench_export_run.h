// What the export benchmarks over the shared database share: a meter that stays quiet, the
// selection of relevés 1 ... count kept in its own folder, and the seconds since a start.
#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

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

inline double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
