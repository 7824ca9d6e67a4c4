// The dialogs of the data sheets, the copy into another database, the tables, check lists,
// labels and the database file, and the printing of a relevé's data sheet.
#pragma once

#include <functional>
#include <string>

class QPrinter;
class QWidget;

namespace exporting
{
class EXPORT;
}

namespace exporting::ui
{

// Registers the dialogs of these modes with the export driver.
void registerSheetDialogs();

// Mode 0: "Dialog_Export_Releves32". True when the export ran.
bool Releves(EXPORT &owner);
// Mode 6: "Dialog_Export_Sdf". True when the export ran.
bool Sdf(EXPORT &owner);
// Mode 11: "Dialog_Export_Syntaxon". True when the export ran.
bool Syntaxon(EXPORT &owner);
// Mode 18: "Dialog_Export_CheckList". True when the export ran.
bool CheckList(EXPORT &owner);
// Mode 21: "Dialog_Export_Ketlon"; the export is not available.
bool Ketlon(EXPORT &owner);

// Prints a data sheet (ANSI, lines ended by CR LF) in "Courier New" 11. False after
// "Printer not ready!" when the printer cannot start the job.
bool printSheet(QPrinter &printer, const std::string &text);

// PrintReleve: the printer set-up, then the sheet of the current relevé without empty header
// fields and indicator values. The set-up shows the print dialog unless replaced (tests
// point the printer at a PDF file); setPrintReleveSetup returns the previous one.
using SheetPrintSetup = std::function<bool(QPrinter &printer, QWidget *parent)>;
SheetPrintSetup setPrintReleveSetup(SheetPrintSetup setup);
// `sheet` gives the text (unset: the sheet of the current relevé).
void PrintReleve(QWidget *parent = nullptr, const std::function<std::string()> &sheet = {});

// COPY2CLIP: the data sheet of the current relevé on the clipboard as plain text.
void COPY2CLIP();

} // namespace exporting::ui
