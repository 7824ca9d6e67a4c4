// Shut-down: TERMINATE (Exit in the menu and on the tool bar), the frame's closing steps and
// CLEANUP of the temporary folder.
#pragma once

namespace mainwin
{

inline constexpr const char *kClosingText = "Closing Plotwise...";

// Asks the frame to close, once the running action has returned, with the closing check;
// when it closed, every open table is closed. True.
bool TERMINATE();

// The wait box "Closing Plotwise..." while GLOBAL:CleanTempDir erases the temporary files.
void CLEANUP();

} // namespace mainwin
