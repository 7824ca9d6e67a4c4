// The database catalogue scanned from generated data folders: grouping and deeper folders,
// incomplete folders, the forms of pwdesk.set (five and four elements, unreadable, older
// than its table, missing), header tables that are empty or lack RELEVE_NR, the networked
// areas, and the list of maps.
#include "test_global_env.h"

#include "platform/ascii.h"
#include "xbase/workarea.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>

using global_test::GlobalEnv;
using global_test::Header;

namespace
{

// The tests put the database name in capitals in front of this to get the full dialog title, as in
// "BROKEN: define species list, dbase dictionary and distribution map".
const std::string kBindingTitle = ": define species list, dbase dictionary and distribution map";

// Sets the file's times back to 2001, so a settings file written after its table still counts as
// older than that table. The assertion needs a void function, and a failure leaves only this
// helper, not the calling test.
void makeOlder(const std::string &path)
{
    // The first pair is the access time and the second the modification time, each as seconds and
    // nanoseconds.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// One row per database the scan should list. The row's position matters as well, because the test
// compares the catalogue entry by entry.
struct Expected {
    std::string name;
    std::string relative; // under the data folder
    std::string flora;
    core::ReleveRange allowed;
    core::ReleveRange found;
    std::string map;
    std::string dict;
    // Rows may leave this out, which means that no form is expected; only Alpha has an entry in
    // the Forms section.
    std::vector<int> form = {};
};

} // namespace

// Builds one folder for each situation the scan must tell apart, runs a single scan, then compares
// the catalogue, the rewritten settings files, the dialogs shown and the alerts. The folders share
// one scan, so adding a folder can shift the order of the answers, dialogs and alerts expected
// below.
TEST(GlobalCatalogue, ScanOfGeneratedDataFolders)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    g.aMaps = {"Nl", "World"};
    // The empty name is the default dictionary: the dialogs show it as "Default dictionary", and
    // the catalogue and pwdesk.set hold it as an empty string.
    g.aDictDirs = {"", "Veg"};
    g.cDefMap = "Nl";

    const std::string alpha = t.makeDatabase("Alpha", {{1}, {2}});
    // The saved found range 0 to 0 disagrees on purpose with records 1 and 2. The settings are
    // written after the table, so the scan must take the range as saved and not count again, which
    // is why {0, 0} is expected for Alpha.
    t.writeSettings(alpha, GlobalEnv::settingsArray("Heukels", 100, 199, 0, 0, "Nl", "Veg"));
    const std::string four = t.makeDatabase("Four", {{7}, {8}});
    t.writeSettings(four, GlobalEnv::settingsArray("Heukels", 5, 9, 7, 8, "World", std::nullopt));
    // A folder without the remarks table is passed over silently: it is in neither the expected
    // list nor the alerts.
    t.makeDatabase("NoRemarks", {{1}}, false);
    // All three tables are there but the header table lacks RELEVE_NR, so the folder is reported
    // in an alert and left out of the catalogue.
    t.makeDatabase("Bad", {{1}}, true, false);
    const std::string empty = t.makeDatabase("Empty", {});
    // Record 12 is marked deleted but lies between 11 and 13, so the expected range is 11 to 13
    // whether or not deleted records count.
    const std::string broken = t.makeDatabase("Broken", {{11}, {12, true}, {13}});
    t.env.root.write("data/Broken/pwdesk.set", "not a saved array");
    const std::string stale = t.makeDatabase("Stale", {{3}, {4}});
    // The saved range 0 to 0 must give way to 3 to 4 once the file is older than its table, while
    // the allowed range 1 to 50 has to survive the recount.
    t.writeSettings(stale, GlobalEnv::settingsArray("Heukels", 1, 50, 0, 0, "Nl", ""));
    makeOlder(stale + "pwdesk.set");
    const std::string beta = t.makeDatabase("grp/Beta", {{20}, {21}});
    // Only the first folder level is a group. The rest of the path becomes part of the name, with
    // a capital first letter and the rest in lower case: sub/Gamma under grp is listed as
    // "Sub/gamma".
    const std::string gamma = t.makeDatabase("grp/sub/Gamma", {{30}});
    t.ini("Forms", "Alpha", "6,2,3");

    // The fake dialog hands these out in the order it is called, so they must follow the scan
    // order: the folders directly under the data folder by name, then the deeper ones. The answer
    // "Floranld" for Gamma is stored as "Floraned".
    t.windows.answers = {{"Heukels", "Veg", "World"},                // Broken
                         {"Floraned", "Default dictionary", "Nl"},   // Empty
                         {"Heukels", "Default dictionary", "World"}, // grp/Beta
                         {"Floranld", "Veg", "Nl"}};                 // grp/sub/Gamma
    g.ReadDatabases();

    // Beta comes after Stale because databases inside a group follow those directly under the data
    // folder.
    const std::vector<Expected> expected = {
        {"Alpha", "Alpha/", "Heukels", {100, 199}, {0, 0}, "Nl", "Veg", {6, 2, 3}},
        {"Broken", "Broken/", "Heukels", {0, 0}, {11, 13}, "World", "Veg"},
        {"Empty", "Empty/", "Floraned", {0, 0}, {0, 0}, "Nl", ""},
        {"Four", "Four/", "Heukels", {5, 9}, {7, 8}, "World", ""},
        {"Stale", "Stale/", "Heukels", {1, 50}, {3, 4}, "Nl", ""},
        {"Beta", "grp/Beta/", "Heukels", {0, 0}, {20, 21}, "World", ""},
        {"Sub/gamma", "grp/sub/Gamma/", "Floraned", {0, 0}, {30, 30}, "Nl", "Veg"},
    };
    // An assertion rather than an expectation, since the loop uses the same index for both lists.
    ASSERT_EQ(g.aDbfNames.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const core::DbfEntry &e = *g.aDbfNames[i];
        const Expected &x = expected[i];
        SCOPED_TRACE(x.name);
        EXPECT_EQ(e.name, x.name);
        EXPECT_EQ(e.path, t.access().cLocPwDir + x.relative);
        // The area letter is filled in only for networked use; here it stays empty.
        EXPECT_EQ(e.area, "");
        EXPECT_EQ(e.flora, x.flora);
        EXPECT_EQ(e.allowed, x.allowed);
        EXPECT_EQ(e.found, x.found);
        EXPECT_EQ(e.form, x.form);
        EXPECT_EQ(e.map, x.map);
        EXPECT_EQ(e.dict, x.dict);
        // What the catalogue holds is what pwdesk.set now says.
        const auto written = GlobalEnv::readSettings(e.path);
        // Stops the test before an empty optional is dereferenced, which would happen if a
        // settings file were absent or still unreadable after the scan.
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, (core::DbSettings{x.flora, x.allowed, x.found, x.map, x.dict}));
    }
    // Both Beta and Gamma fall under "grp"; the deeper folder sub gets no entry of its own.
    EXPECT_EQ(g.aFolders, (std::vector<std::string>{" ", "grp"}));
    // The four-element file was not rewritten (its table is not newer).
    EXPECT_EQ(core::CDARESTORE(four + "pwdesk.set").arr().size(), 4u);

    // Bindings were asked for the unreadable file and the three folders without one, each
    // offering the current species list, the default dictionary and the first map.
    ASSERT_EQ(t.windows.bindings.size(), 4u);
    // The titles show the catalogue names in capitals, so the deeper database appears as
    // SUB/GAMMA.
    const std::vector<std::string> asked = {"BROKEN", "EMPTY", "BETA", "SUB/GAMMA"};
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(t.windows.bindings[i].title, asked[i] + kBindingTitle);
        EXPECT_EQ(t.windows.bindings[i].lists, t.flora.lists);
        EXPECT_EQ(t.windows.bindings[i].dictionaries,
                  (std::vector<std::string>{"Default dictionary", "Veg"}));
        EXPECT_EQ(t.windows.bindings[i].maps, g.aMaps);
        // The presets are the same in each dialog, so the answer given for one database must not
        // become the preset of the next.
        EXPECT_EQ(t.windows.bindings[i].presets.flora, "Floraned");
        EXPECT_EQ(t.windows.bindings[i].presets.dict, "Default dictionary");
        EXPECT_EQ(t.windows.bindings[i].presets.map, "Nl");
    }

    // The table without RELEVE_NR is reported; the user is told which database lost its
    // settings, and that its relevé range is gone, before being asked for its bindings.
    const std::string root = t.access().cLocPwDir;
    // The alerts come in scan order, BAD before BROKEN. Empty, Beta and Gamma have no settings
    // file at all, and that leads to the dialog without an alert.
    EXPECT_EQ(
        t.scripted().texts("alert"),
        (std::vector<std::string>{
            "Database BAD does not have the proper format.\r\nIt is recommended to remove this database "
            "from the\r\nPlotwise-data directory " +
                root,
            "The settings file of database BROKEN can not be read.\r\nPlease define its species list, "
            "dictionary and distribution map again.\r\nIts range of releve numbers is lost: set it again "
            "in the attributes of the database."}));
    // The whole scan shows a single progress text, not one for each folder.
    EXPECT_EQ(t.scripted().texts("meter"), (std::vector<std::string>{"Scanning databases..."}));
}

// A damaged settings file loses only what can't be read. With both ranges intact, the alert must
// leave out the sentence about the lost range that Broken got in the test above.
TEST(GlobalCatalogue, UnreadableSettingsKeepTheRangeThatCanStillBeRead)
{
    GlobalEnv t;
    const std::string folder = t.makeDatabase("Kept", {{5}});
    using V = xbase::Value;
    // The map element is a number: the layout is broken, the range is not.
    t.writeSettings(folder, V::array({V::character("Heukels"), V::array({V::number(10), V::number(90)}),
                                      V::array({V::number(5), V::number(5)}), V::number(3)}));
    // No answers are set, so the binding dialog leaves its presets as they are.
    t.g().ReadDatabases();
    ASSERT_EQ(t.g().aDbfNames.size(), 1u);
    // This range can come only from the damaged file, as the table holds just record 5.
    EXPECT_EQ(t.g().aDbfNames[0]->allowed, (core::ReleveRange{10, 90}));
    EXPECT_EQ(t.g().aDbfNames[0]->found, (core::ReleveRange{5, 5}));
    EXPECT_EQ(
        t.scripted().texts("alert"),
        (std::vector<std::string>{"The settings file of database KEPT can not be read.\r\nPlease define its "
                                  "species list, dictionary and distribution map again."}));
}

// With one species list, one map and one dictionary there is nothing to choose, so the scan fills
// in the bindings itself and still writes pwdesk.set.
TEST(GlobalCatalogue, SingleChoicesAreTakenWithoutAsking)
{
    GlobalEnv t;
    t.flora.lists = {"Floranld"};
    t.flora.current = "Floranld";
    t.g().aMaps = {"Nl"};
    t.g().cDefMap = "Nl";
    t.g().aDictDirs = {""};
    const std::string folder = t.makeDatabase("Solo", {{4}, {9}});
    t.g().ReadDatabases();
    EXPECT_TRUE(t.windows.bindings.empty());
    // An empty optional compares unequal to any settings, so a file that was not written fails
    // here without a dereference. The list "Floranld" is saved as "Floraned", as in the dialog
    // case.
    EXPECT_EQ(GlobalEnv::readSettings(folder), (core::DbSettings{"Floraned", {0, 0}, {4, 9}, "Nl", ""}));
}

// The scan opens header tables to find their ranges, and this must not disturb a table the user
// already has open.
TEST(GlobalCatalogue, ScanWhileADatabaseIsOpenLeavesItsTablesAlone)
{
    GlobalEnv t;
    const std::string open = t.makeDatabase("Open", {{1}});
    t.makeDatabase("Other", {{2}, {3}});
    ASSERT_TRUE(core::OPENDBASE(open + "pwhabita.dbf", "hab"));
    t.g().ReadDatabases();
    ASSERT_EQ(t.g().aDbfNames.size(), 2u);
    // Other has no settings file, so its range 2 to 3 shows that the scan did read a table while
    // "hab" was open.
    EXPECT_EQ(t.g().aDbfNames[1]->found, (core::ReleveRange{2, 3}));
    ASSERT_NE(core::workspace().find("hab"), nullptr);
    // Being still open is not enough: "hab" must also be the current work area again, because
    // later calls act on the current area.
    EXPECT_EQ(core::workspace().current(), core::workspace().find("hab"));
}

// Two data folders are scanned into one catalogue, the central one with area C first and then the
// local one with area P, and they share one list of folders.
TEST(GlobalCatalogue, NetworkedAreasAndTheReadOnlyUsersCentralSettings)
{
    GlobalEnv t;
    core::ACCESS &a = t.access();
    a.lIsNetwork = true;
    a.cRemPwDir = t.env.root.path() + "central/";
    // Level 3 is the first level at which the central settings are no longer written.
    a.nLevel = 3;
    t.flora.lists = {"Floraned"};
    const std::string central = t.makeDatabase("Shared", {{1}}, true, true, a.cRemPwDir);
    const std::string local = t.makeDatabase("grp/Mine", {{2}});
    t.g().ReadDatabases();
    ASSERT_EQ(t.g().aDbfNames.size(), 2u);
    EXPECT_EQ(t.g().aDbfNames[0]->area, "C");
    EXPECT_EQ(t.g().aDbfNames[0]->path, central);
    EXPECT_EQ(t.g().aDbfNames[1]->area, "P");
    EXPECT_EQ(t.g().aDbfNames[1]->path, local);
    EXPECT_EQ(t.g().aFolders, (std::vector<std::string>{" ", "grp"}));
    // Above level 2 the central database's settings are not written; the local ones are.
    EXPECT_FALSE(std::filesystem::exists(central + "pwdesk.set"));
    EXPECT_TRUE(std::filesystem::exists(local + "pwdesk.set"));
    // The range of the central database is still worked out and held in memory although it can't
    // be saved.
    EXPECT_EQ(t.g().aDbfNames[0]->found, (core::ReleveRange{1, 1}));
}

TEST(GlobalCatalogue, KnownFilesAreFoundWhateverTheirCase)
{
    GlobalEnv t;
    const std::string folder = t.access().cLocPwDir + "Upper/";
    std::filesystem::create_directories(folder);
    GlobalEnv::makeTable(folder + "PWHABITA.DBF", {{"RELEVE_NR", 'N', 6, 0}}, {{8}});
    GlobalEnv::makeTable(folder + "PwAbund.dbf", {{"RELEVE_NR", 'N', 6, 0}});
    GlobalEnv::makeTable(folder + "REMARKS.dbf", {{"RELEVE_NR", 'N', 6, 0}});
    t.writeSettings(folder, GlobalEnv::settingsArray("Heukels", 0, 0, 8, 8, "", ""));
    // The helper writes the name in lower case, so the file is renamed afterwards to get the
    // capitals.
    std::filesystem::rename(folder + "pwdesk.set", folder + "PWDESK.SET");
    t.g().ReadDatabases();
    ASSERT_EQ(t.g().aDbfNames.size(), 1u);
    // Without a match on PWDESK.SET the species list would have come from the presets, which offer
    // "Floraned".
    EXPECT_EQ(t.g().aDbfNames[0]->flora, "Heukels");
    EXPECT_FALSE(std::filesystem::exists(folder + "pwdesk.set")); // no second file beside it
}

// The default map depends on the list just read: a configured name counts if it is in the list,
// otherwise the first map is taken.
TEST(GlobalCatalogue, MapsListedWithoutUtmAndTheirDefault)
{
    GlobalEnv t;
    const std::string maps = t.access().cMapDir;
    for (const char *name : {"nl_grid.dbf", "UTM.DBF", "Belgium.DBF", "notes.txt"})
        t.env.root.write("maps/" + std::string(name), "x");
    // A directory whose name ends in .dbf must not be taken for a map.
    std::filesystem::create_directories(maps + "folder.dbf");
    t.g().ReadMaps();
    // Of the five names two remain, sorted, without extension and with a capital first letter:
    // nl_grid.dbf becomes "Nl_grid". UTM.DBF, notes.txt and the directory drop out.
    EXPECT_EQ(t.g().aMaps, (std::vector<std::string>{"Belgium", "Nl_grid"}));
    EXPECT_EQ(t.g().cDefMap, "Belgium");
    t.ini("Distribution map", "Default", "Nl_grid");
    t.g().ReadMaps();
    EXPECT_EQ(t.g().cDefMap, "Nl_grid");
    std::filesystem::remove(maps + "Belgium.DBF");
    t.ini("Distribution map", "Default", "Elsewhere");
    t.g().ReadMaps();
    EXPECT_EQ(t.g().cDefMap, "Nl_grid"); // one map is the default whatever the setting
}

// Checks the reader of the settings layout by itself, with no files or dialogs involved.
TEST(GlobalCatalogue, SettingsLayoutsReadAndRefused)
{
    using V = xbase::Value;
    const auto five = GlobalEnv::settingsArray("F", 1, 2, 3, 4, "M", "D");
    const auto four = GlobalEnv::settingsArray("F", 1, 2, 3, 4, "M", std::nullopt);
    EXPECT_EQ(core::dbSettingsFrom(five), (core::DbSettings{"F", {1, 2}, {3, 4}, "M", "D"}));
    // A file with four elements has no dictionary, which reads as the empty name of the default
    // dictionary.
    EXPECT_EQ(core::dbSettingsFrom(four), (core::DbSettings{"F", {1, 2}, {3, 4}, "M", ""}));
    // Writing and reading back must give equal settings, or the scan would change a file merely by
    // saving it.
    EXPECT_EQ(core::dbSettingsFrom(core::dbSettingsValue({"F", {1, 2}, {3, 4}, "M", "D"})),
              core::dbSettingsFrom(five));
    // In order: no value, a plain string, an empty array, a species list alone, a range with one
    // number, a range holding text, a number too large for an integer and a sixth element. The
    // number 1e300 must be refused before conversion, since converting a double that doesn't fit
    // an integer is undefined in C++.
    const std::vector<V> refused = {
        V(),
        V::character("x"),
        V::array(xbase::Array{}),
        V::array({V::character("F")}),
        V::array({V::character("F"), V::array({V::number(1)}), V::array({V::number(1), V::number(2)}),
                  V::character("M")}),
        V::array({V::character("F"), V::array({V::number(1), V::number(2)}),
                  V::array({V::number(1), V::character("2")}), V::character("M")}),
        V::array({V::character("F"), V::array({V::number(1), V::number(2)}),
                  V::array({V::number(1), V::number(1e300)}), V::character("M")}),
        V::array({V::character("F"), V::array({V::number(1), V::number(2)}),
                  V::array({V::number(1), V::number(2)}), V::character("M"), V::character("D"), V()}),
    };
    // The reported case counts from 0, so case 6 is the one with 1e300.
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_FALSE(core::dbSettingsFrom(refused[i])) << "case " << i;
}

// The test never calls ReadDatabases itself: accepting the folder dialog has to trigger the scan
// of the new folder.
TEST(GlobalCatalogue, DataFoldersChangedFromTheMenuRebuildTheCatalogue)
{
    GlobalEnv t;
    const std::string moved = t.env.root.path() + "moved/";
    t.makeDatabase("Elsewhere", {{1}}, true, true, moved);
    struct ChooseFolder : core::AccessWindows {
        std::string folder;
        bool defineDirectories(core::ACCESS &, core::DirValues &values, bool) override
        {
            // Only the local folder is changed; the other values go back as they were offered.
            values[core::dirLocal] = folder;
            return true;
        }
        bool changeTempDir(core::ACCESS &, std::string &) override { return false; }
        bool changePassword(core::ACCESS &, const std::string &, std::string &) override { return false; }
        void manageUsers(core::ACCESS &) override {}
        bool editUser(core::ACCESS &, core::UserRecord &, bool, bool) override { return false; }
    } windows;
    windows.folder = moved;
    core::setAccessWindows(&windows);
    EXPECT_TRUE(t.access().DirDialog(true));
    // The dialogs are a local object, so the pointer is taken back before the test can end, and
    // before the assertion below that may return early.
    core::setAccessWindows(nullptr);
    ASSERT_EQ(t.g().aDbfNames.size(), 1u);
    EXPECT_EQ(t.g().aDbfNames[0]->path, moved + "Elsewhere/");
}
