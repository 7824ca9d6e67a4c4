// A database restore killed with SIGKILL: a child process (this program again, running the
// child test below) restores an archive over an existing database and is killed at a named
// step (RESTORE_KILL_STEP) or after a random delay. After the catalogue scan's recovery the
// database is either the old one or the new one, file for file, and always in the catalogue.
#include "database/test_backup_env.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

namespace
{

using namespace backup_test;

constexpr const char *kDataVar = "RESTORE_CHILD_DATA";
constexpr const char *kArchiveVar = "RESTORE_CHILD_ARCHIVE";
constexpr const char *kStepVar = "RESTORE_KILL_STEP";
constexpr const char *kReadyVar = "RESTORE_CHILD_READY"; // a pipe the child writes to as it starts

// The files of a database folder that a restore replaces, with their bytes (index files and
// the settings the scan may write are left out).
std::map<std::string, std::string> tablesOf(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const std::string &name : filesIn(folder)) {
        const std::string ext = name.substr(name.rfind('.'));
        if (ext == ".dbf" || ext == ".fpt") files[name] = BackupEnv::read(folder + name);
    }
    return files;
}

// Runs the child test with the given environment; returns the wait status.
pid_t startChild(const std::map<std::string, std::string> &vars)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const auto &[name, value] : vars)
        setenv(name.c_str(), value.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl("/proc/self/exe", "test_database", "--gtest_filter=RestoreCrashChild.RestoresOverTheDatabase",
          static_cast<char *>(nullptr));
    _exit(127);
}

class RestoreCrash : public ::testing::Test, public BackupEnv
{
  protected:
    void SetUp() override
    {
        const std::string source = makeMemoDb("source", 40, "new");
        makeTable(source + "syndiat.dbf", {{"RELEVE_NR", 'N', 6, 0}}, {{1}, {2}});
        archive = root() + "heath.zip";
        ASSERT_TRUE(database::writeBackup(archive, "D:heath",
                                          database::backupFiles(database::BackupKind::Database, source)));
        newTables = tablesOf(source);
        std::filesystem::remove_all(source);
    }
    void freshTarget()
    {
        std::filesystem::remove_all(data());
        std::filesystem::create_directories(data());
        target = makeMemoDb("heath", 7, "old", {"associa.dbf", "pwhabita.cdx"});
        oldTables = tablesOf(target);
    }
    // After recovery: the old tables or the new ones, nothing between, and in the catalogue.
    void expectOldOrNew(const std::string &what)
    {
        g().ReadDatabases();
        const auto now = tablesOf(target);
        EXPECT_TRUE(now == oldTables || now == newTables) << what;
        EXPECT_EQ(g().aDbfNames.size(), 1u) << what;
        EXPECT_FALSE(std::filesystem::exists(data() + ".restoring-heath")) << what;
        if (now == newTables)
            ++newSeen;
        else
            ++oldSeen;
    }
    std::map<std::string, std::string> childVars(const std::string &step)
    {
        return {{kDataVar, data()}, {kArchiveVar, archive}, {kStepVar, step}};
    }

    std::string archive, target;
    std::map<std::string, std::string> oldTables, newTables;
    int oldSeen = 0, newSeen = 0;
};

TEST_F(RestoreCrash, AKillAtEachStepLeavesTheOldOrTheNewDatabase)
{
    const std::vector<std::pair<std::string, bool>> steps = {
        {"staged", false},
        {"complete", true},
        {"aside associa.dbf", true},
        {"aside pwhabita.dbf", true},
        {"aside pwhabita.cdx", true},
        {"moving", true},
        {"move pwabund.dbf", true},
        {"move remarks.dbf", true},
        {"cleaned", true},
    };
    for (const auto &[step, becomesNew] : steps) {
        freshTarget();
        const pid_t child = startChild(childVars(step));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << step << " was never reached";
        expectOldOrNew(step);
        EXPECT_EQ(tablesOf(target) == newTables, becomesNew) << step;
    }
    // Unmarked or marked, the next restore starts by cleaning up and then succeeds.
    freshTarget();
    const pid_t child = startChild(childVars("complete"));
    int status = 0;
    waitpid(child, &status, 0);
    targets.answers = {targetNamed("heath")};
    said().answers = {true};
    ASSERT_TRUE(database::_RESTORE(archive, false));
    EXPECT_EQ(tablesOf(target), newTables);
}

TEST_F(RestoreCrash, AKillAtRandomTimesLeavesTheOldOrTheNewDatabase)
{
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delay(0, 20000);
    for (int round = 0; round < 24; ++round) {
        freshTarget();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        auto vars = childVars("");
        vars[kReadyVar] = std::to_string(ready[1]);
        const pid_t child = startChild(vars);
        close(ready[1]);
        char byte = 0;
        // The delay counts from the start of the restore, not of the program.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        close(ready[0]);
        usleep(useconds_t(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        expectOldOrNew("round " + std::to_string(round));
    }
    // Either outcome is fine; the rounds only need to have run.
    EXPECT_EQ(oldSeen + newSeen, 24);
}

// The child: restores the archive over "heath" in the parent's data folder, dying at the step
// named in its environment. Skipped when run on its own.
class RestoreCrashChild : public ::testing::Test, public BackupEnv
{
};

TEST_F(RestoreCrashChild, RestoresOverTheDatabase)
{
    const char *folder = std::getenv(kDataVar);
    const char *archive = std::getenv(kArchiveVar);
    if (!folder || !archive) GTEST_SKIP() << "run by the crash tests";
    access().cLocPwDir = folder;
    access().cRemPwDir = folder;
    const std::string step = std::getenv(kStepVar) ? std::getenv(kStepVar) : "";
    database::setRestoreStepHook([step](std::string_view now) {
        if (now == step) raise(SIGKILL);
    });
    targets.answers = {targetNamed("heath")};
    said().answers = {true};
    if (const char *ready = std::getenv(kReadyVar)) {
        const int fd = std::atoi(ready);
        EXPECT_EQ(::write(fd, "r", 1), 1);
        close(fd);
    }
    EXPECT_TRUE(database::_RESTORE(archive, false));
}

} // namespace
