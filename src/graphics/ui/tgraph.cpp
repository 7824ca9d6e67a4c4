// The chart control (tgraph.h).
#include "graphics/ui/tgraph.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "core/prompt.h"
#include "graphics/paint.h"

namespace graphics::ui
{

// Holds the chart model data_ and draws it on the screen, into an image for the clipboard, or on a
// printer page. The pop-up menu writes straight into the same model, then schedules a repaint and
// tells the owner through onChanged. Callers that alter the model through data() have to call
// Display or update themselves. The background is declared opaque, so Qt does not erase it first
// and painting must cover the whole control.
TGraph::TGraph(QWidget *parent, TGraphData data) : QWidget(parent), data_(std::move(data))
{
    setObjectName("TGraph");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

void TGraph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintControl(data_, p, width(), height());
}

QImage TGraph::render() const
{
    // A new QImage holds undefined pixels, hence the white fill. The method is const, so
    // paintControl gets a copy and anything it changes in the model does not reach data_.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    TGraphData copy = data_;
    paintControl(copy, p, width(), height());
    return image;
}

void TGraph::Copy2ClipBoard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        core::prompt().alert("The clipboard is not available now!");
        return;
    }
    clipboard->clear();
    clipboard->setImage(render());
}

void TGraph::Print(QPrinter &printer, int top, int left, int width, int height)
{
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The scale is the printer's resolution against 72 dpi, times the share of the page the chart
    // takes. At 1200 dpi and half the page width, sx is 16.67 * 0.5 = 8.33. The lower limit of 1
    // prevents a division by zero.
    const double sx = (printer.logicalDpiX() / 72.0) * (double(width) / std::max(1, page.width()));
    const double sy = (printer.logicalDpiY() / 72.0) * (double(height) / std::max(1, page.height()));
    // Paint3 works on data_ itself, so the bitmap's name is taken out for the printout and put
    // back once the painter has ended; otherwise the screen would lose its background.
    const std::string bitmap = data_.cBitmap;
    data_.cBitmap.clear();
    QPainter p(&printer);
    Paint3(data_, p, {top, left, top + height, left + width}, sx, sy, true);
    p.end();
    data_.cBitmap = bitmap;
}

void TGraph::contextMenuEvent(QContextMenuEvent *event)
{
    if (data_.lPopUp) PopMenu(event->globalPos());
}

void TGraph::PopMenu(const QPoint &globalPos)
{
    auto menu = makePopMenu();
    if (onMenu) onMenu(true);
    // exec blocks until the menu closes, so the two onMenu calls enclose the whole time it is
    // open.
    menu->exec(globalPos);
    if (onMenu) onMenu(false);
}

std::unique_ptr<QMenu> TGraph::makePopMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName("PopMenu");
    auto changed = [this] {
        update();
        if (onChanged) onChanged();
    };
    // `flag` points into data_, so a choice flips the live model. The handler keeps copies of the
    // pointer and of `changed`, because it runs after this function has returned. Check marks are
    // set here only, which is why PopMenu builds a new menu each time.
    auto toggle = [&](QMenu *m, const char *text, bool *flag) {
        QAction *a = m->addAction(text);
        a->setCheckable(true);
        a->setChecked(*flag);
        QObject::connect(a, &QAction::triggered, this, [flag, changed] {
            *flag = !*flag;
            changed();
        });
    };
    TGraphData &g = data_;
    QMenu *look = menu->addMenu("&Opmaak");
    toggle(look, "&3D", &g.l3D);
    toggle(look, "&Gevuld", &g.lFill);
    toggle(look, "&Titel", &g.oTitle.lShow);
    toggle(look, "&Subtitel", &g.oSubTitle.lShow);
    if (!g.IsGTypePie()) {
        toggle(look, "&Waarden X-as", &g.oAxisX.lShow);
        toggle(look, "&Lijnen X-as", &g.oAxisX.lGrid);
        toggle(look, "&Waarden Y-as Links", &g.oAxisYL.lShow);
        toggle(look, "&Lijnen Y-as Links", &g.oAxisYL.lGrid);
        g.SetView();
        if (!g.aSeriesYR.empty()) {
            toggle(look, "&Waarden Y-as Rechts", &g.oAxisYR.lShow);
            toggle(look, "&Lijnen Y-as Rechts", &g.oAxisYR.lGrid);
        }
        toggle(look, "&Data", &g.lViewVal);
    }
    toggle(look, "&Legenda", &g.oLegend.lShow);

    QMenu *types = menu->addMenu("&Grafiektype");
    // `values` of 0 means nValues plays no part. The two pie entries share kPie and differ in
    // nValues: with kPie and 2, only "Sectoren (Rijen)" is checked. Choosing another type leaves
    // nValues as it was.
    auto choice = [&](const char *text, int type, int values = 0) {
        QAction *a = types->addAction(text);
        a->setCheckable(true);
        a->setChecked(g.nType == type && (values == 0 || g.nValues == values));
        QObject::connect(a, &QAction::triggered, this, [this, type, values, changed] {
            data_.nType = type;
            if (values) data_.nValues = values;
            changed();
        });
    };
    choice("&Staven", kBars);
    choice("&Lijnen", kLines);
    choice("&Punten", kPoints);
    choice("&Gecombineerd", kCombined);
    types->addSeparator();
    choice("Sectoren (Kolommen)", kPie, 1);
    choice("Sectoren (Rijen)", kPie, 2);
    types->addSeparator();
    choice("&XY", kXY);
    choice("&Max-Min", kMaxMin);
    choice("&Gestapeld", kStacked);
    choice("&Gestapeld (%)", kStackedPercent);
    choice("&Gebied", kArea);

    QMenu *back = menu->addMenu("&Achtergrond");
    QObject::connect(back->addAction("&Selecteer"), &QAction::triggered, this, [this] { chooseBackground(); });
    QObject::connect(back->addAction("&Verwijder"), &QAction::triggered, this, [this, changed] {
        data_.cBitmap.clear();
        changed();
    });
    return menu;
}

void TGraph::chooseBackground()
{
    const std::string file = core::prompt().openFile("Select background image", "Bitmaps|*.bmp", {});
    if (file.empty()) return;
    data_.cBitmap = file;
    update();
}

} // namespace graphics::ui
