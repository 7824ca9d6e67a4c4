// The record form of the species-list editor: one dialog class that shows the controls of
// "Species_Form_Southafr32", "Species_Form_Basic32", "Species_Form_Plus32" or
// "Species_Form_General_Int32", chosen by the list's fields; its objectName is that name.
// Save checks the form and stores it through the editor; the dialog closes only when the
// record was stored.
#pragma once

#include <QDialog>

#include "species/species_edit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace species::ui
{

class SpeciesFormDialog : public QDialog
{
    Q_OBJECT
  public:
    SpeciesFormDialog(SpeciesEditor &editor, SpeciesForm &form, QWidget *parent = nullptr);

    // The letter code of edit 102 without the dash its picture shows.
    static std::string codeOf(const QString &shown, int width);
    // The letter code as edit 102 shows it (the dash after the genus part).
    static QString shownCode(const std::string &code, int width);

  private:
    // Reads the controls into the form; false (after a message) for a character that has no
    // ANSI byte.
    bool collect();
    void save();
    void checkCode();
    void leaveShortName();
    void updateSave();

    SpeciesEditor &editor_;
    SpeciesForm &form_;
    QCheckBox *synonym_ = nullptr;
    QLineEdit *number_ = nullptr;
    QLineEdit *valid_ = nullptr;
    QLineEdit *code_ = nullptr;
    QLineEdit *short_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *native_ = nullptr;
    QLineEdit *author_ = nullptr;
    QLineEdit *genus_ = nullptr;
    QLineEdit *species_ = nullptr;
    QPushButton *save_ = nullptr;
    QString checkedCode_; // the code last checked, so leaving twice asks once
};

} // namespace species::ui
