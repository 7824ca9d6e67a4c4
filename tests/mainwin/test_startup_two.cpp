// Two processes on one local data folder: the second runs the real start-up in a child
// process (this test program, running the disabled test below), stops with the stop box and a
// non-zero exit, and leaves the first one's run marker, index and temporary files as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "core/access.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "mainwin/frame.h"
#include "mainwin/selection.h"
#include "platform/paths.h"
#include "test_startup_env.h"

using startup_test::Responder;

namespace
{

// Size and change time of every file of the folders.
std::map<std::string, std::pair<long long, long long>> snapshot(const std::vector<std::string> &folders)
{
    std::map<std::string, std::pair<long long, long long>> files;
    for (const std::string &folder : folders)
        for (const std::string &name : startup_test::filesIn(folder)) {
            struct stat st {};
            if (::stat((folder + name).c_str(), &st) == 0)
                files[folder + name] = {st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
    return files;
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

} // namespace

// The second instance; run only as the child of the test below.
TEST(TwoProcesses, DISABLED_SecondInstance)
{
    Responder responder;
    mainwin::Program program;
    program.showLogo = false;
    const bool started = program.start();
    for (const std::string &message : responder.messages)
        std::cout << "MESSAGE " << escaped(message) << "\n";
    std::cout.flush();
    std::_Exit(started ? 0 : program.exitCode());
}

TEST(TwoProcesses, SecondStopsWithTheStopBoxAndTouchesNothing)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    startup_test::Started run;
    ASSERT_TRUE(run.ready);
    mainwin::Program &program = run.program;
    core::OERRORS()->Open().Write(5, "a line");
    const std::string local = core::OACCESS()->cLocPwDir, temp = core::OGLOBAL()->cTempDir;
    ASSERT_TRUE(platform::findFile(local, "pwdesk.log"));
    ASSERT_TRUE(platform::findFile(local, "selected.cdx"));
    const auto before = snapshot({local, temp});

    const startup_test::CommandRun second = startup_test::runCommand(
        "/proc/" + std::to_string(::getpid()) +
        "/exe --gtest_also_run_disabled_tests --gtest_filter=TwoProcesses.DISABLED_SecondInstance");
    EXPECT_GT(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("MESSAGE " + escaped(mainwin::selectionStopMessage()) + "\n"), std::string::npos)
        << second.output;
    EXPECT_EQ(snapshot({local, temp}), before);
    EXPECT_TRUE(program.frame()->close());
}
