// Printing a chart (print.h).
#include "graphics/ui/print.h"

#include <QCheckBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>

#include "graphics/ui/tgraph.h"

namespace graphics::ui
{

namespace
{

// Takes margins, size and orientation in centimetres and turns them into a print job for the
// chart. pageSetupAndPrint collects the values and passes them to PRINT, which limits them to the
// page and wraps graph.Print in a callback that converts to printer pixels. That callback goes to
// the job installed with setPrintJob, or to previewJob when none is. The installed job is one
// static object shared by all callers, so a temporary replacement has to be undone with the
// returned one.
PrintJob &printJob()
{
    static PrintJob job;
    return job;
}

void previewJob(QPrinter &printer, const std::function<void(QPrinter &)> &paint)
{
    // The preview may ask for the page more than once, so paint has to be repeatable. Capturing it
    // by reference holds because exec returns only after the dialog has closed.
    QPrintPreviewDialog preview(&printer);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *p) { paint(*p); });
    preview.exec();
}

} // namespace

PrintJob setPrintJob(PrintJob job)
{
    PrintJob old = std::move(printJob());
    printJob() = std::move(job);
    return old;
}

void PRINT(TGraph &graph, double top, double left, double width, double height, bool landscape, bool fit)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName("TGraph");
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    const QRectF pageMm = printer.pageLayout().fullRect(QPageLayout::Millimeter);
    const double pageW = pageMm.width() / 10, pageH = pageMm.height() / 10;
    if (fit) top = left = 2.5, width = height = -1;
    top = std::clamp(top, 0.0, pageH);
    left = std::clamp(left, 0.0, pageW);
    // The margin counts on both sides. On A4 landscape, 29.7 by 21.0, margins of 2.5 leave 24.7 by
    // 16.0, so the dialog's default height of 16.6 is cut to 16.0. Margins beyond half the page
    // give zero instead of a negative size.
    const double maxW = std::max(0.0, pageW - 2 * left), maxH = std::max(0.0, pageH - 2 * top);
    width = width < 0 || fit ? maxW : std::min(width, maxW);
    height = height < 0 || fit ? maxH : std::min(height, maxH);
    auto paint = [&](QPrinter &p) {
        // Pixels per centimetre: at 1200 dpi this is 472.4, so a margin of 2.5 becomes pixel 1181.
        const double dpcX = p.resolution() / 2.54, dpcY = p.resolution() / 2.54;
        graph.Print(p, int(top * dpcY), int(left * dpcX), int(width * dpcX), int(height * dpcY));
    };
    if (printJob())
        printJob()(printer, paint);
    else
        previewJob(printer, paint);
}

bool pageSetupAndPrint(TGraph &graph, QWidget *parent)
{
    QDialog dlg(parent);
    dlg.setObjectName("Imprimir");
    dlg.setWindowTitle("Imprimir ...");
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    dlg.setFont(font);
    auto *grid = new QGridLayout(&dlg);
    struct Field {
        const char *id, *label;
        double value;
    };
    // The order matters: PRINT below receives boxes[0] to boxes[3] as top, left, width and height.
    const Field fields[] = {{"101", "Arriba", 2.5}, {"102", "Izquierda", 2.5}, {"103", "Ancho", 28 - 2 * 2.5},
                            {"104", "Alto", 21.6 - 2 * 2.5}};
    std::vector<QDoubleSpinBox *> boxes;
    int row = 0;
    for (const Field &f : fields) {
        auto *box = new QDoubleSpinBox(&dlg);
        box->setObjectName(f.id);
        box->setRange(0, 28);
        box->setDecimals(2);
        box->setValue(f.value);
        grid->addWidget(new QLabel(f.label, &dlg), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(new QLabel("(cms)", &dlg), row, 2);
        boxes.push_back(box);
        ++row;
    }
    auto *landscape = new QCheckBox("Orientacion Horizontal", &dlg);
    landscape->setObjectName("105");
    landscape->setChecked(true);
    // The dialog's own text, with the character its code page showed for the tilde.
    auto *fit = new QCheckBox(QString::fromUtf8("Ajustar a tama\u00a4o de pagina"), &dlg);
    fit->setObjectName("106");
    grid->addWidget(landscape, row++, 0, 1, 3);
    grid->addWidget(fit, row++, 0, 1, 3);
    QObject::connect(fit, &QCheckBox::toggled, &dlg, [boxes](bool on) {
        for (QDoubleSpinBox *b : boxes) b->setEnabled(!on);
    });
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton("&Aceptar", &dlg);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto *cancel = new QPushButton("&Cancelar", &dlg);
    cancel->setObjectName("2");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted) return false;
    PRINT(graph, boxes[0]->value(), boxes[1]->value(), boxes[2]->value(), boxes[3]->value(), landscape->isChecked(),
          fit->isChecked());
    // True means the dialog was accepted; the user may still have left the preview without
    // printing.
    return true;
}

} // namespace graphics::ui
