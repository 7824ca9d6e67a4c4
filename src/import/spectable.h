// The species-table wizard: a table of species by relevés (text at fixed positions or
// delimited, a dBASE table, a sheet of a workbook) marked, matched and completed in four
// steps into new relevés. `SPECTABLE` holds the work in memory (the text lines of step 1,
// the cells of steps 2 to 4 with each row's species number and layer) and the dialog
// "Import_Scanned_Species" draws it. Hand-made matches go to the shadow list tbshadow.dbf of
// the local data folder, stored in the form they are sought by.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/spectable_rules.h"
#include "import/table_input.h"

namespace importing
{

inline constexpr int kSpecTableImport = 3;

class SPECTABLE;

// A picked species: number, layer and the name shown.
struct PickedSpecies {
    long number = 0;
    int layer = 0;
    std::string name;
};

// The answer of "Import_Scanned_Cover" for one value.
struct CoverAnswer {
    enum Kind { ReplaceAll, IgnoreAll, Cancel } kind = Cancel;
    std::string code; // the chosen code (ReplaceAll)
};

// The windows of the wizard. Without installed ones the wizard and the sheet choice count
// as cancelled.
class SpecTableWindows
{
  public:
    virtual ~SpecTableWindows() = default;
    virtual void wizard(SPECTABLE &table) = 0;
    // "Select a sheet...": the chosen sheet's index.
    virtual std::optional<size_t> chooseSheet(const std::vector<std::string> &names) = 0;
    // "Import_Scanned_Cover" for a value the map lacks, offering the scale's codes.
    virtual CoverAnswer coverCode(const std::string &value, const std::vector<std::string> &codes) = 0;
    // The species picker preset to a number and layer.
    virtual std::optional<PickedSpecies> pickSpecies(long nr, int layer) = 0;
};
void installSpecTableWindows(SpecTableWindows *windows); // the caller keeps ownership
SpecTableWindows *specTableWindows();

// A match made by hand: the sought text of the table's cell, the picked name, number, layer.
struct ShadowMatch {
    std::string sought;
    std::string name;
    long number = 0;
    int layer = 0;
};

class SPECTABLE
{
  public:
    int nWizard = 1;
    int nFormat = 1;
    std::string cFile;
    bool lDbase = false;
    std::vector<bool> aHeaders1; // step 1: one mark per character column
    std::vector<bool> aHeaders2; // steps 2 to 4: one mark per table column (the relevés)
    int nColSpec = 0;
    struct CoverMap {
        std::string value; // the key of a cell
        std::string code;  // blank: ignored
    };
    std::vector<CoverMap> aCover;
    int nColLayer = 0;
    std::vector<ShadowMatch> aShadow;
    std::vector<size_t> aColSizes;
    bool lRemoveDoubleSpaces = true;
    bool lContainaAddValues = false;
    std::string cSeparator = ".";
    std::string cScale;   // the chosen scale's code ("" none)
    std::string cAddField; // the chosen additional-value field ("" none)

    // Step 1 input: the text lines; steps 2 to 4: the table with each row's match.
    TextLines text;
    CellTable table;
    std::vector<long> speciesNr;
    std::vector<int> layer;

    // Input preparation; false after the message. The file is cFile.
    bool Excel();
    bool Dbase();
    bool Load1();
    bool Load2();
    // Converts delimited text (formats 2 to 5) into fixed positions; rows that differ in
    // their cell count are listed first with "Continue ?" (No changes nothing).
    bool Load3(int nFormat);

    SpecTableState state() const;
    StepControls controls() const { return stepControls(state()); }
    // The step moves with what each needs (Load2 at step 2, CheckSpecies at 3, CheckCover
    // at 4); a refused move leaves its message and focus in the answer.
    StepMove Next();
    StepMove Previous();
    void setSeparator(const std::string &separator);

    // Step 1 and 2 marks.
    void toggleMark1(size_t column);
    void toggleMark2(size_t column);
    int markedReleves() const;
    // The table's columns from the marks (step 2 width of each).
    std::vector<size_t> markStarts() const;

    // Matches every row: the count and its report.
    int CheckSpecies();
    std::string checkReport(int n) const;
    // Asks for every value the map lacks; false when cancelled.
    bool CheckCover();
    // Picks a species for a row; true when one was picked.
    bool PickSpecies(size_t row);
    // "Replace species with proper names".
    void RightClick();
    // Writes the relevés; the count written, -1 when refused.
    long Complete();

    // What the dialog offers.
    std::vector<std::string> scaleNames() const;  // 102, after an empty entry
    std::vector<std::string> scaleCodes() const;
    std::vector<std::string> addFields() const;   // 111, after an empty entry
    static std::vector<std::string> formats();

    // A relevé cell edited in step 3 (1-based column).
    void EditCell(size_t row, size_t column, const std::string &text);

  private:
    TextLines raw_; // the text as read, before a conversion
    std::string cellText(size_t row, size_t column) const;
};

void IMP_SPECTABLE();
// Opens (creating when missing) tbshadow.dbf exclusively as "shad"; false after the alert.
bool openSpecShadow();
void closeSpecShadow(); // commits and closes it
std::string specShadowPath();

} // namespace importing
