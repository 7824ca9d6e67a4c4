// pdalink's command line: pdalink [export|import] [--ini-dir=FOLDER] [--temp-dir=FOLDER].
// plotdesk passes both folders, so that both programs agree on the device and on the
// hand-over folder; started alone, pdalink finds them as plotdesk would.
#pragma once

#include <string>
#include <vector>

namespace pdalink
{

struct CommandLine {
    std::string mode;    // the first word as given (compared case-sensitively later)
    std::string iniDir;  // the folder of pwdesk.ini, "/"-terminated
    std::string tempDir; // the hand-over folder, "/"-terminated ("" when none could be made)
    std::string error;   // a refused argument, for the message
};

CommandLine parseCommandLine(const std::vector<std::string> &args);

// pwdesk.ini in `iniDir`, whatever the case of its name.
std::string iniFileOf(const std::string &iniDir);

} // namespace pdalink
