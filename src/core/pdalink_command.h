// Starting the companion program pdalink from plotdesk: it lies in plotdesk's own folder and
// is told this run's settings folder and temporary folder, so both programs use the same
// device and the same hand-over folder.
#pragma once

#include <string>
#include <vector>

namespace core
{

// The argument vector of pdalink for `mode` ("export", "import", "" for its settings
// dialog). Needs OGLOBAL and OACCESS.
std::vector<std::string> pdalinkCommand(const std::string &mode);

// Manage -> "PlotwiseCE settings": starts pdalink's settings dialog without waiting for it;
// "Unable to start <path>" when it cannot be started. pdalink reports its own failures.
void PDASETTINGS();

// Runs pdalink's job `mode` ("export", "import") and waits for its end with the GUI
// responsive. True for exit code 0; "Unable to start <path>" when it cannot be started
// (pdalink shows its own failures otherwise).
bool RUNPDALINK(const std::string &mode);

} // namespace core
