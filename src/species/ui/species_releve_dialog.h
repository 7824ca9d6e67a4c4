// "Species_Releve_4", the species-and-cover entry of one relevé, and "remarks", the remarks
// of the relevé. The dialog only routes keys and clicks to the entry model (and the list's
// incremental search) and shows them; SPECIES::Releve and SPECIES::Remarks open them.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace species
{
class SPECIES;
class SpeciesEntryModel;
} // namespace species

namespace species::ui
{

class SpeciesListView;

// The chosen rows (control 102): "Species name", "Layer" (the layer's suffix), "Cover".
class EntryRowsModel : public QAbstractTableModel
{
  public:
    EntryRowsModel(const SpeciesEntryModel &entry, QObject *parent) : QAbstractTableModel(parent), entry_(entry) {}
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void refresh();

  private:
    const SpeciesEntryModel &entry_;
};

class ReleveDialog : public QDialog
{
  public:
    ReleveDialog(SPECIES &species, SpeciesEntryModel &entry, long releve, QWidget *parent = nullptr);

    // True after Save, or Cancel answered with "Save changings ?" yes.
    bool saved() const { return saved_; }

    // A key pressed in the rows browse or the row buttons (its search code): the search
    // starts afresh with it, and a letter moves the focus to the species list.
    void rowsKey(int code);

    void reject() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void build();
    void addRow();
    void modifyRow();
    void undo();
    void removeRow();
    void save();
    void cancel();
    void showFields();
    bool readFields();
    void refreshList();
    void refreshRows(int current = -1);
    void updateButtons();
    void focusAfterSearch();
    void searchEnded();
    bool coverRule();
    void showCover();
    int currentRow() const;

    SPECIES &s_;
    SpeciesEntryModel &entry_;
    EntryRowsModel *rowsModel_ = nullptr;
    SpeciesListView *list_ = nullptr;
    QTableView *rows_ = nullptr;
    QLabel *sayKey_ = nullptr;
    QLabel *info_ = nullptr;
    QLabel *count_ = nullptr;
    QComboBox *layer_ = nullptr;
    QLineEdit *cover_ = nullptr;
    std::vector<QLineEdit *> extras_;
    QPushButton *add_ = nullptr;
    QPushButton *modify_ = nullptr;
    QPushButton *undo_ = nullptr;
    QPushButton *remove_ = nullptr;
    bool saved_ = false;
};

// "remarks": the relevé's remarks; "&OK" stores a changed text (SPECIES::RemarksSave) and
// closes, and stays open with the text when the tables will not lock.
class RemarksDialog : public QDialog
{
  public:
    RemarksDialog(SPECIES &species, QWidget *parent = nullptr);

  private:
    void ok();

    SPECIES &s_;
    QPlainTextEdit *text_ = nullptr;
    std::string shown_;
};

} // namespace species::ui
