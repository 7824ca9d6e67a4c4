// The main frame (frame.h).
#include "mainwin/frame.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "mainwin/frame_action.h"
#include "mainwin/toolbar.h"

namespace mainwin
{

MainFrame::MainFrame(const std::string &titleSuffix, QWidget *parent) : QMainWindow(parent)
{
    setObjectName("MainFrame");
    setWindowTitle(core::ui::fromAnsi(std::string(kFrameTitle) + titleSuffix));
    setWindowIcon(bitmapIcon("Database"));
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName("ClientArea");
    // The client colour "N/N*": grey.
    mdi_->setBackground(QBrush(QColor(128, 128, 128)));
    // The client area's own size follows the frame's (the viewport is resized last).
    mdi_->viewport()->installEventFilter(this);
    setCentralWidget(mdi_);

    // The message bar: the prompt, and the date at the right.
    prompt_ = new QLabel(core::ui::fromAnsi(kHelpPrompt), this);
    prompt_->setObjectName("Prompt");
    statusBar()->addWidget(prompt_, 1);
    date_ = new QLabel(QDate::currentDate().toString("dd/MM/yyyy"), this);
    date_->setObjectName("Date");
    statusBar()->addPermanentWidget(date_);
}

MainFrame::~MainFrame()
{
    if (core::OWNDMAIN() == this) core::installMainWindow(nullptr);
}

void MainFrame::statusMessage(const std::string &text)
{
    prompt_->setText(core::ui::fromAnsi(text));
}

std::string MainFrame::statusText() const
{
    return core::ui::toAnsi(prompt_->text()).value_or("");
}

void MainFrame::cascade()
{
    mdi_->cascadeSubWindows();
    if (auto *global = core::OGLOBAL()) global->nMozaiek = 1;
}

namespace
{

// Visible, not minimised children in their stacking order.
QList<QMdiSubWindow *> tiledWindows(QMdiArea *mdi)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : mdi->subWindowList(QMdiArea::CreationOrder))
        if (window->isVisible() && !window->isMinimized()) windows.push_back(window);
    return windows;
}

// Side by side (columns) or one above the other (rows), each taking an equal share.
void tile(QMdiArea *mdi, bool columns)
{
    const QList<QMdiSubWindow *> windows = tiledWindows(mdi);
    if (windows.isEmpty()) return;
    const QSize area = mdi->viewport()->size();
    const int n = int(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *window = windows[i];
        if (window->isMaximized()) window->showNormal();
        if (columns) {
            const int x = area.width() * i / n;
            window->setGeometry(x, 0, area.width() * (i + 1) / n - x, area.height());
        } else {
            const int y = area.height() * i / n;
            window->setGeometry(0, y, area.width(), area.height() * (i + 1) / n - y);
        }
    }
}

} // namespace

void MainFrame::tileVertical()
{
    tile(mdi_, true);
    if (auto *global = core::OGLOBAL()) global->nMozaiek = 2;
}

void MainFrame::tileHorizontal()
{
    tile(mdi_, false);
    if (auto *global = core::OGLOBAL()) global->nMozaiek = 3;
}

void MainFrame::defaultWindows()
{
    if (auto *global = core::OGLOBAL()) {
        global->DefWindows();
        global->nMozaiek = 0;
    }
}

void MainFrame::setChildWindow(Child child, QMdiSubWindow *window)
{
    children_[size_t(child)] = window;
}

QMdiSubWindow *MainFrame::childWindow(Child child) const
{
    return children_[size_t(child)];
}

core::FramePort::Rect MainFrame::frameRect() const
{
    // GLOBAL:DefWindows takes 8 pixels of border off the width and adds 21 of title to the
    // height: the rectangle is the client area's, widened and shortened by those.
    const QSize area = mdi_->viewport()->size();
    return {0, 0, std::max(0, area.height() - 21), area.width() + 8};
}

bool MainFrame::moveChild(Child child, int top, int left, int width, int height)
{
    QMdiSubWindow *window = childWindow(child);
    if (!window) return false;
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
    window->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    return true;
}

void MainFrame::setMenuUpdater(std::function<void(bool blocked)> updater)
{
    menuUpdater_ = std::move(updater);
    updateMenus();
}

void MainFrame::updateMenus()
{
    const bool blocked = frameBlocked();
    if (menuUpdater_)
        menuUpdater_(blocked);
    else if (QMenuBar *bar = menuBar())
        for (QAction *top : bar->actions())
            top->setEnabled(!blocked);
    emit blockedChanged(blocked);
}

void MainFrame::closeUnchecked()
{
    unchecked_ = true;
    close();
}

void MainFrame::closeEvent(QCloseEvent *event)
{
    if (unchecked_) {
        event->accept();
        return;
    }
    // While the program starts or an action runs, closing is refused without a word.
    if (frameBlocked() || (closing_ && !closing_())) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The client area follows the frame's size: lay the windows out again once the
    // selection exists.
    if (watched == mdi_->viewport() && event->type() == QEvent::Resize && core::OGLOBAL() && core::OSELECT())
        core::OGLOBAL()->DefWindows();
    return QMainWindow::eventFilter(watched, event);
}

MainFrame *mainFrame()
{
    return dynamic_cast<MainFrame *>(core::OWNDMAIN());
}

} // namespace mainwin
