// "Modify_EcoDbase32", the editor of the ecological database: a cell browse over "__eco" in
// species-number order (a lazy model that reads records as the view asks for them), with
// the buttons that add and delete columns, search, synchronise and close; and the
// add-column dialog "Modify_Ecodbase_Addcolumn".
#pragma once

#include <QDialog>

#include <optional>

#include "species/flora.h"

class QTableView;
class QLineEdit;
class QSpinBox;

namespace species::ui
{

class EcoTableModel;

class EcoEditDialog : public QDialog, public EcoBrowse
{
  public:
    EcoEditDialog(FLORA &flora, QWidget *parent = nullptr);

    QTableView *browse() const { return browse_; }

    // EcoBrowse
    void enableControls(bool enable) override;
    std::string columnField(int column) const override;
    void columnRemoved(const std::string &field) override;
    void columnAdded(const std::string &field) override;
    void reset() override;
    void showCurrent() override;

  private:
    // "__eco" on the record of the browse's current row.
    void toCurrentRow();

    FLORA &flora_;
    QTableView *browse_ = nullptr;
    EcoTableModel *model_ = nullptr;
};

class EcoAddColumnDialog : public QDialog
{
  public:
    EcoAddColumnDialog(const xbase::DbStruct &structure, QWidget *parent = nullptr);
    // The accepted column.
    const xbase::FieldDef &column() const { return column_; }

  private:
    const xbase::DbStruct &structure_;
    QLineEdit *name_ = nullptr;
    QSpinBox *width_ = nullptr;
    xbase::FieldDef column_;
};

} // namespace species::ui
