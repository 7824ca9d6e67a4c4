// Starting pdalink from plotdesk: the program of plotdesk's folder, told this run's settings
// and temporary folders; a program that cannot start is named.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "core/pdalink_command.h"
#include "core/prompt.h"
#include "program_env.h"

namespace
{

struct PdalinkEnv {
    ProgramEnv env;
    ScratchDir prog;
    core::ScopedPrompt prompt;

    PdalinkEnv()
    {
        env.newAccess();
        core::GLOBAL &global = env.newGlobal();
        global.cProgDir = prog.path();
        global.cTempDir = env.root.path() + "tmp/";
    }
};

} // namespace

TEST(PdalinkCommand, StartsTheSettingsDialogOfTheProgramFolder)
{
    PdalinkEnv e;
    const std::string iniDir = e.env.configFolder();
    EXPECT_EQ(core::pdalinkCommand("export"),
              (std::vector<std::string>{e.prog / "pdalink", "export", "--ini-dir=" + iniDir,
                                        "--temp-dir=" + e.env.root.path() + "tmp/"}));

    // A stand-in pdalink that notes its arguments; plotdesk does not wait for it.
    e.prog.write("pdalink", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args.tmp\"\nmv "
                            "\"$0.args.tmp\" \"$0.args\"\n");
    ::chmod((e.prog / "pdalink").c_str(), 0755);
    core::PDASETTINGS();
    for (int i = 0; i < 500 && !std::filesystem::exists(e.prog / "pdalink.args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(e.prog.read("pdalink.args"),
              "--ini-dir=" + iniDir + "\n--temp-dir=" + e.env.root.path() + "tmp/\n");
    EXPECT_TRUE(e.prompt.scripted.log.empty());
}

TEST(PdalinkCommand, MissingProgramIsNamed)
{
    PdalinkEnv e;
    core::PDASETTINGS();
    EXPECT_EQ(e.prompt.scripted.texts("alert"),
              std::vector<std::string>{"Unable to start " + e.prog / "pdalink"});
}
