// The dialog "Merge_Releves": whether the layers stay apart in the combined relevé.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/merge.h"

namespace database::ui
{

class QtMergeWindow : public MergeWindow
{
  public:
    explicit QtMergeWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool show(const std::string &caption, bool &preserve) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtMergeWindow over `parent` (start-up calls it once).
void installMergeDialog(QWidget *parent = nullptr);

} // namespace database::ui
