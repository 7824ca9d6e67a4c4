// The Qt forms of table entry: "Add_Table_Dialog", which asks for the count of relevés, the
// cover scale and whether to copy the last table's species list, and the table window
// ("Add_Table_Big" or "Add_Table_Small"): a grid of one row per species and one column per
// relevé over the work table, with its buttons.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "mainwin/browse_window.h"
#include "mainwin/table_entry.h"

class QPushButton;

namespace mainwin
{

// The rows of the work table in its shown order: the species name, the cover columns and the
// name again. Read whole on reload (a table holds a few hundred species at most).
class TableEntryModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit TableEntryModel(TableEntry &session, QObject *parent = nullptr);

    // Reads the rows again.
    void reload();
    // The record of a row (0 past the rows) and the row of a record (-1 when not shown).
    uint32_t recordOf(int row) const;
    int rowOf(uint32_t record) const;
    bool isNameColumn(int column) const { return column == 0 || column == lastColumn(); }
    int lastColumn() const { return session_.nCols + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

  private:
    struct Row {
        uint32_t record = 0;
        QString name;
        std::vector<QString> cells;
    };
    TableEntry &session_;
    std::vector<Row> rows_;
};

// The grid 105: typing on a name column searches the names (the typed text in capitals,
// growing while the cursor stays where the search put it); typing on a cover cell edits it.
class TableEntryGrid : public FrozenTableView
{
    Q_OBJECT
  public:
    TableEntryGrid(TableEntry &session, TableEntryModel &model, QWidget *parent = nullptr);
    // The text the search is running on ("" when none).
    const QString &searchText() const { return search_; }
    // Puts the cursor on a cell (row in the shown order, relevé column from 1) or, for
    // column 0, on the row's name.
    void goToCell(int row, int column);

  protected:
    void keyboardSearch(const QString &search) override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

  private:
    TableEntry &session_;
    TableEntryModel &model_;
    QString search_;
    bool searching_ = false;
};

// The table window. It closes only through its buttons.
class TableEntryDialog : public QDialog
{
    Q_OBJECT
  public:
    TableEntryDialog(TableEntry &session, QWidget *parent = nullptr);

    TableEntryGrid *grid() const { return grid_; }
    TableEntryModel *model() const { return model_; }

  public slots:
    void reject() override {} // neither Escape nor the title bar closes it

  private:
    QPushButton *button(const char *id, const QString &caption, const QString &tip = {});
    // After a change of the rows: reload, the cursor on the current record of "tab", and the
    // buttons that need rows.
    void rowsChanged();
    void sortClicked();
    void closeWith(bool closes);

    TableEntry &session_;
    TableEntryModel *model_;
    TableEntryGrid *grid_;
    QPushButton *sort_ = nullptr;
    QPushButton *edit_ = nullptr;
    std::vector<QPushButton *> needRows_;
};

// The installed forms of table entry.
class TableEntryDialogs : public TableEntryWindows
{
  public:
    explicit TableEntryDialogs(QWidget *parent = nullptr) : parent_(parent) {}
    std::optional<AddTableChoice> addTable(const std::vector<CoverScaleName> &scales, bool copyEnabled) override;
    void table(TableEntry &session) override;

  private:
    QWidget *parent_;
};

// Installs the forms with the frame as their parent; null uninstalls them.
void installTableEntryDialogs(QWidget *parent);

} // namespace mainwin
