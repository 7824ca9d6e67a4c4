// The selection window (selection_window.h).
#include "mainwin/selection_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/column_fit.h"
#include "core/ui/help_topic.h"
#include "mainwin/browse_window.h"
#include "mainwin/frame_action.h"
#include "mainwin/menu.h"
#include "mainwin/selection.h"
#include "mainwin/toolbar.h"
#include "platform/ascii.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Lists the selection table in a grid and keeps the grid's current row and the table's current
// entry in step. A reload walks the table once and keeps only record numbers; each cell is then
// read by moving the table to its record and back, so the table's position is shared state. After
// a refresh the table's position sets the grid row, while a row change by the user moves the
// table, and a flag keeps the first from setting off the second. Deleting, clearing and viewing
// are passed on to the owner.
xbase::WorkArea *selArea()
{
    return core::workspace().find(kSelAlias);
}

// Empty when no access object is installed; callers test for that before they read fonts or
// colours or open the context menu.
std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// The entries of the key order from the top, ending where the area stood.
std::vector<uint32_t> keyOrder(xbase::WorkArea &sel)
{
    std::vector<uint32_t> records;
    // The walk below moves the area itself, so its position is saved first. The end state is kept
    // apart because past the last entry there is no real record to return to.
    const uint32_t at = sel.recNo();
    const bool atEnd = sel.eof();
    for (sel.goTop(); !sel.eof(); sel.skip(1))
        records.push_back(sel.recNo());
    // Going to record 0 puts the area back on no entry, as it was before the walk.
    if (atEnd)
        sel.goTo(0);
    else
        sel.goTo(at);
    return records;
}

} // namespace

// Rebuilds the row list between the two reset calls, so the view drops its old indexes, its
// current one included; refresh therefore places the cursor again afterwards. With attached false,
// or no open table, the list stays empty.
void SelectionModel::reload(bool attached)
{
    beginResetModel();
    records_.clear();
    area_ = false;
    if (xbase::WorkArea *sel = attached ? selArea() : nullptr) {
        records_ = keyOrder(*sel);
        const core::ACCESS *access = core::OACCESS();
        // The fourth column needs both a network set-up and a table that has the AREA field;
        // fieldIndex is negative for a field that is missing.
        area_ = access && access->lIsNetwork && sel->fieldIndex("AREA") >= 0;
    }
    endResetModel();
}

int SelectionModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : int(records_.size());
}

int SelectionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : (area_ ? 4 : 3);
}

QVariant SelectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // The order of the captions must match the column cases in data.
    static const char *const captions[] = {"Releve nr", "Source", "Folder", "Area"};
    return section >= 0 && section < 4 ? QString::fromLatin1(captions[section]) : QVariant();
}

QVariant SelectionModel::data(const QModelIndex &index, int role) const
{
    xbase::WorkArea *sel = selArea();
    // The area is looked up on each call, so a closed table or an index beyond the gathered rows
    // gives an empty value.
    if (!sel || !index.isValid() || size_t(index.row()) >= records_.size()) return {};
    if (role == Qt::TextAlignmentRole && index.column() == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // Painting must not change the current entry, so the position is noted here and restored after
    // the field is read.
    const uint32_t at = sel->recNo();
    const bool atEnd = sel->eof();
    sel->goTo(records_[size_t(index.row())]);
    std::string text;
    switch (index.column()) {
    case 0:
        // The conversion to a whole number drops the decimals: 1234.0 shows as 1234.
        text = std::to_string(long(sel->get("RELEVE_NR").num()));
        break;
    case 1:
        text = sel->get("DATABASE").str();
        break;
    case 2:
        text = sel->get("FOLDER").str();
        break;
    default:
        // Only the exact value "C" counts as common; anything else, a blank included, shows as
        // Private.
        text = sel->get("AREA").str() == "C" ? "Common" : "Private";
        break;
    }
    sel->goTo(atEnd ? 0 : at);
    return core::ui::fromAnsi(std::string(platform::rtrimBlanks(text)));
}

int SelectionModel::rowOf(uint32_t recno) const
{
    // A linear search, so its cost grows with the selection. A record added since the last reload
    // is not found and gives -1.
    const auto it = std::find(records_.begin(), records_.end(), recno);
    return it == records_.end() ? -1 : int(it - records_.begin());
}

uint32_t SelectionModel::recordOf(int row) const
{
    // Row -1, which an invalid index reports, also gives 0, so rowChanged can use the result as
    // its test.
    return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)] : 0;
}

// Builds the bar, the browse and the message bar inside one body widget. The map button and the
// item label must exist before the last two calls, which write to them.
SelectionWindow::SelectionWindow(SELECTION &owner, QWidget *parent) : QMdiSubWindow(parent), owner_(owner)
{
    setObjectName(kSelTitle);
    setWindowIcon(bitmapIcon("Browse"));
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QToolBar(body);
    bar->setObjectName("Buttons");
    bar->setIconSize(QSize(20, 20));
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    const auto button = [bar](const char *bitmap, const char *tip, std::function<void()> action, bool group) {
        return addBarButton(*bar, bitmap, tip, std::move(action), group);
    };
    button(
        "_Del", "Unselect releve", [this] { owner_.DelRecord(); }, false);
    button(
        "_clear", "Unselect all releves", [this] { owner_.Clear(); }, false);
    button(
        "_show", "View selected releves", [this] { owner_.View(); }, true);
    // The button is kept so that it can be switched on and off. Its action looks at mapCommand_
    // when clicked, so a command set after construction takes effect.
    map_ = button(
        "_world", "Show distribution of selected releves",
        [this] {
            if (mapCommand_) mapCommand_();
        },
        false);
    button(
        "_help", "Show help", [] { core::ui::MYHELPTOPIC(90); }, true);
    layout->addWidget(bar);

    model_ = new SelectionModel(this);
    view_ = new QTableView(body);
    view_->setObjectName("Browse");
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(18);
    view_->setShowGrid(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    const std::string ini = iniFile();
    if (!ini.empty()) {
        view_->setFont(core::ui::toQFont(core::ui::GETFONT(ini, "Browse")));
        core::ui::setBackground(*view_, core::ui::colorFromRef(core::ui::GETCOLOR(ini, "Browse_back")));
    }
    // The four columns share a narrow window: each as wide as it needs.
    core::ui::fitColumns(*view_, true);
    core::ui::keepColumnsFitted(*view_);
    // The filter sees key presses before the table view does, which lets eventFilter take Return,
    // Enter and Delete for itself.
    view_->installEventFilter(this);
    connect(view_, &QTableView::doubleClicked, this, [this] { runAction([this] { owner_.View(); }); });
    // The position is relative to the viewport and is passed with the vertical coordinate first.
    connect(view_, &QTableView::customContextMenuRequested, this, [this](const QPoint &at) {
        const std::string file = iniFile();
        if (!file.empty()) core::ui::RIGHTCLICK(at.y(), at.x(), *view_->viewport(), file, "Selection");
    });
    // setModel gives the view its selection model, so this connection has to come after it.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { rowChanged(current.row()); });
    layout->addWidget(view_, 1);

    auto *status = new QStatusBar(body);
    status->setObjectName("Messages");
    status->setSizeGripEnabled(false);
    auto *prompt = new ClickLabel(kSelTitle, {}, status);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prompt->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    prompt->setObjectName("Prompt");
    status->addWidget(prompt, 1);
    auto *item = new ClickLabel({}, {}, status);
    item->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setNaturalWidth(120);
    item_ = item;
    item_->setObjectName("Item");
    item_->setStyleSheet("color: black; background: silver;");
    status->addPermanentWidget(item_);
    layout->addWidget(status);

    // The window takes ownership of the body and, through it, of everything built above.
    setWidget(body);
    setDistributionMap({});
    updateItem();
}

// An empty command disables the button and changes its tip; the constructor starts in that state.
void SelectionWindow::setDistributionMap(std::function<void()> command)
{
    mapCommand_ = std::move(command);
    map_->setEnabled(bool(mapCommand_));
    map_->setToolTip(mapCommand_ ? "Show distribution of selected releves" : kNotAvailableYet);
}

void SelectionWindow::attach()
{
    // Set before the refresh, which reads the flag to decide whether the table may be used.
    attached_ = true;
    refresh(true);
}

void SelectionWindow::detach()
{
    // With the flag cleared, closeEvent lets the window close even if the table is still open.
    attached_ = false;
    model_->reload(false);
    updateItem();
}

void SelectionWindow::refresh(bool reset)
{
    // Without a reset the gathered rows are kept, unless there are none: the first entry added to
    // an empty selection still has to appear.
    if (reset || model_->rowCount() == 0) model_->reload(attached_);
    xbase::WorkArea *sel = attached_ ? selArea() : nullptr;
    setWindowTitle(QString::fromLatin1("Selected releves: ") + QString::number(sel ? sel->keyCount() : 0));
    placeCursor();
    updateItem();
}

void SelectionWindow::placeCursor()
{
    xbase::WorkArea *sel = attached_ ? selArea() : nullptr;
    // A table standing past its end, or on a record outside the gathered rows, leaves the grid
    // without a current row.
    const int row = sel && !sel->eof() ? model_->rowOf(sel->recNo()) : -1;
    // Setting the index signals rowChanged at once; the flag makes it return, so the grid's move
    // does not drive the table in turn.
    placing_ = true;
    if (row >= 0)
        view_->setCurrentIndex(model_->index(row, 0));
    else
        view_->setCurrentIndex({});
    placing_ = false;
}

void SelectionWindow::rowChanged(int row)
{
    if (placing_) return;
    // A row without a record leaves the table where it stands.
    if (xbase::WorkArea *sel = attached_ ? selArea() : nullptr)
        if (const uint32_t recno = model_->recordOf(row)) sel->goTo(recno);
    updateItem();
}

QString SelectionWindow::itemText() const
{
    return item_->text();
}

void SelectionWindow::updateItem()
{
    xbase::WorkArea *sel = attached_ ? selArea() : nullptr;
    const uint64_t count = sel ? sel->keyCount() : 0;
    // Past the end the number is 0, so twelve entries with none current read "Rec: 0/12", and the
    // third of them reads "Rec: 3/12".
    const uint64_t number = sel && !sel->eof() ? sel->keyNo() : 0;
    item_->setText(QString("Rec: %1/%2").arg(number).arg(count));
}

void SelectionWindow::closeEvent(QCloseEvent *event)
{
    // Both conditions are needed: after detach, or once the table itself is closed, the window
    // closes normally.
    if (attached_ && selArea()) {
        core::prompt().alert("You can not close this window");
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

bool SelectionWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
            // The key is captured by value, so the action does not depend on the event object.
            // Returning true keeps the view from handling the key as well.
            runAction([this, key] { owner_.KeyDown(key); });
            return true;
        }
    }
    return QMdiSubWindow::eventFilter(watched, event);
}

} // namespace mainwin
