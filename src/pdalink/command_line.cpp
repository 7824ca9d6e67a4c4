// The command line of pdalink, and the defaults it shares with plotdesk.
#include "pdalink/command_line.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/tempdir.h"

namespace pdalink
{

namespace
{

// As plotdesk finds its settings folder: $XDG_CONFIG_HOME/plotdesk/ when absolute, else
// ~/.config/plotdesk/.
std::string defaultIniDir()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over and HOME decides; "/home/u/cfg" gives
    // "/home/u/cfg/plotdesk/".
    if (xdg && xdg[0] == '/') return platform::withSlash(xdg) + "plotdesk/";
    const char *home = std::getenv("HOME");
    return platform::withSlash(home ? home : "") + ".config/plotdesk/";
}

// The "=" is part of the match: "--ini-dir=/a" yields "/a", while a bare "--ini-dir" does not
// match and is refused by the caller. `value` is left alone on a mismatch.
bool takeOption(const std::string &arg, const char *name, std::string &value)
{
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0) return false;
    value = arg.substr(prefix.size());
    return true;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string> &args)
{
    CommandLine line;
    // A flag of its own, since an empty first argument also counts as the mode.
    bool modeSeen = false;
    for (const auto &arg : args) {
        std::string value;
        if (takeOption(arg, "--ini-dir", value)) {
            line.iniDir = platform::withSlash(value);
        } else if (takeOption(arg, "--temp-dir", value)) {
            line.tempDir = platform::withSlash(value);
        } else if (arg.compare(0, 2, "--") == 0 || modeSeen) {
            // The loop goes on after a refusal, so of several bad arguments the last is reported.
            line.error = "Unknown argument '" + arg + "'";
        } else {
            line.mode = arg;
            modeSeen = true;
        }
    }
    // Defaults are looked up after the loop, and only for folders not given.
    if (line.iniDir.empty()) line.iniDir = defaultIniDir();
    if (line.tempDir.empty()) line.tempDir = platform::findProgramTempDir("").folder;
    return line;
}

std::string iniFileOf(const std::string &iniDir)
{
    return platform::resolveFile(iniDir, "pwdesk.ini");
}

} // namespace pdalink
