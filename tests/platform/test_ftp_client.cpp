// The FTP(S) client without a server: masks, refused addresses (nothing is contacted), a
// refused connection, the settings in pwdesk.ini and where the password is kept.
#include "platform/ftp_client.h"
#include "platform/keyring.h"
#include "platform/memory_keyring.h"
#include "platform/profile_file.h"
#include "scratch.h"
#include "support/ftp_test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

using platform::FtpAccount;
using platform::FtpClient;
using platform::FtpErrorKind;
using platform::FtpSettings;
using platform::Keyring;

namespace
{

TEST(FtpMask, MatchesAsWindowsDoes)
{
    struct Case {
        const char *mask, *name;
        bool match;
    } cases[] = {
        {"*.*", "DEFAULT.ZIP", true},
        {"*.*", "README", true},
        {"DEFAULT.*", "default.zip", true},
        {"DEFAULT.*", "DEFAULT", true},
        {"DEFAULT.*", "DEFAULTS.ZIP", false},
        {"*.zip", "A.ZIP", true},
        {"*.zip", "a.zip.txt", false},
        {"?.zip", "ab.zip", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*b", "bbb", true},
        {"", "x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::ftpMaskMatches(c.mask, c.name), c.match) << c.mask << " / " << c.name;
}

// Each of these fails before anything is contacted: no connection is attempted at all, so a
// port where nothing listens would give Connect if one were.
TEST(FtpClientAddress, RefusedBeforeConnecting)
{
    struct Case {
        const char *host, *call, *path;
        FtpErrorKind kind;
    } cases[] = {
        {"", "list", "/", FtpErrorKind::NoHost},
        {"http://127.0.0.1:9", "list", "/", FtpErrorKind::BadAddress},
        {"ftp://user:pw@127.0.0.1:9", "list", "/", FtpErrorKind::BadAddress},
        {"ftp://127.0.0.1:9/folder/", "list", "/", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "list", "Download/", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "list", "/a/../b/", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "list", "/a/b", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "size", "/a/", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "get", "/../evil.zip", FtpErrorKind::BadAddress},
        {"127.0.0.1:9", "get", "/a.zip\r\nDELE b", FtpErrorKind::BadAddress},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        FtpAccount account;
        account.host = c.host;
        FtpClient client(account);
        const std::string call = c.call;
        bool ok = call == "list"   ? client.list(c.path, "*").has_value()
                  : call == "size" ? client.size(c.path).has_value()
                                   : client.download(c.path, dir / "out", 10);
        EXPECT_FALSE(ok) << c.host << " " << c.path;
        EXPECT_EQ(client.error().kind, c.kind) << c.host << " " << c.path << ": " << client.error().text;
    }
    FtpClient noHost(FtpAccount{});
    noHost.list("/", "*");
    EXPECT_EQ(noHost.error().text, platform::kFtpNoServerText);
}

TEST(FtpClientAddress, RefusedConnectionSaysSoWithoutThePassword)
{
    FtpAccount account;
    account.host = "ftp://127.0.0.1:" + std::to_string(FtpTestServer::closedPort());
    account.password = "Geheim-42";
    FtpClient client(account);
    EXPECT_FALSE(client.list("/Download/", "*.*"));
    EXPECT_EQ(client.error().kind, FtpErrorKind::Connect);
    EXPECT_NE(client.error().text.find("127.0.0.1"), std::string::npos) << client.error().text;
    EXPECT_EQ(client.error().text.find(account.password), std::string::npos);
}

TEST(FtpSettingsFile, DefaultsRoundTripAndNoPassword)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    const FtpSettings shipped = platform::readFtpSettings(ini);
    EXPECT_EQ(shipped.host, "");
    EXPECT_EQ(shipped.user, "Plotwise");
    EXPECT_EQ(shipped.templatesFolder, "/Download/Templates/International/");

    dir.write("pwdesk.ini", "[Ftp]\r\nHost=ftp.example.org\r\nTemplates=\\Download\\Other\r\n");
    FtpSettings s = platform::readFtpSettings(ini);
    EXPECT_EQ(s.host, "ftp.example.org");
    EXPECT_EQ(s.templatesFolder, "/Download/Other/");
    s.user = "Manager";
    platform::writeFtpSettings(ini, s);
    const FtpSettings back = platform::readFtpSettings(ini);
    EXPECT_EQ(back.host, s.host);
    EXPECT_EQ(back.user, "Manager");
    EXPECT_EQ(back.templatesFolder, s.templatesFolder);
}

// The password is asked at most once per run, kept in the keyring where there is one and in
// memory only where there is none; it never reaches pwdesk.ini.
TEST(FtpPassword, KeptInTheKeyringOrForTheRunOnly)
{
    struct Case {
        const char *name;
        bool keyring;
        const char *user;
        std::optional<std::string> answer;
        int asks; // over two calls
        bool storedInKeyring;
        bool accountGiven;
    } cases[] = {
        {"no keyring: asked once, kept for the run", false, "Plotwise", "Geheim-42", 1, false, true},
        {"keyring: asked once, stored there", true, "Plotwise", "Geheim-42", 1, true, true},
        {"anonymous: never asked", true, "anonymous", "Geheim-42", 0, false, true},
        {"cancelled question: no account", false, "Plotwise", std::nullopt, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        MemoryKeyring keyring(c.keyring);
        int asks = 0;
        platform::setFtpPasswordAsker([&](const std::string &, const std::string &) {
            ++asks;
            return c.answer;
        });
        FtpSettings s;
        s.host = "127.0.0.1:21";
        s.user = c.user;
        platform::forgetFtpPassword(s);
        for (int round = 0; round < 2; ++round) {
            const auto account = platform::ftpAccount(s);
            ASSERT_EQ(account.has_value(), c.accountGiven);
            if (account) {
                EXPECT_EQ(account->password, c.asks ? *c.answer : "");
            }
        }
        EXPECT_EQ(asks, c.asks);
        EXPECT_EQ(!keyring.entries.empty(), c.storedInKeyring);
        platform::writeFtpSettings(dir / "pwdesk.ini", s);
        EXPECT_EQ(dir.read("pwdesk.ini").find("Geheim-42"), std::string::npos);
        platform::forgetFtpPassword(s);
        platform::setFtpPasswordAsker({});
    }
}

TEST(FtpPassword, AKeyringEntryIsUsedWithoutAsking)
{
    MemoryKeyring keyring(true);
    FtpSettings s;
    s.host = "127.0.0.1:21";
    keyring.entries["ftp:Plotwise@127.0.0.1:21"] = "Uit-Kluis";
    platform::setFtpPasswordAsker([](const std::string &, const std::string &) -> std::optional<std::string> {
        ADD_FAILURE() << "asked although the keyring holds the password";
        return std::nullopt;
    });
    const auto account = platform::ftpAccount(s);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->password, "Uit-Kluis");
    platform::setFtpPasswordAsker({});
}

// Headless, with no application object and no session bus, the desktop keyring says it is
// unavailable at once instead of hanging or writing anything.
TEST(FtpPassword, DesktopKeyringHeadlessIsUnavailable)
{
    // Headless for certain: a developer's session bus must not receive the test's secret.
    const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> savedBus = bus ? std::optional<std::string>(bus) : std::nullopt;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    Keyring &desktop = platform::keyring();
    EXPECT_EQ(desktop.read("ftp:x@y").status, Keyring::Status::Unavailable);
    EXPECT_FALSE(desktop.write("ftp:x@y", "secret"));
    if (savedBus) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
}

} // namespace
