// The About box of the Help menu.
#pragma once

#include <string>

namespace mainwin
{

// "Plotwise for Windows 2.91c", then "International " and "network version" or "single
// user version", on two lines.
std::string aboutText(bool networked);
// Shows it in an information box.
void ABOUT();

} // namespace mainwin
