// The nominal result of the ecological spectra as a table: a lazy model over the result
// rows, the legend row editable, data rows marked in the order the user marks them.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "export/spectra.h"

namespace exporting::ui
{

class ExportDialog;

class SpectraModel : public QAbstractTableModel
{
  public:
    explicit SpectraModel(SpectraTable &table, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Data rows count from 1 (row 0 is the legend).
    void toggle(size_t row);
    bool isMarked(size_t row) const;
    const std::vector<size_t> &marked() const { return marked_; }

  private:
    SpectraTable &table_;
    std::vector<size_t> marked_;
};

// "dialog_spectra" over the result, modal; its Export writes with the owner as the meter.
void showSpectraTable(SpectraTable &table, const SpectraInfo &info, ExportDialog &owner);

} // namespace exporting::ui
