// The action wrapper every menu and tool-bar action runs through, and the busy guard. While an
// action, a progress meter or a wait box runs, the busy counter is above 0; then, and while
// GLOBAL's lWait is set, the frame's top menus are disabled and closing the frame is refused
// without a message. An exception that leaves an action is written to "error.log" in the
// private temporary folder and shown; it never reaches the event loop.
#pragma once

#include <functional>
#include <string>

namespace mainwin
{

// Raises the busy counter for its lifetime.
class BusyGuard
{
  public:
    BusyGuard();
    ~BusyGuard();
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;
};
int busyCount();

// True while GLOBAL's lWait is set (or GLOBAL does not exist yet) or the busy counter is above 0.
bool frameBlocked();
// Called whenever the busy counter changes, and by start-up when lWait changes (the frame
// updates its menus). One listener; an empty function removes it.
void setBlockedListener(std::function<void()> listener);
void notifyBlockedChanged();

// Runs `action` under the busy guard. An exception is appended to errorLogPath() with the
// action's name, and the user is told where the report is, which is then opened. False
// when the action threw.
bool runAction(const std::string &name, const std::function<void()> &action);
bool runAction(const std::function<void()> &action);

// "error.log" in the private temporary folder in use.
std::string errorLogPath();
// Opens the report (the desktop's program for text files); swappable for tests, an empty
// function restores the default.
void setErrorLogViewer(std::function<void(const std::string &path)> viewer);

// The text of the box that names the report.
std::string errorReportMessage(const std::string &path);

} // namespace mainwin
