// The dialog "Statistics": simple statistics of a header field or of the species counts.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/statistics.h"

namespace database::ui
{

class QtStatisticsWindow : public StatisticsWindow
{
  public:
    explicit QtStatisticsWindow(QWidget *parent = nullptr) : parent_(parent) {}
    void show(StatisticsForm &form) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtStatisticsWindow over `parent` (start-up calls it once).
void installStatisticsDialog(QWidget *parent = nullptr);

} // namespace database::ui
