// The dialog "Replace_Item" of the header column's search and replace.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/replace_item.h"

namespace database::ui
{

class QtReplaceWindow : public ReplaceWindow
{
  public:
    explicit QtReplaceWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool replace(ReplaceForm &form, const std::function<bool(ReplaceForm &)> &check,
                 const std::function<std::optional<std::string>(const std::string &)> &pick,
                 const ColumnRun<ReplaceForm> &run) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtReplaceWindow over `parent` (start-up calls it once).
void installReplaceDialog(QWidget *parent = nullptr);

} // namespace database::ui
