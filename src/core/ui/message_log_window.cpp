// The MDI child "Message log": tool bar, lazy browse of the log table, message bar, and the
// print job "Notes".
#include "core/ui/message_log_window.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"

namespace core::ui
{

// Rows are the log's lines; a line is read from the table only when the view asks for it,
// so a long log costs nothing until it is scrolled through.
class MessageLogModel : public QAbstractTableModel
{
  public:
    // The columns are copied, so headings and column count stay available after forget() has
    // dropped the log. The model starts with no rows; lines appear with the first refresh().
    explicit MessageLogModel(ERRORS &log, QObject *parent) : QAbstractTableModel(parent), log_(&log)
    {
        columns_ = log.columns();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    // A view asks cell by cell, so the last line read is cached: the cells of one row cost a
    // single read of the table. `log_` is null after forget(), and rows past the known count give
    // nothing.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !log_ || !index.isValid() || index.row() >= rows_) return {};
        if (cachedRow_ != index.row()) {
            cached_ = log_->line(static_cast<uint32_t>(index.row()) + 1);
            cachedRow_ = index.row();
        }
        const auto column = static_cast<size_t>(index.column());
        // A line with fewer fields than there are columns shows empty cells for the rest.
        return column < cached_.size() ? fromAnsi(cached_[column]) : QVariant();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<size_t>(section) >= columns_.size())
            return {};
        return fromAnsi(columns_[static_cast<size_t>(section)].heading);
    }

    const std::vector<ErrorsColumn> &columns() const { return columns_; }

    // Takes in the lines written since the last look (the log only grows while attached).
    void refresh()
    {
        // A detached or forgotten log counts as having 0 lines, so the same method also empties
        // the view.
        const int now = attached_ && log_ ? static_cast<int>(log_->lineCount()) : 0;
        if (now > rows_) {
            // The bounds are inclusive: going from 3 rows to 5 announces rows 3 and 4. The call
            // must come before `rows_` changes, as Qt requires. Existing rows keep their selection
            // and the scroll position.
            beginInsertRows({}, rows_, now - 1);
            rows_ = now;
            endInsertRows();
        } else if (now < rows_) {
            beginResetModel();
            rows_ = now;
            // After a reset the same row number can stand for another line, so the cached one must
            // not be used again.
            cachedRow_ = -1;
            endResetModel();
        }
    }
    // The cache is dropped even if the row count stays the same, since the lines may have changed
    // in the meantime.
    void setAttached(bool attached)
    {
        attached_ = attached;
        cachedRow_ = -1;
        refresh();
    }
    void forget()
    {
        // Cleared before refresh(), which then takes the count as 0 and does not call the log.
        log_ = nullptr;
        refresh();
    }

  private:
    ERRORS *log_;
    std::vector<ErrorsColumn> columns_;
    int rows_ = 0;
    bool attached_ = true;
    // Row held in `cached_`, or -1 for none. Both are mutable because data() is const and fills
    // them.
    mutable int cachedRow_ = -1;
    mutable std::vector<std::string> cached_;
};

namespace
{

constexpr int kRowHeight = 18;
constexpr int kButtonSize = 26;
constexpr int kBarItemWidth = 100;
constexpr int kLinesPerPage = 60;

bool dialogSetup(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Holds the step that prepares the printer, the print dialog by default. It is shared by all log
// windows and replaced through setPrintSetup().
MessageLogWindow::PrintSetup &printSetup()
{
    static MessageLogWindow::PrintSetup setup = dialogSetup;
    return setup;
}

// A bitmap name that is not in the list gets the plain file icon.
QIcon buttonIcon(const QWidget *w, const std::string &bitmap)
{
    QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
    if (bitmap == "_floppy") pixmap = QStyle::SP_DialogSaveButton;
    if (bitmap == "_search") pixmap = QStyle::SP_FileDialogContentsView;
    if (bitmap == "_printer") pixmap = QStyle::SP_FileDialogDetailedView;
    if (bitmap == "_help") pixmap = QStyle::SP_DialogHelpButton;
    if (bitmap == "_close") pixmap = QStyle::SP_DialogCloseButton;
    return w->style()->standardIcon(pixmap);
}

// Null when the widget is not inside an MDI subwindow; the callers then act on the widget itself.
QMdiSubWindow *hostOf(const QWidget *w)
{
    return qobject_cast<QMdiSubWindow *>(w->parentWidget());
}

} // namespace

MessageLogWindow::MessageLogWindow(ERRORS &log, QWidget *parent) : QWidget(parent), log_(&log)
{
    setObjectName("Message log");
    setWindowTitle("Message log");
    setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning)); // "Alert"
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Creates `bar_`, so it must run before the next line adds it to the layout. It reads the
    // buttons from `log_`, which the initializer list has already set.
    Bar();
    layout->addWidget(bar_);

    oList_ = new QTableView(this);
    oList_->setObjectName("browse");
    model_ = new MessageLogModel(log, this);
    oList_->setModel(model_);
    oList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    oList_->setSelectionMode(QAbstractItemView::SingleSelection);
    oList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    oList_->verticalHeader()->hide();
    // Fixed heights spare the view from asking for cell contents to size its rows, so lines
    // outside the visible part stay unread.
    oList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    oList_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    const auto &columns = model_->columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        oList_->setColumnWidth(static_cast<int>(i), columns[i].width);
        if (columns[i].stretch) oList_->horizontalHeader()->setStretchLastSection(true);
    }
    // Double-click or Enter on a line.
    connect(oList_, &QAbstractItemView::activated, this, [this] { search(); });
    layout->addWidget(oList_, 1);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    oRow_ = new QLabel(this);
    oRow_->setObjectName("Messages");
    oRow_->setFixedWidth(kBarItemWidth);
    status->addWidget(oRow_);
    layout->addWidget(status);
    oRow_->setText("Messages: 0");
}

// Tells the log that its window is gone, unless closeEvent() or orphan() has already cut the link.
// The pointer is cleared before the call, so anything the log calls back here finds no log.
MessageLogWindow::~MessageLogWindow()
{
    if (ERRORS *log = log_) {
        log_ = nullptr;
        log->windowGone(this);
    }
}

MessageLogWindow::PrintSetup MessageLogWindow::setPrintSetup(PrintSetup setup)
{
    PrintSetup previous = printSetup();
    // An empty function restores the print dialog, so print() can call the stored one without a
    // check.
    printSetup() = setup ? std::move(setup) : PrintSetup(dialogSetup);
    return previous;
}

void MessageLogWindow::Bar()
{
    bar_ = new QToolBar(this);
    bar_->setObjectName("bar");
    bar_->setIconSize(QSize(kButtonSize - 6, kButtonSize - 6));
    for (const ErrorsButton &b : log_->Bar()) {
        if (b.separated) bar_->addSeparator();
        QAction *action = bar_->addAction(buttonIcon(this, b.bitmap), fromAnsi(b.tooltip));
        action->setObjectName(QString::fromStdString(b.bitmap));
        action->setToolTip(fromAnsi(b.tooltip));
        // A help topic takes precedence over an action. The topic and the action are captured by
        // value, because `b` lives only as long as the loop.
        if (b.helpTopic)
            connect(action, &QAction::triggered, this, [topic = b.helpTopic] { MYHELPTOPIC(topic); });
        else if (b.action)
            // The log outlives the click only while the window still belongs to it.
            connect(action, &QAction::triggered, this, [this, run = b.action] {
                if (log_) run();
            });
        if (QWidget *button = bar_->widgetForAction(action)) button->setFixedSize(kButtonSize, kButtonSize);
    }
}

void MessageLogWindow::search()
{
    if (!log_) return;
    log_->_Search();
}

// Line numbers count from 1 as in the log, which leaves 0 free to mean that no line is current.
uint32_t MessageLogWindow::currentLine() const
{
    const QModelIndex current = oList_->currentIndex();
    return current.isValid() ? static_cast<uint32_t>(current.row()) + 1 : 0;
}

void MessageLogWindow::setBarText(const std::string &text)
{
    oRow_->setText(fromAnsi(text));
}

void MessageLogWindow::showLast()
{
    // Takes in new lines first; otherwise the row selected below would be the last one known
    // before they were written.
    model_->refresh();
    const int rows = model_->rowCount();
    if (rows == 0) return;
    oList_->setCurrentIndex(model_->index(rows - 1, 0));
    oList_->scrollToBottom();
}

void MessageLogWindow::showFirst()
{
    model_->refresh();
    if (model_->rowCount() == 0) return;
    oList_->setCurrentIndex(model_->index(0, 0));
    oList_->scrollToTop();
}

// Empties the view but keeps the log pointer, so attach() can show the lines again.
void MessageLogWindow::detach()
{
    model_->setAttached(false);
}

void MessageLogWindow::attach()
{
    model_->setAttached(true);
    showFirst();
}

void MessageLogWindow::end()
{
    // The subwindow has to be closed as well, or an empty frame would remain in the MDI area.
    if (QMdiSubWindow *host = hostOf(this))
        host->close(); // closes this widget first, then itself
    else
        close();
}

void MessageLogWindow::toFront()
{
    if (QMdiSubWindow *host = hostOf(this)) {
        if (QMdiArea *area = host->mdiArea()) area->setActiveSubWindow(host);
        host->raise();
    } else {
        raise();
        activateWindow();
    }
}

void MessageLogWindow::print(const std::vector<std::string> &lines)
{
    QPrinter printer;
    // A false result means the user declined, and nothing is printed.
    if (!printSetup()(printer, this)) return;
    printLines(printer, lines);
}

// For a log that goes away before its window. Both pointers are cleared before end(), so the
// closeEvent() it triggers finds no log and does not report back.
void MessageLogWindow::orphan()
{
    log_ = nullptr;
    model_->forget();
    end();
}

void MessageLogWindow::closeEvent(QCloseEvent *event)
{
    // The window's valid path: closing it deletes the log.
    if (ERRORS *log = log_) {
        // Cleared before the call, so the destructor that follows does not report a second time
        // and calls back into this window find no log.
        log_ = nullptr;
        log->windowClosed(this);
    }
    event->accept();
}

// Prints 60 lines to a page and returns false if the printer cannot be started or the job cannot
// be finished. Long lines are not wrapped, since each is drawn from a single point.
bool printLines(QPrinter &printer, const std::vector<std::string> &lines)
{
    printer.setDocName("Notes");
    QPainter painter;
    if (!painter.begin(&printer)) {
        prompt().alert("Printer not ready!");
        return false;
    }
    QFont font("Ms Sans Serif");
    font.setPointSize(11);
    painter.setFont(font);
    // The printable height is divided evenly, whatever the font: 6000 device pixels give 100 per
    // line.
    const qreal lineHeight =
        static_cast<qreal>(printer.pageLayout().paintRectPixels(printer.resolution()).height()) /
        kLinesPerPage;
    // drawText() takes the baseline, so the first line must start one ascent down or it would lie
    // above the printable area.
    const qreal ascent = painter.fontMetrics().ascent();
    for (size_t i = 0; i < lines.size(); ++i) {
        const int onPage = static_cast<int>(i % kLinesPerPage);
        if (i > 0 && onPage == 0) printer.newPage();
        painter.drawText(QPointF(0, onPage * lineHeight + ascent), fromAnsi(lines[i]));
    }
    return painter.end();
}

void installMessageLogWindow(QMdiArea &area)
{
    // The installed function may outlive the area. The QPointer then turns null and the function
    // returns no window.
    QPointer<QMdiArea> host(&area);
    installErrorsWindow([host](ERRORS &log) -> ErrorsView * {
        if (!host) return nullptr;
        auto *window = new MessageLogWindow(log);
        // addSubWindow() puts the window inside a new subwindow that becomes its parent, which is
        // what hostOf() relies on.
        QMdiSubWindow *sub = host->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        const int height = host->viewport()->height();
        // Sits at the lower edge: a viewport 700 high puts the top at 500. In a viewport lower
        // than 200 the top is negative.
        sub->setGeometry(5, height - 200, 470, 200);
        sub->show();
        return window;
    });
}

} // namespace core::ui
