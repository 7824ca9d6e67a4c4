// The dialog "Modify_Structure32": tab 151 with the pages "Header file" and "Species file",
// each the form "Modi_Struct" (name 110, type 120, width 130, decimals 140, field list 170),
// and the buttons 150 "&Add"/"&Replace", 180 "&Edit", 190 "&Delete", 220 "&Rebuild",
// 160 "&Cancel" and 998 "&Help". The pages' state and checks live in StructPage.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/modistruct.h"

namespace database::ui
{

class QtStructureWindow : public StructureWindow
{
  public:
    explicit QtStructureWindow(QWidget *parent = nullptr) : parent_(parent) {}
    bool modify(StructureForm &form) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtStructureWindow over `parent` for the editor (start-up calls it once).
void installStructureWindow(QWidget *parent = nullptr);

} // namespace database::ui
