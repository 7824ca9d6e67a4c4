// The export into a client's Ketlon database (mode 21): its settings dialog exists, the
// export itself is not available in this system.
#pragma once

#include <string>
#include <vector>

namespace exporting
{

// Tells the user the export is not available; true, which closes the dialog.
bool EXP_KETLON(const std::string &localField, const std::string &nationalField, const std::string &project,
                const std::string &catalogue, const std::string &subProject);

// The sub-projects of a project database: none.
std::vector<std::string> ISKETLONPROJECT(const std::string &project);

} // namespace exporting
