// The chart window (gra_wnd.h).
#include "graphics/ui/gra_wnd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/bar_button.h"
#include "graphics/ui/chart_icons.h"
#include "graphics/ui/print.h"
#include "graphics/ui/tgraph.h"

namespace graphics::ui
{

// Holds one chart and the tool bar that changes it. The constructor makes the graph, the caller
// fills in its options through data, and Activate then builds the bar and shows the window.
// Buttons and keys end in act, which changes the graph data, asks for a repaint and sets the
// buttons again from the data, so the data alone decides what looks pressed. The window deletes
// itself on closing, so a pointer to it must not be used after that.
GraWnd::GraWnd(int nTop, int nLeft, int nBottom, int nRight, const std::string &cCaption, GraServer data,
               bool lPixel, QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName("GraWnd");
    setAttribute(Qt::WA_DeleteOnClose);
    // Without lPixel the position is given in text cells of 8 by 16 pixels: 1, 1, 35, 100 becomes
    // top 16, left 8, bottom 560 and right 800, a window of 792 by 544.
    if (!lPixel) nTop *= 16, nBottom *= 16, nLeft *= 8, nRight *= 8;
    setWindowTitle(core::ui::fromAnsi(cCaption));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(212, 208, 200));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    oGraph = new TGraph(this, TGraphData(std::move(data), cCaption));
    layout->addWidget(oGraph, 1);
    oGraph->onMenu = [this](bool open) {
        if (!oTimer.isActive() && !open) return;
        open ? oTimer.stop() : oTimer.start();
    };
    // Changes made inside the graph itself, outside act, reach the buttons this way.
    oGraph->onChanged = [this] { SETBUTTONS(); };
    setGeometry(nLeft, nTop, nRight - nLeft, nBottom - nTop);
    oTimer.setInterval(30000);
}

TGraphData &GraWnd::data() { return oGraph->data(); }

// Meant to be called once for a window, since each call would add another bar and another set of
// entries to pressed_. Index 0 puts the bar above the chart.
void GraWnd::Activate(const std::vector<std::string> &tabs)
{
    oBar = ToolBar(tabs);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, oBar);
    SETBUTTONS();
    show();
}

QToolButton *GraWnd::button(const char *bitmap, const char *tip, std::function<void()> action, bool group)
{
    // oBar must already be set, which is why ToolBar assigns the member before it makes its first
    // button.
    QToolButton *b = core::ui::addBarButton(*oBar, bitmap, tip, std::move(action), group, 25);
    const QIcon icon = chartIcon(bitmap);
    // An empty icon is not set, so the button keeps what addBarButton gave it.
    if (!icon.isNull()) b->setIcon(icon);
    return b;
}

QToolBar *GraWnd::ToolBar(const std::vector<std::string> &tabs)
{
    oBar = new QToolBar(this);
    oBar->setObjectName("ToolBar");
    oBar->setIconSize(QSize(20, 20));
    oBar->setFixedHeight(25);
    oBar->setMovable(false);
    oBar->setContentsMargins(0, 0, 0, 0);
    // The menu opens at the chart's first row and column.
    button("Menu", "Menu", [this] { oGraph->PopMenu(oGraph->mapToGlobal(QPoint(8, 16))); }, false);
    button("Copy", "Klembord", [this] { oGraph->Copy2ClipBoard(); }, true);
    auto typeButton = [&](const char *bitmap, const char *tip, std::function<void()> action, bool group,
                          std::function<bool()> isPressed) {
        QToolButton *b = button(bitmap, tip, std::move(action), group);
        // Qt flips a checkable button on each click by itself. Clicking "Bars" on a bar chart
        // would release it, were it not that act calls SETBUTTONS afterwards.
        b->setCheckable(true);
        pressed_.push_back({b, std::move(isPressed)});
        return b;
    };
    TGraphData &g = data();
    typeButton("Bars", "Staven", [this] { GTypeBar(); }, true, [&g] { return g.nType == kBars; });
    typeButton("Lines", "Lijnen", [this] { GTypeLine(); }, false, [&g] { return g.nType == kLines; });
    typeButton("Points", "Punten", [this] { GTypePoint(); }, false, [&g] { return g.nType == kPoints; });
    QToolButton *pie = typeButton("Pie", "Sectoren", [this] { GPiePeriod(); }, false, [&g] { return g.nType == kPie; });
    auto *pieMenu = new QMenu(pie);
    pieMenu->setObjectName("PieMenu");
    QObject::connect(pieMenu->addAction("Sectoren"), &QAction::triggered, this, [this] { GPiePeriod(); });
    QObject::connect(pieMenu->addAction("Series"), &QAction::triggered, this, [this] { GPieSerie(); });
    pie->setMenu(pieMenu);
    // The button itself does the same as the first menu entry; the arrow beside it opens the menu,
    // and the extra width makes room for that arrow.
    pie->setPopupMode(QToolButton::MenuButtonPopup);
    pie->setFixedSize(37, 25);
    typeButton("3D", "3D-opmaak", [this] { Effect3D(); }, true, [&g] { return g.l3D; });
    typeButton("undo", "XY-as omdraaien", [this] { AxisInv(); }, false, [&g] { return g.lAxisInv; });
    typeButton("yGrid", "Grid X-as", [this] { act([](TGraphData &d) { d.oAxisX.lGrid = !d.oAxisX.lGrid; }); }, true,
               [&g] { return g.oAxisX.lGrid; });
    typeButton("xGrid", "Grid Y-as", [this] { act([](TGraphData &d) { d.oAxisYL.lGrid = !d.oAxisYL.lGrid; }); },
               false, [&g] { return g.oAxisYL.lGrid; });
    button("_closedoor", "Venster sluiten", [this] { close(); }, true);
    if (!tabs.empty()) {
        oMethod = new QComboBox(oBar);
        oMethod->setObjectName("oMethod");
        for (const std::string &t : tabs) oMethod->addItem(core::ui::fromAnsi(t));
        QFont font("Liberation Sans");
        font.setPixelSize(12);
        oMethod->setFont(font);
        oMethod->setFixedWidth(250);
        // The first entry is chosen before the signal is connected, so building the bar does not
        // call bMethod.
        oMethod->setCurrentIndex(0);
        oBar->addSeparator();
        oBar->addWidget(oMethod);
        QObject::connect(oMethod, &QComboBox::currentIndexChanged, this, [this](int i) {
            // bMethod is looked up at the moment of choosing, so it may be set after the bar is
            // built. It runs before the repaint is asked for, which then shows its changes.
            if (bMethod) bMethod(i);
            oGraph->update();
        });
    }
    return oBar;
}

void GraWnd::SETBUTTONS()
{
    for (auto &[b, isPressed] : pressed_) b->setChecked(isPressed());
}

void GraWnd::act(const std::function<void(TGraphData &)> &change)
{
    change(data());
    // update just queues a repaint, and the view is rebuilt when that paint runs.
    oGraph->update();
    SETBUTTONS();
}

void GraWnd::Effect3D() { act([](TGraphData &d) { d.l3D = !d.l3D; }); }
void GraWnd::EffectFill() { act([](TGraphData &d) { d.lFill = !d.lFill; }); }
void GraWnd::Rotate() { act([](TGraphData &d) { d.lRotate = !d.lRotate; }); }
void GraWnd::AxisInv() { act([](TGraphData &d) { d.lAxisInv = !d.lAxisInv; }); }
void GraWnd::GTypeBar() { act([](TGraphData &d) { d.GTypeBar(); }); }
void GraWnd::GTypeLine() { act([](TGraphData &d) { d.GTypeLine(); }); }
void GraWnd::GTypePoint() { act([](TGraphData &d) { d.GTypePoint(); }); }
void GraWnd::GTypeAll() { act([](TGraphData &d) { d.GTypeAll(); }); }
void GraWnd::GPieSerie() { act([](TGraphData &d) { d.GPieSerie(); }); }
void GraWnd::GPiePeriod() { act([](TGraphData &d) { d.GPiePeriod(); }); }
void GraWnd::GoTop() { act([](TGraphData &d) { d.GoTop(); }); }
void GraWnd::GoBottom() { act([](TGraphData &d) { d.GoBottom(); }); }
void GraWnd::PageUp() { act([](TGraphData &d) { d.PageUp(); }); }
void GraWnd::PageDown() { act([](TGraphData &d) { d.PageDown(); }); }
void GraWnd::UpdateView() { oGraph->update(); }

// Takes the key numbers that keyPressEvent hands over: 36 for Home, 33 and 34 for Page Up and Page
// Down, 35 for End. Other numbers do nothing.
void GraWnd::KeyDown(int nKey)
{
    switch (nKey) {
    case 36:
        GoTop();
        break;
    case 33:
        PageUp();
        break;
    case 34:
        PageDown();
        break;
    case 35:
        GoBottom();
        break;
    default:
        break;
    }
}

void GraWnd::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Home:
        return KeyDown(36);
    case Qt::Key_PageUp:
        return KeyDown(33);
    case Qt::Key_PageDown:
        return KeyDown(34);
    case Qt::Key_End:
        return KeyDown(35);
    default:
        // Keys not used here go to the base class, which leaves them to the parent widget.
        QWidget::keyPressEvent(event);
    }
}

void GraWnd::closeEvent(QCloseEvent *event)
{
    // A widget can get more than one close event; the flag makes onClose run once. It runs while
    // the graph still exists, so the handler can read the data, as the saving of settings does.
    if (!closed_) {
        closed_ = true;
        oTimer.stop();
        if (onClose) onClose(*this);
    }
    event->accept();
}

bool GraWnd::GetPrtCoors()
{
    const bool running = oTimer.isActive();
    // The timer rests while the print dialog is open and is started again only if it was running
    // before.
    if (running) oTimer.stop();
    const bool printed = pageSetupAndPrint(*oGraph, this);
    if (running) oTimer.start();
    return printed;
}

} // namespace graphics::ui
