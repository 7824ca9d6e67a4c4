// Relevé data sheets: the readable text of one relevé (COPYRELEVES) and the export of the
// sheets of every selected relevé into one text file (EXP_RELEVES, mode 0). The browse's
// print and clipboard commands take the same text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace exporting
{

class ExportRun;

// The identification results a sheet shows: start-up adapts the header browse's
// identification object (and makes new ones for the export) to this port.
class AssociaPort
{
  public:
    virtual ~AssociaPort() = default;
    virtual int nProg() const = 0; // 1 ASSOCIA, otherwise SynDiaT
    virtual bool lIsOpen() const = 0;
    virtual std::string Refresh() = 0; // the results of the current relevé as text (ANSI)
    virtual void Open(const std::string &folder) = 0;
    virtual void Close() = 0;
};

struct SheetHooks {
    // The identification object of the header browse; null without one.
    std::function<AssociaPort *()> browseAssocia;
    // A new identification object for the export; null when there is none.
    std::function<std::unique_ptr<AssociaPort>()> newAssocia;
    // Whether an identification results table ("associa") is open now.
    std::function<bool()> assoOpen;
};
SheetHooks &sheetHooks();

class COPYRELEVES
{
  public:
    bool lHeader = true;
    bool lRemarks = true;
    bool lIndicVal = false; // New: true when the list's ecological database has indicator columns
    bool lInclEmpty = true;
    bool lInclAsso = true;
    AssociaPort *oAssocia = nullptr;
    bool lAssoWasOpen = false;

    COPYRELEVES(); // New

    // The text (ANSI, lines ended by CR LF) of the relevé the header table "hab" stands on,
    // with the species names as recorded (lOriginal) or accepted.
    std::string OneRel(bool lOriginal = false);

  private:
    std::string speciesBlock(long nr, bool lOriginal);
};

// The options of the data-sheet export, named after their elements.
struct RelevesInfo {
    std::string e1Folder;
    std::string e2File = "releves.txt";
    bool e3Header = true;
    bool e4Remarks = true;
    bool e5IndicVal = false;
    bool e6InclEmpty = false;
    bool e7InclAsso = false;
    bool e8Original = false;
};

// Writes the sheets of the selected relevés, separated by an empty line. True when the
// file was written (a cancelled run keeps the earlier file).
bool EXP_RELEVES(ExportRun &run, RelevesInfo &aInfo);

// The sheet of the current relevé with the species list's ecological database attached for
// the while: the defaults (clipboard) or, for printing, without empty header fields and
// indicator values. The species table goes back to its first row.
std::string CURRENTRELEVESHEET(bool lForPrint);

// Where each line of a printed sheet goes: the page (from 0) and the distance of its top
// from the top of the page. Lines start five line heights down (the top margin); a new page
// begins when the next position passes the page height less the top margin.
struct PrintedLine {
    int page = 0;
    double top = 0;
};
std::vector<PrintedLine> sheetPrintLayout(size_t lines, double pageHeight, double lineHeight);

} // namespace exporting
