// The distribution-map window and its print dialog.
#include "graphics/map/ui/map_window.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/access.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/ui/help_topic.h"
#include "platform/profile_file.h"
#include "xbase/runtime.h"

namespace graphics::ui
{

namespace
{

// Keeps the process-wide hook in a function-local static and hands it out by reference, so
// setPrintSetup can replace it and printMap can call it. It starts empty, and printMap goes
// straight on to printing when it is.
PrintSetup &printSetup()
{
    static PrintSetup setup;
    return setup;
}

// The map at magnification 1, played from its recording; the mouse shows the position.
class Canvas : public QWidget
{
  public:
    // Records the picture once, so repaints only replay it. The data is held by reference for the
    // mouse handler, so the caller's MapData must outlive the canvas's use; MapWindow passes its
    // own member.
    Canvas(const MapData &data, QLabel *position, QWidget *parent)
        : QWidget(parent), data_(data), picture_(recordMap(data, 1)), position_(position)
    {
        setObjectName("map");
        // Without tracking, Qt sends move events only while a mouse button is held down.
        setMouseTracking(true);
        // A map of 120 x 300 becomes 200 x 320: 20 is added each way, then the floor of 200 x 150
        // applies. MapWindow repeats this sum for the scroll area, so the two must change
        // together.
        setMinimumSize((mapExtent(data, 1) + QSize(20, 20)).expandedTo(QSize(200, 150)));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        playMap(painter, picture_);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The vertical coordinate goes first. An empty result leaves the last position on the
        // label.
        const QString text = positionText(data_.kind, e->pos().y(), e->pos().x());
        if (!text.isEmpty()) position_->setText(text);
    }

  private:
    const MapData &data_;
    QPicture picture_;
    QLabel *position_;
};

QPushButton *button(QWidget *parent, const char *id, const char *caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(id);
    return b;
}

// Falls back to 5 when there is no access object, no profile file name, or a stored value that
// does not read as a positive number.
double savedMagnification()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cIniFile.empty()) return 5;
    const double m =
        xbase::Val(platform::getProfileString(access->cIniFile, "Distribution_Map", "Magnification", "5"))
            .value;
    return m > 0 ? m : 5;
}

// Whole values are written without decimals and others with one, so 5 is stored as "5" and 2.5 as
// "2.5". Does nothing without a profile file name.
void saveMagnification(double m)
{
    if (const core::ACCESS *access = core::OACCESS(); access && !access->cIniFile.empty())
        platform::writeProfileString(access->cIniFile, "Distribution_Map", "Magnification",
                                     xbase::LTrim(xbase::Str(m, 10, std::round(m) == m ? 0 : 1)));
}

// Steps of 0.5; a step down stops at 0.5, while a typed smaller value stays allowed.
class MagnificationBox : public QDoubleSpinBox
{
  public:
    using QDoubleSpinBox::QDoubleSpinBox;
    void stepBy(int steps) override
    {
        // The test is on the value before the step: 1.0 goes down to 0.5, and the next step down
        // is ignored.
        if (steps < 0 && value() <= 0.5) return;
        QDoubleSpinBox::stepBy(steps);
    }
};

bool printMap(const MapData &data, double m)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(600);
    printer.setDocName("Distribution map");
    // The hook runs after the defaults above, so it can override them, and before the painter
    // begins, when the output can still be redirected. A refusal returns false without a message.
    if (printSetup() && !printSetup()(printer)) return false;
    QPainter painter;
    if (!painter.begin(&printer)) {
        core::prompt().alert("Unable to print the distribution map: no printer is available");
        return false;
    }
    playMap(painter, recordMap(data, m));
    return painter.end();
}

} // namespace

// Returns the hook that was in force, so a caller can put it back later by passing it in again.
PrintSetup setPrintSetup(PrintSetup setup)
{
    PrintSetup old = std::move(printSetup());
    printSetup() = std::move(setup);
    return old;
}

MapWindow::MapWindow(MapData data, bool selection, QWidget *parent) : QDialog(parent), data_(std::move(data))
{
    setObjectName("Show_Map");
    setWindowTitle(QString("Distribution map of ") + (selection ? "selected releves" : "current releve"));
    setModal(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    position_ = new QLabel(this);
    position_->setObjectName("1010");
    QPalette navy = position_->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    position_->setPalette(navy);
    position_->setMinimumHeight(2 * position_->fontMetrics().height());
    auto *scroll = new QScrollArea(this);
    // The canvas keeps both the label pointer and a reference to data_, so the label must exist by
    // now, and the member must be passed because the constructor's parameter has been moved from.
    scroll->setWidget(new Canvas(data_, position_, scroll));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    const QSize extent = (mapExtent(data_, 1) + QSize(20, 20)).expandedTo(QSize(200, 150));
    // Large maps are capped and scrolled: a padded size of 1520 x 420 gives a minimum of 1004 x
    // 424.
    scroll->setMinimumSize(extent.boundedTo(QSize(1000, 700)) + QSize(4, 4));
    layout->addWidget(scroll, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(position_, 1);
    QPushButton *printButton = button(this, "103", "&Print");
    QPushButton *close = button(this, "2", "&Close");
    row->addWidget(printButton);
    row->addWidget(close);
    layout->addLayout(row);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A map other than the four has nothing to print.
    printButton->setEnabled(data_.kind != MapKind::None);
    connect(printButton, &QPushButton::clicked, this, [this] { print(); });
}

void MapWindow::print()
{
    PRINTMAP(this, data_);
    // The window closes whatever the print did.
    accept();
}

// Runs the dialog modally, then prints or saves. The handlers capture locals by reference, which
// holds because the dialog lives and ends inside this call. Cancelling returns false and stores
// nothing.
bool PRINTMAP(QWidget *parent, const MapData &data)
{
    QDialog d(parent);
    d.setObjectName("Print_Distribution_Map");
    d.setWindowTitle("Print a distribution map");
    auto *layout = new QVBoxLayout(&d);
    auto *magRow = new QHBoxLayout;
    magRow->addWidget(new QLabel("Magnification", &d));
    auto *mag = new MagnificationBox(&d);
    mag->setObjectName("101");
    mag->setDecimals(1);
    // The range admits 0, so the OK handler has to reject it and keep the dialog open.
    mag->setRange(0, 99.9);
    mag->setSingleStep(0.5);
    mag->setValue(savedMagnification());
    magRow->addWidget(mag);
    layout->addLayout(magRow);
    auto *group = new QGroupBox("Send to...", &d);
    auto *groupLayout = new QVBoxLayout(group);
    auto *printer = new QRadioButton("Printer", group);
    printer->setObjectName("102");
    auto *file = new QRadioButton("SVG or PDF file", group);
    file->setObjectName("103");
    printer->setChecked(true);
    groupLayout->addWidget(printer);
    groupLayout->addWidget(file);
    layout->addWidget(group);
    auto *chosen = new QLabel(&d);
    chosen->setObjectName("1010");
    layout->addWidget(chosen);
    // Empty means no file is chosen; the printer button clears it again.
    std::string target;
    QObject::connect(printer, &QRadioButton::clicked, &d, [&] {
        target.clear();
        chosen->clear();
    });
    QObject::connect(file, &QRadioButton::clicked, &d, [&] {
        target =
            core::GETFILE("SVG files (*.svg)|*.svg|PDF files (*.pdf)|*.pdf|", "Save distribution map as...");
        if (target.empty()) {
            // setChecked does not emit clicked, so the printer handler does not run and the label
            // must be cleared here as well.
            printer->setChecked(true);
            chosen->clear();
            return;
        }
        // Only the label is lower-cased; the target keeps its case for saving.
        chosen->setText(QString::fromLocal8Bit(xbase::Lower(target).c_str()));
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *ok = button(&d, "1", "&OK");
    ok->setDefault(true);
    QPushButton *cancel = button(&d, "2", "&Cancel");
    QPushButton *help = button(&d, "998", "&Help");
    for (QPushButton *b : {ok, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &d, [] { core::ui::MYHELPTOPIC(112); });
    QObject::connect(ok, &QPushButton::clicked, &d, [&] {
        if (mag->value() <= 0) {
            core::prompt().alert("Magnification must be > 0");
            return;
        }
        d.accept();
    });
    if (d.exec() != QDialog::Accepted) return false;
    const double m = mag->value();
    // Stored before the output starts, so the choice is remembered even if printing or saving
    // fails.
    saveMagnification(m);
    bool done = false;
    // A file needs both the button and a name; any other combination goes to the printer.
    const bool toFile = file->isChecked() && !target.empty();
    core::MSGRUN(toFile ? "Saving the map to file..." : "Saving the map to printer...", {},
                 [&] { done = toFile ? saveMap(data, m, target) : printMap(data, m); });
    return done;
}

// Only the presence of the number counts, not its value: it selects the current map instead of the
// selection's. Returns silently when there are no globals, no open selection for the current map,
// or no map data.
void DRAWMAP(std::optional<long> nReleve)
{
    core::GLOBAL *g = core::OGLOBAL();
    if (!g) return;
    std::optional<MapData> data;
    if (nReleve) {
        if (g->aDbfSels.empty()) return;
        data = loadCurrentMap(g->aDbfSels.front()->map);
    } else {
        data = loadSelectionMap(nullptr);
    }
    if (!data) return;
    MapWindow window(std::move(*data), !nReleve);
    window.exec();
}

} // namespace graphics::ui
