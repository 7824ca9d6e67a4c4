// The database folder: table structures and tags from the dictionary, the folder check and
// the settings file.
#include "database/dbfolder_env.h"

#include "core/arrayfile.h"
#include "database/dbfolder.h"

namespace
{

using namespace dbfolder_test;

std::vector<std::string> names(const xbase::DbStruct &s)
{
    std::vector<std::string> out;
    for (const auto &f : s)
        out.push_back(f.name);
    return out;
}

TEST(DbFolder, StructuresFollowTheDictionary)
{
    DbEnv t;
    // Extended fields after the basic 36 header fields and after LAYER.
    t.dictionary.dic.insert(t.dictionary.dic.begin() + 2 + 36, {2, "PH", 'N', 5, 2});
    // Two entries precede the header rows, and PH has already made those 37, so 2 + 37 + 4 passes
    // the four species fields and puts SOCIAB right behind LAYER. The offset counts PH, so this
    // insertion must come after the one above.
    t.dictionary.dic.insert(t.dictionary.dic.begin() + 2 + 37 + 4, {3, "SOCIAB", 'C', 1});
    // The changed entries reach the code under test only through the file, so they are written
    // first and then loaded; the structures asked for below come from that load.
    t.dictionary.write(t.popup());
    ASSERT_TRUE(t.load());

    // With false the extended PH is left out and the 36 basic fields remain; with true it follows
    // REMARKS at index 36.
    EXPECT_EQ(database::habStruct(false).size(), 36u);
    const xbase::DbStruct header = database::habStruct(true);
    ASSERT_EQ(header.size(), 37u);
    EXPECT_EQ(header[0], (xbase::FieldDef{"RELEVE_NR", 'N', 6, 0}));
    EXPECT_EQ(header[5].name, "COVERSCALE");
    EXPECT_EQ(header[35], (xbase::FieldDef{"REMARKS", 'C', 56, 0}));
    EXPECT_EQ(header[36], (xbase::FieldDef{"PH", 'N', 5, 2}));
    EXPECT_EQ(names(database::abuStruct(false)),
              (std::vector<std::string>{"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER"}));
    EXPECT_EQ(names(database::abuStruct(true)),
              (std::vector<std::string>{"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER", "SOCIAB"}));
    EXPECT_EQ(database::remStruct(),
              (xbase::DbStruct{{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}}));
}

TEST(DbFolder, TagsAndTheirKeys)
{
    struct Case {
        database::DbTable table;
        bool layers;
        std::vector<std::pair<std::string, std::string>> tags;
    };
    // Only the species_nr key depends on the layers flag. The releve_nr key of the species table
    // keeps its layer part either way, so releve 1, species 101, layer 2 has the key "     1
    // 1012".
    const std::vector<Case> cases = {
        {database::DbTable::Header, true, {{"releve_nr", "str(releve_nr, 6)"}}},
        {database::DbTable::Species,
         true,
         {{"releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)"},
          {"species_nr", "str(species_nr, 5) + str(layer, 1)"}}},
        {database::DbTable::Species,
         false,
         {{"releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)"},
          {"species_nr", "str(species_nr, 5)"}}},
        {database::DbTable::Remarks, true, {{"releve_nr", "str(releve_nr, 6)"}}},
    };
    for (const Case &c : cases) {
        const auto tags = database::tableTags(c.table, c.layers);
        ASSERT_EQ(tags.size(), c.tags.size());
        for (size_t i = 0; i < tags.size(); ++i) {
            EXPECT_EQ(tags[i].tag, c.tags[i].first);
            EXPECT_EQ(tags[i].key, c.tags[i].second);
            EXPECT_EQ(tags[i].forText, "! Deleted()");
        }
    }
}

TEST(DbFolder, TablesOpenWithTheirTagsBuilt)
{
    DbEnv t;
    ASSERT_TRUE(t.loaded);
    // The releves are given as 3, 1, 2, so finding 1 at the top below needs the RELEVE_NR order
    // and not merely the order given.
    const std::string folder = t.makeDb("tags", {{3}, {1}, {2}});
    ASSERT_TRUE(t.openTables(folder));
    xbase::WorkArea &hab = core::workspace().area("hab");
    EXPECT_EQ(hab.orderName(1), "RELEVE_NR");
    hab.goTop();
    EXPECT_EQ(hab.get("RELEVE_NR").num(), 1);
    EXPECT_EQ(core::workspace().area("abu").orderCount(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder + "remarks.cdx"));
}

TEST(DbFolder, DatabaseNeedsAllThreeTablesWhateverTheirCase)
{
    DbEnv t;
    const std::string folder = t.makeDb("three");
    EXPECT_TRUE(database::isDatabaseFolder(folder));
    // Where file names are case-sensitive, the lower-case name no longer exists after this, so
    // both checks below need a lookup that ignores case, and dbFile has to return the spelling on
    // disk.
    std::filesystem::rename(folder + "pwhabita.dbf", folder + "PWHABITA.DBF");
    EXPECT_TRUE(database::isDatabaseFolder(folder));
    EXPECT_EQ(database::dbFile(folder, "pwhabita.dbf"), folder + "PWHABITA.DBF");
    std::filesystem::remove(folder + "remarks.dbf");
    EXPECT_FALSE(database::isDatabaseFolder(folder));
}

TEST(DbFolder, SettingsOfFourElementsHaveTheDefaultDictionary)
{
    DbEnv t;
    const std::string folder = t.makeDb("four");
    // The fifth element, the dictionary name, is left out by nullopt and has to be read back as an
    // empty string.
    global_test::GlobalEnv::writeSettings(
        folder, global_test::GlobalEnv::settingsArray("Heukels", 10, 99, 10, 12, "Nl", std::nullopt));
    const auto settings = database::readDbSettings(folder);
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, (core::DbSettings{"Heukels", {10, 99}, {10, 12}, "Nl", ""}));
    std::filesystem::remove(folder + "pwdesk.set");
    EXPECT_FALSE(database::readDbSettings(folder));
}

TEST(DbFolder, FileSetFoundWithItsSpelling)
{
    DbEnv t;
    const std::string folder = t.makeDb("set");
    std::ofstream(folder + "PWADMIN.DBF") << "x";
    // other.dbf shares the extension but is not part of the set, so matching on .dbf alone would
    // fail the second check.
    std::ofstream(folder + "other.dbf") << "x";
    const auto files = database::databaseFilesIn(folder);
    EXPECT_NE(std::find(files.begin(), files.end(), folder + "PWADMIN.DBF"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), folder + "other.dbf"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), folder + "pwdesk.set"), files.end());
}

} // namespace
