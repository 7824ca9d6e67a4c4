// Opening a database, scanning the catalogue and opening the provenance table each recover
// the table swaps a crash cut short; beside another instance's swap still running they must
// keep their hands off it. The other instance is held before each step of its swap while
// this one does its part; afterwards the header table is the old one or the new one,
// complete, new exactly when the other instance's swap says so.
#include <gtest/gtest.h>

#include <filesystem>

#include "paused_swap.h"

#include "core/table_swap.h"
#include "core/test_global_env.h"
#include "database/dbcommands.h"
#include "database/opendb.h"
#include "database/tadmin.h"

namespace
{

namespace fs = std::filesystem;

std::vector<long> releves(const std::string &table)
{
    std::vector<long> numbers;
    auto t = xbase::DbfTable::open(table, {true, true});
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        numbers.push_back(long(t->number(t->fieldIndex("RELEVE_NR"))));
    }
    return numbers;
}

struct Recovery {
    const char *name;
    std::function<void(global_test::GlobalEnv &, const core::DbfEntryPtr &)> run;
};

TEST(SwapRecovery, LeavesASwapInProgressAlone)
{
    const Recovery recoveries[] = {
        {"opening the database",
         [](global_test::GlobalEnv &, const core::DbfEntryPtr &entry) {
             database::_OPENDATABASE(entry, false);
             database::CLOSEDATABASE(true);
         }},
        {"scanning the catalogue",
         [](global_test::GlobalEnv &env, const core::DbfEntryPtr &) { env.g().ReadDatabases(); }},
        {"opening the provenance table",
         [](global_test::GlobalEnv &, const core::DbfEntryPtr &entry) {
             database::TADMIN admin;
             if (admin.Open(entry, true, false)) admin.Close();
         }},
    };
    for (const Recovery &recovery : recoveries) {
        SCOPED_TRACE(recovery.name);
        global_test::GlobalEnv env;
        const std::string folder = env.makeDatabase("veg", {{17}, {3}, {99}});
        const auto entry = std::make_shared<core::DbfEntry>();
        entry->name = "Veg";
        entry->path = folder;
        const std::string table = folder + "pwhabita.dbf", work = folder + "__habita.dbf";
        const std::vector<long> before = {17, 3, 99}, after = {17, 3, 99, 500};
        const int steps = paused_swap::eachStep(
            [&] {
                for (const auto &f : fs::directory_iterator(folder))
                    fs::remove(f.path());
                env.makeDatabase("veg", {{17}, {3}, {99}});
                fs::copy_file(table, work);
                auto copy = xbase::DbfTable::open(work, {false, false});
                copy->appendBlank();
                copy->put("RELEVE_NR", xbase::Value::number(500, 6));
                copy->close();
            },
            [&] { return core::swapTables(table, work); }, [&] { recovery.run(env, entry); },
            [&](bool swapped) {
                EXPECT_EQ(releves(table), swapped ? after : before);
                EXPECT_TRUE(core::swapJournals(folder).empty());
                EXPECT_EQ(fs::exists(work), !swapped);
            });
        EXPECT_GE(steps, 4);
    }
}

} // namespace
