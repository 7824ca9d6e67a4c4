// The table view with frozen leftmost columns (frozen_table_view.h).
#include "core/ui/frozen_table_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace core::ui
{

// The overlay is a second table view, a child of this one, laid over its left edge and showing
// just the frozen columns of the same model. This view keeps the real state; the connections below
// copy row heights, column widths and vertical scrolling to the overlay.
FrozenTableView::FrozenTableView(QWidget *parent) : QTableView(parent), overlay_(new QTableView(this))
{
    overlay_->setObjectName("Frozen");
    // Keyboard focus stays with the main view, so cursor keys go through moveCursor below.
    overlay_->setFocusPolicy(Qt::NoFocus);
    overlay_->verticalHeader()->hide();
    overlay_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    overlay_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlay_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlay_->setStyleSheet("QTableView { border: none; }");
    viewport()->stackUnder(overlay_);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        // Columns past the frozen ones are hidden in the overlay, so their width does not matter
        // to it.
        if (section < frozen_) {
            overlay_->setColumnWidth(section, size);
            placeOverlay();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { overlay_->setRowHeight(section, size); });
    // The two vertical scroll bars drive each other. This does not loop, because setValue emits
    // valueChanged only when the value really changes.
    connect(overlay_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, overlay_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The shared current cell may lie past the frozen columns; the overlay must not scroll
    // sideways to reach it, or its first columns leave the view.
    connect(overlay_->horizontalScrollBar(), &QAbstractSlider::valueChanged, overlay_, [this](int value) {
        if (value != 0) overlay_->horizontalScrollBar()->setValue(0);
    });
    // The frozen columns keep their places: a section moved into or out of them goes back.
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        if (from < frozen_ || to < frozen_) {
            // Moving the section back would emit sectionMoved again and re-enter this handler.
            // With 2 frozen columns, a move from 3 to 1 is answered by a move from 1 to 3.
            QSignalBlocker block(horizontalHeader());
            horizontalHeader()->moveSection(to, from);
        }
    });
}

void FrozenTableView::setModel(QAbstractItemModel *model)
{
    // The order matters: setModel gives each view a selection model of its own, so the overlay can
    // take over this view's only after both calls. Sharing it keeps the current cell and the
    // selection the same in both.
    QTableView::setModel(model);
    overlay_->setModel(model);
    overlay_->setSelectionModel(selectionModel());
    overlay_->setEditTriggers(editTriggers());
    syncColumns();
    // A reset can change the columns, so their hiding and widths are copied again.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { syncColumns(); });
}

void FrozenTableView::setFrozenColumns(int count)
{
    frozen_ = count;
    syncColumns();
}

// Copies looks, row height and column state from this view to the overlay. Without a model it does
// nothing; setModel calls it again, so a frozen count set earlier still takes effect.
void FrozenTableView::syncColumns()
{
    if (!model()) return;
    overlay_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    overlay_->setSelectionBehavior(selectionBehavior());
    overlay_->setShowGrid(showGrid());
    overlay_->setPalette(palette());
    // The same font, so that its heading and rows line up with the view's.
    overlay_->setFont(font());
    overlay_->horizontalHeader()->setFont(horizontalHeader()->font());
    for (int c = 0; c < model()->columnCount(); ++c) {
        // The overlay shows a column only if it is frozen and not hidden in the main view.
        overlay_->setColumnHidden(c, c >= frozen_ || isColumnHidden(c));
        if (c < frozen_) overlay_->setColumnWidth(c, columnWidth(c));
    }
    placeOverlay();
}

// Sizes the overlay to the shown frozen columns. With widths 80 and 120, a row header of 30 and a
// frame of 1, it starts at x 31, y 1 and is 200 wide; its height spans the heading and the rows.
// With no width to show it is hidden.
void FrozenTableView::placeOverlay()
{
    int width = 0;
    for (int c = 0; c < frozen_ && model() && c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) width += columnWidth(c);
    overlay_->setVisible(width > 0);
    overlay_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), width,
                          viewport()->height() + horizontalHeader()->height());
}

int FrozenTableView::pageRows() const
{
    const int height = verticalHeader()->defaultSectionSize();
    // Whole rows only: a viewport of 310 pixels with rows of 24 gives 12. The result is at least
    // 1, so paging by it always moves.
    return std::max(1, height > 0 ? viewport()->height() / height : 1);
}

void FrozenTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    // The overlay holds its own copies of the font and palette, which have to be renewed when this
    // view's change.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) syncColumns();
}

void FrozenTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeOverlay();
}

QModelIndex FrozenTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    // The base view knows nothing of the overlay and takes a cell beneath it for visible. Moving
    // left can land on such a cell, so the view is scrolled back by the covered part.
    if (cursorAction == MoveLeft && current.column() >= frozen_ &&
        visualRect(current).topLeft().x() < overlay_->width()) {
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - overlay_->width();
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void FrozenTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // An invalid index has column -1 and matches neither branch. For a frozen cell the target is
    // the first column past the frozen ones, or the last column when all are frozen: 3 of 3 gives
    // column 2.
    if (index.column() >= frozen_) {
        QTableView::scrollTo(index, hint);
    } else if (index.isValid()) {
        // Only the rows scroll for a frozen cell.
        QTableView::scrollTo(model()->index(index.row(), std::min(frozen_, model()->columnCount() - 1)),
                             hint);
    }
}

} // namespace core::ui
