// The dialogs "Renumber_Species_OneDbf" and "Renumber_Species_ManyDbf" of replacing species.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/replace_species.h"

namespace database::ui
{

class QtReplaceSpeciesWindow : public ReplaceSpeciesWindow
{
  public:
    explicit QtReplaceSpeciesWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool show(ReplaceSpeciesForm &form,
              const std::function<bool(const ReplaceSpeciesForm &)> &accept) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtReplaceSpeciesWindow over `parent` (start-up calls it once).
void installReplaceSpeciesDialog(QWidget *parent = nullptr);

} // namespace database::ui
