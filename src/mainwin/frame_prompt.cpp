// The program's prompt (frame_prompt.h).
#include "mainwin/frame_prompt.h"

#include "mainwin/frame_action.h"

namespace mainwin
{

void FramePrompt::meter(const std::string &title, const std::string &text,
                        const std::function<void(core::Progress &)> &action)
{
    // The guard's destructor also runs when the action throws, so the counter cannot stay raised.
    BusyGuard guard;
    QtPrompt::meter(title, text, action);
}

void FramePrompt::wait(const std::string &text, const std::string &title, const std::function<void()> &action)
{
    // Inside runAction() this is a second level, and the outer one remains afterwards.
    BusyGuard guard;
    QtPrompt::wait(text, title, action);
}

} // namespace mainwin
