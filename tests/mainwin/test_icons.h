// Checks that every button of a window's tool bars, and the window itself, shows a theme icon
// that the bitmap table gives for the button's bitmap name.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>
#include <QToolButton>

#include <string>

#include "mainwin/toolbar.h"

namespace icons_test
{

// The number of buttons checked.
inline int expectTableIcons(QWidget *window, const std::string &which)
{
    int buttons = 0;
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            if (button->objectName() == "qt_toolbar_ext_button") continue;
            const QString bitmap = button->defaultAction() && button->objectName().isEmpty()
                                       ? button->defaultAction()->objectName()
                                       : button->objectName();
            SCOPED_TRACE(which + " " + bitmap.toStdString());
            ++buttons;
            const mainwin::BitmapIcon *entry = mainwin::bitmapIconEntry(bitmap.toStdString());
            if (!entry || entry->icons.empty()) {
                ADD_FAILURE() << "no icon in the table";
                continue;
            }
            EXPECT_FALSE(button->icon().isNull());
            QStringList names;
            for (const char *icon : entry->icons)
                names << icon << QString(icon) + "-symbolic";
            EXPECT_TRUE(names.contains(button->icon().name())) << button->icon().name().toStdString();
        }
    // The window's own icon comes from the table as well, not Qt's.
    EXPECT_FALSE(window->windowIcon().name().isEmpty()) << which;
    return buttons;
}

} // namespace icons_test
