// Printing a chart: the page set-up dialog "Imprimir ..." and the print job, measured in
// centimetres on a landscape or portrait page.
#pragma once

#include <functional>

class QPrinter;
class QWidget;

namespace graphics::ui
{

class TGraph;

// Runs a print job: by default a preview of the page, which the user prints from; `paint`
// draws the page on the printer it is given. Tests point the printer at a PDF file.
using PrintJob = std::function<void(QPrinter &printer, const std::function<void(QPrinter &)> &paint)>;
PrintJob setPrintJob(PrintJob job); // returns the previous one; null restores the preview

// Prints the chart at top, left with the size given (centimetres). Margins are limited to
// the page, the size to the page less both margins; fitting uses margins of 2.5 and the rest.
// Negative width or height: the page less both margins.
void PRINT(TGraph &graph, double top = 2.5, double left = 2.5, double width = -1, double height = -1,
           bool landscape = true, bool fit = false);

// The dialog "Imprimir ..."; accepting prints with its values. False when cancelled.
bool pageSetupAndPrint(TGraph &graph, QWidget *parent);

} // namespace graphics::ui
