// The dialog "Select_Random" ("Select releves random"): how many relevés to draw, with a
// progress bar for the draw itself.
#pragma once

#include <functional>

class QWidget;

namespace core
{
class Progress;
}

namespace mainwin
{

// The number (control 101) is accepted from 1 to `maximum`. "&Select" (1) disables every
// control but "&Cancel" (2), which from then on sets the abort flag instead of closing; it
// runs `draw(number, meter over the progress bar 102, abort flag)` and closes the dialog.
// "&Help" (998) shows topic 101. True when the draw ran.
using RandomDraw = std::function<void(long count, core::Progress &meter, bool &abort)>;
bool SELECTRANDOM(long maximum, const RandomDraw &draw, QWidget *parent = nullptr);

} // namespace mainwin
