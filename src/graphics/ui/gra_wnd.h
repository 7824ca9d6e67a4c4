// The chart window: one chart control in a top-level window of its own, under a tool bar
// of chart types, 3D, axis swap, grids, copy and close, with an optional combo box the
// caller fills (the time-series analysis picks its indicator there).
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "graphics/model/chart.h"

class QComboBox;
class QToolBar;
class QToolButton;

namespace graphics::ui
{

class TGraph;

class GraWnd : public QWidget
{
    Q_OBJECT
public:
    // Rows count 16 pixels and columns 8 unless the position is given in pixels.
    GraWnd(int nTop, int nLeft, int nBottom, int nRight, const std::string &cCaption, GraServer data,
           bool lPixel = false, QWidget *parent = nullptr);

    TGraph *oGraph = nullptr;
    QComboBox *oMethod = nullptr;
    std::function<void(int index)> bMethod;
    // Runs when the window closes (the callers write [Graphs] back).
    std::function<void(GraWnd &)> onClose;
    QTimer oTimer;
    QToolBar *oBar = nullptr;

    TGraphData &data();
    // Builds the tool bar (with the combo box of the tabs when there are any) and shows.
    void Activate(const std::vector<std::string> &tabs = {});

    void Effect3D();
    void EffectFill();
    void Rotate();
    void AxisInv();
    void GTypeBar();
    void GTypeLine();
    void GTypePoint();
    void GTypeAll();
    void GPieSerie();
    void GPiePeriod();
    void GoTop();
    void GoBottom();
    void PageUp();
    void PageDown();
    void UpdateView();
    // Home (36), Page Up (33), Page Down (34), End (35); other keys are ignored.
    void KeyDown(int nKey);
    // The page set-up; accepting prints. False when cancelled.
    bool GetPrtCoors();
    // The buttons show the chart's state.
    void SETBUTTONS();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBar *ToolBar(const std::vector<std::string> &tabs);
    QToolButton *button(const char *bitmap, const char *tip, std::function<void()> action, bool group);
    void act(const std::function<void(TGraphData &)> &change);
    std::vector<std::pair<QToolButton *, std::function<bool()>>> pressed_;
    bool closed_ = false;
};

} // namespace graphics::ui
