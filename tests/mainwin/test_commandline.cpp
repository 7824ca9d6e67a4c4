// The command line: the two words as the settings folder and edition tests read them, the
// explicit options, and what is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/global.h"
#include "mainwin/commandline.h"
#include "test_startup_env.h"

namespace
{

// Puts argument lists through parseArguments() and applyCommandLine() and compares the folder, the
// edition flags, the stored line and the suffix, then starts the built program to check its output
// and exit code. A refusal or a request such as help leaves no line to apply, so a caller has to
// look before using it. Case is one row of the parameterized table; the other tests keep tables of
// their own. The program is expected to end with 0 for help and version, 1 without a display and 2
// for refused arguments.
struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string folder;
    std::string commandLine;
    std::vector<bool core::GLOBAL::*> flags;
    std::string suffix;
};

// Pointers to members let one loop read the flags, so a case also fails on an edition that is set
// but not expected. A flag left out of this list is not compared.
const std::vector<bool core::GLOBAL::*> allFlags = {
    &core::GLOBAL::lOstrakVersion, &core::GLOBAL::lQrnVersion,     &core::GLOBAL::lKvdVersion,
    &core::GLOBAL::lT_RVersion,    &core::GLOBAL::lShVersion,      &core::GLOBAL::lRipariaVersion,
    &core::GLOBAL::lCoraliaVersion};

class CommandLineCases : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(CommandLineCases, SetFolderEditionsAndSuffix)
{
    const Case &c = GetParam();
    const mainwin::ParsedArguments parsed = mainwin::parseArguments(c.args);
    // The line is dereferenced from here on, so a refused case has to stop at this point, with the
    // error as its message.
    ASSERT_TRUE(parsed.line) << parsed.error;
    EXPECT_EQ(parsed.line->folder, c.folder);
    core::GLOBAL global;
    // Applying sets the flags and cCommandLine and returns the suffix, so it comes before the
    // checks on global, which is new for each case.
    EXPECT_EQ(mainwin::applyCommandLine(global, *parsed.line), c.suffix);
    EXPECT_EQ(global.cCommandLine, c.commandLine);
    for (auto flag : allFlags) {
        const bool expected = std::find(c.flags.begin(), c.flags.end(), flag) != c.flags.end();
        EXPECT_EQ(global.*flag, expected);
    }
}

// The stored line is the folder, a space and the edition; when one is missing the space goes too.
// Options give the same form in either order: --edition=QRN before --ini-dir=/pw/ still stores
// /pw/ QRN. An edition given by option is found in lower case and stored as typed. The names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Words, CommandLineCases,
    ::testing::Values(
        Case{"none", {}, "", "", {}, ""},
        Case{"folder_and_qrn", {"C:\\PW\\", "QRN"}, "C:\\PW\\", "C:\\PW\\ QRN", {&core::GLOBAL::lQrnVersion},
             "    [Quernholt]"},
        // A single edition word is the edition only, whichever way it is written.
        Case{"slash_qrn", {"/QRN"}, "", "/QRN", {&core::GLOBAL::lQrnVersion}, "    [Quernholt]"},
        Case{"lower_qrn", {"qrn"}, "", "qrn", {&core::GLOBAL::lQrnVersion}, "    [Quernholt]"},
        Case{"ecodbase", {"ECODBASE"}, "", "ECODBASE", {&core::GLOBAL::lRipariaVersion}, "    [Riparia]"},
        // Any other single word is the settings folder only, even when it holds an edition word.
        Case{"folder_with_kvd", {"/data/KVD-plots/"}, "/data/KVD-plots/", "/data/KVD-plots/", {}, ""},
        Case{"plain_folder", {"/home/me/pw"}, "/home/me/pw", "/home/me/pw", {}, ""},
        // The substring test is case-sensitive; the first word in capitals is X.
        Case{"x_and_lower_qrn", {"x", "qrn"}, "x", "x qrn", {}, ""},
        // The first-word test: "qrn" in capitals is QRN.
        Case{"lower_qrn_and_x", {"qrn", "x"}, "qrn", "qrn x", {&core::GLOBAL::lQrnVersion}, "    [Quernholt]"},
        // Two editions: both flags, the later suffix in the table's order.
        Case{"two_editions", {"/pw/", "KVD+CORALIENSE"}, "/pw/", "/pw/ KVD+CORALIENSE",
             {&core::GLOBAL::lKvdVersion, &core::GLOBAL::lCoraliaVersion}, "    [Coralia]"},
        Case{"riparia_word", {"/pw/", "RIPARIA"}, "/pw/", "/pw/ RIPARIA", {&core::GLOBAL::lRipariaVersion},
             "    [Riparia]"},
        Case{"t_and_r", {"/pw/", "T&R"}, "/pw/", "/pw/ T&R", {&core::GLOBAL::lT_RVersion}, "    [T&R]"},
        // The explicit forms.
        Case{"ini_dir", {"--ini-dir=/etc/pw/"}, "/etc/pw/", "/etc/pw/", {}, ""},
        Case{"edition_option", {"--edition=stadshortus"}, "", "stadshortus", {&core::GLOBAL::lShVersion},
             "    [Stadshortus]"},
        Case{"edition_first_word", {"--edition=ecodbase"}, "", "ecodbase", {&core::GLOBAL::lRipariaVersion},
             "    [Riparia]"},
        Case{"both_options", {"--edition=QRN", "--ini-dir=/pw/"}, "/pw/", "/pw/ QRN", {&core::GLOBAL::lQrnVersion},
             "    [Quernholt]"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(CommandLine, RefusesMixedUnknownAndSurplusArguments)
{
    struct Refused {
        std::vector<std::string> args;
        std::string error;
    };
    // A mix is refused with the plain word quoted, whether it stands before or after the option:
    // /pw/ in the first case, QRN in the second. A known option without a value, or given twice,
    // has a message of its own.
    const std::vector<Refused> cases = {
        {{"/pw/", "--edition=QRN"}, "The words \"/pw/\" ... cannot be mixed with --ini-dir= or --edition="},
        {{"--ini-dir=/pw/", "QRN"}, "The words \"QRN\" ... cannot be mixed with --ini-dir= or --edition="},
        {{"--edition=DUTCH"}, "Unknown edition \"DUTCH\""},
        {{"--ini-dir="}, "--ini-dir needs a folder"},
        {{"--ini-dir=/a/", "--ini-dir=/b/"}, "--ini-dir is given twice"},
        {{"--helpme"}, "Unknown option --helpme"},
        // A word that starts with "-" is never the settings folder.
        {{"-x"}, "Unknown option -x"},
        {{"/pw/", "-qrn"}, "Unknown option -qrn"},
        {{"-"}, "Unknown option -"},
        {{"a", "b", "c"}, "At most two words are read: the settings folder and the edition"},
    };
    for (const Refused &c : cases) {
        const mainwin::ParsedArguments parsed = mainwin::parseArguments(c.args);
        EXPECT_FALSE(parsed.line) << c.args.front();
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CommandLine, TheProgramRefusesMixedFormsWithExitCode2)
{
    struct Run {
        std::string args;
        std::string message;
    };
    for (const Run &run : {Run{"--ini-dir=/pw/ QRN", "plotdesk: The words \"QRN\" ... cannot be mixed with --ini-dir= or --edition="},
                           Run{"--edition=DUTCH", "plotdesk: Unknown edition \"DUTCH\""}}) {
        const startup_test::CommandRun ran = startup_test::runCommand(std::string(PLOTDESK_PROGRAM) + " " + run.args);
        EXPECT_EQ(ran.exitCode, 2) << ran.output;
        // The message is searched for, not compared with the whole output, since other text such
        // as the usage may stand around it.
        EXPECT_NE(ran.output.find(run.message + "\n"), std::string::npos) << ran.output;
    }
}

TEST(CommandLine, HelpAndVersionAreRequestsWhereverTheyStand)
{
    struct Asked {
        std::vector<std::string> args;
        mainwin::Request request;
    };
    // When both are asked the first one counts, so --version --help gives the version. A request
    // behind a folder or an option is still found.
    const std::vector<Asked> cases = {
        {{"--help"}, mainwin::Request::Help},
        {{"-h"}, mainwin::Request::Help},
        {{"/pw/", "--version"}, mainwin::Request::Version},
        {{"--version", "--help"}, mainwin::Request::Version},
        {{"--ini-dir=/pw/", "-h"}, mainwin::Request::Help},
        {{"/pw/", "QRN"}, mainwin::Request::Start},
    };
    for (const Asked &c : cases) {
        const mainwin::ParsedArguments parsed = mainwin::parseArguments(c.args);
        EXPECT_EQ(parsed.request, c.request) << c.args.front();
        EXPECT_EQ(mainwin::earlyRequest(c.args), c.request) << c.args.front();
        if (c.request != mainwin::Request::Start) {
            EXPECT_FALSE(parsed.line);
        }
    }
}

TEST(CommandLine, ADisplayIsNamedByThePlatformOrTheDisplayVariables)
{
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char *name;
        Env env;
        std::vector<std::string> args;
        bool named;
    };
    // A variable that is set but empty does not name a display, and neither do ordinary words such
    // as a folder and an edition.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, false},
        {"empty display", {{"DISPLAY", ""}}, {}, false},
        {"x11", {{"DISPLAY", ":0"}}, {}, true},
        {"wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {"platform variable", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
        {"platform option", {}, {"-platform", "offscreen"}, true},
        {"display option", {}, {"-display", ":1"}, true},
        {"a folder is no display", {}, {"/pw/", "QRN"}, false},
    };
    for (const Case &c : cases) {
        // Looks a name up as getenv does, with null for one that is not set, so an empty DISPLAY
        // differs from a missing one. The environment of the test process stays as it is. The
        // pointer returned leads into c.env, which outlives the call.
        const auto env = [&](const char *name) -> const char * {
            const auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(mainwin::displayNamed(c.args, env), c.named) << c.name;
    }
}

// The real program: what it prints and how it ends before any window exists.
TEST(CommandLine, TheProgramAnswersBeforeTheGuiStarts)
{
    const std::string program = PLOTDESK_PROGRAM;
    // No display at all: no platform, no X11, no Wayland.
    const std::string noDisplay = "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY ";
    const std::string usage = std::string(mainwin::kUsage) + "\n";
    const std::string refused = std::string("plotdesk: ") + mainwin::kNoDisplay + "\n";
    struct Run {
        const char *name;
        std::string command;
        int exitCode;
        std::string output; // the whole output, or its end once Qt runs (which may warn first)
        bool qtRuns = false;
    };
    // Help and version have to work without a display, also behind other words, while a plain
    // start without one ends with 1. For :9999 the variable is set, so the missing display shows
    // only when it is tried, and the same refusal is expected. The dash word keeps the test's own
    // environment, as its answer comes once Qt runs.
    const std::vector<Run> runs = {
        {"help", noDisplay + program + " --help", 0, usage},
        {"short help", noDisplay + program + " -h", 0, usage},
        {"version", noDisplay + program + " --version", 0, "Plotwise for Windows 2.91c\n"},
        {"version after words", noDisplay + program + " /pw/ QRN --version", 0,
         "Plotwise for Windows 2.91c\n"},
        {"no display", noDisplay + program, 1, refused},
        {"no display with a folder", noDisplay + program + " /pw/", 1, refused},
        // A display that is named but does not answer.
        {"display not there", "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=:9999 " + program, 1,
         refused},
        {"dash word", program + " -x", 2, "plotdesk: Unknown option -x\n" + usage, true},
    };
    for (const Run &run : runs) {
        const startup_test::CommandRun ran = startup_test::runCommand(run.command);
        EXPECT_EQ(ran.exitCode, run.exitCode) << run.name << ": " << ran.output;
        if (run.qtRuns) {
            EXPECT_TRUE(ran.output.ends_with(run.output)) << run.name << ": " << ran.output;
        } else {
            EXPECT_EQ(ran.output, run.output) << run.name;
        }
    }
}
