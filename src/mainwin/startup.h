// Start-up of the program: the table settings, the command line, the program-wide objects
// in their fixed order, the main frame and the loading its init handler does.
#pragma once

namespace mainwin
{

} // namespace mainwin
