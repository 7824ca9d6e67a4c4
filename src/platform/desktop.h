// Hand-overs to the desktop: a new mail in the user's mail program (xdg-email) and a web
// page in the system browser (xdg-open). Both are started with an argument vector, never
// through a shell. The program starter is swappable so tests can record what would run.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/run_program.h"

namespace platform
{

// A mail for the user to finish and send. Texts are UTF-8; attachments are file paths.
struct MailMessage {
    std::vector<std::string> to;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
};

// The xdg-email command for `mail`: the options first (--utf8, --subject, --body, one
// --attach per file), the addresses last.
std::vector<std::string> xdgEmailCommand(const MailMessage &mail);
// The xdg-open command for an address or a file.
std::vector<std::string> xdgOpenCommand(const std::string &target);

// Starts a desktop hand-over command. `pump` keeps the GUI responsive while it is waited for.
using DesktopLauncher =
    std::function<RunResult(const std::vector<std::string> &command, const std::function<void()> &pump)>;

// The launcher in use. The default one waits a few seconds for the command: the xdg tools
// fail at once when they find no program, but may stay for as long as the browser or mail
// program they started, so a command still running then counts as handed over.
const DesktopLauncher &desktopLauncher();
// Installs `launcher`; an empty one restores the default.
void setDesktopLauncher(DesktopLauncher launcher);

// True when the mail program took the mail (the command ended with 0 or is still running).
bool composeMail(const MailMessage &mail, const std::function<void()> &pump = {});
// True when the browser (or the program for the file) was started the same way.
bool openInBrowser(const std::string &address, const std::function<void()> &pump = {});

// How long the default launcher waits before it counts a command as handed over.
inline constexpr std::chrono::milliseconds kDesktopPatience{3000};

} // namespace platform
