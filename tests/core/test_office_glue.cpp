// Office, ODBC and outside-program glue: the Access route on SQLite files (checked with the
// sqlite3 tool), data sources in a scratch ODBC configuration, command lines run and waited
// for, the support mail and the web map handed to a recording launcher, and the encoding
// label from the OEM code page.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/office_glue.h"
#include "core/prompt.h"
#include "platform/codepage.h"
#include "platform/desktop.h"
#include "platform/odbc_dsn.h"
#include "platform/odbc_env.h"
#include "platform/profile_file.h"
#include "platform/recording_launcher.h"
#include "platform/scratch.h"
#include "platform/sqlite_db.h"
#include "platform/tool_output.h"
#include "program_env.h"

using namespace core;
using Words = std::vector<std::string>;

namespace
{

// A scripted prompt that also notes how often the GUI was let run.
struct PumpingPrompt : ScriptedPrompt {
    int pumped = 0;
    void processEvents() override { ++pumped; }
};

struct ScopedPumpingPrompt {
    ScopedPumpingPrompt() { setPrompt(&scripted); }
    ~ScopedPumpingPrompt() { setPrompt(nullptr); }
    PumpingPrompt scripted;
};

// Sets the OEM code page for one test and puts the old one back.
struct CodePage {
    int saved = platform::oemCodePage();
    ~CodePage() { platform::setOemCodePage(saved); }
};

} // namespace

TEST(OfficeGlue, AccessRouteCreatesFillsAndCompactsADatabaseFile)
{
    ScratchDir dir;
    ScopedPrompt prompt;
    // The export picks its file name and compaction from the Access answers.
    const bool ace = ISACCESS2007INSTALLED() || ISACCESS2010INSTALLED();
    EXPECT_FALSE(ace);
    EXPECT_TRUE(ISACCESS2003INSTALLED());
    const std::string file = dir / (ace ? "pwexport.accdb" : "pwexport.mdb");
    dir.write(ace ? "pwexport.accdb" : "pwexport.mdb", "the previous export");

    ASSERT_TRUE(CREATEACCESSDATABASE(file, ace ? 2 : 1, ace));
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check;"), "ok\n");
    AccessConnection connection;
    ASSERT_TRUE(OPENACCESSDATABASE(connection, file, ace));
    EXPECT_EQ(connection.file(), file);
    connection.db()->execute("CREATE TABLE [headerdata] ([RELEVE_NR] INTEGER, [REMARKS] LONGTEXT)");
    const platform::SqlValue big[] = {int64_t(1), std::string(3000, 'r')};
    connection.db()->execute("BEGIN");
    for (int i = 0; i < 200; ++i)
        connection.db()->execute("INSERT INTO headerdata VALUES (?, ?)", big);
    connection.db()->execute("COMMIT");
    connection.db()->execute("DELETE FROM headerdata WHERE RELEVE_NR = 1");
    const platform::SqlValue row[] = {int64_t(7), std::string("kept")};
    connection.db()->execute("INSERT INTO headerdata VALUES (?, ?)", row);
    const auto before = std::filesystem::file_size(file);

    if (!ace) {
        EXPECT_TRUE(COMPRESSACCESSDATABASE(connection));
    }
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.file(), "");
    EXPECT_LT(std::filesystem::file_size(file) * 10, before);
    EXPECT_EQ(sqliteTool(file, "SELECT RELEVE_NR, REMARKS FROM headerdata;"), "7|kept\n");
    EXPECT_FALSE(COMPRESSACCESSDATABASE(connection)) << "nothing open to compact";
    EXPECT_TRUE(prompt.scripted.log.empty());
}

TEST(OfficeGlue, AccessFilesThatCannotBeMadeOrOpenedGiveFalse)
{
    ScratchDir dir;
    ScopedPrompt prompt;
    // A folder in the way cannot be erased: the old "it exists afterwards" would say yes.
    std::filesystem::create_directories(dir / "taken.mdb");
    EXPECT_FALSE(CREATEACCESSDATABASE(dir / "taken.mdb"));
    EXPECT_FALSE(CREATEACCESSDATABASE(dir / "no/such/folder/x.mdb"));
    ASSERT_EQ(prompt.scripted.texts("info").size(), 2u);
    EXPECT_NE(prompt.scripted.texts("info")[0].find("taken.mdb"), std::string::npos);

    // A real Access file is not ours to open: the caller takes the ODBC way.
    const std::string jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    dir.write("woudplan.mdb", jet);
    AccessConnection connection;
    EXPECT_FALSE(OPENACCESSDATABASE(connection, dir / "woudplan.mdb"));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(dir.read("woudplan.mdb"), jet);
    EXPECT_FALSE(OPENACCESSDATABASE(connection, dir / "missing.mdb"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mdb"));

    // Opening another file lets go of the one held before.
    ASSERT_TRUE(CREATEACCESSDATABASE(dir / "a.mdb"));
    ASSERT_TRUE(OPENACCESSDATABASE(connection, dir / "a.mdb"));
    EXPECT_FALSE(OPENACCESSDATABASE(connection, dir / "woudplan.mdb"));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(prompt.scripted.texts("info").size(), 2u) << "opening fails silently";
}

TEST(OfficeGlue, DataSourcesForAnAccessFile)
{
    OdbcEnv env;
    ScopedPrompt prompt;
    ASSERT_TRUE(CREATEDSNENTRY("Plotwise2Access", "/data/pw2acces.mdb", "/data/system.mdw"));
    EXPECT_EQ(platform::userDataSourceValue("Plotwise2Access", "Driver"), "MDBTools");
    EXPECT_EQ(platform::userDataSourceValue("Plotwise2Access", "Database"), "/data/pw2acces.mdb");
    EXPECT_EQ(platform::userDataSourceValue("Plotwise2Access", "SystemDB"), "/data/system.mdw");
    EXPECT_NE(odbcinstTool("-n Plotwise2Access").find("Database=/data/pw2acces.mdb"), std::string::npos);

    // An entry of the name in another case is the same entry: it is replaced.
    ASSERT_TRUE(CREATEDSNENTRY("woudplan2plotwise", "/old/woud.mdb", "/old/system.mdw"));
    EXPECT_TRUE(ISDSNENTRY("Woudplan2Plotwise", "/media/usb/woud plan.mdb"));
    EXPECT_EQ(platform::userDataSources(), (Words{"Plotwise2Access", "Woudplan2Plotwise"}));
    EXPECT_EQ(platform::userDataSourceValue("Woudplan2Plotwise", "Database"), "/media/usb/woud plan.mdb");
    EXPECT_EQ(platform::userDataSourceValue("Woudplan2Plotwise", "SystemDB"), std::nullopt);

    EXPECT_TRUE(DELETEDSNENTRY("PLOTWISE2ACCESS"));
    EXPECT_EQ(platform::userDataSources(), Words{"Woudplan2Plotwise"});
    EXPECT_TRUE(DELETEDSNENTRY("Never there"));
    EXPECT_TRUE(prompt.scripted.log.empty());

    // Names and files that cannot stand in odbc.ini are refused with the message.
    EXPECT_FALSE(ISDSNENTRY("Bad[name]", "/a.mdb"));
    EXPECT_FALSE(ISDSNENTRY("Good", "/a.mdb\n[Other]"));
    EXPECT_FALSE(CREATEDSNENTRY("Good", "/a.mdb\nDriver=x"));
    EXPECT_EQ(prompt.scripted.texts("alert"),
              (Words{"Unable to create the DSN entry 'Bad[name]'", "Unable to create the DSN entry 'Good'"}));
    EXPECT_EQ(platform::userDataSources(), Words{"Woudplan2Plotwise"});
}

TEST(OfficeGlue, CommandLinesRunWithoutAShellAndAreWaitedFor)
{
    ScratchDir dir;
    ScopedPumpingPrompt prompt;
    struct Case {
        std::string line;
        bool result;
    };
    const Case cases[] = {
        {"/bin/true", true},
        {"/bin/false", false},
        {"/nonexistent/pdalink export", false},
        {"sh -c \"exit 1\"", false},
        {"test \"a b\" = 'a b'", true},
        {"test \"a b\" = a b", false},
        {"\"/bin/true", false}, // an open quote runs nothing
        {"", false},
        {"test x = x; touch " + dir / "made", false}, // ";" is just a word
    };
    for (const auto &c : cases)
        EXPECT_EQ(MYRUN(c.line), c.result) << c.line;
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    EXPECT_TRUE(MYRUN(Words{"test", "x; y", "=", "x; y"}));

    prompt.scripted.pumped = 0;
    EXPECT_TRUE(MYRUN("sleep 0.1"));
    EXPECT_GT(prompt.scripted.pumped, 0) << "the GUI runs while the program is waited for";
    EXPECT_TRUE(prompt.scripted.log.empty());
}

TEST(OfficeGlue, SupportMailGoesToTheMailProgram)
{
    ScopedPrompt prompt;
    RecordingLauncher launcher;
    EXPECT_TRUE(SENDEMAIL("Jos\xE9 Smit", " help@example.org ", {"/tmp/pwdesk.ini"}));
    ASSERT_EQ(launcher.commands.size(), 1u);
    EXPECT_EQ(launcher.commands[0],
              (Words{"xdg-email", "--utf8", "--subject", "Plotwise for Windows", "--body",
                     "Jos\xC3\xA9 Smit\n\nHello,\nI know Plotwise for Windows is a fabulous program, BUT ...",
                     "--attach", "/tmp/pwdesk.ini", "help@example.org"}));
    EXPECT_TRUE(prompt.scripted.log.empty());

    // No address set: the user fills it in.
    EXPECT_TRUE(SENDEMAIL("Anonymus", "   "));
    EXPECT_EQ(launcher.commands[1].back(),
              "Anonymus\n\nHello,\nI know Plotwise for Windows is a fabulous program, BUT ...");

    using S = platform::RunResult::Status;
    for (const auto status : {S::NotStarted, S::Exited, S::Signalled}) {
        launcher.answer.status = status;
        launcher.answer.exitCode = status == S::Exited ? 3 : -1;
        EXPECT_FALSE(SENDEMAIL("Anonymus", "help@example.org"));
    }
    EXPECT_EQ(prompt.scripted.texts("alert"), Words(3, "Mail message could not be send"));
}

TEST(OfficeGlue, SupportMailFromTheSettings)
{
    ProgramEnv env;
    ScopedPrompt prompt;
    RecordingLauncher launcher;
    ACCESS &access = env.newAccess(env.root.path());
    ASSERT_TRUE(
        platform::writeProfileString(access.cIniFile, "Support", "Email_address", "support@example.org"));
    access.cOwner = "Field Station";
    EXPECT_TRUE(SENDEMAIL());
    ASSERT_EQ(launcher.commands.size(), 1u);
    EXPECT_EQ(launcher.commands[0].back(), "support@example.org");
    EXPECT_EQ(launcher.commands[0][5].substr(0, 15), "Field Station\n\n");
}

TEST(OfficeGlue, WebMapOpensOnceAtATimeInTheBrowser)
{
    ScopedPrompt prompt;
    RecordingLauncher launcher;
    int nested = 0;
    // A second call made while the page is handed over (the GUI runs meanwhile) does nothing.
    launcher.during = [&] {
        if (nested++ == 0) {
            EXPECT_FALSE(GOOGLEMAPS("https://maps.example.org/plotwise/.net/"));
        }
    };
    EXPECT_TRUE(GOOGLEMAPS("https://maps.example.org/plotwise/.net/"));
    ASSERT_EQ(launcher.commands.size(), 1u);
    EXPECT_EQ(launcher.commands[0],
              (Words{"xdg-open",
                     "https://maps.example.org/plotwise/.net/googlemaps.aspx?lat=0&lng=0&zoom=2&mark=1"}));
    // Once handed over, the next call opens it again.
    launcher.during = {};
    EXPECT_TRUE(GOOGLEMAPS("https://maps.example.org/plotwise/.net/"));
    EXPECT_EQ(launcher.commands.size(), 2u);
    EXPECT_TRUE(prompt.scripted.log.empty());

    launcher.answer.exitCode = 3;
    EXPECT_FALSE(GOOGLEMAPS("https://maps.example.org/plotwise/.net/"));
    // Without a web server there is no address to open.
    EXPECT_FALSE(GOOGLEMAPS(""));
    EXPECT_EQ(launcher.commands.size(), 3u);
    EXPECT_EQ(prompt.scripted.texts("alert").size(), 1u);
}

TEST(OfficeGlue, WebMapFromTheSettings)
{
    ProgramEnv env;
    ScopedPrompt prompt;
    RecordingLauncher launcher;
    ACCESS &access = env.newAccess(env.root.path());
    struct Installed {
        GLOBAL global;
        Installed() { installGlobal(&global); }
        ~Installed() { installGlobal(nullptr); }
    } installed;
    EXPECT_FALSE(GOOGLEMAPS());
    EXPECT_EQ(prompt.scripted.texts("alert"),
              Words{"The address of the web service is not set ([Web service] Server in pwdesk.ini)"});
    ASSERT_TRUE(
        platform::writeProfileString(access.cIniFile, "Web service", "Server", "https://maps.example.org/"));
    EXPECT_TRUE(GOOGLEMAPS());
    ASSERT_EQ(launcher.commands.size(), 1u);
    EXPECT_EQ(launcher.commands[0][1],
              "https://maps.example.org/plotwise/.net/googlemaps.aspx?lat=0&lng=0&zoom=2&mark=1");
}

TEST(OfficeGlue, EncodingLabelFollowsTheOemCodePage)
{
    // The label names the page the ANSI bytes are written in: a character of that language
    // (as UTF-8) comes out of OemToAnsi as its byte in the labelled page.
    CodePage restore;
    struct Case {
        int codePage;
        const char *label;
        const char *oem, *ansi; // one character
    } cases[] = {
        {850, "Windows-1252 (Latin 1)", "\x82", "\xe9"},         {437, "Windows-1252 (Latin 1)", "\x82", "\xe9"},
        {852, "windows-1250 (Central Europe)", "\xac", "\xc8"}, {737, "Windows-1253 (Greek)", "\x80", "\xc1"},
        {1253, "Windows-1253 (Greek)", "\xc1", "\xc1"},         {1250, "windows-1250 (Central Europe)", "\xc8", "\xc8"},
        {855, "windows-1251 (Cyrillic)", "\xea", "\xc6"},       {866, "windows-1251 (Cyrillic)", "\x86", "\xc6"},
        {857, "windows-1254 (Turkish)", "\xa6", "\xd0"},       {1251, "windows-1251 (Cyrillic)", "\xc6", "\xc6"},
    };
    for (const auto &c : cases) {
        platform::setOemCodePage(c.codePage);
        EXPECT_EQ(DEFAULTENCODING(), c.label) << c.codePage;
        EXPECT_EQ(platform::OemToAnsi(c.oem), c.ansi) << c.codePage;
        EXPECT_EQ(GETLOCALINFO(2048, 11), std::to_string(c.codePage));
    }
    EXPECT_EQ(GETLOCALINFO(1024, 11), "1251");
    EXPECT_EQ(GETLOCALINFO(2048, 4100), std::nullopt); // the ANSI code page: not asked for
    EXPECT_EQ(GETLOCALINFO(1033, 11), std::nullopt);
}
