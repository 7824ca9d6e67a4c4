// The selection window "Selected releves": an MDI child with a bar of five buttons, the
// browse of the selection table (alias "sel") and a message bar with the prompt "Selected
// releves" and the item "Rec: <key number>/<key count>". The user cannot close it while the
// selection table is open; it closes with the table at shut-down.
#pragma once

#include <QAbstractTableModel>
#include <QMdiSubWindow>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QTableView;
class QToolButton;

namespace mainwin
{

class SELECTION;

// The entries of "sel" in its controlling order, read on demand. The record numbers in
// that order are gathered when the model is reset (4 bytes an entry); a row's fields are
// read by going to its record and back, so the area's current entry stays where it was.
class SelectionModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void reload(bool attached);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The row of a record, -1 when it has none; the record of a row, 0 when none.
    int rowOf(uint32_t recno) const;
    uint32_t recordOf(int row) const;

  private:
    std::vector<uint32_t> records_;
    bool area_ = false;
};

class SelectionWindow : public QMdiSubWindow
{
    Q_OBJECT
  public:
    explicit SelectionWindow(SELECTION &owner, QWidget *parent = nullptr);

    // The browse shows the table "sel" again / lets go of it (the window may then close).
    void attach();
    void detach();
    // RefreshDbf: the browse is reset unless `reset` is false; the title and item follow.
    void refresh(bool reset = true);
    void setDistributionMap(std::function<void()> command);

    QTableView *browse() const { return view_; }
    QString itemText() const;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void updateItem();
    void placeCursor();
    void rowChanged(int row);

    SELECTION &owner_;
    SelectionModel *model_;
    QTableView *view_;
    QLabel *item_;
    QToolButton *map_;
    std::function<void()> mapCommand_;
    bool attached_ = false;
    bool placing_ = false;
};

} // namespace mainwin
