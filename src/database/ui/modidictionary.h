// The dialog "Modify_Dictionary" of the unfinished dictionary editor: the extended header
// fields in list 170, the edit controls of a field and its popup list, and the buttons
// Clear, Delete, Add to dictionary, Exit and Help. Nothing it does is saved.
#pragma once

#include <QDialog>

#include "database/jobs_modidictionary.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace database::ui
{

class ModiDictionaryDialog : public QDialog
{
  public:
    ModiDictionaryDialog(const ModiDictionaryForm &form, QWidget *parent = nullptr);

    // "Clear" (117): every control back to its empty value.
    void clear();

  private:
    void enableControls();

    ModiDictionaryForm form_;
    QListWidget *list_;
    QLineEdit *name_;
    QComboBox *type_;
    QSpinBox *width_;
    QSpinBox *decimals_;
    QCheckBox *zeros_;
    QCheckBox *popup_;
    QLineEdit *longDesc_;
    QLineEdit *shortDesc_;
    QComboBox *file_;
    QLineEdit *fileDesc_;
    QComboBox *sort_;
};

// Shows the dialog modally over `parent` (the frame installs it with its window).
class QtModiDictionaryWindow : public ModiDictionaryWindow
{
  public:
    explicit QtModiDictionaryWindow(QWidget *parent = nullptr) : parent_(parent) {}
    void show(const ModiDictionaryForm &form) override;

  private:
    QWidget *parent_;
};

} // namespace database::ui
