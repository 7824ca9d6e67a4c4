// The browse of the species list that every species dialog shares: a lazy model over the
// list's cursor (rows read a screen at a time in the order, key range and filters the list
// has), a table view that hands typed keys to the incremental search, follows the cursor
// and draws synonyms in blue, and the search line and the text control that follows the
// cursor.
#pragma once

#include <QAbstractTableModel>
#include <QLabel>
#include <QTableView>

#include <functional>
#include <vector>

#include "species/species_pick_rows.h"

namespace species
{
class SPECIES;
}

namespace species::ui
{

// The columns a browse can show.
enum class SpeciesColumn { Scientific, Native, Number, LetterCode };

class SpeciesListModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    SpeciesListModel(SPECIES &owner, std::vector<SpeciesColumn> columns, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Reads the list again from the top (after a search key, a filter or a change).
    void refresh();
    // The row of the list's current record (reading on to it); -1 when it is not shown.
    int currentRow();
    const SpeciesListRow *row(int r) const;
    std::vector<SpeciesColumn> &columns() { return columns_; }
    void setColumns(std::vector<SpeciesColumn> columns);

  private:
    void announce();

    SPECIES &s_;
    SpeciesRows rows_;
    size_t shown_ = 0;
    std::vector<SpeciesColumn> columns_;
};

class SpeciesListView : public QTableView
{
    Q_OBJECT
  public:
    // The browse over `owner`'s list, with control number 101 unless named otherwise.
    SpeciesListView(SPECIES &owner, std::vector<SpeciesColumn> columns, QWidget *parent = nullptr,
                    bool ownColours = true);

    SpeciesListModel *listModel() const { return model_; }
    // Reads the list again and moves the highlight to its current record.
    void refresh();
    // Moves the highlight to the list's current record (reading on to it).
    void followCursor();
    // Maps a key event to the search's key code; 0 when the search does not take it.
    static int searchCode(const QKeyEvent &event);
    // As wide as its columns need (the stretched last one too), within reason.
    QSize sizeHint() const override;

  signals:
    // Enter ended a search (IncrSearch returned 1).
    void searchEnded();
    // The search line or the record changed.
    void cursorMoved();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

  private:
    SPECIES &s_;
    SpeciesListModel *model_;
    bool following_ = false;
};

// The search line (1010) and the text control under the browse (1000), kept up to date
// from the view's signals.
struct SpeciesBrowseLabels {
    QLabel *sayKey = nullptr;
    QLabel *info = nullptr;
};
SpeciesBrowseLabels attachBrowseLabels(SPECIES &owner, SpeciesListView &view, QWidget *parent);
void updateBrowseLabels(SPECIES &owner, const SpeciesBrowseLabels &labels);

} // namespace species::ui
