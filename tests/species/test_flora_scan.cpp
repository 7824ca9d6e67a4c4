// Scan: which folders are lists, their order and names, the current list it chooses, the
// message-bar texts and the recently-used list, and the end of the run without any list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "paused_swap.h"

#include "core/errors.h"
#include "core/globals.h"
#include "core/table_swap.h"
#include "platform/profile_file.h"
#include "test_flora_env.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace
{

struct RecordingMru : species::MruSpecies {
    RecordingMru() { species::installMruSpecies(this); }
    ~RecordingMru() override { species::installMruSpecies(nullptr); }
    std::vector<std::string> saved;
    int cleared = 0;
    void clear() override { ++cleared; }
    void save(const std::string &item) override { saved.push_back(item); }
};

struct RecordingStatus {
    RecordingStatus()
    {
        species::setStatusHandler([this](const std::string &text) { texts.push_back(text); });
    }
    ~RecordingStatus() { species::setStatusHandler({}); }
    std::vector<std::string> texts;
};

} // namespace

TEST(FloraScan, FindsTheListsInNameOrder)
{
    FloraEnv t;
    RecordingMru mru;
    RecordingStatus status;
    for (const char *folder : {"beta", "Alpha", "GAMMA"})
        t.makeList(folder, sampleRows());
    t.makeList(".hidden", sampleRows());
    fs::create_directories(t.speciesDir() + "empty");
    std::ofstream(t.speciesDir() + "notes.txt") << "not a list";

    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(t.flora.speciesLists(), t.flora.aFloras);
    EXPECT_EQ(mru.saved, t.flora.aFloras);
    EXPECT_EQ(status.texts, (std::vector<std::string>{"Scanning species list 'Alpha'...",
                                                      "Scanning species list 'beta'...",
                                                      "Scanning species list 'GAMMA'...", ""}));
    // No [Species list] Default: the first list.
    EXPECT_EQ(t.flora.cAlias, "Alpha");
    EXPECT_EQ(t.quits, 0);
    for (const auto &entry : t.prompt.scripted.log)
        EXPECT_EQ(entry.kind, "meter") << entry.text; // index builds only
    // Every list was opened once (its tags built) and closed again; paths keep the disk's spelling.
    EXPECT_TRUE(core::workspace().aliases().empty());
    for (const char *folder : {"beta", "Alpha", "GAMMA"})
        EXPECT_TRUE(fs::exists(t.speciesDir() + folder + "/species.cdx")) << folder;
    EXPECT_FALSE(fs::exists(t.speciesDir() + ".hidden/species.cdx"));
    EXPECT_EQ(t.flora.flags("Gamma").cPath, t.speciesDir() + "GAMMA/");

    // The settings name the default list, in any case; a name that is no list keeps the first.
    core::ACCESS &access = *core::OACCESS();
    access.cIniFile = t.env.configFolder() + "pwdesk.ini";
    fs::create_directories(t.env.configFolder());
    for (const auto &[setting, current] : std::vector<std::pair<std::string, std::string>>{
             {"gamma", "Gamma"}, {"Beta", "Beta"}, {"Nowhere", "Alpha"}}) {
        ASSERT_TRUE(platform::writeProfileString(access.cIniFile, "Species list", "Default", setting));
        t.flora.Scan();
        EXPECT_EQ(t.flora.cAlias, current) << setting;
    }
    ASSERT_TRUE(t.flora.Set("Gamma"));
    EXPECT_EQ(t.flora.GetSpeciesName(6), "Hylocomium splendens");
}

TEST(FloraScan, OneListIsCurrentWhateverTheSettingsSay)
{
    FloraEnv t;
    t.makeList("Only", sampleRows());
    core::ACCESS &access = *core::OACCESS();
    access.cIniFile = t.env.configFolder() + "pwdesk.ini";
    fs::create_directories(t.env.configFolder());
    ASSERT_TRUE(platform::writeProfileString(access.cIniFile, "Species list", "Default", "Other"));
    t.flora.Scan();
    EXPECT_EQ(t.flora.cAlias, "Only");
}

TEST(FloraScan, SkipsAListThatWillNotOpen)
{
    FloraEnv t;
    t.makeList("Good", sampleRows());
    fs::create_directories(t.speciesDir() + "Bad");
    std::ofstream(t.speciesDir() + "Bad/species.dbf") << "this is no table";
    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, std::vector<std::string>{"Good"});
    EXPECT_EQ(t.prompt.scripted.texts("alert"), std::vector<std::string>{"Unable to open species list BAD"});
    EXPECT_EQ(t.flora.cAlias, "Good");
}

// A folder named after a work area of the program is no list: opening it would close that
// area. The message log names each one left out.
TEST(FloraScan, LeavesOutFoldersNamedAfterProgramWorkAreas)
{
    FloraEnv t;
    core::ERRORS errors;
    core::installErrors(&errors);
    for (const char *folder : {"Good", "sel", "HAB", "Conv"})
        t.makeList(folder, sampleRows());
    const std::string selection = t.env.root.path() + "selected.dbf";
    xbase::DbfTable::create(selection, {{"DATABASE", 'C', 10, 0}});
    core::workspace().open(selection, "sel", {true, true});
    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, std::vector<std::string>{"Good"});
    EXPECT_TRUE(core::workspace().find("sel")) << "the selection's work area stays open";
    std::vector<std::string> lines;
    for (uint32_t i = 1; i <= errors.lineCount(); ++i)
        lines.push_back(errors.line(i).at(1));
    const auto line = [](const std::string &folder) {
        return "Species list folder '" + folder + "' has the name of a work area of the program: not listed";
    };
    EXPECT_EQ(lines, (std::vector<std::string>{line("Conv"), line("HAB"), line("sel")}));
    core::workspace().close("sel");
    core::installErrors(nullptr);
}

// An open database's list stays current and open, whatever the settings name.
TEST(FloraScan, KeepsTheListOfAnOpenDatabase)
{
    FloraEnv t;
    for (const char *folder : {"Alpha", "Beta"})
        t.makeList(folder, sampleRows());
    core::GLOBAL &global = t.env.newGlobal();
    ASSERT_TRUE(t.flora.Set("Beta"));
    xbase::WorkArea *area = core::workspace().find("Beta");
    global.aDbfSels.push_back(std::make_shared<core::DbfEntry>());

    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(t.flora.cAlias, "Beta");
    EXPECT_EQ(core::workspace().find("Beta"), area);
    EXPECT_EQ(t.flora.GetSpeciesName(2), "Phragmites australis");

    // Without an open database the scan chooses again and closes every list.
    global.aDbfSels.clear();
    t.flora.Scan();
    EXPECT_EQ(t.flora.cAlias, "Alpha");
    EXPECT_EQ(core::workspace().find("Beta"), nullptr);
}

TEST(FloraScan, NoListEndsTheRun)
{
    FloraEnv t;
    fs::create_directories(t.speciesDir() + "empty");
    t.flora.Scan();
    EXPECT_TRUE(t.flora.aFloras.empty());
    EXPECT_EQ(t.prompt.scripted.texts("stop"),
              std::vector<std::string>{"No species lists found. Redefine the species directory"});
    EXPECT_EQ(t.prompt.scripted.texts("info"), std::vector<std::string>{"Restart Plotwise for Windows now"});
    EXPECT_EQ(t.quits, 1);
}

// A list of the older layout (no VALID_NR) is upgraded on sight and then has its tags.
TEST(FloraScan, UpgradesAnOldLayoutList)
{
    FloraEnv t;
    ListShape old;
    old.validNr = false;
    t.makeList("Old", sampleRows(), old);
    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, std::vector<std::string>{"Old"});
    EXPECT_EQ(t.prompt.scripted.texts("wait"), std::vector<std::string>{"Converting species list 'Old'..."});
    EXPECT_EQ(t.quits, 0);
    EXPECT_TRUE(t.flora.flags("Old").lRespectSynonyms);
    ASSERT_TRUE(t.flora.Set("Old"));
    EXPECT_EQ(core::workspace().area("Old").orderCount(), 5u);
    EXPECT_EQ(t.flora.GetSpeciesName(2), "Phragmites australis");
}

// A list that cannot be upgraded (someone else has it open) ends the run after the message.
TEST(FloraScan, AListThatCannotBeUpgradedEndsTheRun)
{
    FloraEnv t;
    ListShape old;
    old.validNr = false;
    t.makeList("Old", sampleRows(), old);
    ASSERT_TRUE(t.flora.Open("Old")); // its tags made
    t.flora.Close("Old");
    auto holder = xbase::DbfTable::open(t.speciesDir() + "Old/species.dbf", {true, true});
    t.flora.Scan();
    EXPECT_EQ(
        t.prompt.scripted.texts("stop").at(0),
        "Plotwise has not been able to convert the species list 'Old'\nPlease make sure that your have WRITE "
        "access to " +
            t.speciesDir());
    EXPECT_EQ(t.quits, 1);
    EXPECT_FALSE(t.flora.flags("Old").lRespectSynonyms);
}

// Another instance replaces a list while this one scans the lists, held before each step of
// its swap: the scan leaves the swap alone, and the list ends old or new, complete, new
// exactly when the other instance's swap says so.
TEST(FloraScan, LeavesAListSwapInProgressAlone)
{
    FloraEnv t;
    t.makeList("Alpha", sampleRows());
    const std::string folder = t.speciesDir() + "Beta/";
    const auto species = [](const std::string &table) {
        std::vector<long> numbers;
        auto list = xbase::DbfTable::open(table, {true, true});
        for (uint32_t r = 1; r <= list->recCount(); ++r) {
            list->go(r);
            numbers.push_back(long(list->number(list->fieldIndex("SPECIES_NR"))));
        }
        return numbers;
    };
    std::vector<long> before, after;
    const int steps = paused_swap::eachStep(
        [&] {
            fs::remove_all(folder);
            t.makeList("Beta", sampleRows());
            before = species(folder + "species.dbf");
            fs::copy_file(folder + "species.dbf", folder + "__species.dbf");
            fs::copy_file(folder + "species.fpt", folder + "__species.fpt");
            auto copy = xbase::DbfTable::open(folder + "__species.dbf", {false, false});
            copy->appendBlank();
            copy->put("SPECIES_NR", xbase::Value::number(77777, 5, 0));
            copy->close();
            after = species(folder + "__species.dbf");
        },
        [&] { return core::swapTables(folder + "species.dbf", folder + "__species.dbf"); },
        [&] { t.flora.Scan(); },
        [&](bool swapped) {
            EXPECT_EQ(species(folder + "species.dbf"), swapped ? after : before);
            EXPECT_TRUE(core::swapJournals(folder).empty());
            EXPECT_EQ(fs::exists(folder + "__species.dbf"), !swapped);
            EXPECT_TRUE(fs::exists(folder + "species.fpt"));
        });
    EXPECT_GE(steps, 5);
}
