// The command line of pdalink as plotdesk starts it.
#include "core/pdalink_command.h"

#include <chrono>
#include <filesystem>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/paths.h"
#include "platform/run_program.h"

namespace core
{

// The arguments follow a fixed order: program, mode, settings folder, temporary folder. cProgDir
// is joined to "pdalink" as it stands, so it must already end in a separator. An empty mode adds
// no argument at all, not an empty one.
std::vector<std::string> pdalinkCommand(const std::string &mode)
{
    const GLOBAL *global = OGLOBAL();
    const ACCESS *access = OACCESS();
    std::vector<std::string> argv{(global ? global->cProgDir : std::string()) + "pdalink"};
    if (!mode.empty()) argv.push_back(mode);
    if (access)
        argv.push_back("--ini-dir=" +
                       platform::withSlash(std::filesystem::path(access->cIniFile).parent_path().string()));
    if (global) argv.push_back("--temp-dir=" + global->cTempDir);
    return argv;
}

void PDASETTINGS()
{
    auto argv = pdalinkCommand("");
    // With a zero time limit the call does not wait for the dialog to close, so only a failed
    // start can be reported here.
    auto result = platform::launchProgram(argv, std::chrono::milliseconds(0));
    if (result.status == platform::RunResult::Status::NotStarted)
        prompt().alert("Unable to start " + argv.front());
}

bool RUNPDALINK(const std::string &mode)
{
    const auto argv = pdalinkCommand(mode);
    // The callback keeps the window alive while pdalink runs, so other GUI handlers may run before
    // this call returns.
    const auto result = platform::runProgram(argv, [] { prompt().processEvents(); });
    if (result.status == platform::RunResult::Status::NotStarted) prompt().alert("Unable to start " + argv.front());
    return result.succeeded();
}

} // namespace core
