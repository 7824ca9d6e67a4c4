// A table view whose first columns stay in place while the rest scrolls: the header browse
// and the tables of the analyses.
#pragma once

#include <QTableView>

namespace core::ui
{

// A table view whose first `frozen` columns (by position) stay in place while the rest
// scrolls: a second view over the same model and selection lies over them.
class FrozenTableView : public QTableView
{
    Q_OBJECT
  public:
    explicit FrozenTableView(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;
    // The count of leftmost logical columns held (hidden ones included).
    void setFrozenColumns(int count);
    int frozenColumns() const { return frozen_; }
    QTableView *frozenView() const { return overlay_; }
    // Rows a page holds.
    int pageRows() const;
    bool editing() const { return state() == EditingState; }

  protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

  private:
    void placeOverlay();
    void syncColumns();

    QTableView *overlay_;
    int frozen_ = 0;
};

} // namespace core::ui
