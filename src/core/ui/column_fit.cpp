// Table columns as wide as what they show (column_fit.h).
#include "core/ui/column_fit.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace core::ui
{

int captionWidth(const QTableView &view, int column)
{
    const QHeaderView *header = view.horizontalHeader();
    const QAbstractItemModel *model = view.model();
    if (!model) return 0;
    const QString caption = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The header's own hint holds its margins; the text's advance alone is the floor.
    return std::max(header->sectionSizeHint(column), header->fontMetrics().horizontalAdvance(caption));
}

void fitColumns(QTableView &view, bool narrow)
{
    const QAbstractItemModel *model = view.model();
    if (!model) return;
    // sizeHintForColumn is public where QAbstractItemView declares it.
    const QAbstractItemView &rows = view;
    const QHeaderView *header = view.horizontalHeader();
    int last = model->columnCount() - 1;
    while (last >= 0 && view.isColumnHidden(last))
        --last;
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view.isColumnHidden(column)) continue;
        // A stretched last column takes the room that is left; it is sized by the view.
        if (column == last && header->stretchLastSection()) continue;
        const int wanted = std::max(captionWidth(view, column), rows.sizeHintForColumn(column));
        if (view.columnWidth(column) < wanted || (narrow && view.columnWidth(column) > wanted))
            view.setColumnWidth(column, wanted);
    }
}

int columnsWidth(const QTableView &view)
{
    int width = 2 * view.frameWidth() + view.verticalScrollBar()->sizeHint().width();
    if (const QAbstractItemModel *model = view.model())
        for (int column = 0; column < model->columnCount(); ++column)
            if (!view.isColumnHidden(column)) width += view.columnWidth(column);
    return width;
}

void keepColumnsFitted(QTableView &view)
{
    fitColumns(view);
    QAbstractItemModel *model = view.model();
    if (!model) return;
    QObject::connect(model, &QAbstractItemModel::modelReset, &view, [&view] { fitColumns(view); });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &view, [&view] { fitColumns(view); });
}

} // namespace core::ui
