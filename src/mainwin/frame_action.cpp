// The action wrapper and the busy guard (frame_action.h).
#include "mainwin/frame_action.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <fstream>

#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/desktop.h"
#include "xbase/error.h"

namespace mainwin
{

namespace
{

// This is a depth, not a flag. A meter run inside an action takes it from 1 to 2 and back to 1, so
// the frame stays blocked until the outermost guard ends. It is a plain int without a lock, so
// guards belong on one thread.
int busy = 0;
std::function<void()> blockedListener;
std::function<void(const std::string &)> viewer;

void openReport(const std::string &path)
{
    if (viewer)
        viewer(path);
    else
        platform::openInBrowser(path, [] { core::prompt().processEvents(); });
}

std::string timeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A date with a four-digit year takes 19 characters and the terminator, so 32 bytes are
    // enough.
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
    return text;
}

// Appends one report; false when the file could not be written.
bool writeReport(const std::string &path, const std::string &name, const std::string &what)
{
    std::ofstream out(path, std::ios::app);
    out << timeStamp() << "  " << (name.empty() ? std::string("action") : name) << '\n' << "  " << what << "\n\n";
    // Without the flush, a write that fails only when the buffer is emptied, as on a full disk,
    // would not yet show in the state returned.
    out.flush();
    return bool(out);
}

} // namespace

BusyGuard::BusyGuard()
{
    ++busy;
    notifyBlockedChanged();
}

BusyGuard::~BusyGuard()
{
    // The count drops before the listener is called, because the listener's menu update reads it
    // through frameBlocked().
    --busy;
    notifyBlockedChanged();
}

int busyCount()
{
    return busy;
}

bool frameBlocked()
{
    const core::GLOBAL *global = core::OGLOBAL();
    return !global || global->lWait || busy > 0;
}

void setBlockedListener(std::function<void()> listener)
{
    blockedListener = std::move(listener);
}

void notifyBlockedChanged()
{
    if (blockedListener) blockedListener();
}

std::string errorLogPath()
{
    try {
        return core::GLOBAL::TempFolder() + "error.log";
    } catch (const xbase::Error &) {
        // An empty path tells runAction() that there is no place for a report.
        return {};
    }
}

void setErrorLogViewer(std::function<void(const std::string &path)> v)
{
    viewer = std::move(v);
}

std::string errorReportMessage(const std::string &path)
{
    return "An unexpected error occurred.\r\nThe report is in " + path;
}

bool runAction(const std::string &name, const std::function<void()> &action)
{
    // Declared outside the inner block so that the text outlives the guard, which ends before the
    // error box and the viewer open.
    std::string what;
    {
        BusyGuard guard;
        try {
            action();
            return true;
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
            what = "unknown exception";
        }
    }
    const std::string path = errorLogPath();
    // With no folder or a failed write, the box carries the exception's text itself, so the
    // message is not lost.
    if (path.empty() || !writeReport(path, name, what)) {
        core::prompt().stop("An unexpected error occurred.\r\n" + what);
        return false;
    }
    core::prompt().stop(errorReportMessage(path));
    openReport(path);
    return false;
}

bool runAction(const std::function<void()> &action)
{
    return runAction({}, action);
}

} // namespace mainwin
