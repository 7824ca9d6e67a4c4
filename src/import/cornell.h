// The Cornell condensed import as the user runs it: `CORNELL` reads the file into its work
// tables (the codes with their matches in tempspec.dbf, the labels in temprel.dbf, the cover
// map and the choices in cover.mem, all in the database folder, so unfinished work carries
// over to a later import), the wizard "Import_Cornell32" shows and edits them, and `Import`
// writes the relevés. Hand-made matches are remembered in the shadow list ccshadow.dbf of
// the local data folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/cover.h"
#include "import/cornell_format.h"

namespace core
{
class Progress;
}

namespace importing
{

inline constexpr int kCornellImport = 1;

// A row of the cover map: a distinct value of the file and its displayed code.
struct CornellCover {
    double value = 0;
    std::string code;
};

// A row of the code table as the wizard shows it.
struct CornellSpeciesRow {
    std::string code;
    std::string name;
    long number = 0;
    int layer = 0;
};

class CORNELL;

// The wizard's window. Without an installed one the wizard counts as cancelled with Yes.
class CornellWindows
{
  public:
    virtual ~CornellWindows() = default;
    // Shows "Import_Cornell32" over the import until one of its buttons closes it.
    virtual void wizard(CORNELL &import) = 0;
    // The species picker preset to a number and layer: the picked {number, layer}.
    virtual std::optional<std::pair<int, int>> pickSpecies(std::optional<int> nr, std::optional<int> layer) = 0;
};
void installCornellWindows(CornellWindows *windows); // the caller keeps ownership

class CORNELL
{
  public:
    std::string cFile;
    FORMAT oFormat;
    std::vector<CornellCover> aCover;
    core::TCOVER oCoverScale;
    bool lOrdinal = false;
    bool lImported = false;
    bool lNew = true;
    std::string cField1; // long label of the header field of the labels
    std::string cField2; // the field of the cover values

    CORNELL();
    ~CORNELL();
    CORNELL(const CORNELL &) = delete;
    CORNELL &operator=(const CORNELL &) = delete;

    // Resumes kept work or asks for a file; opens the file's heading, the shadow list and
    // the work tables. False after its message.
    bool Start();
    // Reads and checks the data, codes and labels; matches the codes; fills the cover map.
    bool Load();
    // Runs the wizard through the installed window.
    void Wizard();
    // Translates the cover map onto the n-th scale of the cover-scale list (1-based).
    void SetCover(int n);
    // Closes the work tables and the shadow list; keeps the work state or erases it.
    void Close();
    // Writes the relevés: the label field's position in the wizard's list (`labelFields`),
    // the cover field's position (1: the cover code), the layer of rows without one.
    // False (the wizard stays) when a cover value has no code; true once the import ran or
    // was refused with its message: `lImported` tells whether relevés were written.
    bool Import(int nField1, int nField2, int nLayer, core::Progress *oMeter = nullptr);

    // What the wizard offers.
    std::vector<CornellSpeciesRow> speciesRows() const;
    std::vector<std::string> scaleNames() const;   // 106
    int scalePosition() const;                     // 1-based position of the target scale
    int scalePositionOf(const std::string &code) const;
    std::vector<std::string> coverFields() const;  // 108: "Cover abundance" and species fields
    std::vector<std::string> labelFields() const;  // 107: the header fields' long labels
    int labelPosition() const;                     // of cField1, 1 when missing
    std::vector<std::string> layerNames() const;   // 110
    // Picture of the cover column: "" not editable ("98"/"99"), "@Z99.9" ("00"), "@ XX".
    std::string coverPicture() const;
    // A typed code for cover row `row`; false (nothing changed) when the scale lacks it.
    bool setCoverCode(size_t row, const std::string &code);
    // Sets a row's match (as CHANGE_SPECIES does after the picker).
    void setMatch(size_t row, long number, const std::string &name, int layer);

  private:
    CornellFile file_; // the data block read by Load or again by Import
    bool open_ = false;
    std::string folder_; // the database folder
    std::string specPath() const { return folder_ + "tempspec.dbf"; }
    std::string relPath() const { return folder_ + "temprel.dbf"; }
    std::string memPath() const { return folder_ + "cover.mem"; }
    bool matchCode(const std::string &code, CornellSpeciesRow &row);
};

// The menu action: Start, Load under its wait text for a new import, Wizard, Close.
void IMP_CORNELL();
// Picks a species for row `row` of the code table; true when one was picked.
bool CHANGE_SPECIES(CORNELL &import, size_t row);
// Writes the code table as text, columns padded and followed by two blanks, CR LF.
bool EXPORT_LIST();
// Opens (creating when missing) ccshadow.dbf exclusively as "shad" with its tag.
bool OPENSHADOW();
std::string shadowPath();
// Appends the codes of another shadow list that this one lacks.
void MERGESHADOW();

} // namespace importing
