// The time-series table window ("Time series analysis"): the species-by-relevé table with
// marks, sorting on a heading, the analyses of the current row and the table's export.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <string>

#include "analysis/time_series.h"
#include "analysis/time_series_table.h"

class QTableView;

namespace analysis::ui
{

class SeriesTableModel : public QAbstractTableModel
{
  public:
    SeriesTableModel(SeriesTable &table, std::string sortName, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The headings from the name column on, as the export writes them.
    std::vector<std::string> headings() const;
    std::string cell(int row, int column) const;
    void toggle(int row);
    void sortOn(int column);

  private:
    SeriesTable &table_;
    std::string sortName_;
};

class TimeSeriesWindow : public QWidget
{
  public:
    TimeSeriesWindow(SeriesTable table, std::string sortName, QWidget *parent = nullptr);
    SeriesTable &table() { return table_; }
    QTableView *browse() const { return browse_; }
    // AnalyseDlg for the current row, then the analysis.
    void analyseRow();
    // Writes the table as the user names it (spreadsheet or semicolon text).
    bool Write2File();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    SeriesTable table_;
    std::string sortName_;
    SeriesTableModel *model_ = nullptr;
    QTableView *browse_ = nullptr;
};

// Where the window goes: the frame puts it in its client area; without, it is shown alone.
using SeriesWindowPlacer = std::function<void(QWidget *window)>;
void setSeriesWindowPlacer(SeriesWindowPlacer placer);

// TANALYSE: builds the table of the browse's relevés and shows its window; null after the
// message when the browse shows too many or too few relevés.
TimeSeriesWindow *ShowTable(const SeriesBrowse &browse);

} // namespace analysis::ui
