// The chart control: a widget that paints its chart model on every repaint, with the
// right-click menu of display options, the clipboard copy and the printout.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "graphics/model/chart.h"

class QMenu;
class QPrinter;

namespace graphics::ui
{

class TGraph : public QWidget
{
    Q_OBJECT
public:
    explicit TGraph(QWidget *parent = nullptr, TGraphData data = TGraphData());

    TGraphData &data() { return data_; }
    const TGraphData &data() const { return data_; }
    // Rebuilds the view from the data server and repaints.
    void Display() { update(); }

    // The chart as an image of the control's size, rendered rather than grabbed.
    QImage render() const;
    void Copy2ClipBoard();
    // Draws the chart on the printer's page within the rectangle (printer pixels), fonts
    // and pens scaled for the printer, without the background bitmap.
    void Print(QPrinter &printer, int top, int left, int width, int height);

    // The pop-up menu of display options; each choice repaints.
    std::unique_ptr<QMenu> makePopMenu();
    void PopMenu(const QPoint &globalPos);

    // Runs while the pop-up menu is open (the window pauses its timer).
    std::function<void(bool open)> onMenu;
    // Runs after a choice of the menu changed the chart (the window's buttons follow it).
    std::function<void()> onChanged;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void chooseBackground();
    TGraphData data_;
};

} // namespace graphics::ui
