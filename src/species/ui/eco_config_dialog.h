// "Config_EcoDbase": the browse of the ecological database's settings rows, one per table
// field, where the aliases are edited and the key and calculate flags toggled.
#pragma once

#include <QDialog>

#include "species/flora.h"

class QKeyEvent;
class QTableView;

namespace species::ui
{

class EcoConfigDialog : public QDialog
{
  public:
    // Edits `rows` in place; exec() returns Accepted after Save passed aEcoOke.
    EcoConfigDialog(FLORA &flora, xbase::Array &rows, QWidget *parent = nullptr);

    // Enter, a typed character or a double click on a cell.
    void editCell(const QModelIndex &index);

    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    // Enter or a typed character on the browse; true when it edited the cell.
    bool keyPressed(QKeyEvent *key);

    FLORA &flora_;
    xbase::Array &rows_;
    QTableView *browse_ = nullptr;
    bool closing_ = false; // only the dialog's own buttons close it
};

} // namespace species::ui
