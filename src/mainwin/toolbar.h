// The frame's tool bar (TOOLBAR): eleven 26 by 26 buttons in four groups, the recently-used
// databases as the drop-down of "_open", and the dictionary chooser GLOBAL:oComboDict. The
// images of the bitmap names come from core/ui/bar_button.h.
#pragma once

#include <QIcon>

#include "core/ui/bar_button.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QToolBar;
class QToolButton;

namespace mainwin
{

class MainFrame;

using core::ui::BitmapIcon;
using core::ui::bitmapIcon;
using core::ui::bitmapIconEntry;
using core::ui::kFallbackIconTheme;
using core::ui::kNotAvailable;

// Builds the bar on the frame with every control disabled; enableToolbar enables them, except
// "_tools" while its command (pendingCommands().modiStruct, menu.h) is not set: that one stays
// disabled with the tooltip "Not available yet".
// The drop-down menu of "_open" is handed to the recently-used list of databases.
QToolBar *TOOLBAR(MainFrame &frame);
void enableToolbar(MainFrame &frame, bool enabled = true);
// The dictionary chooser is disabled while a database is open (GLOBAL:aDbfSels), as opening
// one sets its own dictionary; the bar keeps it up to date.
void syncDictChooser(MainFrame &frame);

// The drop-down menu of the "_open" button (the "Mru databases" list lives in it).
QMenu *openDropDown(MainFrame &frame);

// Adds a 26 by 26 button for `bitmap` to a window's tool bar (after a separator when `group`),
// running `action` through the action wrapper. Without an action the button is disabled with
// the tooltip "Not available yet".
QToolButton *addBarButton(QToolBar &bar, const char *bitmap, const char *tip, std::function<void()> action,
                          bool group);

} // namespace mainwin
