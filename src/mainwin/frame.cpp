// The main frame (frame.h).
#include "mainwin/frame.h"

#include <QCloseEvent>
#include <QDate>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <vector>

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
    // The children go after this part of the frame: their state changes while they close
    // must not reach it.
    for (QMdiSubWindow *child : mdi_->subWindowList())
        child->disconnect(this);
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

// The widths of side-by-side columns: equal shares, except that a window that may not be
// narrower than its least width (kLeastWidth) gets that, and the others share what is left.
// Where the least widths do not fit at all, every column gets an equal share.
std::vector<int> columnWidths(const QList<QMdiSubWindow *> &windows, int total)
{
    const size_t n = size_t(windows.size());
    std::vector<int> least(n, 0), widths(n, -1);
    for (size_t i = 0; i < n; ++i)
        least[i] = windows[qsizetype(i)]->property(kLeastWidth).toInt();
    int left = total;
    size_t open = n;
    for (bool changed = true; changed && open > 0;) {
        changed = false;
        const int share = left / int(open);
        for (size_t i = 0; i < n; ++i)
            if (widths[i] < 0 && least[i] > share) {
                widths[i] = least[i];
                left -= least[i];
                --open;
                changed = true;
            }
    }
    if (left < 0 || (open > 0 && left / int(open) < 1))
        return std::vector<int>(n, total / int(std::max<size_t>(n, 1)));
    for (size_t i = 0, k = 0; i < n; ++i)
        if (widths[i] < 0) {
            widths[i] = left * int(k + 1) / int(open) - left * int(k) / int(open);
            ++k;
        }
    return widths;
}

// Side by side (columns) or one above the other (rows), each taking an equal share.
void tile(QMdiArea *mdi, bool columns)
{
    const QList<QMdiSubWindow *> windows = tiledWindows(mdi);
    if (windows.isEmpty()) return;
    const QSize area = mdi->viewport()->size();
    const int n = int(windows.size());
    const std::vector<int> widths = columns ? columnWidths(windows, area.width()) : std::vector<int>();
    int x = 0;
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *window = windows[i];
        if (window->isMaximized()) window->showNormal();
        if (columns) {
            window->setGeometry(x, 0, widths[size_t(i)], area.height());
            x += widths[size_t(i)];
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
    if (window)
        connect(window, &QMdiSubWindow::windowStateChanged, this, &MainFrame::childStateChanged,
                Qt::UniqueConnection);
}

void MainFrame::childStateChanged(Qt::WindowStates before, Qt::WindowStates now)
{
    // A child brought back from an icon (the database was closed around an operation) takes
    // its place in the arrangement in force again, once the others are back too.
    if (!(before & Qt::WindowMinimized) || (now & (Qt::WindowMinimized | Qt::WindowMaximized))) return;
    QTimer::singleShot(0, this, [this] { arrange(); });
}

void MainFrame::arrange()
{
    const core::GLOBAL *global = core::OGLOBAL();
    switch (global ? global->nMozaiek : 0) {
    case 1:
        cascade();
        break;
    case 2:
        tileVertical();
        break;
    case 3:
        tileHorizontal();
        break;
    default:
        defaultWindows();
        break;
    }
}

QMdiSubWindow *MainFrame::childWindow(Child child) const
{
    return children_[size_t(child)];
}

core::FramePort::Rect MainFrame::frameRect() const
{
    // GLOBAL:DefWindows takes 8 pixels of border off the width, and 125 pixels for the title,
    // menu, tool and message bars off the height after adding 21 back: the rectangle is the
    // client area's as a whole frame's, so the windows reach down to the client's foot.
    const QSize area = mdi_->viewport()->size();
    return {0, 0, std::max(0, area.height() + kFrameBars - 21 - 2), area.width() + 8};
}

namespace
{

// A rectangle moved and cut so it lies inside the client area.
QRect inside(const QRect &wanted, const QSize &area)
{
    const int width = std::clamp(wanted.width(), 0, area.width());
    const int height = std::clamp(wanted.height(), 0, area.height());
    return {std::clamp(wanted.left(), 0, area.width() - width),
            std::clamp(wanted.top(), 0, area.height() - height), width, height};
}

bool shown(const QMdiSubWindow *window)
{
    return window && window->isVisible() && !window->isMinimized();
}

} // namespace

bool MainFrame::moveChild(Child child, int top, int left, int width, int height)
{
    QMdiSubWindow *window = childWindow(child);
    if (!window) return false;
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
    window->setGeometry(
        inside(QRect(left, top, std::max(width, 0), std::max(height, 0)), mdi_->viewport()->size()));
    // The species child is placed last; where it would lie over the selection window, the two
    // share the right-hand column, the species above.
    if (child == Child::SpeciesBrowse) shareRightColumn();
    return true;
}

void MainFrame::shareRightColumn()
{
    QMdiSubWindow *species = childWindow(Child::SpeciesBrowse);
    QMdiSubWindow *selection = childWindow(Child::Selection);
    if (!shown(species) || !shown(selection) || !species->geometry().intersects(selection->geometry()))
        return;
    const QRect a = species->geometry(), b = selection->geometry();
    const int left = std::min(a.left(), b.left()), right = std::max(a.right(), b.right());
    const int top = std::min(a.top(), b.top()), bottom = std::max(a.bottom(), b.bottom());
    const int split = top + (bottom - top + 1) * 3 / 5;
    species->setGeometry(QRect(QPoint(left, top), QPoint(right, split - 1)));
    selection->setGeometry(QRect(QPoint(left, split), QPoint(right, bottom)));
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
