// The Qt form of the dialog "Delete_Releves" (DeleteWindow).
#pragma once

#include <functional>
#include <vector>

#include "mainwin/browse_delete.h"

class QWidget;

namespace mainwin
{

class DeleteDialog : public DeleteWindow
{
  public:
    explicit DeleteDialog(QWidget *parent = nullptr);
    bool run(DeleteForm &form) override;

    // The editors behind "Define &range" and "Define &list" (ITEM_RANGE and ITEM_LIST with
    // the picture "@ 999999"); tests put in their own.
    std::function<core::ReleveRange(const core::ReleveRange &)> editRange;
    std::function<std::vector<long>(const std::vector<long> &)> editList;

  private:
    QWidget *parent_;
};

} // namespace mainwin
