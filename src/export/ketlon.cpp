// The Ketlon export stub.
#include "export/ketlon.h"

#include "core/prompt.h"

namespace exporting
{

// Placeholders for a database export: one shows a stop message and reports true, the other returns
// an empty list; both ignore their arguments.
bool EXP_KETLON(const std::string &, const std::string &, const std::string &, const std::string &,
                const std::string &)
{
    core::prompt().stop("Deze functie is nog niet aangepast voor Plotwise versie 2");
    return true;
}

std::vector<std::string> ISKETLONPROJECT(const std::string &)
{
    return {};
}

} // namespace exporting
