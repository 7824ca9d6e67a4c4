// The main menu (BUILDMENU): the eight top menus of the frame.
#include <QMenuBar>

#include "mainwin/frame.h"

namespace mainwin
{

void BUILDMENU(MainFrame &frame)
{
    auto *bar = new QMenuBar(&frame);
    for (const char *caption : {"&Database", "&Edit", "&Import", "&Select", "Ex&port", "&Manage", "&Window", "&Help"})
        bar->addMenu(QString::fromLatin1(caption));
    frame.setMenuBar(bar);
}

} // namespace mainwin
