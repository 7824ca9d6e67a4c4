// The template server's settings in pwdesk.ini and its password: keyring first, then what
// was asked during this run, then the question. The password never reaches the settings file.
#include "platform/ftp_client.h"
#include "platform/keyring.h"
#include "platform/profile_file.h"

#include <map>

namespace platform
{

namespace
{

const char *const kSection = "FTP";

FtpPasswordAsker &asker()
{
    static FtpPasswordAsker a;
    return a;
}

// Passwords asked during this run, by keyring key; never written anywhere.
std::map<std::string, std::string> &runPasswords()
{
    static std::map<std::string, std::string> m;
    return m;
}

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
    asker() = std::move(a);
}

std::optional<FtpAccount> ftpAccount(const FtpSettings &settings)
{
    FtpAccount account;
    account.host = settings.host;
    account.user = settings.user;
    account.caFile = settings.caFile;
    if (ftpAnonymousUser(settings.user) || settings.host.empty()) return account;

    const std::string key = keyOf(settings);
    const Keyring::Entry stored = keyring().read(key);
    if (stored.status == Keyring::Status::Found) {
        account.password = stored.secret;
        return account;
    }
    if (auto it = runPasswords().find(key); it != runPasswords().end()) {
        account.password = it->second;
        return account;
    }
    if (!asker()) return account;
    std::optional<std::string> answer =
        asker()("FTP password", "Password of " + settings.user + " on " + settings.host + ":");
    if (!answer) return std::nullopt;
    account.password = *answer;
    if (!(stored.status == Keyring::Status::NotFound && !answer->empty() && keyring().write(key, *answer)))
        runPasswords()[key] = *answer;
    return account;
}

void forgetFtpPassword(const FtpSettings &settings)
{
    const std::string key = keyOf(settings);
    runPasswords().erase(key);
    keyring().remove(key);
}

} // namespace platform
