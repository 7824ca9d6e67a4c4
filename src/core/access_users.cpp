// The users table and the login log of ACCESS. Start-up gives every run the manager level,
// so nothing reaches these yet; they keep the stored forms of existing installations: the
// user name, password and database fields hold their texts enciphered with the program's
// scrambler key, padded with blanks to the field width.
#include "core/access.h"

#include <algorithm>
#include <ctime>
#include <sys/stat.h>

#include "core/files.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace core
{

namespace
{

// The login log is kept switched off.
constexpr bool lLoginLog = false;

// The common form of user names and passwords: they are compared in it and enciphered from it, so
// " Manager " and "manager" are the same user and case does not count in a password.
std::string lowerTrim(std::string_view text)
{
    return platform::asciiLower(platform::trimBlanks(text));
}

// The deciphered text of an enciphered field. The padding blanks are the field's, not
// enciphered text, so they come off before deciphering.
std::string deciphered(const xbase::DbfTable &table, int field)
{
    // A column the table lacks reads as empty text, so callers may pass the result of fieldIndex
    // unchecked, as they do for DATABASE.
    if (field < 0) return {};
    return ACCESS::DeCode(platform::rtrimBlanks(table.raw(field)));
}

// The record of a user (deciphered name, compared trimmed and in lower case); 0 when none.
uint32_t findUser(xbase::DbfTable &table, std::string_view name)
{
    // On success the table is left standing on the record found; ValidPassword and EditUser read
    // its fields straight afterwards without a go of their own. Keep that if the search is
    // changed.
    const int field = table.fieldIndex("USERNAME");
    const std::string wanted = lowerTrim(name);
    // An empty name must not be searched for, as it would match a record whose name field is
    // blank.
    if (field < 0 || wanted.empty()) return 0;
    // Names are stored enciphered, so each record is deciphered and compared in turn. Record
    // numbers start at 1, which leaves 0 free to mean not found.
    for (uint32_t r = 1; r <= table.recCount(); ++r) {
        table.go(r);
        if (!table.deleted() && lowerTrim(deciphered(table, field)) == wanted) return r;
    }
    return 0;
}

size_t fieldWidth(const xbase::DbfTable &table, const char *name)
{
    const int field = table.fieldIndex(name);
    // A missing column has width 0, so a length test against it refuses any text that is not
    // empty. Callers for which the column is optional must also test that it exists.
    return field < 0 ? 0 : size_t(table.field(field).width);
}

// The login log's table under the base folder, in the spelling it has on disk.
std::string logTable(const std::string &base)
{
    return platform::resolveFile(platform::withSlash(platform::resolveFile(base, "log")), "log.dbf");
}

// Local time as "HH:MM:SS", eight characters, exactly the width of the log's time fields.
std::string timeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &tm);
    return text;
}

} // namespace

std::string ACCESS::usersPath() const
{
    return platform::resolveFile(cUserDir, "users.dbf");
}

std::string ACCESS::openFailure() const
{
    return "Unable to open " + usersPath();
}

// Opens the users table or shows the given message and returns null, so callers leave quietly on
// null. A table that is returned has both USERNAME and PASSWORD, which is why later code uses
// those two fields without testing their index.
std::unique_ptr<xbase::DbfTable> ACCESS::openUsers(bool exclusive, bool readOnly, const std::string &failure)
{
    try {
        xbase::TableOpenOptions options;
        options.shared = !exclusive;
        options.readOnly = readOnly;
        auto table = xbase::DbfTable::open(usersPath(), options);
        // A table without these columns is dropped here and ends in the same message as one that
        // cannot be opened.
        if (table->fieldIndex("USERNAME") >= 0 && table->fieldIndex("PASSWORD") >= 0) return table;
    } catch (const xbase::Error &) {
    }
    prompt().alert(failure);
    return nullptr;
}

// Checks a name and password against the users table and tells the user the reason for each
// refusal. With lStore a match also takes effect: last user, level, embargo and database are
// copied into this object. Without it nothing here changes.
bool ACCESS::ValidPassword(const std::string &cName, const std::string &cPassword, bool lStore, bool lChange)
{
    const std::string name = lowerTrim(cName);
    const std::string password = lowerTrim(cPassword);
    if (name.empty()) {
        prompt().alert("Empty user name");
        return false;
    }
    if (password.empty()) {
        prompt().alert("Empty password");
        return false;
    }
    // Without lChange a password equal to the name is refused before the table is opened, even
    // when it is the stored one. With lChange the pair goes on to the look-up, so such a user can
    // still be checked.
    if (!lChange && name == password) {
        prompt().alert("User name and password are the same. Please change password");
        return false;
    }
    const std::string failure = openFailure();
    auto users = openUsers(false, true, failure);
    if (!users) return false;
    try {
        const uint32_t rec = findUser(*users, name);
        if (rec == 0) {
            prompt().alert("User name unknown");
            return false;
        }
        // Reads the record findUser stopped at; moving the table in between would compare another
        // user's password.
        if (lowerTrim(deciphered(*users, users->fieldIndex("PASSWORD"))) != password) {
            prompt().alert("Wrong password");
            return false;
        }
        if (lStore) {
            // The ini file is written only when the user really differs. "MANAGER" after "manager"
            // keeps the old spelling; a different name is kept as typed, without its outer blanks.
            if (lowerTrim(cLastUser) != name) {
                cLastUser = std::string(platform::trimBlanks(cName));
                platform::writeProfileString(cIniFile, "User", "Last_user", cLastUser);
            }
            // LEVEL and EMBARGO are optional columns, and without them the present values stay.
            if (const int level = users->fieldIndex("LEVEL"); level >= 0) nLevel = int(users->number(level));
            if (const int embargo = users->fieldIndex("EMBARGO"); embargo >= 0)
                lEmbargo = users->get(embargo).logical();
            // Unlike the level and embargo, a missing DATABASE column empties cUserDbf instead of
            // keeping its old value.
            cUserDbf = std::string(platform::trimBlanks(deciphered(*users, users->fieldIndex("DATABASE"))));
        }
    } catch (const xbase::Error &) {
        prompt().alert(failure);
        return false;
    }
    return true;
}

// A new password must not be empty, must differ from the old one and from the user name, and must
// fit its field. The comparisons ignore case, so "Secret" is no change from "secret".
bool ACCESS::ValidNewPassword(const std::string &cName, const std::string &cOld,
                              const std::string &cNew) const
{
    const std::string fresh = lowerTrim(cNew);
    bool fits = true;
    try {
        xbase::TableOpenOptions options;
        options.readOnly = true;
        // The trimmed lower-case text is measured, since that is what ChangePassword enciphers and
        // stores.
        fits = fresh.size() <= fieldWidth(*xbase::DbfTable::open(usersPath(), options), "PASSWORD");
    } catch (const xbase::Error &) {
        // The change itself reports a table it cannot open.
    }
    // A password longer than its field would be stored cut and never match again.
    if (fresh.empty() || fresh == lowerTrim(cOld) || fresh == lowerTrim(cName) || !fits) {
        prompt().alert("New password not correct");
        return false;
    }
    return true;
}

bool ACCESS::ChangePassword(const std::string &cName)
{
    std::string cNew;
    // The window comes first and fills cNew, so the table is not held open while the user types.
    // False from it ends the change with nothing written.
    if (!accessWindows().changePassword(*this, cName, cNew)) return false;
    auto users = openUsers(false, false, "Unable to change the password\r\nOpen error " + usersPath());
    if (!users) return false;
    try {
        const uint32_t rec = findUser(*users, cName);
        // The user is looked up only now, after the window, and may be gone. That case and a
        // refused lock both return false without a message.
        if (rec == 0 || !users->lockFile()) return false;
        users->go(rec);
        users->putRaw(users->fieldIndex("PASSWORD"), EnCode(lowerTrim(cNew)));
        // The change is committed before the lock is released, so the next one to get the lock
        // does not start from the old contents.
        users->commit();
        users->unlockAll();
        users->close();
    } catch (const xbase::Error &) {
        prompt().alert("Unable to change the password");
        return false;
    }
    return true;
}

// Names of the users other than the manager, deciphered and sorted. The list is empty when the
// table cannot be opened; after a read error it holds the names read so far.
std::vector<std::string> ACCESS::UserNames()
{
    std::vector<std::string> names;
    auto users = openUsers(false, true, openFailure());
    if (!users) return names;
    try {
        const int field = users->fieldIndex("USERNAME");
        // Record 1 is the manager's, the one DeleteUser refuses to remove, so the list starts at
        // 2.
        for (uint32_t r = 2; r <= users->recCount(); ++r) {
            users->go(r);
            if (!users->deleted())
                names.push_back(std::string(platform::trimBlanks(deciphered(*users, field))));
        }
    } catch (const xbase::Error &) {
        prompt().alert(openFailure());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void ACCESS::ManageUsers()
{
    accessWindows().manageUsers(*this);
}

// Tests a name for a new user: true means that it is free and fits, so finding the user is the
// failure here, the reverse of ValidPassword.
bool ACCESS::ValidUser(const std::string &cName)
{
    const std::string name = lowerTrim(cName);
    if (name.empty()) {
        prompt().alert("Empty user name");
        return false;
    }
    auto users = openUsers(false, true, openFailure());
    if (!users) return false;
    try {
        if (findUser(*users, name) != 0) {
            prompt().alert("Name already in use");
            return false;
        }
        // A name cut to the field width would not be found again, because findUser compares the
        // whole text.
        if (name.size() > fieldWidth(*users, "USERNAME")) {
            prompt().alert("User name too long");
            return false;
        }
    } catch (const xbase::Error &) {
        prompt().alert(openFailure());
        return false;
    }
    return true;
}

// Works in three steps: read the record, let the window edit the copy, then open the table again
// and write. For a new user the copy starts with the defaults of UserRecord, and cName is not
// used.
bool ACCESS::EditUser(const std::string &cName, bool lNew)
{
    if (!lNew && platform::trimBlanks(cName).empty()) {
        prompt().alert("Select user first");
        return false;
    }
    const std::string failure = openFailure();
    UserRecord user;
    bool hasEmbargo = false;
    {
        // This table lives only in the inner block, so it is closed before the window opens and
        // does not stand in the way of others during editing.
        auto users = openUsers(false, true, failure);
        if (!users) return false;
        try {
            hasEmbargo = users->fieldIndex("EMBARGO") >= 0;
            if (!lNew) {
                if (findUser(*users, cName) == 0) return false;
                user.cName =
                    std::string(platform::trimBlanks(deciphered(*users, users->fieldIndex("USERNAME"))));
                if (const int level = users->fieldIndex("LEVEL"); level >= 0)
                    user.nLevel = int(users->number(level));
                if (hasEmbargo) user.lEmbargo = users->get("EMBARGO").logical();
                user.cDatabase =
                    std::string(platform::trimBlanks(deciphered(*users, users->fieldIndex("DATABASE"))));
            }
        } catch (const xbase::Error &) {
            prompt().alert(failure);
            return false;
        }
    }
    if (!accessWindows().editUser(*this, user, lNew, hasEmbargo)) return false;

    auto users = openUsers(false, false, failure);
    if (!users) return false;
    try {
        // Database names are stored in upper case, whereas user names and passwords are stored in
        // lower case.
        const std::string database = platform::asciiUpper(platform::trimBlanks(user.cDatabase));
        // The second test is needed because a missing column counts as width 0. Checking before
        // the lock and the append means a refusal leaves no half-filled record behind.
        if (database.size() > fieldWidth(*users, "DATABASE") && users->fieldIndex("DATABASE") >= 0) {
            prompt().alert("Database name too long");
            return false;
        }
        if (!users->lockFile()) return false;
        if (lNew) {
            users->appendBlank();
            // A new user starts with the password from the New_user_password setting, "welcome" by
            // default, in the same enciphered form as a chosen one.
            users->putRaw(users->fieldIndex("USERNAME"), EnCode(lowerTrim(user.cName)));
            users->putRaw(users->fieldIndex("PASSWORD"),
                          EnCode(lowerTrim(readSetting(cIniFile, "User", "New_user_password"))));
        } else {
            // The record number is looked up afresh, as the table was closed during editing and a
            // deletion elsewhere renumbers the records. The search uses the name passed in, and an
            // existing user's name field is not rewritten.
            const uint32_t rec = findUser(*users, cName);
            if (rec == 0) return false;
            users->go(rec);
        }
        if (const int level = users->fieldIndex("LEVEL"); level >= 0)
            users->put(level, xbase::Value::number(user.nLevel));
        if (hasEmbargo) users->put("EMBARGO", xbase::Value::logical(user.lEmbargo));
        if (const int field = users->fieldIndex("DATABASE"); field >= 0)
            users->putRaw(field, EnCode(database));
        users->commit();
        users->unlockAll();
        users->close();
    } catch (const xbase::Error &) {
        prompt().alert(failure);
        return false;
    }
    return true;
}

bool ACCESS::DeleteUser(const std::string &cName)
{
    if (!prompt().yesNo("Delete user " + platform::asciiUpper(platform::trimBlanks(cName)) + "?"))
        return false;
    const std::string failure = openFailure();
    // Opened for exclusive use, because pack rewrites the table and moves records that others
    // might be standing on.
    auto users = openUsers(true, false, failure);
    if (!users) return false;
    try {
        const uint32_t rec = findUser(*users, cName);
        // One test covers both 0, user not found, and 1, the manager's record.
        if (rec <= 1) return false; // the manager stays
        users->go(rec);
        // Marking only hides the record; pack then removes it and closes the gap, so after
        // deleting record 3 the old 4 becomes 3. Record 1 keeps its place, on which UserNames
        // relies.
        users->setDeleted(true);
        users->commit();
        users->pack();
        users->close();
    } catch (const xbase::Error &) {
        prompt().alert(failure);
        return false;
    }
    return true;
}

void ACCESS::LogIn()
{
    // The result is dropped, so a log that cannot be written does not stop a login.
    if (lLoginLog) writeLoginRecord();
}

void ACCESS::LogOut()
{
    if (lLoginLog) writeLogoutRecord();
}

// Adds a row for this login, creating the table on first use, and keeps the row's number in
// nLogRec so that writeLogoutRecord can complete the same row.
bool ACCESS::writeLoginRecord()
{
    const std::string path = logTable(BaseDir());
    // Cuts the path after its last slash: "/base/log/log.dbf" gives "/base/log/".
    if (!VALIDDIR(path.substr(0, path.rfind('/') + 1), false)) return false;
    try {
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            xbase::DbfTable::create(path, {{"USERNAME", 'C', 20, 0},
                                           {"LOGINDATE", 'D', 8, 0},
                                           {"LOGINTIME", 'C', 8, 0},
                                           {"LOGOUTDATE", 'D', 8, 0},
                                           {"LOGOUTTIME", 'C', 8, 0}});
        auto log = xbase::DbfTable::open(path);
        if (!log->lockFile()) return false;
        log->appendBlank();
        // Cut to 20 characters, the width USERNAME is created with.
        log->put("USERNAME", xbase::Value::character(cLastUser.substr(0, 20)));
        log->put("LOGINDATE", xbase::Value::date(xbase::Today()));
        log->put("LOGINTIME", xbase::Value::character(timeNow()));
        log->commit();
        // The number must be taken while the table is open and still on the appended row.
        nLogRec = long(log->recNo());
        log->unlockAll();
        log->close();
    } catch (const xbase::Error &) {
        return false;
    }
    // Users of level 0 are shown the log, after it is closed and with their own login already in
    // it.
    if (nLevel == 0) accessWindows().showUserLog(path);
    return true;
}

// Fills in the log-out date and time of the row writeLoginRecord added. Without a row number, or
// at level 0, it does nothing, so logins at level 0 keep these fields blank.
bool ACCESS::writeLogoutRecord()
{
    if (nLevel <= 0 || nLogRec <= 0) return false;
    const std::string path = logTable(BaseDir());
    try {
        auto log = xbase::DbfTable::open(path);
        const auto rec = uint32_t(nLogRec);
        // The log may have become shorter since the login, so the number is checked before use.
        // Locking the one record is enough here, as no row is added.
        if (rec > log->recCount() || !log->lockRecord(rec)) return false;
        log->go(rec);
        log->put("LOGOUTDATE", xbase::Value::date(xbase::Today()));
        log->put("LOGOUTTIME", xbase::Value::character(timeNow()));
        log->commit();
        log->unlockAll();
        log->close();
    } catch (const xbase::Error &) {
        return false;
    }
    return true;
}

} // namespace core
