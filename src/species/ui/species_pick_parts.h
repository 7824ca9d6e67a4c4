// Pieces the picker dialogs share: the layer box (blank opens it, a digit chooses that
// layer), a dialog that refuses to close while it holds unsaved rows, the mark bitmaps and
// the browse columns a list offers.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPixmap>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "species/ui/species_pick_browse.h"

namespace species::ui
{

class LayerBox : public QComboBox
{
  public:
    LayerBox(const std::array<std::string, 10> &names, const char *id, QWidget *parent);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A dialog whose Escape key and close box ask `mayClose` first.
class GuardedDialog : public QDialog
{
  public:
    GuardedDialog(const char *resource, const QString &title);
    std::function<bool()> mayClose;
    void reject() override;
};

// The bitmaps "On_2" (an obligatory row) and "Off_2".
QPixmap markBitmap(bool obligatory);

// The scientific name, and the common name when the list has one.
std::vector<SpeciesColumn> pickerColumns(const SPECIES &owner);

// The window the picker dialogs open over.
QWidget *pickerParent();

} // namespace species::ui
