// The dictionary chooser the main window's tool bar carries, and the pick list of "Delete a
// dictionary". Choosing an item makes that dictionary current (GLOBAL::SetDict); the
// dictionary code fills and selects the chooser through core::DictChooser.
#pragma once

#include "core/dictionary.h"

#include <QComboBox>
#include <QPointer>

namespace core::ui
{

class DictChooserBox : public QComboBox, public DictChooser
{
    Q_OBJECT
  public:
    explicit DictChooserBox(QWidget *parent = nullptr);

    void setDictionaries(const std::vector<std::string> &names) override;
    void select(const std::string &name) override;
    void remove(const std::string &name) override;

    // The dictionary an item stands for: "" for "Default dictionary".
    std::string dictionaryAt(int index) const;

    // The box is enabled while the tool bar is, no database is open (the open database
    // decides the dictionary) and it holds more than one item.
    void setBarEnabled(bool enabled);
    void setDatabaseOpen(bool open);

  private:
    void chosen(int index);
    void updateEnabled();

    std::vector<std::string> names_; // the items after "Default dictionary", as given
    bool barEnabled_ = true;
    bool databaseOpen_ = false;
};

// The pick list of DeleteDictionary ("Delete a dictionary" with "&Delete"). Start-up installs
// it (core::setDictWindows).
class QtDictWindows : public DictWindows
{
  public:
    explicit QtDictWindows(QWidget *parent = nullptr) : parent_(parent) {}
    std::optional<std::string> pickDictionary(const std::vector<std::string> &names) override;

  private:
    QPointer<QWidget> parent_;
};

} // namespace core::ui
