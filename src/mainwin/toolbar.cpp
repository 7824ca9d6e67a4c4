// The frame's tool bar (toolbar.h).
#include "mainwin/toolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/bar_button.h"
#include "core/ui/dict_chooser.h"
#include "core/ui/help_topic.h"
#include "database/catalogue.h"
#include "database/dbcommands.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/menu.h"
#include "mainwin/mru.h"
#include "mainwin/shutdown.h"
#include "platform/ascii.h"

namespace mainwin
{

namespace
{

// One row of the table in TOOLBAR. `bitmap` does three jobs: it names the image, becomes the
// object name of the QAction and is the name handed to runAction. Changing it for "_open" or
// "_tools" therefore also breaks the lookups by name further down.
struct Button {
    const char *bitmap;
    const char *tooltip;
    bool group; // begins a new group
    std::function<void(MainFrame &)> action;
    bool available = true;
};

} // namespace

namespace
{

// Runs `closed` once a child window of the client area has closed (after its own close
// handler, which may close a database, has run).
class ChildCloseWatcher : public QObject
{
  public:
    // QMdiArea keeps its child windows as children of the viewport, so the filter there learns of
    // later ones, while those already open get theirs here. `owner` becomes the parent and deletes
    // the watcher.
    ChildCloseWatcher(QMdiArea &mdi, QObject *owner, std::function<void()> closed)
        : QObject(owner), closed_(std::move(closed))
    {
        mdi.viewport()->installEventFilter(this);
        for (QMdiSubWindow *child : mdi.subWindowList())
            child->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The viewport can have other children as well; the cast lets just the child windows
            // through.
            if (auto *child = qobject_cast<QMdiSubWindow *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Close && qobject_cast<QMdiSubWindow *>(watched)) {
            // The filter sees the event before the window does, so the call waits for the next
            // turn of the event loop. With `this` as context it is dropped if the watcher is gone
            // by then. A window that refuses to close still triggers it, so `closed` must tolerate
            // being run with nothing changed.
            QTimer::singleShot(0, this, [this] { closed_(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> closed_;
};

} // namespace

// The order matters: the frame must know the bar and the chooser must exist before the closing
// enableToolbar call, which finds both through the frame.
QToolBar *TOOLBAR(MainFrame &frame)
{
    auto *bar = new QToolBar(&frame);
    bar->setObjectName("ToolBar");
    bar->setIconSize(QSize(26, 26));
    bar->setMovable(false);
    // A right click on the bar does nothing.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The built-in context menu of a QMainWindow lets the user hide tool bars, so it is turned off
    // for the frame too.
    frame.setContextMenuPolicy(Qt::NoContextMenu);
    frame.addToolBar(Qt::TopToolBarArea, bar);
    frame.setToolBar(bar);

    // The order of the rows is the order on the bar, and `group` puts a separator in front of its
    // row. The lambdas capture nothing and get the frame when they run.
    const std::vector<Button> buttons = {
        {"_open", "Open a database", false, [](MainFrame &) { database::OPENDATABASE(true); }},
        {"_search", "Search a releve", false, [](MainFrame &) { database::SEARCH(); }},
        {"_a_z", "Re-index a database", true, [](MainFrame &) { database::REINDEXDATABASE(); }},
        {"_tools", "Modify database structure", false,
         [](MainFrame &) {
             // Calling an unset command would fail, so it is tested at the click as well; the
             // button's state dates from the last enableToolbar.
             if (pendingCommands().modiStruct) pendingCommands().modiStruct();
         }},
        {"_prop", "Modify database attributes", false, [](MainFrame &) { database::MODIATTR(); }},
        {"_cascade", "Windows in cascade", true, [](MainFrame &f) { f.cascade(); }},
        {"_vertical", "Windows in vertical mosaic", false, [](MainFrame &f) { f.tileVertical(); }},
        {"_horizon", "Windows in horizontal mosaic", false, [](MainFrame &f) { f.tileHorizontal(); }},
        {"_default", "Windows in default position", false, [](MainFrame &f) { f.defaultWindows(); }},
        {"_doc", "Show the Help contents", true, [](MainFrame &) { core::ui::MYHELPTOPIC(51); }},
        {"_closedor", "Terminate program", false, [](MainFrame &) { TERMINATE(); }},
    };
    for (const Button &button : buttons) {
        if (button.group) bar->addSeparator();
        QAction *action = bar->addAction(bitmapIcon(button.bitmap), QString::fromLatin1(button.tooltip));
        // enableToolbar and openDropDown find their action by this name.
        action->setObjectName(button.bitmap);
        action->setToolTip(QString::fromLatin1(button.tooltip));
        // Name and action are copied because `buttons` ends with this function while the
        // connection lives as long as the bar.
        const std::string name = button.bitmap;
        auto run = button.action;
        MainFrame *target = &frame;
        QObject::connect(action, &QAction::triggered, bar, [name, run, target] {
            runAction(name, [&] { run(*target); });
        });
        if (std::string(button.bitmap) == "_open") {
            auto *menu = new QMenu(bar);
            menu->setObjectName("MruDatabases");
            // setMenu does not take ownership; the menu belongs to the bar, its parent.
            action->setMenu(menu);
            newDatabaseMru(*menu);
            // The button is split: a click on its face runs the action, and the arrow beside it
            // opens the list.
            if (auto *tool = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
                tool->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }

    // The dictionary chooser after the buttons.
    bar->addSeparator();
    auto *combo = new core::ui::DictChooserBox(bar);
    bar->addWidget(combo);
    if (core::GLOBAL *global = core::OGLOBAL()) global->oComboDict = combo;
    // The open databases change inside a command, which ends by changing the busy state, or
    // when a database's window is closed by hand.
    MainFrame *target = &frame;
    // With the chooser as context, the connection ends when the chooser is deleted. The signal's
    // value is ignored, since syncDictChooser reads the current state itself.
    QObject::connect(&frame, &MainFrame::blockedChanged, combo, [target] { syncDictChooser(*target); });
    new ChildCloseWatcher(*frame.mdiArea(), combo, [target] { syncDictChooser(*target); });

    enableToolbar(frame, false);
    return bar;
}

// Walks the actions of the bar, then hands the same state to the chooser. The chooser comes last
// because its own action is among those the loop switches, and its rules must have the final word.
void enableToolbar(MainFrame &frame, bool enabled)
{
    QToolBar *bar = frame.toolBar();
    if (!bar) return;
    for (QAction *action : bar->actions()) {
        if (action->isSeparator()) continue;
        bool on = enabled;
        if (action->objectName() == "_tools") {
            // Its own tip comes back once the structure change is there.
            if (!action->property("builtTip").isValid()) action->setProperty("builtTip", action->toolTip());
            // Read at each call, so a command set later shows on the button only after another
            // enableToolbar.
            const bool built = bool(pendingCommands().modiStruct);
            on = on && built;
            action->setToolTip(built ? action->property("builtTip").toString() : kNotAvailableYet);
        }
        action->setEnabled(on);
    }
    // The chooser keeps its own rules (more than one dictionary, no database open) once the
    // bar is enabled.
    if (auto *combo = bar->findChild<core::ui::DictChooserBox *>()) combo->setBarEnabled(enabled);
    syncDictChooser(frame);
    bar->update();
}

// Finds the chooser by type and does nothing while there is no bar or no chooser, so it may be
// called early and repeatedly.
void syncDictChooser(MainFrame &frame)
{
    QToolBar *bar = frame.toolBar();
    auto *combo = bar ? bar->findChild<core::ui::DictChooserBox *>() : nullptr;
    if (!combo) return;
    const core::GLOBAL *global = core::OGLOBAL();
    // No global object counts as no open database.
    combo->setDatabaseOpen(global && !global->aDbfSels.empty());
}

QMenu *openDropDown(MainFrame &frame)
{
    QToolBar *bar = frame.toolBar();
    if (!bar) return nullptr;
    // Relies on TOOLBAR having named the action and given it its menu.
    for (QAction *action : bar->actions())
        if (action->objectName() == "_open") return action->menu();
    return nullptr;
}

QToolButton *addBarButton(QToolBar &bar, const char *bitmap, const char *tip, std::function<void()> action,
                          bool group)
{
    std::function<void()> wrapped;
    // Only a real action is wrapped. A wrapper around an empty function would itself be non-empty,
    // and the button would no longer count as having no action.
    if (action) wrapped = [action] { runAction(action); };
    return core::ui::addBarButton(bar, bitmap, tip, std::move(wrapped), group);
}

} // namespace mainwin
