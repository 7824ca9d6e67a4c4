// The frame's tool bar (toolbar.h).
#include "mainwin/toolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <optional>

#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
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

// A small square with the name's first letters, in a colour of its own.
QIcon drawnIcon(const std::string &name)
{
    std::string letters;
    for (char c : name)
        if (c != '_' && letters.size() < 2) letters += c;
    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const size_t hash = std::hash<std::string>{}(name);
    painter.setBrush(QColor::fromHsv(int(hash % 360), 90, 200));
    painter.setPen(QColor(60, 60, 60));
    painter.drawRoundedRect(QRectF(2.5, 2.5, 21, 21), 4, 4);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(2, 2, 22, 22), Qt::AlignCenter, QString::fromLatin1(letters.c_str()));
    return QIcon(pixmap);
}

// The window-arrangement buttons: small windows as they will stand.
std::optional<QIcon> arrangementIcon(const std::string &upper)
{
    std::vector<QRectF> windows;
    if (upper == "_CASCADE")
        windows = {{3, 3, 14, 12}, {6.5, 7, 14, 12}, {10, 11, 14, 12}};
    else if (upper == "_VERTICAL")
        windows = {{2.5, 3.5, 10, 19}, {13.5, 3.5, 10, 19}};
    else if (upper == "_HORIZON")
        windows = {{3.5, 2.5, 19, 10}, {3.5, 13.5, 19, 10}};
    else if (upper == "_DEFAULT")
        windows = {{2.5, 3.5, 15, 19}, {18.5, 3.5, 5, 13}};
    else
        return std::nullopt;
    QPixmap pixmap(26, 26);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(40, 40, 40));
    for (const QRectF &window : windows) {
        painter.setBrush(Qt::white);
        painter.drawRect(window);
        painter.fillRect(QRectF(window.left() + 0.5, window.top() + 0.5, window.width() - 0.5, 3), QColor(40, 90, 170));
    }
    return QIcon(pixmap);
}

const std::map<std::string, QStyle::StandardPixmap> &standardImages()
{
    static const std::map<std::string, QStyle::StandardPixmap> images = {
        {"_OPEN", QStyle::SP_DialogOpenButton},
        {"_SEARCH", QStyle::SP_FileDialogContentsView},
        {"_FIND", QStyle::SP_FileDialogContentsView},
        {"_A_Z", QStyle::SP_FileDialogListView},
        {"_TOOLS", QStyle::SP_FileDialogDetailedView},
        {"_PROP", QStyle::SP_FileDialogInfoView},
        {"_INFO", QStyle::SP_MessageBoxInformation},
        {"_DOC", QStyle::SP_DialogHelpButton},
        {"_HELP", QStyle::SP_DialogHelpButton},
        {"_CLOSEDOR", QStyle::SP_DialogCloseButton},
        {"_CLOSE", QStyle::SP_DialogCloseButton},
        {"_TRASH", QStyle::SP_TrashIcon},
        {"_NEW", QStyle::SP_FileIcon},
        {"_FLOPPY", QStyle::SP_DriveFDIcon},
        {"_PREV", QStyle::SP_ArrowLeft},
        {"_NEXT", QStyle::SP_ArrowRight},
        {"_COMPUTER", QStyle::SP_ComputerIcon},
        {"DATABASE", QStyle::SP_DriveHDIcon},
        {"BROWSE", QStyle::SP_FileDialogDetailedView},
        {"_MAIL", QStyle::SP_DirLinkIcon},
        {"_DEL", QStyle::SP_DialogDiscardButton},
        {"_CLEAR", QStyle::SP_DialogResetButton},
    };
    return images;
}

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
            if (auto *child = qobject_cast<QMdiSubWindow *>(static_cast<QChildEvent *>(event)->child()))
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Close && qobject_cast<QMdiSubWindow *>(watched)) {
            QTimer::singleShot(0, this, [this] { closed_(); });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> closed_;
};

} // namespace

QIcon bitmapIcon(const std::string &name)
{
    const std::string upper = platform::asciiUpper(name);
    if (auto icon = arrangementIcon(upper)) return *icon;
    const auto &images = standardImages();
    const auto found = images.find(upper);
    if (found != images.end() && QApplication::instance()) {
        const QIcon icon = QApplication::style()->standardIcon(found->second);
        if (!icon.isNull()) return icon;
    }
    return drawnIcon(name);
}

QToolBar *TOOLBAR(MainFrame &frame)
{
    auto *bar = new QToolBar(&frame);
    bar->setObjectName("ToolBar");
    bar->setIconSize(QSize(26, 26));
    bar->setMovable(false);
    // A right click on the bar does nothing.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    frame.setContextMenuPolicy(Qt::NoContextMenu);
    frame.addToolBar(Qt::TopToolBarArea, bar);
    frame.setToolBar(bar);

    const std::vector<Button> buttons = {
        {"_open", "Open a database", false, [](MainFrame &) { database::OPENDATABASE(true); }},
        {"_search", "Search a releve", false, [](MainFrame &) { database::SEARCH(); }},
        {"_a_z", "Re-index a database", true, [](MainFrame &) { database::REINDEXDATABASE(); }},
        {"_tools", "Modify database structure", false,
         [](MainFrame &) {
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
        action->setObjectName(button.bitmap);
        action->setToolTip(QString::fromLatin1(button.tooltip));
        const std::string name = button.bitmap;
        auto run = button.action;
        MainFrame *target = &frame;
        QObject::connect(action, &QAction::triggered, bar, [name, run, target] {
            runAction(name, [&] { run(*target); });
        });
        if (std::string(button.bitmap) == "_open") {
            auto *menu = new QMenu(bar);
            menu->setObjectName("MruDatabases");
            action->setMenu(menu);
            newDatabaseMru(*menu);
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
    QObject::connect(&frame, &MainFrame::blockedChanged, combo, [target] { syncDictChooser(*target); });
    new ChildCloseWatcher(*frame.mdiArea(), combo, [target] { syncDictChooser(*target); });

    enableToolbar(frame, false);
    return bar;
}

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

void syncDictChooser(MainFrame &frame)
{
    QToolBar *bar = frame.toolBar();
    auto *combo = bar ? bar->findChild<core::ui::DictChooserBox *>() : nullptr;
    if (!combo) return;
    const core::GLOBAL *global = core::OGLOBAL();
    combo->setDatabaseOpen(global && !global->aDbfSels.empty());
}

QMenu *openDropDown(MainFrame &frame)
{
    QToolBar *bar = frame.toolBar();
    if (!bar) return nullptr;
    for (QAction *action : bar->actions())
        if (action->objectName() == "_open") return action->menu();
    return nullptr;
}

QToolButton *addBarButton(QToolBar &bar, const char *bitmap, const char *tip, std::function<void()> action,
                          bool group)
{
    if (group) bar.addSeparator();
    auto *b = new QToolButton(&bar);
    b->setObjectName(bitmap);
    b->setIcon(bitmapIcon(bitmap));
    b->setToolTip(action ? tip : kNotAvailable);
    b->setStatusTip(tip);
    b->setFixedSize(26, 26);
    b->setEnabled(bool(action));
    QObject::connect(b, &QToolButton::clicked, &bar, [action] { runAction(action); });
    bar.addWidget(b);
    return b;
}

} // namespace mainwin
