// The About box of the Help menu.
#pragma once

#include <string>

namespace mainwin
{

// "Plotwise for Windows 2.91c", then "International " and "network version" or "single
// user version", on two lines.
std::string aboutText(bool networked);
// Its first line, the program and its version (also what --version prints).
std::string aboutVersion();
// Shows it in an information box.
void ABOUT();

} // namespace mainwin
