// The application state the menu reads, gathered from the real program-wide objects and
// work areas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/program_env.h"
#include "mainwin/appstate.h"
#include "mainwin/frame_action.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace
{

// A table of `records` records with one numeric field, opened under `alias`.
void openTable(const std::string &path, const std::string &alias, int records)
{
    xbase::DbfTable::create(path, {{"RELEVE_NR", 'N', 6, 0}});
    xbase::WorkArea &area = core::workspace().open(path, alias);
    for (int i = 0; i < records; ++i) {
        area.appendBlank();
        area.replace("RELEVE_NR", xbase::Value::number(i + 1));
    }
    area.unlock();
}

} // namespace

TEST(MenuState, GatheredFromTheProgram)
{
    ProgramEnv env;
    core::ACCESS &access = env.newAccess();
    access.nLevel = 2;
    access.lEmbargo = false;
    access.cFloraDir = env.root.path() + "flora/";
    core::GLOBAL &global = env.newGlobal();

    // Before anything is open: still starting, nothing open.
    mainwin::AppState s = mainwin::currentAppState();
    EXPECT_TRUE(s.lWait);
    EXPECT_TRUE(mainwin::blocked(s));
    EXPECT_EQ(s.openDatabases, 0);
    EXPECT_FALSE(s.selectionOpen);

    global.lWait = false;
    global.lT_RVersion = true;
    auto entry = std::make_shared<core::DbfEntry>();
    entry->name = "Heide";
    entry->area = "C";
    entry->flora = "Heukels";
    global.aDbfNames = {entry, std::make_shared<core::DbfEntry>()};
    global.aDbfSels = {entry};
    global.aDictDirs = {"", "Qrn"};
    std::filesystem::create_directories(access.cFloraDir + "HEUKELS");
    std::ofstream(access.cFloraDir + "HEUKELS/EcoDbase.dbf") << "x";
    std::ofstream(access.cFloraDir + "HEUKELS/ecodbase.set") << "x";
    std::filesystem::create_directories(access.BaseDir());
    std::ofstream(access.BaseDir() + "wwwjuice.url") << "[InternetShortcut]\nURL=https://example.org/\n";
    openTable(env.root.path() + "selected.dbf", "sel", 3);
    openTable(env.root.path() + "pwhabita.dbf", "hab", 0);

    s = mainwin::currentAppState();
    EXPECT_FALSE(s.lWait);
    EXPECT_EQ(s.busy, 0);
    EXPECT_EQ(s.openDatabases, 1);
    EXPECT_EQ(s.catalogue, 2);
    EXPECT_EQ(s.dictionaries, 2);
    EXPECT_EQ(s.area, "C");
    EXPECT_EQ(s.level, 2);
    EXPECT_FALSE(s.embargo);
    EXPECT_TRUE(s.trEdition);
    EXPECT_TRUE(s.selectionOpen);
    EXPECT_EQ(s.selectionCount, 3);
    EXPECT_FALSE(s.headerHasReleves);
    EXPECT_FALSE(s.qmnLayout);
    EXPECT_TRUE(s.ecodbase);
    EXPECT_TRUE(s.homeJuice);
    EXPECT_FALSE(s.homePlotwise);
    // Area "C" without the embargo right: no selecting in this database.
    EXPECT_FALSE(mainwin::selRight(s));
    EXPECT_TRUE(mainwin::sel(s));
    EXPECT_TRUE(mainwin::buildQuery(s)); // a db and a level below 4

    {
        mainwin::BusyGuard busy;
        EXPECT_TRUE(mainwin::blocked(mainwin::currentAppState()));
    }
    EXPECT_FALSE(mainwin::blocked(mainwin::currentAppState()));

    // The species list's folder without its settings file has no ecological database.
    std::filesystem::remove(access.cFloraDir + "HEUKELS/ecodbase.set");
    EXPECT_FALSE(mainwin::currentAppState().ecodbase);
}
