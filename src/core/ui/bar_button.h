// The images of the bitmap names buttons and menu items carry, from the desktop's icon
// theme, and the tool-bar buttons of the windows.
#pragma once

#include <QIcon>

#include <functional>
#include <string>
#include <vector>

class QToolBar;
class QToolButton;

namespace core::ui
{

// The icon theme used where the desktop names none, or lacks a name (scripts/packages.txt
// installs it).
inline constexpr const char *kFallbackIconTheme = "Adwaita";

// One bitmap name of the buttons and menu items and the theme icons that stand for it.
struct BitmapIcon {
    const char *bitmap;
    std::vector<const char *> icons;
};

// The entry of a bitmap name ("_open", "_Open", "_trash", "Database" ...; case ignored), or
// nullptr for a name the table does not hold.
const BitmapIcon *bitmapIconEntry(const std::string &name);

// The image of a bitmap name from the icon theme; null for an unknown name and for "_empty".
QIcon bitmapIcon(const std::string &name);

// The tooltip of a button whose command is not built yet.
inline constexpr const char *kNotAvailable = "Not available yet";

// Adds a square button of `size` pixels for `bitmap` to a window's tool bar (after a separator
// when `group`), running `action` when clicked. Without an action the button is disabled with the tooltip
// "Not available yet".
QToolButton *addBarButton(QToolBar &bar, const char *bitmap, const char *tip, std::function<void()> action,
                          bool group, int size = 26);

} // namespace core::ui
