// The About box (about.h).
#include "mainwin/about.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "mainwin/frame.h"

namespace mainwin
{

// Builds the About text from the frame title and a second line chosen by the network flag; without
// an ACCESS object the single user wording is shown.
std::string aboutVersion()
{
    return kFrameTitle;
}

std::string aboutText(bool networked)
{
    return aboutVersion() + "\n" + "International " + (networked ? "network version" : "single user version");
}

void ABOUT()
{
    const core::ACCESS *access = core::OACCESS();
    core::prompt().info(aboutText(access && access->lIsNetwork), "About");
}

} // namespace mainwin
