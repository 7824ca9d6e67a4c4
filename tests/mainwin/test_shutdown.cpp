// Shut-down of the real program in a temporary home: a normal end leaves no run marker and
// nothing of the instance in the private temporary folder; a refused close changes nothing;
// a run marker left by an abnormal end rebuilds the selection's index, keeping its entries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>

#include <fstream>
#include <optional>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/selection.h"
#include "mainwin/shutdown.h"
#include "platform/paths.h"
#include "test_startup_env.h"
#include "xbase/value.h"

using startup_test::filesIn;

namespace
{

// Takes the folder from the live ACCESS object, so a test that needs the path after the shut-down
// fetches it before, as the first one does with markerFile.
std::string marker()
{
    return platform::resolveFile(core::OACCESS()->cLocPwDir, "pwdesk.log");
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Inode and change time: a file written again or replaced differs in one of them.
std::pair<ino_t, long long> versionOf(const std::string &path)
{
    // Zeroed, so that a file that can't be read gives {0, 0} and not chance values.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Seconds and nanoseconds of the last modification are joined into one number: 2 s and 5 ns
    // give 2000000005. Two writes within the same second can thus still differ.
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// Adds an entry as a user's choice would leave it in the open selection; the unlock at the end
// gives the new record free again.
void appendSelection(long releveNr, const std::string &database)
{
    xbase::WorkArea &sel = core::workspace().area("sel");
    sel.appendBlank();
    sel.replace("RELEVE_NR", xbase::Value::number(double(releveNr)));
    sel.replace("DATABASE", xbase::Value::character(database));
    sel.unlock();
}

// Lets the event loop run until `done` (the deferred close of TERMINATE).
template <class Done> bool runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up after 60 seconds, so a close that does not come fails the test instead of hanging
    // it. The condition is asked again after the loop, which makes a timeout return false; it must
    // therefore bear being called repeatedly.
    while (!done() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST(Shutdown, NormalEndLeavesNoMarkerAndNothingOfTheInstanceInTheTemporaryFolder)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    std::string tempDir, markerFile;
    {
        startup_test::Started run;
        ASSERT_TRUE(run.ready);
        mainwin::Program &program = run.program;
        // Copied now, because the folder is looked at again after the program object is gone.
        tempDir = core::OGLOBAL()->cTempDir;
        markerFile = marker();
        ASSERT_TRUE(exists(markerFile));
        // The instance's work files: the message log's table.
        core::OERRORS()->Open().Write(12, "a line");
        EXPECT_FALSE(filesIn(tempDir).empty());
        // Exit, as the tool bar and the menu ask for it.
        mainwin::TERMINATE();
        // TERMINATE() puts the close off to the event loop, so the test has to run it before
        // looking at the results.
        ASSERT_TRUE(runUntil([&] { return !program.frame()->isVisible(); }));
        EXPECT_FALSE(exists(markerFile));
        EXPECT_EQ(core::workspace().aliases(), std::vector<std::string>{});
        EXPECT_EQ(core::OSELECT(), nullptr);
        EXPECT_TRUE(run.responder.messages.empty());
    }
    // Checked outside the block, when the Program has been destroyed as well.
    EXPECT_EQ(filesIn(tempDir), std::vector<std::string>{});
}

TEST(Shutdown, RefusedCloseChangesNothing)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    startup_test::Started run;
    ASSERT_TRUE(run.ready);
    mainwin::Program &program = run.program;
    core::OERRORS()->Open().Write(12, "a line");
    const std::string tempDir = core::OGLOBAL()->cTempDir;
    // Taken after the log was opened, since its table adds to both the files and the work areas
    // that must stay unchanged.
    const auto tempFiles = filesIn(tempDir);
    const auto aliases = core::workspace().aliases();
    struct State {
        const char *name;
        bool lWait;
        bool busy;
    };
    for (const State &state : {State{"starting", true, false}, State{"busy", false, true}}) {
        core::OGLOBAL()->lWait = state.lWait;
        // The guard lives for one pass, and just in the busy state, so each state blocks the frame
        // by a single cause.
        std::optional<mainwin::BusyGuard> busy;
        if (state.busy) busy.emplace();
        EXPECT_TRUE(mainwin::frameBlocked()) << state.name;
        EXPECT_FALSE(program.frame()->close()) << state.name;
        mainwin::TERMINATE();
        // Lets a close put off by TERMINATE() come through, so that a refusal that failed would
        // show in the checks below.
        QApplication::processEvents();
        EXPECT_TRUE(program.frame()->isVisible()) << state.name;
        EXPECT_TRUE(exists(marker())) << state.name;
        EXPECT_EQ(core::workspace().aliases(), aliases) << state.name;
        EXPECT_EQ(filesIn(tempDir), tempFiles) << state.name;
        EXPECT_NE(core::OSELECT(), nullptr) << state.name;
        EXPECT_TRUE(run.responder.messages.empty()) << state.name;
    }
    // The same frame must close once nothing blocks it. The busy state leaves lWait false already;
    // setting it here keeps this true if the states change order.
    core::OGLOBAL()->lWait = false;
    EXPECT_TRUE(program.frame()->close());
}

TEST(Shutdown, LeftoverMarkerRebuildsTheSelectionIndexKeepingItsEntries)
{
    ProgramEnv env;
    startup_test::firstRun(env);
    std::string folder;
    {
        startup_test::Started run;
        ASSERT_TRUE(run.ready);
        mainwin::Program &program = run.program;
        folder = core::OACCESS()->cLocPwDir;
        // Appended as 7, 3, so that reading 3 first at the end shows the index order and not the
        // record order.
        appendSelection(7, "Heath");
        appendSelection(3, "Dunes");
        ASSERT_TRUE(program.frame()->close());
    }
    const std::string index = platform::resolveFile(folder, "selected.cdx");
    // The pass without a marker comes first as the comparison: it must leave the index file
    // untouched, so a changed file in the second pass is due to the marker.
    for (const bool leftover : {false, true}) {
        const auto before = versionOf(index);
        // Creates an empty file and closes it at the end of the statement; its presence is enough
        // for the start-up to set lRebuild.
        if (leftover) std::ofstream(folder + "pwdesk.log") << "";
        startup_test::Started run;
        ASSERT_TRUE(run.ready);
        mainwin::Program &program = run.program;
        EXPECT_EQ(core::OACCESS()->lRebuild, leftover);
        EXPECT_EQ(versionOf(index) != before, leftover) << "rebuilt";
        xbase::WorkArea &sel = core::workspace().area("sel");
        EXPECT_EQ(sel.recCount(), 2u);
        // As many keys as records: the rebuilt index must cover both entries, not just exist.
        EXPECT_EQ(sel.keyCount(), 2u);
        sel.goTop();
        EXPECT_EQ(sel.get("RELEVE_NR").num(), 3);
        // A normal end, so the next pass does not find a marker left by this one.
        EXPECT_TRUE(program.frame()->close());
    }
}
