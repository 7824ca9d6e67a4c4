// The edit right asked with a catalogue entry, or for the first open database by default.
#include <gtest/gtest.h>

#include "program_env.h"

TEST(AccessAllowEditEntry, EntryOrFirstOpenDatabase)
{
    ProgramEnv env;
    core::ACCESS &a = env.newAccess();
    core::GLOBAL &g = env.newGlobal();
    a.nLevel = 2;
    a.cUserDbf = "HEATH";
    auto heath = std::make_shared<core::DbfEntry>();
    heath->name = "Heath";
    auto dunes = std::make_shared<core::DbfEntry>();
    dunes->name = "Dunes";

    EXPECT_TRUE(a.AllowEdit(heath.get()));
    EXPECT_FALSE(a.AllowEdit(dunes.get()));
    // Nothing open: a level-2 user has no database of its own to change.
    EXPECT_FALSE(a.AllowEdit());
    g.aDbfSels = {dunes, heath};
    EXPECT_FALSE(a.AllowEdit()); // the first open database decides
    g.aDbfSels = {heath};
    EXPECT_TRUE(a.AllowEdit());
    a.nLevel = 1;
    g.aDbfSels = {dunes};
    EXPECT_TRUE(a.AllowEdit());
}
