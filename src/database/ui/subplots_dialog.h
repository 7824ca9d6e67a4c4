// The dialog "Subplot2Plot": the plot and subplot fields, average or sum, the missing value.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/subplots.h"

namespace database::ui
{

class QtSubplotsWindow : public SubplotsWindow
{
  public:
    explicit QtSubplotsWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool show(SubplotsForm &form) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtSubplotsWindow over `parent` (start-up calls it once).
void installSubplotsDialog(QWidget *parent = nullptr);

} // namespace database::ui
