// The users table of ACCESS in the stored form existing installations use (texts enciphered
// with the program key, padded with blanks), the password and user checks with their
// messages, changing, adding, editing and deleting users, and the login log's bodies.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/access.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "core/users_table.h"
#include "platform/ascii.h"
#include "platform/profile_file.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

using core::ACCESS;
namespace fs = std::filesystem;

namespace
{

using users_table::stored;

// Stands in for the program's windows while a test runs: construction registers the object with
// core::setAccessWindows and destruction takes it out again, so no later test can reach a dead
// object. Answers are set beforehand in its optional members, and what ACCESS passed to a window
// is kept for the test to check.
struct UserWindows : core::AccessWindows {
    UserWindows() { core::setAccessWindows(this); }
    ~UserWindows() override { core::setAccessWindows(nullptr); }
    bool defineDirectories(ACCESS &, core::DirValues &, bool) override { return false; }
    bool changeTempDir(ACCESS &, std::string &) override { return false; }

    // Empty means the window was cancelled: changePassword then returns false and leaves cNew as
    // it was. A set value goes back exactly as given, blanks and capitals included, so any
    // trimming seen afterwards is the work of ACCESS.
    std::optional<std::string> newPassword;
    bool changePassword(ACCESS &, const std::string &, std::string &cNew) override
    {
        if (!newPassword) return false;
        cNew = *newPassword;
        return true;
    }
    int managed = 0;
    void manageUsers(ACCESS &) override { ++managed; }

    std::optional<core::UserRecord> edited; // the record OK returns; nothing: Cancel
    core::UserRecord shown;
    bool shownNew = false;
    bool shownEmbargo = false;
    bool editUser(ACCESS &, core::UserRecord &user, bool lNew, bool lHasEmbargo) override
    {
        // The arguments are noted before the Cancel check and before user is overwritten, so shown
        // holds what ACCESS offered for editing and not what the window gave back.
        shown = user;
        shownNew = lNew;
        shownEmbargo = lHasEmbargo;
        if (!edited) return false;
        user = *edited;
        return true;
    }
    std::vector<std::string> logs;
    void showUserLog(const std::string &table) override { logs.push_back(table); }
};

// Gives each test its own users folder with a fresh table in it. The tests compare raw fields by
// position: 0 is the name (20 wide), 1 the password (12), 2 the database (30), 3 the level and 4
// the embargo flag.
class AccessUsers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folder has to exist before makeUsual writes the table into it. cUserDir ends in a
        // slash because file names are appended to it directly.
        fs::create_directories(env.root.path() + "users");
        a.cIniFile = env.root.path() + "pwdesk.ini";
        a.cUserDir = env.root.path() + "users/";
        a.cUserFile = a.cUserDir + "users";
        users_table::makeUsual(table());
    }
    std::string table() const { return env.root.path() + "users/USERS.DBF"; } // found whatever its case

    // The record of an enciphered user name, opened read-only; 0 when absent.
    std::unique_ptr<xbase::DbfTable> recordOf(const std::string &name)
    {
        xbase::TableOpenOptions options;
        options.readOnly = true;
        auto t = xbase::DbfTable::open(table(), options);
        // Records count from 1. The name is enciphered and padded to 20 before comparing, so a
        // match proves the stored form as well as the name. The table returned still stands on the
        // matching record, ready for raw, number and get.
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            if (!t->deleted() && t->raw(0) == stored(name, 20)) return t;
        }
        return nullptr;
    }

    // Members are destroyed in reverse order: ACCESS goes first, then the windows and the prompt,
    // and env, whose root folder holds the files, goes last.
    ProgramEnv env;
    core::ScopedPrompt p;
    UserWindows windows;
    ACCESS a;
};

} // namespace

TEST_F(AccessUsers, ValidPasswordNamesWhatIsWrong)
{
    // The two Jan/JAN rows differ only in change: without it a password equal to the name is
    // refused at once, with it that check is passed over and the password is compared with the
    // stored one. The " JAN " row shows that outer blanks and case do not count in either text.
    struct Case {
        const char *name;
        const char *password;
        bool change;
        const char *alert; // "" when accepted
    } cases[] = {
        {"", "x", false, "Empty user name"},
        {"jan", "  ", false, "Empty password"},
        {"Jan", "JAN", false, "User name and password are the same. Please change password"},
        {"Jan", "JAN", true, "Wrong password"},
        {"nobody", "x", false, "User name unknown"},
        {"old", "gone", false, "User name unknown"}, // a deleted record
        {"jan", "rose", false, "Wrong password"},
        {" JAN ", "Tulip ", false, ""},
        {"piet", "rose", true, ""},
    };
    for (const auto &c : cases) {
        // Emptying the log for each row lets the comparison below demand exactly one alert, or
        // none for an accepted row.
        p.scripted.log.clear();
        EXPECT_EQ(a.ValidPassword(c.name, c.password, false, c.change), std::string(c.alert).empty())
            << c.name;
        const auto alerts = p.scripted.texts("alert");
        EXPECT_EQ(alerts, std::string(c.alert).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.alert})
            << c.name;
    }
    EXPECT_EQ(a.nLevel, -1); // nothing stored without lStore
}

TEST_F(AccessUsers, ValidPasswordStoresTheUsersRights)
{
    // Starting from level 0 means the 2 expected below can only have come from the user's record.
    a.nLevel = 0;
    ASSERT_TRUE(a.ValidPassword(" Jan", "tulip", true));
    EXPECT_EQ(a.nLevel, 2);
    EXPECT_EQ(a.cUserDbf, "HEATH");
    EXPECT_FALSE(a.lEmbargo);
    // The name is remembered without its leading blank but with the capital as typed, both in
    // memory and in the settings file.
    EXPECT_EQ(a.cLastUser, "Jan");
    EXPECT_EQ(platform::getProfileString(a.cIniFile, "User", "Last_user"), "Jan");
    // Case is ignored against the stored HEATH, but the whole name must match: Heathland is
    // refused although it begins with the same letters.
    EXPECT_TRUE(a.AllowEdit("Heath"));
    EXPECT_FALSE(a.AllowEdit("Heathland"));
}

TEST_F(AccessUsers, AMissingTableIsReported)
{
    fs::remove(table());
    EXPECT_FALSE(a.ValidPassword("jan", "tulip"));
    // With a password supplied, a cancelled window cannot be the reason for the false result, so
    // the second alert must come from opening the table.
    windows.newPassword = "lily";
    EXPECT_FALSE(a.ChangePassword("jan"));
    EXPECT_EQ(p.scripted.texts("alert"),
              (std::vector<std::string>{"Unable to open " + a.cUserDir + "users.dbf",
                                        "Unable to change the password\r\nOpen error " + a.cUserDir +
                                            "users.dbf"}));
}

TEST_F(AccessUsers, UserNamesLeaveOutTheManagerAndDeletedUsers)
{
    EXPECT_EQ(a.UserNames(), (std::vector<std::string>{"jan", "piet"}));
    a.ManageUsers();
    EXPECT_EQ(windows.managed, 1);
}

TEST_F(AccessUsers, NewPasswordMustDifferAndFitItsField)
{
    // For user jan with password tulip, TULIP fails as the old password in other capitals and jan
    // fails as the user's own name. The field holds 12 characters: "thirteenchars" has 13 and is
    // refused, "twelve chars" has exactly 12 and fits.
    struct Case {
        const char *fresh;
        bool ok;
    } cases[] = {{"", false},    {"TULIP", false},      {"jan", false}, {"thirteenchars", false},
                 {"lily", true}, {"twelve chars", true}};
    for (const auto &c : cases) {
        p.scripted.log.clear();
        EXPECT_EQ(a.ValidNewPassword("jan", "tulip", c.fresh), c.ok) << c.fresh;
        EXPECT_EQ(p.scripted.texts("alert"),
                  c.ok ? std::vector<std::string>{} : std::vector<std::string>{"New password not correct"})
            << c.fresh;
    }
}

TEST_F(AccessUsers, ChangePasswordStoresTheNewOneEnciphered)
{
    EXPECT_FALSE(a.ChangePassword("jan")); // cancelled
    windows.newPassword = " Lily ";
    ASSERT_TRUE(a.ChangePassword("jan"));
    auto rec = recordOf("jan");
    ASSERT_NE(rec, nullptr);
    // The window returned " Lily ", so the stored text shows that blanks are trimmed and letters
    // lowered before enciphering.
    EXPECT_EQ(rec->raw(1), stored("lily", 12));
    // Closes this reading handle before ACCESS opens the same table again.
    rec.reset();
    EXPECT_TRUE(a.ValidPassword("jan", "LILY"));
    // The log was not cleared in this test, so this also covers the cancelled call at the top:
    // neither cancelling nor succeeding shows a message.
    EXPECT_TRUE(p.scripted.log.empty());
}

TEST_F(AccessUsers, ValidUserRefusesEmptyTakenAndTooLongNames)
{
    // PIET collides with the stored piet because case is ignored. The name field holds 20
    // characters and "a name of twenty-one." has 21, one too many.
    struct Case {
        const char *name;
        const char *alert;
    } cases[] = {{"  ", "Empty user name"},
                 {"PIET", "Name already in use"},
                 {"a name of twenty-one.", "User name too long"},
                 {"old", ""}, // a deleted user's name is free again
                 {"kees", ""}};
    for (const auto &c : cases) {
        p.scripted.log.clear();
        EXPECT_EQ(a.ValidUser(c.name), std::string(c.alert).empty()) << c.name;
        EXPECT_EQ(p.scripted.texts("alert"), std::string(c.alert).empty() ? std::vector<std::string>{}
                                                                          : std::vector<std::string>{c.alert})
            << c.name;
    }
}

TEST_F(AccessUsers, EditUserAddsAndChangesRecordsInTheStoredForm)
{
    // A blank name is refused only when changing an existing user; the call for a new user below
    // passes an empty name and takes the name from the window.
    EXPECT_FALSE(a.EditUser(" ", false));
    EXPECT_EQ(p.scripted.texts("alert"), std::vector<std::string>{"Select user first"});
    p.scripted.log.clear();

    // The fields are name, level, embargo and database. Kees is then found as kees and dunes is
    // stored as DUNES: names are kept in small letters and databases in capitals.
    windows.edited = core::UserRecord{"Kees", 2, true, "dunes"};
    ASSERT_TRUE(a.EditUser("", true));
    EXPECT_TRUE(windows.shownNew);
    EXPECT_TRUE(windows.shownEmbargo);
    auto rec = recordOf("kees");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->raw(1), stored("welcome", 12)); // the new-user password setting's default
    EXPECT_EQ(rec->raw(2), stored("DUNES", 30));
    EXPECT_EQ(rec->number(3), 2);
    EXPECT_TRUE(rec->get(4).logical());
    rec.reset();

    windows.edited = core::UserRecord{"piet", 1, false, ""};
    // Piet is looked up without regard to case, and the window is offered the name as stored,
    // piet, with the level and embargo from the record.
    ASSERT_TRUE(a.EditUser("Piet", false));
    EXPECT_FALSE(windows.shownNew);
    EXPECT_EQ(windows.shown.cName, "piet");
    EXPECT_EQ(windows.shown.nLevel, 3);
    EXPECT_TRUE(windows.shown.lEmbargo);
    rec = recordOf("piet");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->number(3), 1);
    EXPECT_FALSE(rec->get(4).logical());
    // Editing a user's rights must leave the password field alone; the edited record carries no
    // password.
    EXPECT_EQ(rec->raw(1), stored("rose", 12));
    rec.reset();

    // The list is in alphabetical order: kees was added after piet and still comes before it.
    EXPECT_EQ(a.UserNames(), (std::vector<std::string>{"jan", "kees", "piet"}));
    EXPECT_TRUE(p.scripted.log.empty());
}

TEST_F(AccessUsers, DeleteUserAsksThenRemovesTheRecord)
{
    // The first question is answered no and the second yes, so the same call first leaves the list
    // whole and then removes jan.
    p.scripted.answers = {false, true};
    EXPECT_FALSE(a.DeleteUser("jan"));
    EXPECT_EQ(a.UserNames(), (std::vector<std::string>{"jan", "piet"}));
    EXPECT_TRUE(a.DeleteUser("jan"));
    EXPECT_EQ(p.scripted.texts("yesno"), (std::vector<std::string>{"Delete user JAN?", "Delete user JAN?"}));
    EXPECT_EQ(a.UserNames(), std::vector<std::string>{"piet"});
    xbase::TableOpenOptions options;
    options.readOnly = true;
    // Counting records also sees deleted ones, unlike UserNames. Two remain while UserNames gives
    // one, as the manager is left out there; jan and the earlier deleted record are physically
    // gone.
    EXPECT_EQ(xbase::DbfTable::open(table(), options)->recCount(), 2u); // packed
}

TEST_F(AccessUsers, LoginLogIsSwitchedOffButItsBodiesWork)
{
    const std::string log = env.baseFolder() + "log/log.dbf";
    // The public calls must leave no trace, not even the log folder. The bodies are called
    // directly below, and the first of them creates folder and table.
    a.LogIn();
    a.LogOut();
    EXPECT_FALSE(fs::exists(env.baseFolder() + "log"));

    a.nLevel = 0;
    ASSERT_TRUE(a.writeLoginRecord());
    // A login at level 0 also opens the log window. The level-2 login further down adds a record
    // without showing it, so the count stays at one.
    EXPECT_EQ(windows.logs, std::vector<std::string>{log});
    EXPECT_EQ(a.nLogRec, 1);
    EXPECT_FALSE(a.writeLogoutRecord()); // the manager's logout is not kept

    a.cLastUser = "jan";
    a.nLevel = 2;
    ASSERT_TRUE(a.writeLoginRecord());
    // nLogRec keeps the number of the record just added. The logout that follows fills in record 2
    // and leaves record 1 without a logout date.
    EXPECT_EQ(a.nLogRec, 2);
    EXPECT_EQ(windows.logs.size(), 1u);
    ASSERT_TRUE(a.writeLogoutRecord());

    auto t = xbase::DbfTable::open(log);
    EXPECT_EQ(t->dbStruct(), (xbase::DbStruct{{"USERNAME", 'C', 20, 0},
                                              {"LOGINDATE", 'D', 8, 0},
                                              {"LOGINTIME", 'C', 8, 0},
                                              {"LOGOUTDATE", 'D', 8, 0},
                                              {"LOGOUTTIME", 'C', 8, 0}}));
    ASSERT_EQ(t->recCount(), 2u);
    t->go(1);
    // Names in the log are plain text, padded to the 20 characters of the field: 7 letters and 13
    // blanks here, 3 and 17 for jan.
    EXPECT_EQ(t->get("USERNAME").str(), "manager" + std::string(13, ' '));
    EXPECT_EQ(t->get("LOGINDATE").dateValue(), xbase::Today());
    EXPECT_EQ(t->get("LOGINTIME").str().size(), 8u);
    EXPECT_TRUE(t->get("LOGOUTDATE").dateValue().empty());
    t->go(2);
    EXPECT_EQ(t->get("USERNAME").str(), "jan" + std::string(17, ' '));
    EXPECT_EQ(t->get("LOGOUTDATE").dateValue(), xbase::Today());
    EXPECT_EQ(t->get("LOGOUTTIME").str()[2], ':');
}
