// The dialog "Import_Specieslist" that maps the fields of a dBase table onto a new species
// list, and the command that asks for the table, shows the dialog and runs the import.
#pragma once

#include <QDialog>

#include <string>

#include "core/prompt.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace species
{

class FLORA;

// The whole command: the manager only; asks for the source table, opens it as "sou", shows
// the dialog, and after an import that created the list runs Scan under "Finishing...".
void ImportDlg(FLORA &flora);

// Fills the combo box with the field names of the source open as "sou", the first one
// selected.
void POPULATECOMBO(QComboBox &combo);

namespace ui
{

// The dialog over the source open as "sou". Its progress bar (28) and status text (1010)
// are the import's progress display.
class ImportDialog : public QDialog, public core::Progress
{
  public:
    ImportDialog(FLORA &flora, const std::string &sourceFile, QWidget *parent = nullptr);

    // True once the import ran and created the list.
    bool imported() const { return imported_; }

    void setTotal(long long total) override;
    void set(long long position) override;
    void setText(const std::string &text) override;
    bool cancelled() override { return false; }

  private:
    // One optional field: its check box and the combo box of source fields it enables.
    struct Optional {
        QCheckBox *box = nullptr;
        QComboBox *combo = nullptr;
    };
    Optional optional(const char *boxId, const QString &caption, const char *comboId);
    int chosen(const Optional &o) const;
    void runImport();

    FLORA &flora_;
    std::string sourceFile_;
    QLineEdit *name_ = nullptr;
    Optional synonyms_, numbers_, codes_, common_;
    QComboBox *names_ = nullptr;
    QCheckBox *genus_ = nullptr;
    QCheckBox *author_ = nullptr;
    QCheckBox *protect_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *status_ = nullptr;
    long long total_ = 0;
    bool imported_ = false;
};

} // namespace ui
} // namespace species
