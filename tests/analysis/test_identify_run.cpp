// Identification runs from end to end with stand-ins for ASSOCIA and SynDiaT: how each is
// started (arguments, working folder, input), the Cornell file it reads, the results stored
// after a clean end, and nothing stored after a failure, a stop or a stale result file.
#include "identify_env.h"

#include "platform/codepage.h"
#include "support/command_output.h"
#include "xbase/workarea.h"

#include <csignal>
#include <thread>

using namespace identify_test;
using analysis::IDENTIFY;

namespace
{

std::string slurp(const std::string &path)
{
    return export_test::ExportEnv::slurp(path);
}

// A JSON string value of the record ("key": "value"), unescaped for the few escapes used.
std::string jsonText(const std::string &json, const std::string &key)
{
    // The search text is the key plus five characters (two quotes, a colon, a blank and the
    // opening quote), so with "cwd" the value begins 8 characters after the match. A list such as
    // argv does not fit this pattern and comes back as "<missing>".
    const size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos) return "<missing>";
    std::string out;
    for (size_t i = at + key.size() + 5; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        // Stepping over the backslash here keeps an escaped quote from ending the loop. Apart from
        // r and n, the escaped character stands for itself.
        const char e = json[++i];
        out += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
    }
    return out;
}

// There is no SetUp: each test calls start with the program number first. Tests that loop over
// cases also call TearDown themselves; the later call by the framework then finds an empty env and
// has nothing left to release.
class IdentifyRun : public ::testing::Test
{
  protected:
    void start(int program)
    {
        // The new environment is built before the assignment destroys the old one, so a loop must
        // call TearDown before the next start to keep two environments from overlapping.
        env = std::make_unique<IdentifyEnv>(program);
        env->installFake(program);
        env->write(env->identDir + "PG-01-43.sys", "system");
        env->set("ASSOCIA", "System", "PG-01-43");
        env->set("ASSOCIA", "Version", "2006");
        analysis::setIdentifyDialogs(&dialogs);
    }
    void TearDown() override
    {
        analysis::setIdentifyDialogs(nullptr);
        env.reset();
    }

    // The result rows of the open database's table, "releve:code".
    std::vector<std::string> stored(const std::string &table = "associa.dbf")
    {
        std::vector<std::string> out;
        const std::string path = env->marsh->path + table;
        // A missing table and a table without live rows both give an empty list, so the tests that
        // expect nothing stored accept either.
        if (!std::filesystem::exists(path)) return out;
        auto t = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            // Records count from 1, and recCount includes rows marked as deleted, which is why
            // they are skipped one by one. The number loses its decimals through long, giving
            // texts like "1:09A01".
            t->go(r);
            if (!t->deleted())
                out.push_back(std::to_string(long(t->get(0).num())) + ":" + xbase::RTrim(t->get(1).str()));
        }
        return out;
    }
    std::string column(long releve, const std::string &field)
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        // The seek uses the current order, so releve_nr has to be set first. The key is the number
        // as text of width 6, the form the index is searched by.
        hab.setOrder("releve_nr");
        if (!hab.seek(Value::character(xbase::Str(double(releve), 6)))) return "<none>";
        // The row is looked up before the field, so "<no column>" also tells that the relevé
        // itself was found.
        if (hab.fieldIndex(field) < 0) return "<no column>";
        return xbase::RTrim(hab.get(field).str());
    }

    std::unique_ptr<IdentifyEnv> env;
    // This outlives env when a test starts several runs: the shown count and the prepare callback
    // carry over until they are set again.
    ExecuteAtOnce dialogs;
};

} // namespace

TEST_F(IdentifyRun, AssociaOfEachYearIsStartedAsItExpects)
{
    struct Case {
        std::string version;
        bool save;
        bool argument; // the control file as argument (else as input)
    };
    // The three rounds cover both ways of passing the control file and both kinds of folder: 2006
    // takes it as argument, 2005 and 2004 on standard input, and only 2005 works in a folder that
    // is kept.
    for (const Case &c : {Case{"2006", false, true}, Case{"2005", true, false}, Case{"2004", false, false}}) {
        SCOPED_TRACE(c.version);
        start(1);
        env->set("ASSOCIA", "Version", c.version);
        env->write(env->identDir + "PG-01-43.syn", "syn");
        const std::string kept = env->out() + "kept/";
        std::filesystem::create_directories(kept);
        // Set again in each round, because it refers to that round's c and kept.
        dialogs.prepare = [&](IDENTIFY &i) {
            i.lSave = c.save;
            i.cWriteDir = kept;
        };
        env->env.setVar("FAKE_KEEP", env->out() + "seen.cc!");
        IDENTIFY identify;
        identify.Run();
        ASSERT_EQ(dialogs.shown, 1);
        const std::string rec = slurp(env->record);
        ASSERT_FALSE(rec.empty());
        const std::string cwd = jsonText(rec, "cwd") + "/";
        // canonical needs an existing folder and evens out different spellings of one path.
        // Without Save the folder is already gone by now, so only its name can be checked.
        if (c.save)
            EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(kept));
        else
            EXPECT_NE(cwd.find("/ident-"), std::string::npos) << cwd;
        const std::string dat = c.argument ? jsonText(rec, "control") : jsonText(rec, "stdin");
        EXPECT_EQ(rec.find("\"argv\": [\"associa.dat\"]") != std::string::npos, c.argument) << rec;
        // The second line of the control text is the dummy.txt path for 2005 and blank for the
        // other two years.
        const std::string first = c.version == "2005"
                                      ? env->identDir + "PG-01-43.sys\r\n" + kept + "dummy.txt\r\n"
                                      : env->identDir + "PG-01-43.sys\r\n\r\n";
        EXPECT_EQ(dat.substr(0, first.size()), first);
        // The leading line break makes sure that the 1 fills a line of its own and is not the tail
        // of a longer number.
        EXPECT_TRUE(dat.ends_with("\r\n1\r\n0\r\n0.6\r\n20\r\n10\r\n")) << dat;
        // Nothing of the run is left behind but what Save keeps.
        EXPECT_FALSE(std::filesystem::exists(cwd + "associa.dat"));
        EXPECT_FALSE(std::filesystem::exists(cwd + "pwexport.cc!"));
        EXPECT_EQ(std::filesystem::exists(cwd + "typall.out"), c.save);
        if (!c.save) {
            EXPECT_FALSE(std::filesystem::exists(cwd));
        }
        // Three relevés with twelve rows each make 36. The header table takes only the first two
        // of the twelve, hence no ASSOCIA_03 below.
        EXPECT_EQ(stored().size(), 36u);
        EXPECT_EQ(column(1, "ASSOCIA_01"), "09A01");
        EXPECT_EQ(column(3, "ASSOCIA_02"), "09B02");
        EXPECT_EQ(column(2, "ASSOCIA_03"), "<no column>");
        EXPECT_TRUE(env->scripted().texts("alert").empty());
        // The settings the dialog closed with are kept.
        EXPECT_EQ(core::readSetting(env->access().cIniFile, "ASSOCIA", "Opslaan"), c.save ? "1" : "0");
        TearDown();
        // The dialogs object is not rebuilt by start, so without this the next round would count
        // 2.
        dialogs.shown = 0;
    }
}

TEST_F(IdentifyRun, TheCornellFileReadsInVegan)
{
    start(1);
    env->env.setVar("FAKE_KEEP", env->out() + "seen.cc!");
    IDENTIFY().Run();
    // Rscript and the vegan package must be installed, or the status is not 0. Error output is
    // joined to the normal output so that a failure shows R's message, and suppressMessages keeps
    // the loading text of vegan out of the exact comparison.
    const auto read = test_support::runCommand(
        "Rscript -e \"suppressMessages(library(vegan)); x <- read.cep(commandArgs(TRUE)[1]); "
        "cat(rownames(x), '\\n'); cat(colnames(x), '\\n'); cat(dim(x), '\\n')\" '" +
        env->out() + "seen.cc!' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    // cat puts a blank between its arguments, which explains the blank before each line end.
    EXPECT_EQ(read.out, "X1 X2 X3 \nZOSTMAR0 SALIEUR0 PUCCMAR0 \n3 3 \n");
    EXPECT_NE(slurp(env->out() + "seen.cc!").find("Identification"), std::string::npos);
}

TEST_F(IdentifyRun, FailuresStoreNothing)
{
    struct Case {
        const char *mode;
        std::string launcher;
        std::vector<std::string> alerts;
    };
    // A non-zero exit, a launcher that cannot be started, and an end without a result file.
    // "<dir>" holds the place of the working folder, which is known only once the environment
    // exists.
    const Case cases[] = {
        {"exit3", "python3", {"ASSOCIA ended with exit code 3"}},
        {"", "/nonexistent/launcher", {"ASSOCIA ended with exit code -1"}},
        {"nothing", "python3", {"Unable to open the Associa output file\n(<dir>typall.out)"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        start(1);
        env->env.setVar("FAKE_MODE", std::string(c.mode));
        env->set("ASSOCIA", "Launcher", c.launcher);
        std::string dir;
        dialogs.prepare = [&](IDENTIFY &i) {
            i.lSave = true;
            i.cWriteDir = dir = env->out();
        };
        IDENTIFY().Run();
        std::vector<std::string> alerts = c.alerts;
        // dir was filled by the callback during Run, so the expected text can be completed only
        // now.
        for (auto &a : alerts)
            if (const size_t at = a.find("<dir>"); at != std::string::npos) a.replace(at, 5, dir);
        EXPECT_EQ(env->scripted().texts("alert"), alerts);
        EXPECT_TRUE(stored().empty());
        EXPECT_EQ(column(1, "ASSOCIA_01"), "<no column>");
        TearDown();
    }
}

TEST_F(IdentifyRun, AStaleResultIsNotImported)
{
    start(1);
    env->env.setVar("FAKE_MODE", std::string("nothing"));
    // Planted before the run, in the folder that lSave and cWriteDir make the working folder. The
    // mode "nothing" yields no new typall.out, so rows in the table could come only from this
    // file.
    env->write(env->out() + "typall.out", std::string(" Rel:        1\r\n") + std::string(14 * 3, 'x'));
    dialogs.prepare = [&](IDENTIFY &i) {
        i.lSave = true;
        i.cWriteDir = env->out();
    };
    IDENTIFY().Run();
    EXPECT_NE(slurp(env->record).find("\"stale\": false"), std::string::npos);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(env->scripted().texts("alert").size(), 1u);
}

TEST_F(IdentifyRun, CancelWhileRunningEndsTheProgram)
{
    start(1);
    env->env.setVar("FAKE_MODE", std::string("hang"));
    // Cancel is pressed once the program has said it runs.
    const std::string pidFile = env->record + ".pid";
    struct Pressing : Meter {
        std::string pidFile;
        // Tying the answer to the pid file keeps the cancel from arriving before there is a
        // process to end.
        bool cancelled() override { return std::filesystem::exists(pidFile); }
    };
    Pressing pressing;
    pressing.pidFile = pidFile;
    // A dialog of its own is needed here to hand the pressing meter to ExecAssocia; the settings
    // are read first, as nothing else fills them in this dialog.
    struct Dialog : analysis::IdentifyDialogs {
        core::Progress *meter;
        bool associa(IDENTIFY &i) override
        {
            i.readSettings();
            bool cancel = false;
            i.ExecAssocia(*meter, cancel);
            return true;
        }
        bool syndiat(IDENTIFY &) override { return false; }
    } dialog;
    dialog.meter = &pressing;
    analysis::setIdentifyDialogs(&dialog);
    IDENTIFY().Run();
    const pid_t pid = std::stoi(slurp(pidFile));
    bool gone = false;
    // Signal 0 sends nothing and only asks whether the process exists. An ended process that its
    // parent has not waited for still counts as existing, so the loop allows up to 100 times 20
    // ms, about 2 seconds.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(env->scripted().texts("alert").empty());
}

TEST_F(IdentifyRun, SyndiatRunStoresItsRows)
{
    start(2);
    env->write(env->base() + "syndiat/Torbalin.sts", "s");
    dialogs.prepare = [&](IDENTIFY &i) {
        i.cSystem = i.syndiatSystems().at(0).stem;
        i.cOptionSet = "";
        // Each relevé gets two rows in syndiat.dbf, but with 1 here only SYNDIAT_01 is added to
        // the header table.
        i.nStore = 1;
    };
    IDENTIFY().Run();
    const std::string rec = slurp(env->record);
    const std::string control = jsonText(rec, "control");
    EXPECT_NE(control.find("Syntaxa = Torbalin\r\nResFileName = "), std::string::npos) << control;
    EXPECT_EQ(control.find("Options"), std::string::npos);
    EXPECT_EQ(stored("syndiat.dbf"), (std::vector<std::string>{"1:09AA01", "1:10BCRG", "2:09AA01", "2:10BCRG",
                                                               "3:09AA01", "3:10BCRG"}));
    EXPECT_EQ(column(2, "SYNDIAT_01"), "09AA01");
    EXPECT_EQ(column(2, "SYNDIAT_02"), "<no column>");
    auto t = xbase::DbfTable::open(env->marsh->path + "syndiat.dbf", {true, true});
    t->go(2);
    EXPECT_EQ(t->get("INDEX_2").num(), 9999);
    // The name came in ANSI and is kept in the tables' OEM code page.
    EXPECT_EQ(xbase::RTrim(t->get("SYNTAXNAME").str()), platform::AnsiToOem("Caricetum \xe9xtensae"));
}

TEST_F(IdentifyRun, SeveralDatabasesRunOnceEachAndSyndiatIsRefused)
{
    start(1);
    auto second = env->database("Dune", {{7, {{1, "r", 0}}}});
    env->global().aDbfSels = {env->marsh, second};
    // The selection mixes the databases on purpose. Marsh comes up twice yet ends with 24 rows,
    // two relevés of twelve, and Dune with 12 in its own folder.
    env->select({{1, "Marsh"}, {7, "Dune"}, {3, "Marsh"}});
    IDENTIFY().Run();
    EXPECT_EQ(stored().size(), 24u);
    EXPECT_EQ(xbase::DbfTable::open(second->path + "associa.dbf", {true, true})->recCount(), 12u);
    EXPECT_EQ(env->global().aDbfSels.size(), 2u);

    env->global().nIdentMethod = 2;
    env->installFake(2);
    // The first run has raised the count, so it is cleared to prove that the refusal comes before
    // a dialog is shown.
    dialogs.shown = 0;
    IDENTIFY().Run();
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_EQ(env->scripted().texts("stop"), (std::vector<std::string>{"SynDiaT not supported here"}));
}
