// The dialogs of ACCESS offscreen: "Define_Directories" and "CHANGE_TEMP_DIR" with their
// controls, accept, refuse and cancel paths, and the users-table dialogs.
#include "core/access.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "core/ui/access_dialogs.h"
#include "core/ui/help_topic.h"
#include "core/users_table.h"
#include "drive.h"
#include "platform/ascii.h"
#include "platform/profile_file.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <unistd.h>

using core::ACCESS;
using core::DirValues;
using core::ui::QtAccessWindows;
using drive::child;
using drive::click;
using drive::type;
using drive::whenShown;
namespace fs = std::filesystem;

namespace
{

// When the control is missing, child records the failure and rejects the dialog, and the empty
// string merely lets the step run on.
QString text(QWidget *dialog, const char *name)
{
    auto *edit = child<QLineEdit>(dialog, name);
    return edit ? edit->text() : QString();
}

// A missing control also gives false, but child has then already failed the test, so an expected
// false cannot hide it.
bool enabled(QWidget *dialog, const char *name)
{
    auto *w = child<QWidget>(dialog, name);
    return w && w->isEnabled();
}

// Gives the texts in row order, so comparisons check the sorting of the list as well as its
// contents.
std::vector<std::string> items(QWidget *dialog)
{
    std::vector<std::string> out;
    if (auto *list = child<QListWidget>(dialog, "101"))
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Installs the Qt dialogs for the life of the object.
struct InstalledWindows {
    // ACCESS is handed a pointer to this member, so the object must outlive each call that may
    // open a dialog. The destructor puts back null so that no pointer to a dead object stays
    // installed.
    QtAccessWindows windows;
    InstalledWindows() { core::setAccessWindows(&windows); }
    ~InstalledWindows() { core::setAccessWindows(nullptr); }
};

} // namespace

TEST(DefineDirectories, ShowsTheFoldersWithButtonsEnabledByCallerAndSetUp)
{
    // The two flags act on different buttons: network alone decides 111, opening from the menu
    // disables 112, 113 and 117, and 110 stays enabled in all four combinations.
    struct Case {
        bool menu;
        bool network;
        bool buttons[5]; // 110, 111, 112, 113, 117
    } cases[] = {
        {false, false, {true, false, true, true, true}},
        {true, false, {true, false, false, false, false}},
        {false, true, {true, true, true, true, true}},
        {true, true, {true, true, false, false, false}},
    };
    // Each folder has a different value, so an edit wired to the wrong field shows up.
    const DirValues values{"/v/data/",  "/v/remote/", "/v/species/", "/v/popup/",
                           "/v/users/", "/v/maps/",   "/v/id/"};
    for (const auto &c : cases) {
        core::ScopedPrompt p;
        ACCESS a;
        a.lIsNetwork = c.network;
        QtAccessWindows windows;
        DirValues edited = values;
        // The step has to be queued before defineDirectories, which does not return until its
        // dialog closes. Capturing locals by reference works because the step runs inside that
        // call.
        whenShown([&](QWidget *d) {
            EXPECT_EQ(d->objectName(), "Define_Directories");
            EXPECT_EQ(d->windowTitle(), "Define directories");
            struct Edit {
                const char *id, *value, *label;
            };
            const Edit edits[] = {{"104", "/v/data/", "Directory to local releve databases"},
                                  {"105", "/v/remote/", "Directory to remote releve databases"},
                                  {"106", "/v/species/", "Directory to species lists"},
                                  {"108", "/v/popup/", "Directory to popup lists"},
                                  {"116", "/v/users/", "Directory to users identification database"}};
            for (const auto &[id, value, label] : edits) {
                EXPECT_EQ(text(d, id), value) << id;
                EXPECT_TRUE(drive::labels(d).contains(label)) << label;
                if (auto *e = child<QLineEdit>(d, id)) {
                    // The path can't be typed; it changes through the button beside it.
                    EXPECT_TRUE(e->isReadOnly()) << id;
                }
            }
            const char *buttons[] = {"110", "111", "112", "113", "117"};
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(enabled(d, buttons[i]), c.buttons[i]) << buttons[i] << " menu " << c.menu;
                if (auto *b = child<QPushButton>(d, buttons[i])) {
                    EXPECT_EQ(b->toolTip(), "Select a directory");
                }
            }
            EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Save");
            EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
            EXPECT_EQ(child<QPushButton>(d, "998")->text(), "&Help");
            // Each step must end by closing its dialog, or the modal call never returns and the
            // test hangs.
            click(d, "2");
        });
        // Cancel returns false, leaves the caller's values as they were and asks the user nothing.
        EXPECT_FALSE(windows.defineDirectories(a, edited, c.menu));
        EXPECT_EQ(edited, values);
        EXPECT_TRUE(p.scripted.log.empty());
    }
}

TEST(DefineDirectories, SaveFromTheMenuStoresTheChosenDataFolder)
{
    ProgramEnv env;
    // With these folders in place CheckDirs can succeed below, where no step is queued yet to
    // answer a dialog.
    for (const char *name : {"USERS", "DATA", "SPECIES", "MAPS", "IDENTIFY", "POPUP"})
        fs::create_directories(env.baseFolder() + name);
    const std::string chosen = env.root.path() + "veg/data/";
    fs::create_directories(chosen);
    core::ScopedPrompt p;
    InstalledWindows installed;
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());

    // Scripted answer for the folder chooser; the click on 110 takes it instead of opening a real
    // chooser.
    p.scripted.paths = {chosen};
    whenShown([&](QWidget *d) {
        click(d, "110");
        EXPECT_EQ(text(d, "104").toStdString(), chosen);
        click(d, "1");
    });
    ASSERT_TRUE(a.DirDialog(true));
    EXPECT_EQ(a.cLocPwDir, chosen);
    // One choice sets both the local and the remote folder here.
    EXPECT_EQ(a.cRemPwDir, chosen);
    // OLD_SELS is placed beside the data folder, not in it: "veg/data/" gives "veg/OLD_SELS/".
    // Saving also creates it.
    EXPECT_EQ(a.cOldSelDir, env.root.path() + "veg/OLD_SELS/");
    EXPECT_TRUE(fs::is_directory(a.cOldSelDir));
    EXPECT_EQ(platform::getProfileString(a.cIniFile, "Directories", "LocalDir"), chosen);
    EXPECT_EQ(p.scripted.texts("folder").size(), 1u);
    EXPECT_TRUE(p.scripted.texts("alert").empty());
}

TEST(DefineDirectories, ARefusedFolderKeepsTheDialogOpenOnItsEdit)
{
    ProgramEnv env;
    core::ScopedPrompt p;
    InstalledWindows installed;
    drive::HelpPages help;
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    // First run with an empty base folder, and the user will not have the data folder made.
    std::filesystem::create_directories(env.baseFolder());
    // This is the answer to the single yes/no question, whether DATA should be created, which Save
    // brings up.
    p.scripted.answers = {false};
    whenShown([&](QWidget *d) {
        click(d, "1");
        EXPECT_TRUE(d->isVisible());
        // A refusal moves the focus to the edit of the folder in question, here the data folder.
        // The dialog's own focusWidget is asked because it does not depend on the window being
        // active.
        EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "104"));
        // The page goes to the recorder in HelpPages instead of a browser, and the dialog stays
        // open for the Cancel that follows.
        click(d, "998");
        click(d, "2");
    });
    EXPECT_FALSE(a.CheckDirs()); // Cancel at start-up ends the program
    EXPECT_EQ(p.scripted.texts("yesno"), std::vector<std::string>{"Directory " + env.baseFolder() + "DATA" +
                                                                  " does not exist. Create?"});
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(73)});
    // Neither the refused Save nor the Cancel may leave a folder behind.
    EXPECT_FALSE(fs::exists(env.baseFolder() + "DATA"));
}

TEST(ChangeTempDir, SaveMakesThePrivateFolderWhereChosenAndRefusesAFolderThatCannotHoldIt)
{
    ProgramEnv env;
    core::ScopedPrompt p;
    InstalledWindows installed;
    ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    // The private folder carries the user's numeric id: user 1000 gets "plotdesk-1000/".
    const std::string own = "plotdesk-" + std::to_string(getuid()) + "/";
    const std::string chosen = env.root.path() + "fast/";
    fs::create_directories(chosen);
    // A plain file stands where a folder is expected, so creating anything beneath it fails
    // whatever rights the user has.
    env.root.write("afile", "");
    std::string cTempDir = env.root.path() + "tmp/" + own;

    // The chooser hands these out in order, first the path that can't work and then the good one.
    p.scripted.paths = {env.root.path() + "afile/", chosen};
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "CHANGE_TEMP_DIR");
        EXPECT_EQ(d->windowTitle(), "Define directory");
        // The dialog shows the folder the user chose, without the private part that cTempDir ends
        // in.
        EXPECT_EQ(text(d, "104").toStdString(), env.root.path() + "tmp/");
        EXPECT_TRUE(child<QLineEdit>(d, "104")->isReadOnly());
        EXPECT_TRUE(drive::labels(d).contains("Directory for storing temporary files"));
        EXPECT_EQ(child<QPushButton>(d, "110")->toolTip(), "Select a directory");
        EXPECT_EQ(child<QPushButton>(d, "1")->text(), "&Save");
        EXPECT_EQ(child<QPushButton>(d, "2")->text(), "&Cancel");
        click(d, "110");
        click(d, "1");
        // The failed Save keeps the dialog open, so a second folder can be picked without starting
        // over.
        EXPECT_TRUE(d->isVisible());
        click(d, "110");
        click(d, "1");
    });
    ASSERT_TRUE(a.ChangeTempDir(cTempDir));
    // The caller's variable gets the full private folder, while the settings file checked below
    // keeps the bare choice: "fast/plotdesk-1000/" against "fast/". Storing the full path would
    // add the private part twice on the next run.
    EXPECT_EQ(cTempDir, chosen + own);
    EXPECT_TRUE(fs::is_directory(cTempDir));
    EXPECT_EQ(platform::getProfileString(a.cIniFile, "Directories", "Tempdir"), chosen);
    EXPECT_EQ(p.scripted.texts("alert"),
              std::vector<std::string>{"Can not create directory " + env.root.path() + "afile/" +
                                       own.substr(0, own.size() - 1)});

    // Second round: Cancel must leave the value from the first round alone.
    whenShown([&](QWidget *d) { click(d, "2"); });
    EXPECT_FALSE(a.ChangeTempDir(cTempDir));
    EXPECT_EQ(cTempDir, chosen + own);
}

// ---- the users table -------------------------------------------------------------------

class UserDialogs : public ::testing::Test
{
  protected:
    // This ACCESS is built directly and not through env.newAccess, so the settings file and users
    // folder are set by hand before any test touches the table.
    void SetUp() override
    {
        fs::create_directories(env.root.path() + "users");
        a.cIniFile = env.root.path() + "pwdesk.ini";
        a.cUserDir = env.root.path() + "users/";
        users_table::makeUsual(a.cUserDir + "users.dbf");
    }
    // The order matters at the end of a test: a is destroyed first, then the installed windows,
    // the prompt and last the environment with its folder.
    ProgramEnv env;
    core::ScopedPrompt p;
    InstalledWindows installed;
    ACCESS a;
};

TEST_F(UserDialogs, ChangePasswordChecksTheOldAndTheNewPassword)
{
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "ChangePassword");
        EXPECT_EQ(child<QLineEdit>(d, "101")->echoMode(), QLineEdit::Password);
        // "daisy" is not jan's password, which makeUsual sets to "tulip", so the first Save raises
        // "Wrong password".
        type(d, "101", "daisy");
        type(d, "102", "lily");
        click(d, "1");
        EXPECT_TRUE(d->isVisible());
        type(d, "101", "tulip");
        // The old password is now right, but the new one differs from it just by a capital and is
        // refused.
        type(d, "102", "Tulip");
        click(d, "1");
        EXPECT_TRUE(d->isVisible());
        // Field 101 still holds the right old password, so retyping the new one is enough.
        type(d, "102", "lily");
        click(d, "1");
    });
    ASSERT_TRUE(a.ChangePassword("jan"));
    EXPECT_EQ(p.scripted.texts("alert"),
              (std::vector<std::string>{"Wrong password", "New password not correct"}));
    // Asking ValidPassword shows that the change reached the table and not merely the dialog.
    EXPECT_TRUE(a.ValidPassword("jan", "lily"));

    whenShown([&](QWidget *d) {
        type(d, "101", "lily");
        type(d, "102", "rose");
        // Both fields hold acceptable values, so Cancel alone keeps "lily" in force.
        click(d, "2");
    });
    EXPECT_FALSE(a.ChangePassword("jan"));
    EXPECT_TRUE(a.ValidPassword("jan", "lily"));
}

TEST_F(UserDialogs, ManagementListsUsersAndAddsEditsAndDeletesThem)
{
    drive::HelpPages help;
    // The one yes goes to the question whether PIET should be deleted.
    p.scripted.answers = {true};
    whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Management_users");
        EXPECT_EQ(d->windowTitle(), "User management");
        // The manager and the record marked deleted are in the table but are not listed.
        EXPECT_EQ(items(d), (std::vector<std::string>{"jan", "piet"}));
        // Clearing the current row makes 103 and 104 each raise "Select user first" instead of
        // acting.
        child<QListWidget>(d, "101")->setCurrentItem(nullptr);
        click(d, "103"); // nobody chosen
        click(d, "104");
        click(d, "998");

        // Rows count from 0, so 1 is "piet".
        child<QListWidget>(d, "101")->setCurrentRow(1);
        click(d, "104");
        EXPECT_EQ(items(d), std::vector<std::string>{"jan"});

        // Queued before the click on 102, because that click returns only after the inner dialog
        // has closed. The timer can't fire in between, so it meets the edit dialog and not the
        // list still open behind it.
        whenShown([&](QWidget *e) {
            EXPECT_EQ(e->objectName(), "Edit_user_nonet");
            EXPECT_FALSE(child<QLineEdit>(e, "101")->isReadOnly());
            type(e, "101", "jan");
            click(e, "1");
            EXPECT_TRUE(e->isVisible()); // the name is taken
            type(e, "101", "Kees");
            child<QRadioButton>(e, "109")->click();
            click(e, "1");
        });
        click(d, "102");
        // The name typed as "Kees" is kept as "kees", and the open list is refreshed after the
        // save.
        EXPECT_EQ(items(d), (std::vector<std::string>{"jan", "kees"}));
        click(d, "111");
    });
    a.ManageUsers();
    EXPECT_EQ(p.scripted.texts("alert"),
              (std::vector<std::string>{"Select user first", "Select user first", "Name already in use"}));
    EXPECT_EQ(p.scripted.texts("yesno"), std::vector<std::string>{"Delete user PIET?"});
    EXPECT_EQ(help.pages, std::vector<std::string>{core::ui::helpPage(56)});
    EXPECT_EQ(a.UserNames(), (std::vector<std::string>{"jan", "kees"}));
}

TEST_F(UserDialogs, EditUserEnablesTheDatabaseForLevelTwoAndKeepsTheManagersLevel)
{
    QtAccessWindows windows;
    // The fields are name, level, embargo and database.
    core::UserRecord user{"jan", 2, false, "HEATH"};
    whenShown([&](QWidget *d) {
        EXPECT_TRUE(child<QLineEdit>(d, "101")->isReadOnly());
        EXPECT_TRUE(child<QRadioButton>(d, "108")->isChecked());
        EXPECT_TRUE(enabled(d, "103"));
        EXPECT_TRUE(enabled(d, "104"));
        child<QRadioButton>(d, "111")->click(); // level 4: no database, no embargo
        EXPECT_FALSE(enabled(d, "103"));
        EXPECT_FALSE(enabled(d, "104"));
        // Going back to level 2 matters: it is the level whose database field is in use.
        child<QRadioButton>(d, "108")->click();
        type(d, "103", "dunes");
        child<QCheckBox>(d, "104")->setChecked(true);
        click(d, "1");
    });
    ASSERT_TRUE(windows.editUser(a, user, false, true));
    EXPECT_EQ(user.nLevel, 2);
    // The database name is stored in capitals although it was typed in small letters.
    EXPECT_EQ(user.cDatabase, "DUNES");
    EXPECT_TRUE(user.lEmbargo);

    core::UserRecord manager{"Manager", 0, true, ""};
    whenShown([&](QWidget *d) {
        // No level button can be used for the manager, so its level 0 can't be changed from here.
        for (const char *id : {"107", "108", "109", "111"})
            EXPECT_FALSE(enabled(d, id)) << id;
        EXPECT_FALSE(enabled(d, "104")); // the table has no EMBARGO field
        click(d, "2");
    });
    EXPECT_FALSE(windows.editUser(a, manager, false, false));
    EXPECT_EQ(manager.nLevel, 0);
}
