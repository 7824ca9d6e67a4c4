// The template download against a real FTP server on the loopback address (pyftpdlib,
// started by each test): the pick list, the transfer, the refusals, the copy of newer files
// and the reload of the dictionary in use. Disabled in the ordinary run; the "integration"
// label runs them.
#include "mainwin/templates.h"

#include "core_ui/drive.h"
#include "mainwin/test_templates_env.h"
#include "platform/ftp_client.h"
#include "platform/ascii.h"
#include "platform/keyring.h"
#include "platform/paths.h"
#include "support/ftp_test_server.h"

#include <QListWidget>
#include <QPushButton>

namespace
{

using namespace templates_test;

// The program state, a served folder with the templates folder, and the server.
class ServerEnv : public dict_test::DictEnv
{
  public:
    ServerEnv()
    {
        std::filesystem::create_directories(templates());
        std::filesystem::create_directories(work.path());
        platform::setKeyring(&keyring);
    }
    ~ServerEnv()
    {
        platform::setFtpPasswordAsker(nullptr);
        platform::setKeyring(nullptr);
    }

    std::string templates() const { return served.path() + "Download/Templates/International/"; }

    // Starts the server and points the settings at it (anonymous unless the options name a user).
    void start(const FtpTestServer::Options &options = {})
    {
        server = std::make_unique<FtpTestServer>(served.path(), work.path(), options);
        ASSERT_GT(server->port(), 0) << server->log();
        ini("FTP", "Host", server->host());
        ini("FTP", "User", options.user.empty() ? "anonymous" : options.user);
        if (!options.tlsFolder.empty()) ini("FTP", "CAFile", options.tlsFolder + "cert.pem");
    }

    // The messages shown, as {kind, text}, leaving out the wait boxes and progress meters.
    std::vector<std::pair<std::string, std::string>> shown()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto &e : scripted().log)
            if (e.kind != "wait" && e.kind != "meter") out.emplace_back(e.kind, e.text);
        return out;
    }

    ScratchDir served;
    ScratchDir work;
    NoKeyring keyring;
    std::unique_ptr<FtpTestServer> server;
};

// Server options: the account, explicit TLS, truncated files and fake listing entries.
FtpTestServer::Options options(const std::string &user = {}, const std::string &password = {},
                               const std::string &tls = {}, const std::vector<std::string> &truncate = {},
                               const std::vector<std::string> &fakes = {})
{
    FtpTestServer::Options o;
    o.user = user;
    o.password = password;
    o.tlsFolder = tls;
    o.truncate = truncate;
    o.fakeEntries = fakes;
    return o;
}

// Picks `name` in the pick list once it is up; an empty name cancels it. The offered names
// are recorded.
void choose(const std::string &name, std::vector<std::string> *offered = nullptr)
{
    drive::whenShown([name, offered](QWidget *d) {
        EXPECT_EQ(d->objectName(), "MSGLIST");
        EXPECT_EQ(d->windowTitle(), "Select a template");
        EXPECT_EQ(drive::child<QPushButton>(d, "choose")->text(), "&Select");
        auto *list = drive::child<QListWidget>(d, "list");
        for (int i = 0; i < list->count(); ++i) {
            if (offered) offered->push_back(list->item(i)->text().toStdString());
            if (list->item(i)->text().toStdString() == name) list->setCurrentRow(i);
        }
        drive::click(d, name.empty() ? "cancel" : "choose");
    });
}

// One run of the command against an archive QRN.ZIP and a dictionary folder Qrn/.
struct FetchCase {
    const char *label;
    std::vector<Item> archive;
    std::vector<Item> local; // what Qrn/ holds before
    std::vector<std::string> truncate;
    std::vector<std::pair<std::string, std::string>> shown;
    std::vector<std::string> changed; // the files of Qrn/ that now hold the archive's bytes
};

TEST(TemplatesServer, DISABLED_FetchCopiesOnlyVerifiedNewerFiles)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    const std::vector<Item> local = {{"DBASEDIC.DBF", "old dic", 2019}, {"authors.dbf", "old authors", 2019}};
    const std::string cut = "Unable to download template QRN\r\n";
    const std::vector<FetchCase> cases = {
        {"newer files",
         {{"dbasedic.dbf", "new dic", 2021}, {"files.dbf", "new files", 2021}, {"authors.dbf", "new authors", 2018}},
         local, {}, {{"info", "Ready, 2 files have been updated!"}}, {"DBASEDIC.DBF", "files.dbf"}},
        {"all older",
         {{"dbasedic.dbf", "new dic", 2018}, {"authors.dbf", "new authors", 2019}},
         local, {}, {{"info", "Ready, all files where already updated!"}}, {}},
        {"zip slip",
         {{"dbasedic.dbf", "new dic", 2021}, {"../files.dbf", "escaped", 2021}},
         local, {},
         {{"stop", "The archive holds \"../files.dbf\", which is not a dictionary file"}}, {}},
        {"refused, into a folder not there yet",
         {{"dbasedic.dbf", "new dic", 2021}, {"../files.dbf", "escaped", 2021}},
         {}, {},
         {{"stop", "The archive holds \"../files.dbf\", which is not a dictionary file"}}, {}},
        {"truncated transfer",
         {{"dbasedic.dbf", std::string(3000, 'n'), 2021}, {"files.dbf", std::string(3000, 'f'), 2021}},
         local, {"QRN.ZIP=200"}, {{"stop", cut}}, {}},
    };
    for (const FetchCase &c : cases) {
        SCOPED_TRACE(c.label);
        ServerEnv t;
        makeZip(t.templates() + "QRN.ZIP", c.archive);
        const std::string dict = t.popup() + "Qrn/";
        if (!c.local.empty()) std::filesystem::create_directories(dict);
        for (const Item &item : c.local)
            writeFile(dict + item.name, item.bytes, item.year);
        t.start(options({}, {}, {}, c.truncate));

        choose("QRN");
        mainwin::CHECKNEWVERSION("templates");

        auto shown = t.shown();
        // The transfer failure names what the server did on a second line.
        if (!shown.empty() && shown[0].second.rfind(cut, 0) == 0) shown[0].second = cut;
        EXPECT_EQ(shown, c.shown);
        std::vector<std::string> waits = {"Connecting to FTP-server...", "Looking for template QRN...",
                                          "Decompressing file..."};
        if (!c.truncate.empty()) waits.pop_back();
        EXPECT_EQ(t.scripted().texts("wait"), waits);
        std::vector<std::string> expectedNames;
        for (const Item &item : c.local)
            expectedNames.push_back(item.name);
        for (const std::string &name : c.changed)
            if (std::find(expectedNames.begin(), expectedNames.end(), name) == expectedNames.end())
                expectedNames.push_back(name);
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(listing(dict), expectedNames);
        for (const Item &item : c.local)
            if (std::find(c.changed.begin(), c.changed.end(), item.name) == c.changed.end()) {
                EXPECT_EQ(readFile(dict + item.name), item.bytes) << item.name;
            }
        for (const std::string &name : c.changed) {
            const auto from = std::find_if(c.archive.begin(), c.archive.end(), [&](const Item &i) {
                return platform::equalsNoCase(i.name, name);
            });
            EXPECT_EQ(readFile(dict + name), from->bytes) << name;
            EXPECT_EQ(mtimeOf(dict + name), localNoon(from->year)) << name;
        }
        // Nothing escaped beside the dictionary folder (a new one stays only when it got
        // files), and the work folder is gone.
        EXPECT_EQ(listing(t.popup()), c.local.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Qrn"});
        EXPECT_FALSE(std::filesystem::exists(mainwin::templateWorkFolder()));
    }
}

// Which dictionary is current, which template is fetched, and whether the lists in memory
// were read again.
struct ReloadCase {
    const char *label;
    std::string current; // cDefDict: "" the default dictionary
    std::string chosen;
    bool reloaded;
};

TEST(TemplatesServer, DISABLED_TheDictionaryInUseIsReloaded)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    const ReloadCase cases[] = {
        {"default in use, default fetched", "", "DEFAULT", true},
        {"default in use, another fetched", "", "QRN", false},
        {"that one in use", "Qrn", "QRN", true},
        {"another in use", "Qrn", "DEFAULT", false},
    };
    for (const ReloadCase &c : cases) {
        SCOPED_TRACE(c.label);
        ServerEnv t;
        dict_test::SmallDictionary().write(t.popup());
        dict_test::SmallDictionary().write(t.popup() + "Qrn/");
        // Both archives carry a newer authors list with one more author.
        const std::string staging = t.work.path() + "staging/";
        std::filesystem::create_directories(staging);
        core::writeTableSource(dict_test::listSource("authors", 4, {{"0002", "Bakker"}, {"0001", "Abels"}, {"0003", "Cramer"}}),
                               staging);
        const std::string authors = readFile(platform::findFile(staging, "authors.dbf").value());
        const int later = 2100; // surely later than the files just written
        makeZip(t.templates() + "DEFAULT.ZIP", {{"authors.dbf", authors, later}});
        makeZip(t.templates() + "QRN.ZIP", {{"AUTHORS.DBF", authors, later}});
        t.g().cDefDict = c.current;
        ASSERT_TRUE(t.load());
        ASSERT_EQ(dict_test::codes(t.g().aHelpLst.at(1)), (std::vector<std::string>{"0001", "0002"}));
        t.start();

        std::vector<std::string> offered;
        choose(c.chosen, &offered);
        mainwin::CHECKNEWVERSION("templates");
        std::sort(offered.begin(), offered.end()); // in the server's order
        EXPECT_EQ(offered, (std::vector<std::string>{"DEFAULT", "QRN"}));
        EXPECT_EQ(t.shown(), (std::vector<std::pair<std::string, std::string>>{
                                 {"info", "Ready, 1 files have been updated!"}}));
        const std::string fetched = c.chosen == "DEFAULT" ? t.popup() : t.popup() + "Qrn/";
        // The existing spelling was kept and the file replaced.
        EXPECT_EQ(readFile(fetched + "authors.dbf"), authors);
        const std::vector<std::string> codes = {"0001", "0002", "0003"};
        EXPECT_EQ(dict_test::codes(t.g().aHelpLst.at(1)),
                  std::vector<std::string>(codes.begin(), codes.end() - (c.reloaded ? 0 : 1)));
        EXPECT_EQ(t.g().aDictDirs, (std::vector<std::string>{"", "Qrn"}));
    }
}

TEST(TemplatesServer, DISABLED_ListedNamesThatAreNoPlainNamesAreNotOffered)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    {
        ServerEnv t;
        makeZip(t.templates() + "QRN.ZIP", {{"dbasedic.dbf", "dic", 2021}});
        t.start(options({}, {}, {}, {}, {"../EVIL.ZIP=100", "..ZIP=100", ".HIDDEN.ZIP=100", "A\\B.ZIP=100"}));
        std::vector<std::string> offered;
        choose("", &offered);
        mainwin::CHECKNEWVERSION("templates");
        EXPECT_EQ(offered, std::vector<std::string>{"QRN"});
        EXPECT_EQ(t.shown(), (std::vector<std::pair<std::string, std::string>>{}));
        EXPECT_EQ(listing(t.popup()), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(mainwin::templateWorkFolder()));
    }
    {
        // Nothing but such names: no template is found, and nothing is made anywhere.
        ServerEnv t;
        t.start(options({}, {}, {}, {}, {"../EVIL.ZIP=100", "..ZIP=100"}));
        mainwin::CHECKNEWVERSION("templates");
        EXPECT_EQ(t.shown(), (std::vector<std::pair<std::string, std::string>>{
                                 {"alert", "Unable to find template files on the FTP server"}}));
        EXPECT_EQ(listing(t.popup()), std::vector<std::string>{});
        EXPECT_EQ(listing(t.popup() + "../"), (std::vector<std::string>{"config", "data", "home", "maps", "popup", "tmp"}));
        EXPECT_FALSE(std::filesystem::exists(mainwin::templateWorkFolder()));
    }
}

TEST(TemplatesServer, DISABLED_ConnectionFailuresAreTold)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    const std::string cannot = "Cannot connect to the specified FTP site!";
    {
        ServerEnv t;
        t.ini("FTP", "Host", "127.0.0.1:" + std::to_string(FtpTestServer::closedPort()));
        t.ini("FTP", "User", "anonymous");
        mainwin::CHECKNEWVERSION("templates");
        ASSERT_EQ(t.shown().size(), 1u);
        EXPECT_EQ(t.shown()[0].first, "stop");
        EXPECT_EQ(t.shown()[0].second.rfind(cannot + "\r\n", 0), 0u) << t.shown()[0].second;
        EXPECT_EQ(t.scripted().texts("wait"), std::vector<std::string>{"Connecting to FTP-server..."});
    }
    {
        // A password account meets a server without TLS: refused before the password travels.
        ServerEnv t;
        makeZip(t.templates() + "QRN.ZIP", {{"dbasedic.dbf", "dic", 2021}});
        t.start(options("Plotwise", "s3cret-word"));
        platform::setFtpPasswordAsker([](const std::string &, const std::string &) { return "s3cret-word"; });
        mainwin::CHECKNEWVERSION("templates");
        ASSERT_EQ(t.shown().size(), 1u);
        EXPECT_EQ(t.shown()[0].second.rfind(cannot + "\r\n", 0), 0u) << t.shown()[0].second;
        EXPECT_EQ(t.server->commands().find("s3cret-word"), std::string::npos);
        EXPECT_EQ(t.shown()[0].second.find("s3cret-word"), std::string::npos);
    }
}

// The server drops a connection that waits idle while the user looks at the pick list: the
// transfer after the choice still arrives.
TEST(TemplatesServer, DISABLED_ALongLookAtThePickList)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ServerEnv t;
    makeZip(t.templates() + "QRN.ZIP", {{"dbasedic.dbf", "dic", 2021}});
    FtpTestServer::Options o;
    o.idleTimeout = 1;
    t.start(o);
    drive::whenShown([](QWidget *d) {
        ::sleep(3); // longer than the server keeps an idle connection
        drive::child<QListWidget>(d, "list")->setCurrentRow(0);
        drive::click(d, "choose");
    });
    mainwin::CHECKNEWVERSION("templates");
    EXPECT_EQ(t.shown(), (std::vector<std::pair<std::string, std::string>>{
                             {"info", "Ready, 1 files have been updated!"}}));
    EXPECT_EQ(readFile(t.popup() + "QRN/dbasedic.dbf"), "dic");
}

TEST(TemplatesServer, DISABLED_PasswordAccountOverTls)
{
    if (!FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
    ServerEnv t;
    makeZip(t.templates() + "QRN.ZIP", {{"dbasedic.dbf", "dic", 2021}});
    const std::string tls = t.work.path() + "tls/";
    std::filesystem::create_directories(tls);
    t.start(options("Plotwise", "s3cret-word", tls));
    int asked = 0;
    platform::setFtpPasswordAsker([&asked](const std::string &, const std::string &) {
        ++asked;
        return "s3cret-word";
    });
    choose("QRN");
    mainwin::CHECKNEWVERSION("templates");
    EXPECT_EQ(t.shown(), (std::vector<std::pair<std::string, std::string>>{
                             {"info", "Ready, 1 files have been updated!"}}));
    EXPECT_EQ(readFile(t.popup() + "QRN/dbasedic.dbf"), "dic");
    EXPECT_EQ(asked, 1);
    // The password is in no settings file and no message.
    EXPECT_EQ(readFile(t.access().cIniFile).find("s3cret-word"), std::string::npos);
    for (const std::string &line : t.logLines())
        EXPECT_EQ(line.find("s3cret-word"), std::string::npos);
}

} // namespace
