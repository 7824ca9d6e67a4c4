// The distribution-map window ("Show_Map") and its print dialog ("Print_Distribution_Map"):
// the map drawn once into a recorded picture, shown at magnification 1 with the position
// under the mouse, and printed on the default printer or saved as an SVG or PDF file at the
// chosen magnification.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

#include "graphics/map/distribution_map.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace graphics::ui
{

// DRAWMAP: the current relevé's map (with a number) or the selection's.
void DRAWMAP(std::optional<long> nReleve = std::nullopt);

// The printer set-up before printing: true to print. The default takes the default printer
// as it is; tests point the printer at a PDF file instead. Returns the previous one.
using PrintSetup = std::function<bool(QPrinter &printer)>;
PrintSetup setPrintSetup(PrintSetup setup);

class MapWindow : public QDialog
{
    Q_OBJECT
  public:
    MapWindow(MapData data, bool selection, QWidget *parent = nullptr);
    const MapData &data() const { return data_; }

  private:
    MapData data_;
    QLabel *position_ = nullptr;
    void print();
    friend class MapCanvas;
};

// PRINTMAP: the print dialog, then the map to the printer or a file. True when printed or saved.
bool PRINTMAP(QWidget *parent, const MapData &data);

} // namespace graphics::ui
