// Outside programs: command lines split into words without a shell, exit codes, programs
// that cannot start, and what the child is (not) given of ours.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "platform/run_program.h"
#include "platform/scratch.h"

using namespace platform;
using Status = RunResult::Status;
using Words = std::vector<std::string>;

TEST(RunProgram, CommandLinesSplitIntoWords)
{
    struct Case {
        const char *line;
        std::optional<Words> words;
    };
    const Case cases[] = {
        {"\"/opt/plot desk/pdalink\" export", Words{"/opt/plot desk/pdalink", "export"}},
        {"  a \t b  c ", Words{"a", "b", "c"}},
        {"ab\"c d\"e", Words{"abc de"}},
        {"'say \"hi\"' x", Words{"say \"hi\"", "x"}},
        {"\"it's\"", Words{"it's"}},
        {"a \"\" ''", Words{"a", "", ""}},
        {"C:\\PLOTWIN\\BIN\\pdalink.exe /c", Words{"C:\\PLOTWIN\\BIN\\pdalink.exe", "/c"}},
        {"$(rm -rf x); y | z", Words{"$(rm", "-rf", "x);", "y", "|", "z"}},
        {"", Words{}},
        {"   ", Words{}},
        {"prog \"open", std::nullopt},
        {"prog 'open", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitCommandLine(c.line), c.words) << c.line;
}

TEST(RunProgram, ExitCodesAndProgramsThatCannotStart)
{
    struct Case {
        Words argv;
        Status status;
        int exitCode;
    };
    const Case cases[] = {
        {{"/bin/true"}, Status::Exited, 0},
        {{"/bin/false"}, Status::Exited, 1},
        {{"true"}, Status::Exited, 0}, // found on PATH
        {{"sh", "-c", "exit 7"}, Status::Exited, 7},
        {{"sh", "-c", "kill -TERM $$"}, Status::Signalled, 15},
        {{"/nonexistent/program"}, Status::NotStarted, -1},
        {{"no-such-program-on-path-xyz"}, Status::NotStarted, -1},
        {{}, Status::NotStarted, -1},
        {{""}, Status::NotStarted, -1},
    };
    for (const auto &c : cases) {
        const RunResult r = runProgram(c.argv);
        const std::string what = c.argv.empty() ? "(none)" : c.argv[0];
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.exitCode, c.exitCode) << what;
        EXPECT_EQ(r.succeeded(), c.status == Status::Exited && c.exitCode == 0) << what;
        if (c.status == Status::NotStarted) {
            EXPECT_FALSE(r.error.empty()) << what;
        }
    }
    EXPECT_NE(runProgram({"/nonexistent/program"}).error.find("/nonexistent/program"), std::string::npos);
}

TEST(RunProgram, ArgumentsReachTheProgramAsTheyStand)
{
    ScratchDir dir;
    const std::string trap = "x; touch " + dir / "made" + " $(touch " + dir / "made2" + ")";
    // test(1) compares its arguments: true only when both arrive byte for byte.
    EXPECT_TRUE(runProgram({"test", trap, "=", trap}).succeeded());
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    EXPECT_FALSE(std::filesystem::exists(dir / "made2"));
    const auto words = splitCommandLine("test \"a b\" = 'a b'");
    ASSERT_TRUE(words);
    EXPECT_TRUE(runProgram(*words).succeeded());
}

TEST(RunProgram, ChildGetsNoInputAndNoneOfOurFiles)
{
    // A program reading its input meets the end at once instead of waiting forever.
    EXPECT_EQ(runProgram({"sh", "-c", "read line"}).exitCode, 1);

    // A table handle left open (and without close-on-exec) must not reach the child: it
    // would keep the handle's locks alive for as long as the child runs.
    ScratchDir dir;
    dir.write("table.dbf", "x");
    const int fd = ::open((dir / "table.dbf").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, 100), 100);
    EXPECT_EQ(runProgram({"sh", "-c", "test -e /proc/self/fd/100"}).exitCode, 1);
    EXPECT_TRUE(runProgram({"sh", "-c", "test -e /proc/self/fd/2"}).succeeded());
    ::close(100);
    ::close(fd);
}

TEST(RunProgram, WaitingLetsThePumpRun)
{
    int pumped = 0;
    const RunResult r = runProgram({"sleep", "0.2"}, [&] { ++pumped; });
    EXPECT_TRUE(r.succeeded());
    EXPECT_GT(pumped, 0);
}

TEST(RunProgram, LaunchStopsWaitingForAProgramThatStays)
{
    const RunResult stays = launchProgram({"sleep", "2"}, std::chrono::milliseconds(50));
    EXPECT_EQ(stays.status, Status::Running);
    EXPECT_FALSE(stays.succeeded());

    const RunResult fails = launchProgram({"sh", "-c", "exit 3"}, std::chrono::seconds(20));
    EXPECT_EQ(fails.status, Status::Exited);
    EXPECT_EQ(fails.exitCode, 3);
    EXPECT_EQ(launchProgram({"/nonexistent/xdg-open"}, std::chrono::seconds(1)).status, Status::NotStarted);
}

TEST(RunProgram, WorkingFolderAndInputFile)
{
    ScratchDir dir;
    dir.write("answers.dat", "first\r\nsecond\r\n");
    RunOptions options;
    options.workingFolder = dir.path();
    options.stdinFile = dir / "answers.dat";
    // The program sees the folder as its current one and reads the file as its input.
    EXPECT_TRUE(runProgram({"sh", "-c", "pwd > here.txt; cat > got.txt"}, options).succeeded());
    EXPECT_EQ(dir.read("got.txt"), "first\r\nsecond\r\n");
    EXPECT_EQ(std::filesystem::path(dir.read("here.txt").substr(0, dir.read("here.txt").size() - 1)),
              std::filesystem::canonical(dir.path()));

    options.stdinFile = dir / "missing.dat";
    const RunResult missing = runProgram({"true"}, options);
    EXPECT_EQ(missing.status, Status::NotStarted);
    EXPECT_NE(missing.error.find("missing.dat"), std::string::npos);
    options.stdinFile.clear();
    options.workingFolder = dir / "no-such-folder";
    EXPECT_EQ(runProgram({"true"}, options).status, Status::NotStarted);
}

TEST(RunProgram, StopEndsTheProgramAndWhatItStarted)
{
    ScratchDir dir;
    RunOptions options;
    options.workingFolder = dir.path();
    const auto begun = std::chrono::steady_clock::now();
    options.stop = [&] { return std::chrono::steady_clock::now() - begun > std::chrono::milliseconds(300); };
    // The grandchild writes its pid, then both sleep; neither may outlive the stop.
    const RunResult r =
        runProgram({"sh", "-c", "sh -c 'echo $$ > child.pid; exec sleep 60' & sleep 60"}, options);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, Status::Signalled);
    EXPECT_FALSE(r.succeeded());
    const pid_t child = std::stoi(dir.read("child.pid"));
    // The grandchild is reparented and reaped by init; give it a moment to go.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = ::kill(child, 0) != 0;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);

    // A program that ignores SIGTERM is killed after the grace period.
    const auto second = std::chrono::steady_clock::now();
    options.stop = [&] { return std::chrono::steady_clock::now() - second > std::chrono::milliseconds(100); };
    const RunResult stubborn = runProgram({"sh", "-c", "trap '' TERM; sleep 60 & wait; sleep 60"}, options);
    EXPECT_TRUE(stubborn.stopped);
    EXPECT_EQ(stubborn.exitCode, SIGKILL);
}
