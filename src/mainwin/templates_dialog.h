// The windows of the template download: the pick list of the templates on the server and
// the dialog "ProgressBar" that shows a transfer and lets the user cancel it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mainwin
{

// The pick list "Select a template" with the button "&Select": the chosen name, "" on Cancel.
std::string pickTemplate(const std::vector<std::string> &names);

// Runs `transfer` once the dialog "ProgressBar" (progress bar 101, button 2 "&Cancel") is up,
// and closes it when the transfer returns. The transfer reports through `progress(position,
// total)`, which lets window messages run and answers false once the user asked to cancel
// (with Cancel, Escape or the close box). `text` is the label above the bar (ANSI).
using TransferStep = std::function<bool(long long position, long long total)>;
bool PROGRESSBAR(const std::string &text, const std::function<bool(const TransferStep &progress)> &transfer);

// Installs the masked question "FTP password" that the FTP layer asks when the desktop
// keyring holds no password for the template server (start-up calls it once).
void installFtpPasswordQuestion();

} // namespace mainwin
