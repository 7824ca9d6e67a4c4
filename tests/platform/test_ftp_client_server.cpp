// The FTP(S) client against a real server (pyftpdlib) on 127.0.0.1, started per test: the
// listing with and without MLSD, sizes, the download with progress, Cancel, a short and a
// long transfer, the TLS rules and the certificate check. Run by the CTest entry labelled
// "integration" (the tests are disabled in the ordinary run of the program).
#include "platform/ftp_client.h"
#include "scratch.h"
#include "support/ftp_test_server.h"

#include <gtest/gtest.h>

#include <filesystem>

using platform::FtpAccount;
using platform::FtpClient;
using platform::FtpEntry;
using platform::FtpErrorKind;

namespace
{

const std::string kFolder = "/Download/Templates/International/";
const std::string kPassword = "Geheim-42";

class FtpServer : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        if (!FtpTestServer::available()) return;
        certs = new ScratchDir; // one throw-away certificate for the suite
    }
    static void TearDownTestSuite()
    {
        delete certs;
        certs = nullptr;
    }
    void SetUp() override
    {
        if (!certs)
            GTEST_SKIP() << FtpTestServer::kPython << " with pyftpdlib (python3-pyftpdlib) is missing";
        std::filesystem::create_directories(root / kFolder.substr(1));
        std::filesystem::create_directories(root / (kFolder.substr(1) + "Old"));
        archive = pattern(300000);
        root.write(kFolder.substr(1) + "DEFAULT.ZIP", archive);
        root.write(kFolder.substr(1) + "Forest.Zip", "PK tiny");
        root.write(kFolder.substr(1) + "readme.txt", "read me");
    }

    std::unique_ptr<FtpTestServer> start(FtpTestServer::Options o = {})
    {
        auto s = std::make_unique<FtpTestServer>(root.path(), work.path(), o);
        EXPECT_GT(s->port(), 0) << s->log();
        return s;
    }
    FtpAccount account(const FtpTestServer &s, const std::string &password = {}) const
    {
        FtpAccount a;
        a.host = s.host();
        a.password = password;
        a.user = password.empty() ? "" : "Plotwise";
        return a;
    }
    static std::string pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
        return s;
    }

    static inline ScratchDir *certs = nullptr;
    ScratchDir root, work, local;
    std::string archive;
};

std::vector<std::pair<std::string, long long>> pairs(const std::vector<FtpEntry> &entries)
{
    std::vector<std::pair<std::string, long long>> out;
    for (const FtpEntry &e : entries)
        out.emplace_back(e.name, e.size);
    std::sort(out.begin(), out.end());
    return out;
}

// Files only (the folder "Old" is left out), the mask without regard to case, the sizes;
// the same with a server that has no MLSD.
TEST_F(FtpServer, DISABLED_ListingAndSizes)
{
    for (bool noMlsd : {false, true}) {
        SCOPED_TRACE(noMlsd ? "without MLSD" : "with MLSD");
        FtpTestServer::Options o;
        o.noMlsd = noMlsd;
        auto server = start(o);
        FtpClient client(account(*server));
        const auto zips = client.list(kFolder, "*.zip");
        ASSERT_TRUE(zips) << client.error().text << server->log();
        EXPECT_EQ(pairs(*zips), (std::vector<std::pair<std::string, long long>>{{"DEFAULT.ZIP", 300000},
                                                                                {"Forest.Zip", 7}}));
        if (!noMlsd) {
            // A name is passed on as the server wrote it; its users check it before use.
            o.fakeEntries = {"../evil.zip=10"};
            auto crafted = start(o);
            FtpClient listing(account(*crafted));
            const auto names = listing.list(kFolder, "*.zip");
            ASSERT_TRUE(names) << listing.error().text;
            EXPECT_EQ(pairs(*names).front(), (std::pair<std::string, long long>{"../evil.zip", 10}));
        }
        const auto all = client.list(kFolder, "*.*");
        ASSERT_TRUE(all);
        EXPECT_EQ(all->size(), 3u);
        const auto one = client.list(kFolder, "default.*");
        ASSERT_TRUE(one);
        EXPECT_EQ(pairs(*one), (std::vector<std::pair<std::string, long long>>{{"DEFAULT.ZIP", 300000}}));

        EXPECT_EQ(client.size(kFolder + "DEFAULT.ZIP"), 300000);
        EXPECT_FALSE(client.size(kFolder + "MISSING.ZIP"));
        EXPECT_EQ(client.error().kind, FtpErrorKind::NotFound);
        EXPECT_FALSE(client.list("/Download/Nowhere/", "*.*"));
        EXPECT_EQ(client.error().kind, FtpErrorKind::NotFound) << client.error().text;
        // The connection serves a download after the listing's requests.
        ASSERT_TRUE(client.download(kFolder + "Forest.Zip", local / "Forest.Zip", 7)) << client.error().text;
        EXPECT_EQ(local.read("Forest.Zip"), "PK tiny");
    }
}

// The progress runs from the first block to the listed size, the bytes arrive unchanged;
// a cancelled transfer leaves no file and the same client can still download.
TEST_F(FtpServer, DISABLED_DownloadWithProgressAndCancel)
{
    auto server = start();
    FtpClient client(account(*server));
    const std::string target = local / "DEFAULT.ZIP";

    int calls = 0;
    EXPECT_FALSE(client.download(kFolder + "DEFAULT.ZIP", target, 300000,
                                 [&](long long, long long) { return ++calls < 2; }));
    EXPECT_EQ(client.error().kind, FtpErrorKind::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(target));

    std::vector<long long> positions;
    ASSERT_TRUE(client.download(kFolder + "DEFAULT.ZIP", target, 300000,
                                [&](long long position, long long total) {
                                    EXPECT_EQ(total, 300000);
                                    positions.push_back(position);
                                    return true;
                                }))
        << client.error().text;
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(positions.back(), 300000);
    EXPECT_EQ(local.read("DEFAULT.ZIP"), archive);
}

// Fewer bytes than listed (the server cuts the file short) and more bytes than listed (the
// file grew after the listing) are errors, and leave no file behind.
TEST_F(FtpServer, DISABLED_ShortAndLongTransfersAreRefused)
{
    struct Case {
        const char *name;
        long long listed;
        const char *truncate;
        FtpErrorKind kind;
    } cases[] = {
        {"cut short by the server", 300000, "DEFAULT.ZIP=120000", FtpErrorKind::Transfer},
        {"more than listed", 200000, nullptr, FtpErrorKind::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FtpTestServer::Options o;
        if (c.truncate) o.truncate = {c.truncate};
        auto server = start(o);
        FtpClient client(account(*server));
        ASSERT_EQ(client.size(kFolder + "DEFAULT.ZIP"), 300000);
        EXPECT_FALSE(client.download(kFolder + "DEFAULT.ZIP", local / "DEFAULT.ZIP", c.listed));
        EXPECT_EQ(client.error().kind, c.kind) << client.error().text;
        EXPECT_FALSE(std::filesystem::exists(local / "DEFAULT.ZIP"));
    }
}

// An account with a password refuses a server without TLS before the login: the server
// never sees USER or PASS. Anonymous may use the plain server.
TEST_F(FtpServer, DISABLED_APasswordNeedsTls)
{
    FtpTestServer::Options o;
    o.user = "Plotwise";
    o.password = kPassword;
    auto server = start(o);
    FtpClient client(account(*server, kPassword));
    EXPECT_FALSE(client.list(kFolder, "*.zip"));
    EXPECT_EQ(client.error().kind, FtpErrorKind::TlsRequired) << client.error().text;
    EXPECT_EQ(client.error().text.find(kPassword), std::string::npos);
    EXPECT_EQ(server->commands().find("USER"), std::string::npos) << server->commands();
    EXPECT_EQ(server->commands().find(kPassword), std::string::npos);

    auto plain = start();
    FtpClient anonymous(account(*plain));
    EXPECT_TRUE(anonymous.list(kFolder, "*.zip")) << anonymous.error().text;
}

// Over TLS with the throw-away certificate trusted: listing and download work, a wrong
// password is a login error without the password in its text, and without the certificate
// trusted the check refuses the server.
TEST_F(FtpServer, DISABLED_TlsWithTheTestCertificate)
{
    FtpTestServer::Options o;
    o.user = "Plotwise";
    o.password = kPassword;
    o.tlsFolder = certs->path();
    auto server = start(o);

    FtpAccount trusted = account(*server, kPassword);
    trusted.caFile = certs->path() + "cert.pem";
    FtpClient client(trusted);
    const auto zips = client.list(kFolder, "*.zip");
    ASSERT_TRUE(zips) << client.error().text << server->log();
    EXPECT_EQ(zips->size(), 2u);
    ASSERT_TRUE(client.download(kFolder + "DEFAULT.ZIP", local / "DEFAULT.ZIP", 300000))
        << client.error().text;
    EXPECT_EQ(local.read("DEFAULT.ZIP"), archive);

    struct Case {
        const char *name;
        std::string password, caFile;
        FtpErrorKind kind;
    } cases[] = {
        {"wrong password", "Fout-Wachtwoord", certs->path() + "cert.pem", FtpErrorKind::Login},
        {"certificate not trusted", kPassword, "", FtpErrorKind::Tls},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FtpAccount a = account(*server, c.password);
        a.caFile = c.caFile;
        FtpClient refused(a);
        EXPECT_FALSE(refused.list(kFolder, "*.zip"));
        EXPECT_EQ(refused.error().kind, c.kind) << refused.error().text;
        EXPECT_EQ(refused.error().text.find(c.password), std::string::npos) << refused.error().text;
    }
}

} // namespace
