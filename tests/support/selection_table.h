// The selection table of the local data folder as the main window keeps it: selected.dbf with
// the entries {relevé number, database}, opened as "sel" with its two tags in "all_fields"
// order at the first entry.
#pragma once

#include "core/dbfaccess.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support
{

inline bool openSelection(const std::string &folder, const std::vector<std::pair<long, std::string>> &entries)
{
    core::workspace().close("sel");
    const std::string dbf = folder + "selected.dbf";
    std::filesystem::remove(dbf);
    std::filesystem::remove(folder + "selected.cdx");
    xbase::DbfTable::create(dbf,
                            {{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 100, 0}, {"FOLDER", 'C', 100, 0}});
    core::IndexDefinition all, dbs;
    all.tag = "all_fields";
    all.key = "Str(releve_nr, 6, 0)+folder+database";
    dbs.tag = "databases";
    dbs.key = "folder+database";
    dbs.unique = true;
    if (!core::OPENDBASE(dbf, "sel", true, false, false, {all, dbs})) return false;
    xbase::WorkArea &sel = core::workspace().area("sel");
    for (const auto &[nr, db] : entries) {
        sel.appendBlank();
        sel.replace("RELEVE_NR", xbase::Value::number(double(nr), 6));
        sel.replace("DATABASE", xbase::Value::character(db));
    }
    sel.commit();
    sel.setOrder("all_fields");
    sel.goTop();
    return true;
}

} // namespace test_support
