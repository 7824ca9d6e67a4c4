// Start-up of the program (startup.h).
#include "mainwin/startup.h"

namespace mainwin
{

} // namespace mainwin
