// The template server's settings in pwdesk.ini and its password: keyring first, then what
// was asked during this run, then the question. The password never reaches the settings file.
#include "platform/ftp_client.h"
#include "platform/keyring.h"
#include "platform/profile_file.h"

namespace platform
{

namespace
{

// Loads and stores the server settings in one section of the settings file and turns them into an
// account ready for login. ftpAccount copies the address and user, then looks for a known password
// and asks only when there is none. Looking up, asking and forgetting share the key built by
// keyOf, so a password belongs to one user on one host.
const char *const kSection = "FTP";

std::string keyOf(const FtpSettings &s)
{
    return "ftp:" + s.user + "@" + s.host;
}

} // namespace

FtpSettings readFtpSettings(const std::string &iniFile)
{
    ProfileFile ini(iniFile);
    ini.load();
    FtpSettings s;
    s.host = ini.getString(kSection, "Host", s.host);
    s.user = ini.getString(kSection, "User", s.user);
    s.templatesFolder = ini.getString(kSection, "Templates", s.templatesFolder);
    s.caFile = ini.getString(kSection, "CAFile", s.caFile);
    // A folder value always ends with "/"; backslashes from a Windows habit are separators.
    for (char &c : s.templatesFolder)
        if (c == '\\') c = '/';
    // The empty test must come first, since front() needs a character. "tpl\new" has become
    // "tpl/new" above and ends as "/tpl/new/"; an empty value ends as "/".
    if (s.templatesFolder.empty() || s.templatesFolder.front() != '/')
        s.templatesFolder = "/" + s.templatesFolder;
    if (s.templatesFolder.back() != '/') s.templatesFolder += '/';
    return s;
}

void writeFtpSettings(const std::string &iniFile, const FtpSettings &settings)
{
    ProfileFile ini(iniFile);
    ini.load();
    ini.writeString(kSection, "Host", settings.host);
    ini.writeString(kSection, "User", settings.user);
    ini.writeString(kSection, "Templates", settings.templatesFolder);
    ini.writeString(kSection, "CAFile", settings.caFile);
    ini.save();
}

void setFtpPasswordAsker(FtpPasswordAsker a)
{
    setPasswordAsker(std::move(a));
}

std::optional<FtpAccount> ftpAccount(const FtpSettings &settings)
{
    FtpAccount account;
    account.host = settings.host;
    account.user = settings.user;
    account.caFile = settings.caFile;
    // An anonymous login or a missing host needs no password, so the user is not asked.
    if (ftpAnonymousUser(settings.user) || settings.host.empty()) return account;

    const std::string key = keyOf(settings);
    if (std::optional<std::string> known = knownPassword(key)) {
        account.password = *known;
        return account;
    }
    // With nobody to ask, the account goes out with an empty password. No account at all is
    // returned only when the question was put and got no answer.
    if (!passwordAskerInstalled()) return account;
    std::optional<std::string> answer =
        askPassword(key, "FTP password", "Password of " + settings.user + " on " + settings.host + ":");
    if (!answer) return std::nullopt;
    account.password = *answer;
    return account;
}

void forgetFtpPassword(const FtpSettings &settings)
{
    // The key is rebuilt from user and host, so the settings must hold the same spelling as when
    // the password was obtained.
    forgetPassword(keyOf(settings));
}

} // namespace platform
