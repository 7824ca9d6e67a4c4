// The dialogs of the database commands: "CreateNew32", "Modify_Attributes", "View_Attributes",
// "Rename_database32", "CopyFrom32", "Renumber_Releves" and "Search_releve", and the two-list
// selection of the header form. Each accepting button hands the dialog's values to the
// command's check and closes the dialog only when the check passes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/dbcommands.h"

namespace database::ui
{

class QtCommandWindows : public CommandWindows
{
  public:
    explicit QtCommandWindows(QWidget *parent = nullptr) : parent_(parent) {}
    bool createNew(CreateForm &form, const std::function<bool(const CreateForm &)> &accept) override;
    bool modifyAttributes(AttributesForm &form) override;
    void viewAttributes(const std::vector<RangeRow> &rows) override;
    bool target(bool copy, TargetForm &form, const std::function<bool(const TargetForm &)> &accept) override;
    bool renumber(RenumberForm &form, const std::function<bool(const RenumberForm &)> &accept) override;
    bool search(SearchForm &form) override;
    std::optional<std::vector<std::string>> multiSelect(const std::vector<std::string> &available,
                                                        const std::vector<std::string> &selected,
                                                        const std::string &title, bool defaultAllowed) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtCommandWindows over `parent` for the commands (start-up calls it once).
void installCommandWindows(QWidget *parent = nullptr);

} // namespace database::ui
