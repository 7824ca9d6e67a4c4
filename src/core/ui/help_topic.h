// Context help: one HTML page per topic number, shipped under resources/help/ and opened
// in the desktop's browser.
#pragma once

#include <functional>
#include <string>

namespace core::ui
{

// Opens a local page; false when nothing could show it. Swappable so tests record pages.
using HelpOpener = std::function<bool(const std::string &page)>;
HelpOpener setHelpOpener(HelpOpener opener); // returns the previous opener; null restores the browser

// The folder of the pages ("/"-terminated). Unless set, the installed share/plotdesk/help/
// beside the program, else resources/help/ of the source tree the program runs from.
void setHelpFolder(const std::string &folder);
std::string helpFolder();

// The page of a topic: helpFolder() + "topic_<n>.html".
std::string helpPage(int topic);

void MYHELPTOPIC(int topic);

} // namespace core::ui
