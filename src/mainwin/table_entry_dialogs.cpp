// The forms of table entry: "Add_Table_Dialog" and the table window with its grid over the
// work table "tab". The logic (what a button or an edit does to the table) is the session's;
// these forms show the rows, pass the user's edits and clicks on, and follow the cursor.
#include "mainwin/table_entry_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

constexpr int kHelpAddTable = 16;
constexpr int kHelpTable = 74;
constexpr int kNameWidth = 150;
constexpr int kRowHeight = 18;
constexpr int kMinColumn = 20;

// Gives an empty string when no access object exists. The table window then skips the font and
// colour settings and keeps the defaults.
std::string settingsFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// The width of a cover column: 45 pixels for the number scales, else 25, widened where the
// browse font needs more for the scale's widest code, so no cover is cut off.
int coverColumnWidth(const QTableView &grid, const core::TCOVER &oCover)
{
    // The candidates for the widest text are the scale's own codes. A number scale has no useful
    // list, so five nines stand in for it. A percentage scale adds "100", which may be wider than
    // its codes.
    std::vector<std::string> codes = oCover.aCode;
    if (oCover.lNumb) codes = {"99999"};
    if (oCover.lPerc) codes.push_back("100");
    const QFontMetrics metrics(grid.font());
    int widest = 0;
    for (const std::string &code : codes)
        widest = std::max(widest, metrics.horizontalAdvance(core::ui::fromAnsi(xbase::RTrim(code))));
    // The item view's text margin on either side, and the grid line.
    const int margin = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
    // The result is the larger of a fixed minimum and the measured need. With a text margin of 2,
    // the extra is 2 * (2 + 1) + 1 = 7, so a code 30 pixels wide gives 37 in a scale whose minimum
    // is 25, while a 10 pixel code stays at 25.
    return std::max(coverFieldWidth(oCover.cScale) == 5 ? 45 : 25, widest + margin);
}

// The cell editor of the cover columns: the scale's picture; an accepted edit goes through
// the session's cell rule, which names the cell the cursor moves to once the editor is gone.
class CoverDelegate : public QStyledItemDelegate
{
  public:
    // The grid becomes the Qt parent and so deletes the delegate. Session and model are held by
    // reference and must live as long as edits can happen.
    CoverDelegate(TableEntry &session, TableEntryModel &model, TableEntryGrid &grid)
        : QStyledItemDelegate(&grid), session_(session), model_(model)
    {
    }

    // Installs the delegate on the grid. The move is connected after the view's own slot, so
    // the editor is closed when the rows are read again.
    void install(TableEntryGrid &grid)
    {
        grid.setItemDelegate(this);
        connect(this, &QAbstractItemDelegate::closeEditor, &grid, [this, &grid] {
            // next_ is empty when the edit was abandoned or its text was not accepted. Nothing
            // changed then, so the rows are not read again and the cursor stays.
            if (!next_) return;
            const TableCell next = *next_;
            // next_ is cleared before the reload because setModelData ignores commits while it is
            // set; a value left here would block the next edit. The move comes last, since the
            // reload resets the model and with it the current cell.
            next_.reset();
            model_.reload();
            grid.goToCell(int(next.row), next.column);
        });
    }

    // Returning null for a name column means no editor opens there. The cover editor takes its
    // picture and its length from the scale, so it accepts no more than the work table's field can
    // hold. It belongs to the parent the view passes in.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (model_.isNameColumn(index.column())) return nullptr;
        auto *edit = new core::ui::PictureEdit(session_.oCover.cPict, 'C', coverFieldWidth(session_.oCover.cScale), 0,
                                               parent);
        edit->setObjectName("cover");
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) edit->setText(index.data(Qt::EditRole).toString());
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        // A set next_ means this edit has already been committed. A second commit, for instance
        // when the closing editor loses focus, must not run the cell rule again on the same text.
        if (!edit || next_) return;
        // Text that gives no ANSI value leaves both the cell and next_ untouched.
        const std::optional<std::string> typed = core::ui::acceptAnsi(edit->text());
        if (!typed) return;
        // The model argument is ignored: the value goes through the session into the work table
        // and shows up only after the reload. Model column numbers serve directly as relevé
        // columns because column 0 holds the name. Escape closes an editor without a commit, hence
        // the fixed false.
        next_ = session_.Edit({size_t(index.row()), index.column()}, *typed, false);
    }

  protected:
    // Tab leaves the cell as Enter does: the cell rule decides where the cursor goes.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                auto *editor = qobject_cast<QWidget *>(object);
                // The commit must come first, because the slot on closeEditor uses the next_ that
                // the commit sets. NoHint keeps the view from opening the neighbouring cell
                // itself, which is what Tab does by default. Shift+Tab takes the same path, so it
                // does not go backwards.
                emit commitData(editor);
                emit closeEditor(editor, NoHint);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

  private:
    TableEntry &session_;
    TableEntryModel &model_;
    // Mutable because Qt declares setModelData const, yet the target cell has to be kept until
    // closeEditor arrives.
    mutable std::optional<TableCell> next_;
};

} // namespace

// ---- TableEntryModel ----------------------------------------------------------------------

TableEntryModel::TableEntryModel(TableEntry &session, QObject *parent) : QAbstractTableModel(parent), session_(session)
{
    reload();
}

// Copies all shown rows out of the session, so painting reads from rows_ and does not touch the
// work area. The reset makes existing indexes invalid and drops the current cell; callers
// therefore place the cursor again with goToCell.
void TableEntryModel::reload()
{
    beginResetModel();
    rows_.clear();
    for (const TableEntry::Row &read : session_.table()) {
        Row row;
        row.record = read.record;
        row.name = core::ui::fromAnsi(read.name);
        for (const std::string &cell : read.cells)
            row.cells.push_back(core::ui::fromAnsi(xbase::RTrim(cell)));
        rows_.push_back(std::move(row));
    }
    endResetModel();
}

// 0 stands for "no row", which is unambiguous because record numbers start at 1. It also covers
// the row -1 of an invalid index, so callers may pass currentIndex().row() unchecked.
uint32_t TableEntryModel::recordOf(int row) const
{
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].record : 0;
}

// Finds the shown position of a record, which differs from the record number once the names are
// sorted. -1 means the record is not among the rows last read.
int TableEntryModel::rowOf(uint32_t record) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].record == record) return int(i);
    return -1;
}

int TableEntryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TableEntryModel::columnCount(const QModelIndex &parent) const
{
    // The covers have one column on either side: 10 relevés give 12 columns, with covers at 1 to
    // 10 and columns 0 and 11 around them. A valid parent gives 0, since table cells have no
    // children.
    return parent.isValid() ? 0 : session_.nCols + 2;
}

QVariant TableEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const Row &row = rows_[size_t(index.row())];
    const bool name = isNameColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (name) return row.name;
        // Relevé columns count from 1 and the stored covers from 0, so column 3 reads cells[2]. A
        // column without a stored cover shows as empty.
        return size_t(index.column() - 1) < row.cells.size() ? row.cells[size_t(index.column() - 1)] : QString();
    case Qt::BackgroundRole:
        // Name columns borrow the button colours, which sets them apart from the cells that can be
        // edited.
        if (name) return QApplication::palette().brush(QPalette::Button);
        return {};
    case Qt::ForegroundRole:
        if (name) return QApplication::palette().brush(QPalette::ButtonText);
        return {};
    case Qt::TextAlignmentRole:
        return name ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant TableEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QString();
    if (isNameColumn(section)) return QString("Species");
    // The section number is the relevé's number in the table, because the covers start at section
    // 1.
    return QString::number(section);
}

Qt::ItemFlags TableEntryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Leaving the name columns read-only also makes the search work: a key typed there cannot open
    // an editor, so the view hands it to keyboardSearch.
    if (!isNameColumn(index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

// ---- TableEntryGrid -----------------------------------------------------------------------

TableEntryGrid::TableEntryGrid(TableEntry &session, TableEntryModel &model, QWidget *parent)
    : FrozenTableView(parent), session_(session), model_(model)
{
}

// Out-of-range targets are pulled to the nearest cell: row 12 of 12 rows becomes 11. The empty
// table is handled first, because clamp needs an upper bound that is not below the lower one.
// Setting the index also moves "tab", through currentChanged.
void TableEntryGrid::goToCell(int row, int column)
{
    if (model_.rowCount() == 0) return;
    row = std::clamp(row, 0, model_.rowCount() - 1);
    column = std::clamp(column, 0, model_.columnCount() - 1);
    setCurrentIndex(model_.index(row, column));
}

// Extends the text typed so far by the new key and looks for a name that begins with it. This
// works in the name columns only, and a key that has no ANSI form is ignored.
void TableEntryGrid::keyboardSearch(const QString &typed)
{
    const QModelIndex at = currentIndex();
    if (!at.isValid() || !model_.isNameColumn(at.column())) return;
    const std::optional<std::string> added = core::ui::toAnsi(typed);
    const std::optional<std::string> before = core::ui::toAnsi(search_);
    if (!added || !before) return;
    const std::string text = platform::asciiUpper(*before + *added);
    // The row the search stands on keeps the cursor while it still matches the longer text.
    if (!search_.isEmpty() && platform::startsWithNoCase(session_.name(model_.recordOf(at.row())), text)) {
        search_ = core::ui::fromAnsi(text);
        return;
    }
    // A longer text that no name begins with starts over from the key just typed.
    std::string key = text;
    std::optional<size_t> found = session_.Search(size_t(at.row()), key);
    // The assignment inside the call makes key the shorter text, so the line below remembers what
    // was really searched for. After "ABI", a "Q" tries "ABIQ" and then "Q" alone. With no earlier
    // text both tries would be the same, so the second is skipped.
    if (!found && !search_.isEmpty()) found = session_.Search(size_t(at.row()), key = platform::asciiUpper(*added));
    search_ = found ? core::ui::fromAnsi(key) : QString();
    if (!found) return;
    // setCurrentIndex calls currentChanged before it returns, and that would erase the search text
    // just stored. The flag marks this one move as the search's own.
    searching_ = true;
    setCurrentIndex(model_.index(int(*found), at.column()));
    searching_ = false;
}

void TableEntryGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex at = currentIndex();
    // While an editor is open the keys are left to the base class.
    if (state() != EditingState && at.isValid()) {
        const bool name = model_.isNameColumn(at.column());
        if (name && event->key() == Qt::Key_Backspace) {
            // Backspace shortens the search text without moving the cursor; the next key continues
            // from the shorter text.
            search_.chop(1);
            event->accept();
            return;
        }
        if (!name && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // Enter opens the editor on a cover cell, in addition to the edit triggers set on the
            // grid.
            edit(at);
            event->accept();
            return;
        }
    }
    FrozenTableView::keyPressEvent(event);
}

void TableEntryGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    FrozenTableView::currentChanged(current, previous);
    // A move by mouse, arrow key or goToCell ends the search, so the next key starts a new text.
    if (!searching_) search_.clear();
    if (const uint32_t record = model_.recordOf(current.row()))
        if (xbase::WorkArea *tab = session_.area()) tab->goTo(record);
}

// ---- TableEntryDialog ---------------------------------------------------------------------

TableEntryDialog::TableEntryDialog(TableEntry &session, QWidget *parent) : QDialog(parent), session_(session)
{
    const bool big = session.bigWindow();
    setObjectName(big ? "Add_Table_Big" : "Add_Table_Small");
    setWindowTitle(core::ui::fromAnsi(session.caption()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(big ? 980 : 760, big ? 640 : 500);

    model_ = new TableEntryModel(session, this);
    grid_ = new TableEntryGrid(session, *model_, this);
    grid_->setObjectName("105");
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing a character on a cover cell starts an edit at once. Merely arriving at a cell does
    // not, so the move after an edit leaves the next cell closed.
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setFixedWidth(14);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->horizontalHeader()->setMinimumSectionSize(kMinColumn);
    grid_->horizontalHeader()->setHighlightSections(false);
    const std::string ini = settingsFile();
    if (!ini.empty()) {
        // The frozen column's view has a style sheet of its own, so it takes the font by hand.
        const QFont font = core::ui::toQFont(core::ui::GETFONT(ini, "Browse"));
        grid_->setFont(font);
        grid_->frozenView()->setFont(font);
        grid_->frozenView()->horizontalHeader()->setFont(font);
        core::ui::setBackground(*grid_, core::ui::colorFromRef(core::ui::GETCOLOR(ini, "Browse_Back")));
    }
    // The model must be set before the widths, because a header ignores sizes for sections it does
    // not have yet.
    grid_->setModel(model_);
    // Measured only now because the width depends on the browse font set above.
    const int coverWidth = coverColumnWidth(*grid_, session.oCover);
    grid_->setColumnWidth(0, kNameWidth);
    for (int c = 1; c <= session.nCols; ++c)
        grid_->setColumnWidth(c, coverWidth);
    grid_->setColumnWidth(model_->lastColumn(), kNameWidth);
    grid_->setFrozenColumns(1);
    (new CoverDelegate(session, *model_, *grid_))->install(*grid_);
    // A click on the header of a name column sorts (or unsorts) the names.
    for (QTableView *view : {static_cast<QTableView *>(grid_), grid_->frozenView()})
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
            if (model_->isNameColumn(section)) sortClicked();
        });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    // A resumed table may already be in alphabetical order, so the first caption asks the session.
    sort_ = button("107", session.sorted() ? "Unsort" : "S&ort");
    QPushButton *add = button("101", "&Add", "Add new species");
    QPushButton *remove = button("102", "&Delete", "Delete species");
    QPushButton *save = button("103", "&Save", "Write table to database");
    QPushButton *close = button("104", "C&lose", "Exit but preserve table");
    edit_ = button("106", session.lRowEdit ? "C&olumn edit" : "R&ow edit", "Switch Row edit/Column edit ");
    QPushButton *cancel = button("2", "&Cancel");
    QPushButton *help = button("998", "&Help");
    for (QPushButton *b : {sort_, add, remove, save, close, edit_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    // These buttons make no sense on an empty table. The list has to be filled before the first
    // rowsChanged, which enables or disables them; adding and cancelling stay possible.
    needRows_ = {remove, save, close};

    connect(sort_, &QPushButton::clicked, this, &TableEntryDialog::sortClicked);
    connect(add, &QPushButton::clicked, this, [this] {
        const bool added = session_.Add();
        // The rows are read again whether or not species came, and the focus moves to the grid
        // only when some did.
        rowsChanged();
        if (added) grid_->setFocus();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const uint32_t record = model_->recordOf(grid_->currentIndex().row());
        // Record 0 means no row is current, and then the user is not asked at all. A declined
        // deletion leaves the rows as they are.
        if (record != 0 && session_.Delete(record)) rowsChanged();
    });
    // Save and Cancel can both end without closing, for instance when the user declines; the
    // window then stays open with its session.
    connect(save, &QPushButton::clicked, this, [this] { closeWith(session_.Save()); });
    connect(close, &QPushButton::clicked, this, [this] {
        session_.Close();
        closeWith(true);
    });
    // The caption names the mode a click would switch to, not the one in force: after a toggle to
    // row editing it reads "Column edit".
    connect(edit_, &QPushButton::clicked, this,
            [this] { edit_->setText(session_.ToggleEdit() ? "C&olumn edit" : "R&ow edit"); });
    connect(cancel, &QPushButton::clicked, this, [this] { closeWith(session_.Cancel()); });
    connect(help, &QPushButton::clicked, this, [] { core::ui::MYHELPTOPIC(kHelpTable); });
    rowsChanged();
    // Overrides the row rowsChanged has chosen, so the window opens on the first cover cell.
    grid_->goToCell(0, 1);
    grid_->setFocus();
}

QPushButton *TableEntryDialog::button(const char *id, const QString &caption, const QString &tip)
{
    QPushButton *b = core::ui::namedButton(this, id, caption);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
}

void TableEntryDialog::rowsChanged()
{
    // The column has to be taken before the reload, which loses the current cell.
    const int column = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 1;
    model_->reload();
    const xbase::WorkArea *tab = session_.area();
    // The cursor follows the record "tab" stands on, so the session's action decides which row is
    // shown as current. If that record is not shown, the first row is used.
    const int row = tab ? model_->rowOf(tab->recNo()) : -1;
    grid_->goToCell(row < 0 ? 0 : row, column);
    for (QPushButton *b : needRows_)
        b->setEnabled(model_->rowCount() > 0);
}

void TableEntryDialog::sortClicked()
{
    // As with the edit button, the caption tells what the next click does.
    sort_->setText(session_.Sort() ? "Unsort" : "Sort");
    model_->reload();
    // Sorting sends "tab" to its top, so the cursor goes to the first row instead of following the
    // record it was on.
    grid_->goToCell(0, grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 1);
}

void TableEntryDialog::closeWith(bool closes)
{
    // Ends the modal loop in TableEntryDialogs::table; false leaves the window running.
    if (closes) done(QDialog::Accepted);
}

// ---- TableEntryDialogs --------------------------------------------------------------------

std::optional<AddTableChoice> TableEntryDialogs::addTable(const std::vector<CoverScaleName> &scales, bool copyEnabled)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Add_Table_Dialog");
    dialog.setWindowTitle("Add table");
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *count = new QSpinBox(&dialog);
    count->setObjectName("101");
    // 0 can be entered here, but OUTOFRANGE refuses it when the user clicks Create.
    count->setRange(0, 99);
    count->setValue(1);
    form->addRow("Number of releves in table", count);
    auto *scale = new QComboBox(&dialog);
    scale->setObjectName("102");
    for (const CoverScaleName &s : scales)
        scale->addItem(core::ui::fromAnsi(s.name), QString::fromStdString(s.code));
    // Without scales nothing is selected, and the Create button then does nothing.
    scale->setCurrentIndex(scales.empty() ? -1 : 0);
    form->addRow("Cover scale", scale);
    auto *copy = new QCheckBox("Copy species list from previous table", &dialog);
    copy->setObjectName("103");
    copy->setEnabled(copyEnabled);
    layout->addWidget(copy);
    QPushButton *create = nullptr;
    QPushButton *help = core::ui::namedButton(&dialog, "998", "&Help");
    // closingButtons fills in create, so its click can be connected only after this call.
    layout->addLayout(core::ui::closingButtons(dialog, "&Create", create, {help}));
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(kHelpAddTable); });
    QObject::connect(create, &QPushButton::clicked, &dialog, [&] {
        if (scale->currentIndex() < 0) return;
        // OUTOFRANGE tells the user itself when the numbers do not fit. The dialog stays open
        // then, so another count can be tried.
        if (OUTOFRANGE(count->value())) dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The widgets can still be read because the dialog lives until the function returns. The scale
    // travels as the item's data, so the code is returned while the user sees the name.
    return AddTableChoice{count->value(), scale->currentData().toString().toStdString(), copyEnabled && copy->isChecked()};
}

void TableEntryDialogs::table(TableEntry &session)
{
    // The dialog works on the caller's session by reference, and exec does not return before the
    // window is closed.
    TableEntryDialog dialog(session, parent_);
    dialog.exec();
}

void installTableEntryDialogs(QWidget *parent)
{
    // The static pointer owns the installed object, because setTableEntryWindows does not take
    // ownership. A second call replaces the earlier object, and a null parent removes it and
    // brings back the default without windows.
    static TableEntryDialogs *windows = nullptr;
    delete windows;
    windows = parent ? new TableEntryDialogs(parent) : nullptr;
    setTableEntryWindows(windows);
}

} // namespace mainwin
