// The shared species-list browse: lazy model, key routing to the incremental search, colours.
#include "species/ui/species_pick_browse.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "core/access.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/appearance.h"
#include "core/ui/column_fit.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_pick.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species::ui
{

namespace
{

// Colours of the browse, as Windows colour numbers.
constexpr long kSynonymText = 16711680;  // blue
constexpr long kHeaderBack = 12632256;   // light grey
constexpr long kHeaderText = 16711680;   // blue
// The lowest byte is red, then green, then blue: 65535 is 255 + 255 * 256, red and green at full,
// which gives yellow.
constexpr long kSelectedSynonym = 65535; // yellow
constexpr long kSelectedName = 16777215; // white
constexpr int kScreen = 64;              // rows read at a time

const char *header(SpeciesColumn column)
{
    switch (column) {
    case SpeciesColumn::Scientific: return "Scientific name";
    case SpeciesColumn::Native: return "Native name";
    case SpeciesColumn::Number: return "Number";
    case SpeciesColumn::LetterCode: return "Letter code";
    }
    return "";
}

// The highlighted row's text: yellow for a synonym, white otherwise.
class SelectedTextDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The base class takes the model's foreground colour for ordinary rows only; a highlighted row
    // is drawn with HighlightedText, which is therefore set here from the synonym flag under
    // Qt::UserRole.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool synonym = index.data(Qt::UserRole).toBool();
        option->palette.setColor(QPalette::HighlightedText,
                                 core::ui::colorFromRef(synonym ? kSelectedSynonym : kSelectedName));
    }
};

// Empty when there is no access object; the view then keeps its default font and background.
std::string iniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

} // namespace

SpeciesListModel::SpeciesListModel(SPECIES &owner, std::vector<SpeciesColumn> columns, QObject *parent)
    : QAbstractTableModel(parent), s_(owner), rows_(owner), columns_(std::move(columns))
{
}

// Counts the announced rows, not those already read. A valid parent gives 0, because a table has
// no child rows.
int SpeciesListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(shown_);
}

int SpeciesListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

// Null for a row outside the announced ones. The sign is tested before the cast, since -1 as
// size_t would be huge.
const SpeciesListRow *SpeciesListModel::row(int r) const
{
    return r >= 0 && size_t(r) < shown_ ? &rows_.row(size_t(r)) : nullptr;
}

QVariant SpeciesListModel::data(const QModelIndex &index, int role) const
{
    const SpeciesListRow *r = row(index.row());
    if (!r || index.column() < 0 || size_t(index.column()) >= columns_.size()) return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (columns_[size_t(index.column())]) {
        case SpeciesColumn::Scientific: return core::ui::fromAnsi(r->cName);
        case SpeciesColumn::Native: return core::ui::fromAnsi(r->cNative);
        // Padded to five places, so 42 gets three leading blanks and the numbers line up on the
        // right in a fixed-width font.
        case SpeciesColumn::Number: return QString::fromStdString(xbase::Str(r->nSpecies, 5));
        case SpeciesColumn::LetterCode: return core::ui::fromAnsi(r->cCode);
        }
        return {};
    case Qt::ForegroundRole:
        return r->lSynonym ? core::ui::colorFromRef(kSynonymText) : QColor(Qt::black);
    case Qt::UserRole:
        // Not shown by the view itself; the delegate reads it to colour the selected row.
        return r->lSynonym;
    default:
        return {};
    }
}

QVariant SpeciesListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || size_t(section) >= columns_.size()) return {};
    return QString(header(columns_[size_t(section)]));
}

// While rows remain, the view asks for more as the user scrolls, so a long list opens without
// being read through.
bool SpeciesListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !rows_.atEnd();
}

void SpeciesListModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid()) return;
    rows_.fetch(kScreen);
    announce();
}

// Rows are read before they are announced; rowCount counts only the announced ones, so the
// views never see a row before its insertion.
void SpeciesListModel::announce()
{
    if (rows_.size() <= shown_) return;
    // The last index is inclusive: going from 64 rows to 128 announces 64 to 127. shown_ must
    // change between the begin and end calls, as Qt expects of a model.
    beginInsertRows({}, int(shown_), int(rows_.size()) - 1);
    shown_ = rows_.size();
    endInsertRows();
}

// Drops the rows read so far and starts again with the first screen. The reset also clears the
// view's current index, so the view has to select the record again.
void SpeciesListModel::refresh()
{
    beginResetModel();
    rows_.reset();
    rows_.fetch(kScreen);
    shown_ = rows_.size();
    endResetModel();
}

// Finds the row of the list's current record, or -1 at end of file, without a list or when the
// record is not found.
int SpeciesListModel::currentRow()
{
    xbase::WorkArea *list = s_.area();
    if (!list || list->eof()) return -1;
    const std::optional<size_t> at = rows_.locate(list->recNo());
    // locate may have read further rows to reach the record. They have to be announced before the
    // caller builds an index, or the row would lie beyond rowCount.
    announce();
    return at ? int(*at) : -1;
}

// Only the columns change; the rows already read stay valid.
void SpeciesListModel::setColumns(std::vector<SpeciesColumn> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

SpeciesListView::SpeciesListView(SPECIES &owner, std::vector<SpeciesColumn> columns, QWidget *parent,
                                 bool ownColours)
    : QTableView(parent), s_(owner), model_(new SpeciesListModel(owner, std::move(columns), this))
{
    setObjectName("101");
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // Parented to the view, because setItemDelegate does not take ownership.
    setItemDelegate(new SelectedTextDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    // Names that begin alike ("Acer campestre", "Acer platanoides") stay apart when cut.
    setTextElideMode(Qt::ElideMiddle);
    horizontalHeader()->setStyleSheet(QString("QHeaderView::section { background-color: %1; color: %2; }")
                                          .arg(core::ui::colorFromRef(kHeaderBack).name(),
                                               core::ui::colorFromRef(kHeaderText).name()));
    const std::string ini = iniFile();
    if (!ini.empty()) {
        // The font is also handed to the owner, which shares it beyond the life of this view.
        owner.oFont = std::make_shared<QFont>(core::ui::toQFont(core::ui::GETFONT(ini, "Species")));
        setFont(*owner.oFont);
        // With ownColours false the font is still taken from the settings, but the background is
        // left alone.
        if (ownColours) core::ui::setBackground(*this, core::ui::colorFromRef(core::ui::GETCOLOR(ini, "Species")));
    }
    // A raw pointer to this view: whoever opened it must clear it before the view is destroyed, as
    // SPECIES::Edit does.
    owner.oLbx1 = this;
    core::ui::keepColumnsFitted(*this);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        // Rows and columns are passed counting from 1. A click outside the rows gives an invalid
        // index of -1, so both arrive as 0.
        s_.RightClick(index.row() + 1, index.column() + 1);
    });
}

// Widens the default hint so that the columns fit without a horizontal scroll bar, up to a limit.
QSize SpeciesListView::sizeHint() const
{
    constexpr int kWidest = 600;
    QSize hint = QTableView::sizeHint();
    int columns = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (isColumnHidden(c)) continue;
        // A stretched last column has whatever width is left over, so its caption and contents are
        // measured instead.
        const bool stretched = c == model_->columnCount() - 1 && horizontalHeader()->stretchLastSection();
        columns +=
            stretched ? std::max(core::ui::captionWidth(*this, c), sizeHintForColumn(c)) : columnWidth(c);
    }
    const int wanted = columns + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
    // The upper limit is raised to the default hint if that is wider, since clamp needs low <=
    // high. With a default of 256, a wanted 420 stays 420 and 700 becomes 600.
    hint.setWidth(std::clamp(wanted, hint.width(), std::max(hint.width(), kWidest)));
    return hint;
}

// Translates a key into a code for the incremental search; 0 means the key is not for the search
// and belongs to the table.
int SpeciesListView::searchCode(const QKeyEvent &event)
{
    // Shortcuts stay with the table and the dialog. Shift is not in the list, so capitals still
    // reach the search.
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return SpeciesSearch::kEnter;
    case Qt::Key_Backspace: return SpeciesSearch::kBackspace;
    case Qt::Key_Escape: return SpeciesSearch::kEscape;
    case Qt::Key_Space: return SpeciesSearch::kBlank;
    default: break;
    }
    const QString text = event.text();
    if (text.size() != 1) return 0;
    const char16_t c = text.at(0).unicode();
    // Lets through the printable ASCII characters 33 to 126. The blank was handled above, and
    // arrow keys give no text at all.
    return c > 32 && c < 127 ? int(c) : 0;
}

// A search key is not passed on to the base class, so Enter and Escape end up in the search and
// not in the dialog's default button or its closing.
void SpeciesListView::keyPressEvent(QKeyEvent *event)
{
    const int code = searchCode(*event);
    if (!code) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int result = s_.IncrSearch(code);
    // The search works on the list and not on the view, so the rows are reread and the selection
    // placed on the record it stopped at.
    refresh();
    emit cursorMoved();
    // Comes last, because a listener may open a form on the record now selected.
    if (result == 1) emit searchEnded();
}

void SpeciesListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid()) return;
    const auto &columns = model_->columns();
    // Tells the search which name to use: 2 while the cursor is in the native name column, 1 in
    // any other. This happens before the test of following_, so it also holds for selections made
    // by code.
    s_.oSearch.setColumn(size_t(current.column()) < columns.size() &&
                                 columns[size_t(current.column())] == SpeciesColumn::Native
                             ? 2
                             : 1);
    // When the view is following the list, the list must not be moved back by the view, and no
    // signal may go out.
    if (following_) return;
    if (const SpeciesListRow *r = model_->row(current.row())) {
        // A move made by the user takes the list's record along, so the editor and the labels work
        // on the highlighted row.
        if (xbase::WorkArea *list = s_.area()) list->goTo(r->recno);
        emit cursorMoved();
    }
}

// Moves the selection to the list's record in the current column; this is the opposite direction
// of currentChanged.
void SpeciesListView::followCursor()
{
    const int r = model_->currentRow();
    following_ = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (r >= 0) {
        const QModelIndex index = model_->index(r, column);
        setCurrentIndex(index);
        scrollTo(index);
    } else {
        // At end of file nothing is highlighted, so no row passes for the current record.
        clearSelection();
    }
    following_ = false;
}

void SpeciesListView::refresh()
{
    // Read before the model is reset, because the reset makes the current index invalid and the
    // column would fall back to 0.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    model_->refresh();
    following_ = true;
    // Sets row 0 just to keep the column for followCursor. following_ is set around it, otherwise
    // the list would be moved to its first record.
    if (model_->rowCount() > 0) setCurrentIndex(model_->index(0, column));
    following_ = false;
    followCursor();
}

// Creates the key line and the information line and ties them to the view. The caller puts them
// into a layout. The owner is held by reference and must outlive the parent, with which the
// connection ends.
SpeciesBrowseLabels attachBrowseLabels(SPECIES &owner, SpeciesListView &view, QWidget *parent)
{
    SpeciesBrowseLabels labels;
    labels.sayKey = new QLabel(parent);
    labels.sayKey->setObjectName("1010");
    QFont font("Ms Sans Serif", 9);
    font.setBold(true);
    owner.oFont2 = std::make_shared<QFont>(font);
    labels.sayKey->setFont(font);
    labels.info = new QLabel(parent);
    labels.info->setObjectName("1000");
    owner.oSayKey = labels.sayKey;
    QObject::connect(&view, &SpeciesListView::cursorMoved, parent,
                     [&owner, labels] { updateBrowseLabels(owner, labels); });
    // Fills the labels at once, since no cursorMoved has come yet.
    updateBrowseLabels(owner, labels);
    return labels;
}

// Either label may be null and is then passed over, so a caller can show just one of them.
void updateBrowseLabels(SPECIES &owner, const SpeciesBrowseLabels &labels)
{
    if (labels.sayKey) labels.sayKey->setText(core::ui::fromAnsi(owner.oSearch.sayKey()));
    if (labels.info) labels.info->setText(core::ui::fromAnsi(owner.CurrentInfo()));
}

} // namespace species::ui
