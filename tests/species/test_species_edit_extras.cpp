// The editor module's functions that nothing calls: the reduced name parser, the name before
// its rank word, the shortener with rank abbreviations, the unique species code, the genus
// code table and the exclusive reopening of the list.
#include <gtest/gtest.h>

#include <filesystem>

#include "species/species.h"
#include "species/species_names.h"
#include "test_species_edit_env.h"
#include "xbase/workarea.h"

using namespace species;

TEST(SpeciesEditExtras, ReducedNameParser)
{
    // Rank words shrink to one letter whatever their case, and author names drop out even in
    // mid-name: "VAR. alpina Kneucker forma minor" becomes "v. alpina f. minor". A hybrid mark
    // stays, a leading capital X turning lower case.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"Poa annua L.", "Poa annua"},
        {"Poa annua subsp. alpina (L.) Hiit.", "Poa annua s. alpina"},
        {"Carex flava VAR. alpina Kneucker forma minor", "Carex flava v. alpina f. minor"},
        {"Salix x rubens Schrank", "Salix x rubens"},
        {"X Festulolium loliaceum (Huds.) P. Fourn.", "x Festulolium loliaceum"},
        {"Rubus ssp.", "Rubus s."},
        {"Hieracium", "Hieracium"},
        {"", ""},
    };
    EditEnv env;
    SPECIES species;
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(species.GetSpecName(name), expected) << name;
}

TEST(SpeciesEditExtras, AuteurShortenAndUniqueCode)
{
    const std::vector<std::pair<const char *, const char *>> auteur{
        {"Poa annua ssp. alpina", "Poa annua"},
        {"Carex flava var. alpina = Carex viridula", "Carex flava"},
        {"Rosa canina forma alba", "Rosa canina"},
        {"Poa annua L.", "Poa annua L."},
        // Without a rank word before " = " the whole name comes back, uncut.
        {"Poa supina = Poa annua var. supina", "Poa supina = Poa annua var. supina"},
    };
    for (const auto &[name, expected] : auteur)
        EXPECT_EQ(AUTEUR(name), expected) << name;

    // SHORTEN pads its result to a fixed width, 22 when no length is given, so the expected names
    // are padded too.
    EXPECT_EQ(SHORTEN("Poa annua subsp. alpina"), xbase::PadR("Poa annua s. alpina", 22));
    EXPECT_EQ(SHORTEN("Festuca ovina aggr."), xbase::PadR("Festuca ovina ag.", 22));
    EXPECT_EQ(SHORTEN("Rosa canina forma alba var. x", 56), xbase::PadR("Rosa canina f. alba v. x", 56));
    // With its rank word abbreviated this name still has 32 characters, ten too many, so the
    // result must equal what Shorten makes of the abbreviated name.
    EXPECT_EQ(SHORTEN("Polystichum aculeatum ssp. lobatum", 22),
              Shorten("Polystichum aculeatum s. lobatum", 22));

    EXPECT_EQ(UNIQUESPECCODE("Poa annua", {}), "ANN");
    // With ANN taken, the third place moves on in "annua" from the second n to the u.
    EXPECT_EQ(UNIQUESPECCODE("Poa annua", {"ANN"}), "ANU");
    EXPECT_EQ(UNIQUESPECCODE("Poa annua s. supina", {}), "A-S");
}

TEST(SpeciesEditExtras, GenusCodeTable)
{
    EditEnv env;
    const std::filesystem::path before = std::filesystem::current_path();
    const std::string folder = env.env.root.path() + "work";
    std::filesystem::create_directories(folder);
    // CheckGenus keeps its table in the current directory, which the whole process shares. The
    // checks until it is restored are EXPECTs, since a failing ASSERT would return early and leave
    // later tests in this folder.
    std::filesystem::current_path(folder);
    {
        SPECIES species;
        EXPECT_EQ(species.CheckGenus("Poa"), ""); // no table yet
        // Without an argument CheckGenus acts as a switch: this call makes the table, the last one
        // closes and deletes it.
        species.CheckGenus();
        EXPECT_TRUE(std::filesystem::exists(folder + "/genera.dbf"));
        EXPECT_EQ(species.CheckGenus("Festuca"), "FEST");
        // FEST is taken, so the fourth place gets the next letter of Festulolium, u. Asking for
        // Festuca again returns its stored code.
        EXPECT_EQ(species.CheckGenus("Festulolium"), "FESU");
        EXPECT_EQ(species.CheckGenus("Festuca"), "FEST");
        EXPECT_EQ(species.CheckGenus("Poa"), "POA ");
        EXPECT_EQ(species.CheckGenus("Fest"), "FES!"); // no later letters: characters from 33 on
        species.CheckGenus();
        EXPECT_FALSE(std::filesystem::exists(folder + "/genera.dbf"));
        EXPECT_EQ(core::workspace().find("gen"), nullptr);
    }
    std::filesystem::current_path(before);
}

TEST(SpeciesEditExtras, ImportReopensTheListExclusively)
{
    EditEnv env;
    SPECIES species;
    species.Import();
    xbase::WorkArea &list = env.list();
    EXPECT_FALSE(list.table().shared());
    EXPECT_FALSE(list.table().readOnly());
}
