// The species child of the header browse: the species rows of the current relevé (work area
// "abu" scoped to the relevé), the names from the current species list, and the multi-column
// view "View_Species". The rows of one relevé are few, so a refresh reads them all at once
// into the child's model; the header table's rows stay lazy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>

#include "core/cover.h"

namespace mainwin
{

// GETABUSPECIESNAME: the name of the species of the current "abu" row in the list open under
// `cListAlias`: its ABBREVIAT, deciphered for a protected list and right-trimmed; the species
// number as text when the list does not hold it (or cannot be read).
std::string GETABUSPECIESNAME(const std::string &cListAlias);

// Scopes "abu" to the current relevé of "hab" and goes to its first row ("abu" at its end when
// "hab" is). The relevé number, 0 when there is none.
long scopeSpecies();

// One line of the multi-column view: {record, line text, short name or that text, cover
// number, layer (0 counts as 6)}. The line's columns are separated by tabs.
struct MultiViewRow {
    uint32_t record = 0;
    std::string line;
    std::string name;
    double cover = 0;
    int layer = 0;
};
// The species rows of the current relevé in the species table's index order.
std::vector<MultiViewRow> multiViewRows(const std::string &cListAlias, core::TCOVER &cover);

// The orders of "View_Species": by record number, by short name, by layer ascending and within
// a layer by cover descending.
enum class MultiViewOrder { Unsorted, Name, Cover };
void sortMultiView(std::vector<MultiViewRow> &rows, MultiViewOrder order);

// The model of the species browse: the rows of the scoped "abu" read at refresh.
class SpeciesModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit SpeciesModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}
    // Reads the scoped rows of "abu" again: names through the species list, covers through
    // `cover`. The species list positioned on a synonym paints its row navy.
    void refresh(core::TCOVER &cover);
    uint32_t recordAt(int row) const { return row >= 0 && size_t(row) < records_.size() ? records_[size_t(row)] : 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QColor foreground{0, 0, 0};
    QColor background{255, 255, 255};

  private:
    std::vector<std::string> headers_;
    std::vector<uint32_t> records_;
    std::vector<std::vector<QString>> cells_;
    std::vector<bool> synonym_;
};

// The species rows of the current relevé read into a fresh model (the measure of a row change).
void refreshSpeciesOnce(SpeciesModel &model, core::TCOVER &cover);

} // namespace mainwin
