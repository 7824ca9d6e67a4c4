// The dialogs of the header-column commands: "add_diversity", "_Replace_Item_Extra" and
// "Add_Species_Groups". Each collects its options, then runs the fill while it stays open,
// its meter showing the progress and its "&Cancel" stopping the run.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/header_columns.h"

namespace database::ui
{

class QtHeaderColumnWindows : public HeaderColumnWindows
{
  public:
    explicit QtHeaderColumnWindows(QWidget *parent = nullptr) : parent_(parent) {}
    bool addDiversity(DiversityForm &form, const std::function<bool(const ReleveRangeForm &)> &check,
                      const ColumnRun<DiversityForm> &run) override;
    bool addIndicators(IndicatorForm &form, const std::function<bool(const ReleveRangeForm &)> &check,
                       const ColumnRun<IndicatorForm> &run) override;
    bool addSpeciesGroups(SpeciesGroupsForm &form, const std::function<bool(const ReleveRangeForm &)> &check,
                          const ColumnRun<SpeciesGroupsForm> &run) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtHeaderColumnWindows over `parent` (start-up calls it once).
void installHeaderColumnDialogs(QWidget *parent = nullptr);

} // namespace database::ui
