// The header browse window: tool bar, sort box, the view with its frozen columns, the
// identification text area and the message bar.
#include "mainwin/browse_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/ui/appearance.h"
#include "core/ui/help_topic.h"
#include "database/dbcommands.h"
#include "database/tadmin.h"
#include "mainwin/browse.h"
#include "mainwin/browse_model.h"
#include "mainwin/frame.h"
#include "mainwin/frame_action.h"
#include "mainwin/toolbar.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{
// Builds the header browse's window and turns its mouse, key and header events into calls on the
// owning BROWSE. The current record travels both ways: a row picked in the view goes through
// currentRowChanged() to the model, which moves "hab", while code that has already moved "hab"
// calls followRecord() to select the matching row. The following_ flag keeps the second path from
// setting off the first. owner_ turns null once the window closes or is detached, so the handlers
// test it before use.
constexpr int kBrowseLeastWidth = 550;
}

// ---- ClickLabel ---------------------------------------------------------------------------

ClickLabel::ClickLabel(const QString &text, std::function<void()> clicked, QWidget *parent)
    : QLabel(text, parent), clicked_(std::move(clicked))
{
    setAlignment(Qt::AlignCenter);
    // Maximum makes sizeHint() the upper limit, and the label may shrink from there to
    // minimumSizeHint().
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void ClickLabel::setNaturalWidth(int pixels)
{
    // Zero or less returns the label to the width of its text. The layout has to be told, or it
    // would keep the old hint.
    natural_ = pixels;
    updateGeometry();
}

QSize ClickLabel::sizeHint() const
{
    // A text 40 pixels wide asks for 50, and after setNaturalWidth(80) the same label asks for 80.
    const int text = fontMetrics().horizontalAdvance(this->text()) + 10;
    return {natural_ > 0 ? natural_ : text, QLabel::sizeHint().height()};
}

QSize ClickLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone is enough, but the minimum may not exceed the preferred width:
    // an ellipsis of 12 pixels gives 16, yet a label set to 10 stays at 10.
    const int ellipsis = fontMetrics().horizontalAdvance(QChar(0x2026)) + 4;
    return {std::min(sizeHint().width(), ellipsis), QLabel::minimumSizeHint().height()};
}

void ClickLabel::paintEvent(QPaintEvent *event)
{
    // The frame is drawn by QFrame and not by QLabel, which would paint the full text as well.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // Only the painted text is cut; text() stays whole, so item() still finds a shrunken label.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
}

void ClickLabel::click()
{
    // An item made without a command ignores the click.
    if (clicked_) runAction(clicked_);
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    click();
}

// ---- BrowseWindow -------------------------------------------------------------------------

namespace
{

std::string settingsFile()
{
    // An empty result makes the constructor fall back on grid lines and the default font.
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

} // namespace

BrowseWindow::BrowseWindow(BROWSE &owner, BrowseModel *model, QWidget *parent)
    : QMdiSubWindow(parent), owner_(&owner), model_(model)
{
    setObjectName("Header browse");
    // Qt deletes the window after an accepted close, so closeEvent() has to part from the owner
    // before that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(bitmapIcon("browse"));
    setProperty(kLeastWidth, kBrowseLeastWidth);
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    bar_ = new QToolBar(body);
    bar_->setObjectName("Buttons");
    bar_->setIconSize(QSize(20, 20));
    bar_->setContextMenuPolicy(Qt::PreventContextMenu);
    layout->addWidget(bar_);

    auto *split = new QSplitter(Qt::Vertical, body);
    split->setHandleWidth(4);
    view_ = new FrozenTableView(split);
    view_->setObjectName("Browse");
    // The view becomes the model's parent and deletes it, so the caller must not.
    model_->setParent(view_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The editing mode is read once for selection and edit triggers; a later change of lTableEdit
    // does not reach the view from here, though eventFilter() reads it at each key.
    view_->setSelectionBehavior(owner.lTableEdit ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    view_->setEditTriggers(owner.lTableEdit ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                  QAbstractItemView::AnyKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
    const std::string ini = settingsFile();
    const long dividers = ini.empty() ? 4 : core::ui::GETLINESTYLE(ini, "xBrowse");
    view_->setShowGrid(dividers != 0);
    // A grid line takes one pixel of the row, so 18 with lines and 17 without leave the same
    // height for the text.
    view_->verticalHeader()->setDefaultSectionSize(dividers != 0 ? 18 : 17);
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setSectionsMovable(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->setModel(model_);
    if (!ini.empty()) view_->setFont(core::ui::toQFont(core::ui::GETFONT(ini, "Browse")));
    // Both views and both viewports are watched, so the browse keys work whichever of them
    // receives the key.
    view_->installEventFilter(this);
    view_->frozenView()->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    view_->frozenView()->viewport()->installEventFilter(this);
    split->addWidget(view_);
    owner.oSplit = split;
    results_ = new QPlainTextEdit(split);
    results_->setObjectName("Results");
    results_->setReadOnly(true);
    results_->setFont(QFont("Courier New", 13));
    results_->setFixedHeight(137);
    split->addWidget(results_);
    results_->hide();
    layout->addWidget(split, 1);

    status_ = new QStatusBar(body);
    status_->setObjectName("Messages");
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);
    setWidget(body);

    // setModel() gives the view a new selection model, so this connection must come after it.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentRowChanged(current.row()); });
    // Shared by the scrolling and the frozen view. In table editing the remarks column opens the
    // remarks editor; any other double-click goes to the owner.
    auto doubleClick = [this](const QModelIndex &index) {
        if (!owner_) return;
        const auto &columns = model_->columns();
        const bool remarks = index.isValid() && size_t(index.column()) < columns.size() &&
                             columns[size_t(index.column())].field == core::kRemarksField;
        if (owner_->lTableEdit && remarks)
            runAction([this] { MODIFYREMARKS(this); });
        else
            runAction([this] { owner_->DoubleClick(); });
    };
    connect(view_, &QTableView::doubleClicked, this, doubleClick);
    connect(view_->frozenView(), &QTableView::doubleClicked, this, doubleClick);
    // The point belongs to the viewport of the view that was clicked. The row under it is made
    // current first, so the menu opens on the clicked relevé; outside the cells the column passed
    // is -1.
    auto context = [this](QTableView *on, const QPoint &at) {
        if (!owner_) return;
        const QModelIndex index = on->indexAt(at);
        if (index.isValid()) view_->setCurrentIndex(index);
        owner_->RightClick(on->viewport()->mapToGlobal(at), index.isValid() ? index.column() : -1);
    };
    connect(view_, &QTableView::customContextMenuRequested, this, [this, context](const QPoint &at) { context(view_, at); });
    view_->frozenView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_->frozenView(), &QTableView::customContextMenuRequested, this,
            [this, context](const QPoint &at) { context(view_->frozenView(), at); });
    // A click on a column header, except the first field column: search and replace.
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // The fields start at column 3, and the number passed counts them from 1: section 4 gives
        // 2. Sections are logical, so a column dragged elsewhere keeps its number.
        const auto &columns = model_->columns();
        if (section <= 3 || size_t(section) >= columns.size() || !browseCommands().replaceItem) return;
        runAction([section] { browseCommands().replaceItem(section - 2); });
    });
}

void BrowseWindow::showResults(bool shown)
{
    results_->setVisible(shown);
}

ClickLabel *BrowseWindow::item(const QString &text) const
{
    for (ClickLabel *label : status_->findChildren<ClickLabel *>())
        if (label->text() == text) return label;
    return nullptr;
}

ClickLabel *BrowseWindow::addItem(const QString &text, int width, const QColor &fore, const QColor &back,
                                  std::function<void()> clicked, const QString &tooltip)
{
    auto *label = new ClickLabel(text, std::move(clicked), status_);
    label->setObjectName(text);
    // Without a width of its own the item follows its text.
    if (width > 0) label->setNaturalWidth(width);
    // Both colours are needed; with one missing the item keeps the bar's own look.
    if (fore.isValid() && back.isValid())
        label->setStyleSheet(QString("color: %1; background: %2;").arg(fore.name(), back.name()));
    label->setToolTip(tooltip);
    status_->addPermanentWidget(label);
    return label;
}

void BrowseWindow::followRecord()
{
    // Keys added or removed under the rows (by another process, say) move every row after
    // them: the rows are read again before the current one is shown.
    if (model_->stale()) model_->reload();
    // setCurrentIndex() signals the row change at once; without the flag currentRowChanged() would
    // move the record again.
    following_ = true;
    const int row = model_->currentRow();
    // The column is kept while the row changes: 5 stays 5, 0 becomes 1, and with no current cell
    // column 3 is taken.
    const int column = view_->currentIndex().isValid() ? view_->currentIndex().column() : 3;
    if (row >= 0)
        view_->setCurrentIndex(model_->index(row, std::max(column, 1)));
    else
        view_->selectionModel()->clearCurrentIndex();
    following_ = false;
    // The signal was ignored above, so the owner is told here, also when the record has no row.
    if (owner_) owner_->rowChanged();
}

void BrowseWindow::reloadRows()
{
    model_->reload();
    followRecord();
}

void BrowseWindow::currentRowChanged(int row)
{
    if (following_ || !owner_) return;
    // A row whose relevé is gone leaves "hab" where it was, and the view goes back there.
    const bool held = row < 0 || model_->goToRow(row);
    // followRecord() reloads stale rows and tells the owner itself, hence the return before the
    // call below. A negative row counts as held because there is no record to move to.
    if (!held || model_->stale()) return followRecord();
    owner_->rowChanged();
}

void BrowseWindow::closeEvent(QCloseEvent *event)
{
    if (owner_) {
        // owner_ is cleared before closing() runs, so events arriving meanwhile, or a second
        // close, no longer reach the owner.
        BROWSE *owner = owner_;
        owner_ = nullptr;
        owner->closing();
    }
    event->accept();
}

void BrowseWindow::resizeEvent(QResizeEvent *event)
{
    // Never narrower than its least width.
    if (event->size().width() < kBrowseLeastWidth && !isMinimized()) {
        // This resize brings a new event that passes the test: 400 by 300 becomes 550 by 300. The
        // narrow size is not handed to the base class.
        resize(kBrowseLeastWidth, event->size().height());
        return;
    }
    QMdiSubWindow::resizeEvent(event);
}

bool BrowseWindow::eventFilter(QObject *watched, QEvent *event)
{
    // While a cell is being edited the keys belong to its editor.
    if (event->type() != QEvent::KeyPress || !owner_ || view_->editing())
        return QMdiSubWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    // Zero means the key is not a browse command and goes on to the view.
    int code = 0;
    // Space marks the relevé in both modes (the menu names it as the shortcut); Delete and
    // Enter belong to the cell editor in table editing.
    switch (key->key()) {
    case Qt::Key_PageDown: code = ctrl ? kKeyCtrlPgDn : kKeyPgDn; break;
    case Qt::Key_PageUp: code = ctrl ? kKeyCtrlPgUp : kKeyPgUp; break;
    case Qt::Key_Insert: code = kKeyIns; break;
    case Qt::Key_Space: code = kKeySpace; break;
    case Qt::Key_Delete: code = owner_->lTableEdit ? 0 : kKeyDel; break;
    // Backspace counts only with Shift.
    case Qt::Key_Backspace: code = shift ? kKeyBs : 0; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: code = owner_->lTableEdit ? 0 : kKeyEnter; break;
    default: break;
    }
    if (code == 0) return QMdiSubWindow::eventFilter(watched, event);
    // The command captures the owner and not the window, so it does not depend on the window's
    // members.
    BROWSE *owner = owner_;
    runAction([owner, code, shift] { owner->KeyDown(code, shift); });
    // The key is used up, so the view does not also scroll or start editing with it.
    return true;
}

} // namespace mainwin
