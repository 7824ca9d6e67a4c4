// The xdg-utils hand-overs: argument vectors for xdg-email and xdg-open, and the launcher
// that starts them.
#include "platform/desktop.h"

namespace platform
{

namespace
{

// Builds argument vectors for the xdg tools and passes them to one shared launcher, a
// function-local static that setDesktopLauncher can replace. composeMail and openInBrowser each
// build a command, run it through that launcher with the caller's pump and reduce the result to a
// bool with handedOver. defaultLaunch bounds the wait with kDesktopPatience.
RunResult defaultLaunch(const std::vector<std::string> &command, const std::function<void()> &pump)
{
    return launchProgram(command, kDesktopPatience, pump);
}

DesktopLauncher &installedLauncher()
{
    static DesktopLauncher launcher = defaultLaunch;
    return launcher;
}

bool handedOver(const RunResult &r)
{
    return r.succeeded() || r.status == RunResult::Status::Running;
}

} // namespace

std::vector<std::string> xdgEmailCommand(const MailMessage &mail)
{
    std::vector<std::string> cmd = {"xdg-email", "--utf8"};
    // An empty subject or body leaves out the option together with its value.
    if (!mail.subject.empty()) cmd.insert(cmd.end(), {"--subject", mail.subject});
    if (!mail.body.empty()) cmd.insert(cmd.end(), {"--body", mail.body});
    for (const auto &file : mail.attachments)
        cmd.insert(cmd.end(), {"--attach", file});
    for (const auto &address : mail.to)
        if (!address.empty()) cmd.push_back(address);
    return cmd;
}

std::vector<std::string> xdgOpenCommand(const std::string &target)
{
    return {"xdg-open", target};
}

const DesktopLauncher &desktopLauncher()
{
    return installedLauncher();
}

void setDesktopLauncher(DesktopLauncher launcher)
{
    // Calling an empty std::function throws std::bad_function_call, so an empty launcher is
    // swapped for defaultLaunch and the stored one can be called without a check.
    installedLauncher() = launcher ? std::move(launcher) : DesktopLauncher(defaultLaunch);
}

bool composeMail(const MailMessage &mail, const std::function<void()> &pump)
{
    return handedOver(desktopLauncher()(xdgEmailCommand(mail), pump));
}

bool openInBrowser(const std::string &address, const std::function<void()> &pump)
{
    return handedOver(desktopLauncher()(xdgOpenCommand(address), pump));
}

} // namespace platform
