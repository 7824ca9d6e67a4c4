// The program's prompt: the Qt message boxes, meter and wait box, with the busy counter raised
// while a meter or a wait box runs, so the frame's menus and closing stay blocked meanwhile.
#pragma once

#include "core/ui/qt_prompt.h"

namespace mainwin
{

class FramePrompt : public core::ui::QtPrompt
{
  public:
    using QtPrompt::QtPrompt;
    void meter(const std::string &title, const std::string &text,
               const std::function<void(core::Progress &)> &action) override;
    void wait(const std::string &text, const std::string &title, const std::function<void()> &action) override;
};

} // namespace mainwin
