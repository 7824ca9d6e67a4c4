// GLOBAL's dialogs on Qt widgets: the binding of a database to its species list, dictionary
// and map ("Define_Species_List"), the delimiter and number format of text exports
// ("Define_Format") and the ordinal cover classes ("Percentages_to_ordinal"), with the
// system beep. Start-up installs QtGlobalWindows (core::setGlobalWindows).
#pragma once

#include "core/global_ports.h"

#include <QPointer>
#include <QWidget>

namespace core::ui
{

class QtGlobalWindows : public GlobalWindows
{
  public:
    // `parent` is the window the dialogs are modal over; null until the frame exists.
    explicit QtGlobalWindows(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }

    void defineSpeciesList(const std::string &title, const std::vector<std::string> &speciesLists,
                           const std::vector<std::string> &dictionaries, const std::vector<std::string> &maps,
                           Bindings &chosen) override;
    bool redefineSpeciesList(const std::string &title, const std::vector<std::string> &speciesLists,
                             const std::vector<std::string> &dictionaries, const std::vector<std::string> &maps,
                             Bindings &chosen) override;
    bool defineFormat(int &delimiter, int &decimal) override;
    bool percToOrdinal(std::array<double, 10> &bounds) override;
    void beep(int type) override;

  private:
    // "Define_Species_List", with a "&Cancel" button when `cancellable`; false on Cancel.
    bool bindingDialog(const std::string &title, const std::vector<std::string> &speciesLists,
                       const std::vector<std::string> &dictionaries, const std::vector<std::string> &maps,
                       Bindings &chosen, bool cancellable);
    QPointer<QWidget> parent_;
};

} // namespace core::ui
