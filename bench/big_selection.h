// The selection of the first relevés of the shared benchmark database, as the export
// benchmarks walk it, and a meter that shows nothing.
#pragma once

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

// selected.dbf of relevés 1 ... count of the benchmark database, kept between runs in the
// folder `name` + "_" + count of the benchmark folder, open as "sel" with its two tags in
// the order the export walk uses.
inline void selectFirstReleves(long count, const std::string &name)
{
    core::workspace().close("sel");
    const std::string folder = benchDir() + name + "_" + std::to_string(count) + "/";
    const std::string table = folder + "selected.dbf";
    if (!std::filesystem::exists(folder + "selected.cdx")) {
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(
            table, {{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 100, 0}, {"FOLDER", 'C', 100, 0}});
        auto rows = xbase::DbfTable::open(table, {false, false});
        for (long nr = 1; nr <= count; ++nr) {
            rows->appendBlank();
            rows->put(0, xbase::Value::number(double(nr), 6));
            rows->put(1, xbase::Value::character(kBigDbName));
        }
        rows->close();
    }
    core::IndexDefinition all, databases;
    all.tag = "all_fields";
    all.key = "Str(releve_nr, 6, 0)+folder+database";
    databases.tag = "databases";
    databases.key = "folder+database";
    databases.unique = true;
    if (!core::OPENDBASE(table, "sel", true, false, false, {all, databases}))
        throw std::runtime_error("no selection");
    core::workspace().area("sel").setOrder("all_fields");
}

struct QuietMeter : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

} // namespace bench
