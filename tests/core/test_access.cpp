// ACCESS: where the settings file is, the first run end to end, the folder checks with
// their questions, the folder dialog's before and after, storing the folders, the run
// marker, the edit right, the temporary folder and the key table.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/access.h"
#include "core/globals.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/profile_file.h"

using core::ACCESS;
using core::DirValues;
namespace fs = std::filesystem;

namespace
{

// The dialogs as a user would answer them: the folder dialog takes `chosen` into the
// edits that have a value there and presses Save, which passes only when the folders
// check out (a refused Save here ends the dialog as Cancel would).
struct FakeWindows : core::AccessWindows {
    // Registers itself for as long as it lives, so a test only has to declare one before the code
    // that may open a dialog. The destructor clears the pointer, which would otherwise outlive the
    // object.
    FakeWindows() { core::setAccessWindows(this); }
    ~FakeWindows() override { core::setAccessWindows(nullptr); }

    bool cancelDirs = false;
    // Indexed like the dialog's edits. An empty entry means that the user leaves the proposed
    // folder alone, so a test fills in only what it wants to change.
    DirValues chosen;
    int dirCalls = 0;
    // A copy of the proposed folders, taken before `chosen` is applied, so a test can check what
    // the user was offered apart from what was saved.
    DirValues shown;
    bool shownMenu = false;
    // Cancel returns before `values` is touched. Otherwise the result is that of ACCESS's own
    // check, where 0 means that all folders passed; that check may ask its questions through the
    // scripted prompt.
    bool defineDirectories(ACCESS &access, DirValues &values, bool lMenu) override
    {
        ++dirCalls;
        shown = values;
        shownMenu = lMenu;
        if (cancelDirs) return false;
        for (size_t i = 0; i < values.size(); ++i)
            if (!chosen[i].empty()) values[i] = chosen[i];
        return access.ValidDirValues(values) == 0;
    }

    std::optional<std::string> tempChoice; // nothing: Cancel
    std::string tempShown;
    // Succeeds only if the private folder can be made inside the chosen one. The trial is made by
    // ACCESS itself, so its alerts reach the prompt as they would from the real dialog.
    bool changeTempDir(ACCESS &access, std::string &folder) override
    {
        tempShown = folder;
        if (!tempChoice) return false;
        folder = *tempChoice;
        return access.PrivateTempDir(folder).has_value();
    }

    // The password and user dialogs play no part in these tests, so they answer as if cancelled.
    bool changePassword(ACCESS &, const std::string &, std::string &) override { return false; }
    void manageUsers(ACCESS &) override {}
    bool editUser(ACCESS &, core::UserRecord &, bool, bool) override { return false; }
};

bool isFolder(const std::string &path)
{
    return std::filesystem::is_directory(path);
}

// Uses symlink_status, which does not follow links: a link whose target is gone still counts as
// present, so "erased" means that the name itself is gone.
bool exists(const std::string &path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}
// The question names the folder without its final slash. The size test keeps the root folder "/"
// from turning into an empty name.
std::string question(const std::string &folder)
{
    std::string shown = folder;
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return "Directory " + shown + " does not exist. Create?";
}

// Seven folders, although the dialog's seven values name only six of them: local and remote data
// share DATA, and OLD_SELS is not among the values.
const char *const kDefaultNames[] = {"USERS", "DATA", "SPECIES", "MAPS", "IDENTIFY", "POPUP", "OLD_SELS"};

void makeDefaultFolders(const ProgramEnv &env)
{
    for (const char *name : kDefaultNames)
        fs::create_directories(env.baseFolder() + name);
}

// The fallback text tells a key that is missing from one that is there but empty, a difference the
// cancelled first run relies on.
std::string directory(const std::string &ini, const char *key)
{
    return platform::getProfileString(ini, "Directories", key, "<absent>");
}

} // namespace

// ---- the settings file and the base folder ---------------------------------------------

TEST(AccessSettingsFile, IsFoundInTheFolderNamedOnTheCommandLineElseInTheConfigFolder)
{
    ProgramEnv env;
    fs::create_directories(env.root.path() + "given");
    // The file is in upper case, while the program's own spelling is lower case. The folder
    // "given" must yield the existing file, not a second one beside it.
    env.root.write("given/PWDESK.INI", "[User]\r\nLast_user=jan\r\n");
    // `word` is the command-line folder. It wins over the config folder, except that a
    // drive-letter path names nothing on this system and is passed over.
    struct Case {
        std::string word;
        std::optional<std::string> configHome;
        std::string expected;
    } cases[] = {
        {"", env.root.path() + "config", env.configFolder() + "pwdesk.ini"},
        {"", std::nullopt, env.home() + ".config/plotdesk/pwdesk.ini"},
        {"", "relative/config", env.home() + ".config/plotdesk/pwdesk.ini"}, // XDG: relative is ignored
        {env.root.path() + "other", env.root.path() + "config", env.root.path() + "other/pwdesk.ini"},
        {env.root.path() + "given", env.root.path() + "config", env.root.path() + "given/PWDESK.INI"},
        {"C:\\PLOTWIN\\BIN", env.root.path() + "config", env.configFolder() + "pwdesk.ini"},
    };
    for (const auto &c : cases) {
        // An empty optional removes the variable, which must lead to ".config" under HOME, just as
        // a relative value does.
        env.setVar("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(ACCESS(c.word).cIniFile, c.expected) << "word '" << c.word << "'";
    }
}

TEST(AccessSettingsFile, BaseFolderFollowsXdgDataHome)
{
    ProgramEnv env;
    EXPECT_EQ(ACCESS().BaseDir(), env.baseFolder());
    // A fresh ACCESS is made after the change, so the fallback to ".local/share" under HOME is
    // worked out from the new environment.
    env.setVar("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(ACCESS().BaseDir(), env.home() + ".local/share/plotdesk/");
}

TEST(AccessSettingsFile, ExistingFileGivesTheLastUserAndIsLeftAsItWas)
{
    ProgramEnv env;
    fs::create_directories(env.configFolder());
    // Section and key are in lower case, with blanks round the equals sign and a comment line
    // above. The value must still be found, and the file must come back byte for byte, so reading
    // it may not tidy it.
    const std::string text = "; mine\r\n[user]\r\nlast_user = jan\r\n";
    env.root.write("config/plotdesk/pwdesk.ini", text);
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    EXPECT_EQ(a.cLastUser, "jan");
    EXPECT_EQ(env.root.read("config/plotdesk/pwdesk.ini"), text);

    env.root.write("config/plotdesk/pwdesk.ini", "[Forms]\r\n");
    // newAccess destroys the previous ACCESS, so `a` may not be used from here on. The file now
    // exists but names no user, which gives the same "manager" as a first run.
    ACCESS &b = env.newAccess();
    b.ProcessIniFile();
    EXPECT_EQ(b.cLastUser, "manager");
}

// ---- the first run, end to end ---------------------------------------------------------

TEST(AccessFirstRun, CreatesTheSettingsAndTheDefaultFoldersAndKeepsTheRunMarker)
{
    ProgramEnv env;
    FakeWindows windows;
    core::ScopedPrompt p;

    ACCESS &a = env.newAccess();
    EXPECT_EQ(core::OACCESS(), &a);
    a.ProcessIniFile();
    // The folder keys are written with empty values: ProcessIniFile only lays out the file, and
    // the real folders are filled in once CheckDirs has succeeded.
    EXPECT_EQ(
        env.root.read("config/plotdesk/pwdesk.ini"),
        "[User]\r\nLast_user=manager\r\n\r\n[Forms]\r\nGlobal_Form=\r\n\r\n[Directories]\r\nUserDir=\r\n"
        "RemoteDir=\r\nLocalDir=\r\nFloraDir=\r\nPopupDir=\r\nMapDir=\r\nIdentDir=\r\nOldSelDir=\r\n");

    // The base folder is there but none of its folders: the dialog comes up with the
    // defaults, and Save asks to create each of them.
    const std::string base = env.baseFolder();
    // This one step separates the case from a new installation. With the base folder present but
    // empty, missing folders count as something to ask about.
    fs::create_directories(base);
    // Six answers for seven dialog values: local and remote are both DATA, which exists by the
    // time it comes up again. OLD_SELS is created without a question.
    p.scripted.answers = {true, true, true, true, true, true};
    ASSERT_TRUE(a.CheckDirs());
    EXPECT_EQ(windows.dirCalls, 1);
    EXPECT_FALSE(windows.shownMenu);
    EXPECT_EQ(windows.shown, (DirValues{base + "DATA/", base + "DATA/", base + "SPECIES/", base + "POPUP/",
                                        base + "USERS/", base + "MAPS/", base + "IDENTIFY/"}));
    // The questions follow the order of the dialog's values, with the repeated DATA asked once.
    EXPECT_EQ(p.scripted.texts("yesno"),
              (std::vector<std::string>{question(base + "DATA"), question(base + "SPECIES"),
                                        question(base + "POPUP"), question(base + "USERS"),
                                        question(base + "MAPS"), question(base + "IDENTIFY")}));
    EXPECT_TRUE(p.scripted.texts("alert").empty());
    for (const char *name : kDefaultNames)
        EXPECT_TRUE(isFolder(base + name)) << name;

    EXPECT_EQ(a.cLocPwDir, base + "DATA/");
    EXPECT_EQ(a.cRemPwDir, base + "DATA/");
    EXPECT_EQ(a.cOldSelDir, base + "OLD_SELS/");
    // The users table is named without its extension.
    EXPECT_EQ(a.cUserFile, base + "USERS/users");
    const std::string ini = a.cIniFile;
    const std::pair<const char *, std::string> keys[] = {
        {"UserDir", base + "USERS/"},     {"RemoteDir", base + "DATA/"},    {"LocalDir", base + "DATA/"},
        {"FloraDir", base + "SPECIES/"},  {"PopupDir", base + "POPUP/"},    {"MapDir", base + "MAPS/"},
        {"IdentDir", base + "IDENTIFY/"}, {"OldSelDir", base + "OLD_SELS/"}};
    for (const auto &[key, value] : keys)
        EXPECT_EQ(directory(ini, key), value) << key;

    // The USERS folder has only just been created and holds no table, so there is no one to ask
    // for a password. The run goes on at level 0, which may edit everything.
    EXPECT_TRUE(a.EnterPassword());
    EXPECT_EQ(a.nLevel, 0);
    a.OpenLogin();
    EXPECT_FALSE(a.lRebuild);
    // OpenLogin leaves an empty file in the local data folder for as long as the program runs, and
    // CloseLogin removes it. Finding one at the start therefore means that the last run did not
    // end normally.
    EXPECT_EQ(fs::file_size(base + "DATA/pwdesk.log"), 0u);
    a.CloseLogin();
    EXPECT_FALSE(exists(base + "DATA/pwdesk.log"));
    EXPECT_TRUE(p.scripted.texts("alert").empty());

    // The next run finds everything: no dialog, no question. It ends abnormally, leaving
    // the marker, which the run after it notices.
    ACCESS &second = env.newAccess();
    // The settings now hold the folders, so CheckDirs passes on the stored values and dirCalls
    // stays at the 1 of the first run.
    second.ProcessIniFile();
    ASSERT_TRUE(second.CheckDirs());
    EXPECT_EQ(windows.dirCalls, 1);
    EXPECT_EQ(second.cLocPwDir, base + "DATA/");
    second.OpenLogin();
    EXPECT_FALSE(second.lRebuild);

    // Replaces `second` without a CloseLogin. Destroying the object does not erase the marker,
    // which is how the abnormal end is played out.
    ACCESS &third = env.newAccess();
    third.ProcessIniFile();
    ASSERT_TRUE(third.CheckDirs());
    third.OpenLogin();
    EXPECT_TRUE(third.lRebuild);
    // The six folder questions of the first run are still the whole log, so the two later runs
    // neither asked nor reported anything.
    EXPECT_EQ(p.scripted.log.size(), 6u);
}

// A new installation has no base folder at all: its folders are made as an installer makes
// them, and taken without the dialog or a question.
TEST(AccessFirstRun, ANewInstallationMakesItsFoldersWithoutAsking)
{
    ProgramEnv env;
    FakeWindows windows;
    core::ScopedPrompt p;
    const std::string base = env.baseFolder();
    // Guards the premise: ProgramEnv must not have made the base folder, or CheckDirs would take
    // the path with the dialog instead.
    ASSERT_FALSE(fs::exists(base));
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());
    EXPECT_EQ(windows.dirCalls, 0);
    // The log holds prompts of every kind, so this rules out alerts as well as questions.
    EXPECT_TRUE(p.scripted.log.empty());
    for (const char *name : kDefaultNames)
        EXPECT_TRUE(isFolder(base + name)) << name;
    EXPECT_EQ(directory(a.cIniFile, "LocalDir"), base + "DATA/");
    EXPECT_EQ(directory(a.cIniFile, "IdentDir"), base + "IDENTIFY/");
}

TEST(AccessFirstRun, CancellingTheFolderDialogEndsStartUp)
{
    ProgramEnv env;
    FakeWindows windows;
    windows.cancelDirs = true;
    core::ScopedPrompt p;
    // The base folder has to exist, or the folders would be made silently and there would be no
    // dialog to cancel.
    fs::create_directories(env.baseFolder());
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    EXPECT_FALSE(a.CheckDirs());
    // Empty and not "<absent>": ProcessIniFile had already written the key, and the cancelled
    // dialog stored nothing in it.
    EXPECT_EQ(directory(a.cIniFile, "LocalDir"), "");
}

TEST(AccessFirstRun, ExistingDefaultFoldersAreTakenWithoutTheDialog)
{
    ProgramEnv env;
    FakeWindows windows;
    core::ScopedPrompt p;
    // Two names differ from the program's spelling, to show that the defaults are matched without
    // regard to case and that no second folder is made beside them.
    for (const char *name :
         {"users", "DATA", "Species", "MAPS", "POPUP"}) // IDENTIFY and OLD_SELS need not exist
        fs::create_directories(env.baseFolder() + name);
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());
    EXPECT_EQ(windows.dirCalls, 0);
    // Folders keep the spelling they have on disk; new ones get the program's.
    EXPECT_EQ(a.cUserDir, env.baseFolder() + "users/");
    EXPECT_EQ(a.cFloraDir, env.baseFolder() + "Species/");
    EXPECT_EQ(directory(a.cIniFile, "FloraDir"), env.baseFolder() + "Species/");
    // IDENTIFY was not on disk, so there is no spelling to keep, and the stored path has the
    // program's own.
    EXPECT_EQ(directory(a.cIniFile, "IdentDir"), env.baseFolder() + "IDENTIFY/");
    EXPECT_TRUE(isFolder(env.baseFolder() + "OLD_SELS"));
    EXPECT_TRUE(p.scripted.log.empty());
}

// ---- the folder check ------------------------------------------------------------------

TEST(AccessCheckDirs, StoredFolderValuesAreReadAsThisSystemNamesThem)
{
    ProgramEnv env;
    // With the default folders in place, a case that falls back on them needs neither the dialog
    // nor a question.
    makeDefaultFolders(env);
    const std::string mine = env.root.path() + "veg/";
    fs::create_directories(mine + "data");
    fs::create_directories(mine + "old");
    struct Case {
        std::string localDir; // the stored LocalDir, the other keys being set
        std::string expected; // cLocPwDir after the check
        bool defaults;        // every folder replaced by the defaults
    } cases[] = {
        {mine + "data/", mine + "data/", false},
        {mine + "data", mine + "data/", false},
        {"  " + mine + "data   ", mine + "data/", false},
        {"%HOME%\\data\\", env.home() + "data/", false}, // a variable, and backslashes from Windows
        {"^HOME^\\data2", env.home() + "data2/", false},
        {"C:\\PLOTWIN\\DATA\\", env.baseFolder() + "DATA/", true}, // a drive letter names nothing here
        {"", env.baseFolder() + "DATA/", true},
    };
    for (const auto &c : cases) {
        FakeWindows windows;
        core::ScopedPrompt p;
        fs::create_directories(env.configFolder());
        // Every case starts without a settings file, so values stored by the one before cannot
        // leak in.
        fs::remove(env.configFolder() + "pwdesk.ini");
        const std::string ini = env.configFolder() + "pwdesk.ini";
        // These keys all name a folder that exists, which leaves LocalDir as the only value that
        // can decide the outcome.
        for (const char *key : {"UserDir", "RemoteDir", "FloraDir", "PopupDir", "MapDir", "IdentDir"})
            platform::writeProfileString(ini, "Directories", key, mine);
        platform::writeProfileString(ini, "Directories", "LocalDir", c.localDir);
        platform::writeProfileString(ini, "Directories", "OldSelDir", mine + "old");
        ACCESS &a = env.newAccess();
        a.ProcessIniFile();
        ASSERT_TRUE(a.CheckDirs()) << c.localDir;
        EXPECT_EQ(windows.dirCalls, 0) << c.localDir;
        // "%HOME%\data\" is expanded, its backslashes are turned and doubled slashes are joined:
        // HOME already ends in a slash, yet the result is "home/data/". Blanks round a value are
        // dropped and a missing final slash is added.
        EXPECT_EQ(a.cLocPwDir, c.expected) << c.localDir;
        // One LocalDir that cannot be used, empty or with a drive letter, sends all folders back
        // to the defaults and not just the data folder. Mixing stored and default folders would
        // fail here.
        EXPECT_EQ(a.cFloraDir, c.defaults ? env.baseFolder() + "SPECIES/" : mine) << c.localDir;
        EXPECT_EQ(a.cOldSelDir, c.defaults ? env.baseFolder() + "OLD_SELS/" : mine + "old/") << c.localDir;
        EXPECT_TRUE(isFolder(a.cLocPwDir)) << c.localDir; // created without asking
        EXPECT_TRUE(p.scripted.log.empty()) << c.localDir;
    }
}

TEST(AccessCheckDirs, FindsAnInstalledUsersTableUnderTheBaseFolder)
{
    ProgramEnv env;
    core::ScopedPrompt p;
    fs::create_directories(env.baseFolder() + "Users");
    // An empty file will do: the search goes by the name, in whatever case, and the table is not
    // opened in this test.
    env.root.write("data/plotdesk/Users/USERS.DBF", "");
    const std::string mine = env.root.path() + "veg/";
    fs::create_directories(mine);
    fs::create_directories(env.configFolder());
    const std::string ini = env.configFolder() + "pwdesk.ini";
    // UserDir is the one key left out. The others are valid, so the gap is filled from the base
    // folder without resetting them to the defaults.
    for (const char *key :
         {"RemoteDir", "LocalDir", "FloraDir", "PopupDir", "MapDir", "IdentDir", "OldSelDir"})
        platform::writeProfileString(ini, "Directories", key, mine);
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());
    EXPECT_EQ(a.cUserDir, env.baseFolder() + "Users/");
    // The folder keeps its spelling on disk, while the table's name is the program's own in lower
    // case, although the file is called USERS.DBF.
    EXPECT_EQ(a.cUserFile, env.baseFolder() + "Users/users");
    EXPECT_EQ(directory(ini, "UserDir"), env.baseFolder() + "Users/");
}

TEST(AccessCheckDirs, ValidAllDirAsksForMissingFoldersAndNamesTheFirstThatFails)
{
    ProgramEnv env;
    const std::string s = env.root.path();
    env.root.write("file", "x");
    // The result is 0 when all folders pass, otherwise the position, counted from 1, of the first
    // that fails. With an existing folder first and a blank one second the result is 2.
    struct Case {
        std::vector<std::string> folders;
        std::deque<bool> answers;
        int expected;
        std::vector<std::string> questions;
        std::vector<std::string> alerts;
    } cases[] = {
        {{s, s + "home/"}, {}, 0, {}, {}},
        {{s, "   "}, {}, 2, {}, {}},
        {{s + "new/deeper/"}, {true}, 0, {question(s + "new/deeper/")}, {}},
        {{s, s + "refused"}, {false}, 2, {question(s + "refused")}, {}},
        {{s + "file/sub"},
         {true},
         1,
         {question(s + "file/sub")},
         {"Can not create directory " + s + "file/sub"}},
        {{"C:\\DATA\\"}, {}, 1, {}, {"Can not create directory C:/DATA"}},
    };
    for (const auto &c : cases) {
        // A new prompt for each case keeps the answers and the log apart. A blank name fails
        // without a word, a refused one after its question, and one that cannot be made ends in an
        // alert.
        core::ScopedPrompt p;
        p.scripted.answers = c.answers;
        // The check works on the list it is given, so a bare ACCESS will do, without settings or
        // installation.
        ACCESS a;
        EXPECT_EQ(a.ValidAllDir(c.folders), c.expected) << c.folders.back();
        EXPECT_EQ(p.scripted.texts("yesno"), c.questions) << c.folders.back();
        EXPECT_EQ(p.scripted.texts("alert"), c.alerts) << c.folders.back();
    }
    // One yes was enough for "new/deeper": the missing parent is created along with it, without a
    // question of its own.
    EXPECT_TRUE(isFolder(s + "new/deeper"));
    EXPECT_FALSE(exists(s + "refused"));
}

// ---- the folder dialog -----------------------------------------------------------------

TEST(AccessDirDialog, SaveStoresTheFoldersWithTheSelectionsFolderBesideTheDataFolder)
{
    ProgramEnv env;
    makeDefaultFolders(env);
    const std::string s = env.root.path();
    fs::create_directories(s + "veg/Old_Sels"); // found in the spelling it has
    fs::create_directories(s + "veg/data");
    fs::create_directories(s + "work/data");
    // Off the network the remote folder follows the local one, so "elsewhere" is neither kept nor
    // asked about. The selections folder is a sibling of the local data folder: "work/data/" gives
    // "work/OLD_SELS/".
    struct Case {
        std::string local;
        std::string remote;
        bool network;
        std::string expectedLocal;
        std::string expectedRemote;
        std::string expectedOldSel;
    } cases[] = {
        {s + "veg/data", s + "elsewhere", false, s + "veg/data/", s + "veg/data/", s + "veg/Old_Sels/"},
        {s + "work/data/  ", "", false, s + "work/data/", s + "work/data/", s + "work/OLD_SELS/"},
        {s + "work/data/", s + "veg/data/", true, s + "work/data/", s + "veg/data/", s + "work/OLD_SELS/"},
    };
    for (const auto &c : cases) {
        FakeWindows windows;
        core::ScopedPrompt p;
        ACCESS &a = env.newAccess();
        a.ProcessIniFile();
        ASSERT_TRUE(a.CheckDirs());
        // Set after CheckDirs, so start-up is the same in all cases and only the dialog's handling
        // of the remote folder differs.
        a.lIsNetwork = c.network;
        windows.chosen[core::dirLocal] = c.local;
        windows.chosen[core::dirRemote] = c.remote;
        int rebuilt = 0;
        // The hook captures a local counter, so it is taken out again right after the dialog,
        // before the counter goes out of scope.
        core::setCatalogueRebuild([&] { ++rebuilt; });
        ASSERT_TRUE(a.DirDialog(true)) << c.local;
        core::setCatalogueRebuild(nullptr);
        EXPECT_TRUE(windows.shownMenu);
        // Exactly one rebuild for a save, even when several folders change at once.
        EXPECT_EQ(rebuilt, 1);
        EXPECT_EQ(a.cLocPwDir, c.expectedLocal);
        EXPECT_EQ(a.cRemPwDir, c.expectedRemote) << c.local;
        EXPECT_EQ(a.cOldSelDir, c.expectedOldSel) << c.local;
        EXPECT_TRUE(isFolder(c.expectedOldSel)) << c.local;
        // Memory and file must agree after a save, or the next start would open other folders than
        // this run.
        EXPECT_EQ(directory(a.cIniFile, "LocalDir"), a.cLocPwDir);
        EXPECT_EQ(directory(a.cIniFile, "RemoteDir"), c.expectedRemote);
        EXPECT_EQ(directory(a.cIniFile, "OldSelDir"), c.expectedOldSel);
        EXPECT_TRUE(p.scripted.log.empty()) << c.local;
    }
}

TEST(AccessDirDialog, CancelChangesNothing)
{
    ProgramEnv env;
    makeDefaultFolders(env);
    FakeWindows windows;
    core::ScopedPrompt p;
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());
    // Read after CheckDirs, which itself stores the default folders. Taken any earlier, the copy
    // would differ even if Cancel wrote nothing.
    const std::string before = env.root.read("config/plotdesk/pwdesk.ini");
    windows.cancelDirs = true;
    // A folder is chosen although the dialog is cancelled, so the test would notice if the edits
    // were taken over regardless.
    windows.chosen[core::dirLocal] = env.root.path();
    int rebuilt = 0;
    core::setCatalogueRebuild([&] { ++rebuilt; });
    EXPECT_FALSE(a.DirDialog(true));
    core::setCatalogueRebuild(nullptr);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(a.cLocPwDir, env.baseFolder() + "DATA/");
    EXPECT_EQ(env.root.read("config/plotdesk/pwdesk.ini"), before);
}

TEST(AccessDirDialog, GetDirectPutsTheChosenFolderPaddedAndKeepsTheEditOnCancel)
{
    ProgramEnv env;
    core::ScopedPrompt p;
    const std::string longer(200, 'x');
    // The empty path in the middle stands for a cancelled folder choice; the last one is longer
    // than the edit.
    p.scripted.paths = {"/srv/veg/", "", "/" + longer};
    ACCESS a;
    std::string edit = "old";
    EXPECT_TRUE(a.GetDirect(edit));
    // The edit is 160 characters wide: the path takes 9 and 151 blanks follow. Code that uses the
    // value has to trim it.
    EXPECT_EQ(edit, "/srv/veg/" + std::string(151, ' '));
    EXPECT_FALSE(a.GetDirect(edit));
    EXPECT_EQ(edit.substr(0, 9), "/srv/veg/");
    EXPECT_TRUE(a.GetDirect(edit));
    // 201 characters against a width of 160: padding only ever adds, because a shortened path
    // would name another folder.
    EXPECT_EQ(edit, "/" + longer); // never cut to the edit's width
}

TEST(AccessSave2Ini, ReportsFoldersThatCouldNotBeStored)
{
    ProgramEnv env;
    // Two ways to fail: a settings folder that does not exist, and a value with a line break,
    // which cannot be held on one line of the file. Both end in the same alert.
    struct Case {
        std::string settingsFolder;
        std::string localDir;
        bool stored;
    } cases[] = {
        {env.root.path() + "cfg", env.root.path() + "data/", true},
        {env.root.path() + "missing/folder", env.root.path() + "data/", false},
        {env.root.path() + "cfg", env.root.path() + "two\nlines/", false},
    };
    fs::create_directories(env.root.path() + "cfg");
    for (const auto &c : cases) {
        core::ScopedPrompt p;
        ACCESS &a = env.newAccess(c.settingsFolder);
        a.ProcessIniFile();
        // Set directly, past the folder checks, since this test is about storing and the folder
        // need not exist.
        a.cLocPwDir = c.localDir;
        EXPECT_EQ(a.Save2Ini(), c.stored) << c.settingsFolder;
        if (c.stored) {
            EXPECT_TRUE(p.scripted.log.empty());
            EXPECT_EQ(directory(a.cIniFile, "LocalDir"), c.localDir);
        } else {
            EXPECT_EQ(
                p.scripted.texts("alert"),
                std::vector<std::string>{"Unable to store the file 'PWDESK.INI'.\nMake sure you have create "
                                         "and write permission in the folder '" +
                                         c.settingsFolder + "/'"});
        }
    }
}

// ---- the run marker --------------------------------------------------------------------

TEST(AccessRunMarker, AMarkerLeftBehindAsksForARebuildAndAFailedEraseIsReported)
{
    ProgramEnv env;
    const std::string data = env.root.path() + "data/";
    fs::create_directories(data);
    struct Case {
        const char *leftBehind; // "" none, "file", or "folder" (then it cannot be erased)
        bool rebuild;
        std::vector<std::string> alerts;
    } cases[] = {
        {"", false, {}},
        {"file", true, {}},
        {"folder",
         true,
         {"Unable to delete the file " + data + "pwdesk.log\r\nError description: Access denied"}},
    };
    for (const auto &c : cases) {
        // remove_all and not remove, because the last case leaves a folder with contents under the
        // marker's name.
        fs::remove_all(data + "pwdesk.log");
        if (std::string(c.leftBehind) == "file") env.root.write("data/pwdesk.log", "old contents");
        // The folder is given something inside, so that an ordinary erase fails on it and
        // CloseLogin has a failure to report.
        if (std::string(c.leftBehind) == "folder") fs::create_directories(data + "pwdesk.log/inside");
        core::ScopedPrompt p;
        ACCESS a;
        a.cLocPwDir = data;
        a.OpenLogin();
        EXPECT_EQ(a.lRebuild, c.rebuild) << c.leftBehind;
        // A folder has no file size to compare. For the other two cases 0 shows that the old
        // contents are cleared when the marker is taken over.
        if (std::string(c.leftBehind) != "folder") {
            EXPECT_EQ(fs::file_size(data + "pwdesk.log"), 0u);
        }
        a.CloseLogin();
        // Looked at after both calls, so it also shows that a marker left behind sets lRebuild
        // without an alert.
        EXPECT_EQ(p.scripted.texts("alert"), c.alerts) << c.leftBehind;
    }
}

TEST(AccessRunMarker, IsFoundWhateverItsCase)
{
    ProgramEnv env;
    const std::string data = env.root.path();
    env.root.write("PWDESK.LOG", "");
    core::ScopedPrompt p;
    ACCESS a;
    a.cLocPwDir = data;
    a.OpenLogin();
    EXPECT_TRUE(a.lRebuild);
    a.CloseLogin();
    // Both spellings are tested: the old marker must be gone, and no lower-case one may have been
    // made beside it and left.
    EXPECT_FALSE(exists(data + "PWDESK.LOG"));
    EXPECT_FALSE(exists(data + "pwdesk.log"));
}

// ---- user level and edit right ---------------------------------------------------------

TEST(AccessAllowEdit, FollowsTheLevelTheAreaAndTheExactDatabaseName)
{
    // Levels 0 and 1 may edit, level 2 only its own database, compared without case or trailing
    // blanks, and higher levels not. On a network, area "P" is open even at level 3, while "C"
    // follows the levels. An empty name matches nothing, not even an empty cUserDbf.
    struct Case {
        bool network;
        int level;
        const char *userDbf;
        const char *name;
        const char *area;
        bool expected;
    } cases[] = {
        {false, 0, "", "Heath", "", true},           {false, 1, "", "Heath", "", true},
        {false, 2, "HEATH", "Heath", "", true},      {false, 2, "heath ", "Heath", "", true},
        {false, 2, "HEATHLAND", "Heath", "", false}, // names match whole, never as a part
        {false, 2, "", "Heath", "", false},          {false, 3, "HEATH", "Heath", "", false},
        {false, 4, "", "Heath", "", false},          {true, 3, "", "Heath", "P", true},
        {true, 1, "", "Heath", "C", true},           {true, 2, "HEATH", "Heath", "C", true},
        {true, 2, "HEATHLAND", "Heath", "C", false}, {true, 2, "", "", "C", false},
        {true, 3, "HEATH", "Heath", "C", false},
    };
    for (const auto &c : cases) {
        ACCESS a;
        a.lIsNetwork = c.network;
        a.nLevel = c.level;
        a.cUserDbf = c.userDbf;
        EXPECT_EQ(a.AllowEdit(c.name, c.area), c.expected)
            << c.network << " level " << c.level << " '" << c.userDbf << "' " << c.name << " " << c.area;
    }
}

TEST(AccessAllowEdit, ExportIsRefusedOnlyAtTheLowestLevel)
{
    ACCESS a;
    // Export goes one step further than editing: level 3 may export what it cannot edit, and only
    // 4 is refused.
    for (int level = 0; level <= 4; ++level) {
        a.nLevel = level;
        EXPECT_EQ(a.AllowExport(), level < 4) << level;
    }
}

// ---- the temporary folder --------------------------------------------------------------

TEST(AccessChangeTempDir, MakesThePrivateFolderInTheChosenFolder)
{
    ProgramEnv env;
    FakeWindows windows;
    // The private folder carries the user's number, so users who choose the same temporary folder
    // each get their own.
    const std::string own = "plotdesk-" + std::to_string(getuid()) + "/";
    const std::string chosen = env.root.path() + "scratch";
    fs::create_directories(chosen);
    env.root.write("afile", "");
    struct Case {
        std::optional<std::string> choice;
        bool changed;
        std::vector<std::string> alerts;
    } cases[] = {
        {std::nullopt, false, {}},
        {chosen + "   ", true, {}},
        {env.root.path() + "afile",
         false,
         {"Can not create directory " + env.root.path() + "afile/" + own.substr(0, own.size() - 1)}},
    };
    for (const auto &c : cases) {
        core::ScopedPrompt p;
        ACCESS &a = env.newAccess();
        a.ProcessIniFile();
        std::string cTempDir = env.root.path() + "tmp/" + own;
        // Read anew for each case, because the successful one writes Tempdir to the same settings
        // file.
        const std::string before = env.root.read("config/plotdesk/pwdesk.ini");
        windows.tempChoice = c.choice;
        EXPECT_EQ(a.ChangeTempDir(cTempDir), c.changed);
        // The variable holds the private folder, but the user is shown the one above it. Otherwise
        // each change would nest one private folder inside another.
        EXPECT_EQ(windows.tempShown, env.root.path() + "tmp/"); // the folder that holds the private one
        EXPECT_EQ(p.scripted.texts("alert"), c.alerts);
        if (c.changed) {
            EXPECT_EQ(cTempDir, chosen + "/" + own);
            struct stat st;
            ASSERT_EQ(stat(cTempDir.c_str(), &st), 0);
            // The mask drops the file type bits. What remains must be exactly 0700: access for the
            // owner and no one else.
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            // The settings keep the chosen folder, without the private part or the trailing
            // blanks, while cTempDir receives the full private path.
            EXPECT_EQ(platform::getProfileString(a.cIniFile, "Directories", "Tempdir"), chosen + "/");
        } else {
            // Both Cancel and a folder that cannot be made leave the variable and the settings as
            // they were, so the program keeps a temporary folder that works.
            EXPECT_EQ(cTempDir, env.root.path() + "tmp/" + own);
            EXPECT_EQ(env.root.read("config/plotdesk/pwdesk.ini"), before);
        }
    }
}

// ---- the key table ---------------------------------------------------------------------

TEST(AccessIniKeys, GiveEachKeyItsDefault)
{
    // `known` is listed apart from the default because an empty text means two things: a known key
    // whose default is empty, such as "Forms" with "Heath", or no such key at all, such as "Shoe
    // size".
    struct Case {
        const char *section;
        const char *key;
        bool known;
        std::string def;
    } cases[] = {
        {"User", "Last_user", true, "manager"},
        {"USER", "last_USER", true, "manager"},
        {"User", "Formatstring long/lat", true, std::string(56, ' ')},
        {"Fonts", "Browse", true, "Ms Sans Serif, -5.28, -12, .T., .F."},
        {"fonts", "edit_header_data", true, "Ms Sans Serif, -5.72, -13, .T., .F."},
        {"Colors", "Species", true, "16777215"},
        {"Linestyles", "xBrowse", true, "4"},
        {"Linestyles", "Selection", true, "2"},
        {"Forms", "Heath", true, ""},
        {"Directories", "ExportDir", true, "c:\\"},
        {"Directories", "RestoreDir", true, ""}, // computed by its reader
        {"Graphs", "YLGrid", true, "1"},
        {"PreferencesDarwinCore", "Purpose", true, std::string(500, ' ')},
        {"ASSOCIA", "Power", true, "0.6"},
        {"Mru databases", "10", true, ""},
        {"Mru databases", "11", false, ""},
        {"Mru species", "100", true, ""},
        {"Mru popups", "07", false, ""},
        {"User", "Shoe size", false, ""},
        {"Nowhere", "Default", false, ""},
    };
    for (const auto &c : cases) {
        // Section and key are matched without regard to case. Numbered keys have limits and one
        // spelling: "Mru databases" knows 10 but not 11, and "07" is not accepted for "Mru
        // popups".
        EXPECT_EQ(core::findIniKey(c.section, c.key) != nullptr, c.known) << c.section << " " << c.key;
        EXPECT_EQ(core::iniDefault(c.section, c.key), c.def) << c.section << " " << c.key;
    }
    for (const auto &row : core::iniKeys())
        EXPECT_FALSE(row.section.empty());
}

TEST(AccessIniKeys, ReadSettingPrefersTheFileOverTheDefault)
{
    ProgramEnv env;
    // Only Type is in the file, so the reads below cover a value from the file, a key missing from
    // its section and a section that is missing altogether.
    env.root.write("pwdesk.ini", "[Graphs]\r\nType=5\r\n");
    const std::string ini = env.root.path() + "pwdesk.ini";
    // Asked for in lower case, the value is still the file's 5, so a difference in case does not
    // send the reader to the default.
    EXPECT_EQ(core::readSetting(ini, "graphs", "type"), "5");
    EXPECT_EQ(core::readSetting(ini, "Graphs", "3D"), "0");
    EXPECT_EQ(core::readSetting(ini, "SpeciesGroups", "Groups"), "1,1,1,1,0,0,0,0,0,0");
}
