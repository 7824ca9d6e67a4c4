// The SORT table import: a tab-separated table of the table program SORT ("Tabulator
// Tabelle") read into an empty database. Header rows become header fields, species rows
// species rows, one relevé per table column. The mapping of row names to fields, species
// names to numbers and layer codes to layers is kept in "SortToPwMapping.txt" of the local
// data folder and offered again next time. The dialogs draw what TSORT holds.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cover.h"
#include "core/prompt.h"

namespace importing
{

struct SortFieldRow {
    std::string sortName; // ANSI
    std::string field;    // "" not imported
    char type = ' ';
    int width = 0;
    int decimals = 0;
};
struct SortSpeciesRow {
    std::string sortName; // as in the file (OEM)
    long nr = 0;
    std::string name; // the species name of a mapping made by hand
};
struct SortLayerRow {
    std::string code;
    int layer = 0;
};
struct SortCoverRow {
    std::string value;
    std::string code; // as shown for the chosen scale
};

// The layer choices {value, label}.
const std::vector<std::pair<int, std::string>> &sortLayerChoices();

// The number test of the SORT rows: every character one of "0123456789-+.," with at least
// one digit; commas become points.
bool ISNUM(std::string &text);
// The type, width and decimals of a row's cells from `start` (0-based).
void GETFIELDATTRIBUTES(const std::vector<std::string> &cells, size_t start, char &type, int &width, int &decimals);
// The species number of a name in the current list (0 none), and the name of a number.
long GETSPECIESNR(const std::string &name);
std::string GETSPECIESNAME(long nr);
template <class Map, class Value>
Value GETHASHVALUE(const Map &hash, const std::string &key, Value def)
{
    const auto it = hash.find(key);
    return it == hash.end() ? def : it->second;
}

class TSORT;

class SortWindows
{
  public:
    virtual ~SortWindows() = default;
    // "IMPORT_SORT_SCAN": the chosen row's line number, none when cancelled.
    virtual std::optional<size_t> scan(const std::vector<std::pair<size_t, std::string>> &rows) = 0;
    // "IMPORT_SORT": the mapping pages; the import runs from it.
    virtual void dialog(TSORT &sort) = 0;
};
void installSortWindows(SortWindows *windows);

class TSORT
{
  public:
    explicit TSORT(const std::string &file); // New: reads the file and checks it

    std::string cFile;
    bool lCorrectFile = false;
    std::vector<SortFieldRow> aFields;
    size_t nReleves = 0;
    std::vector<SortSpeciesRow> aSpecies;
    std::vector<SortLayerRow> aLayers;
    std::vector<SortCoverRow> aCover;
    std::map<std::string, std::string> hFields;
    std::map<std::string, long> hSpecies;
    std::map<std::string, int> hLayers;
    bool lLoaded = false;
    core::TCOVER oCoverScale;
    std::string cScale; // the chosen scale's code
    size_t nTotalLines = 0;
    size_t nStartLineSpecies = 0; // 1-based line of the first species row, 0 unknown
    size_t nStartColReleves = 0;  // 0-based cell of the first relevé

    bool Scan();
    void Dialog();
    void LoadFields();
    void LoadSpecies();
    // The scale by code; every cover row's code set again.
    void SetCover(const std::string &scale);
    // The refusal of a name for row `row`, none when accepted (with its note for RELEVE_NR).
    std::optional<std::string> CorrectFieldName(const std::string &name, size_t row);
    bool Import(core::Progress *meter);
    void LoadMapping();
    bool SaveMapping();
    bool MappingOke() const { return true; }
    bool ExtendDb();
    bool DoImport(core::Progress *meter);

    // The mapping file's path.
    static std::string mappingFile();
    // The cover scales offered: codes below "98" and their names.
    static std::vector<std::pair<std::string, std::string>> coverScales();

  private:
    bool CorrectFile();
    std::vector<std::string> cells(size_t line) const; // 1-based
    std::vector<std::string> lines_;
};

// IMP_SORT: the menu action of import type 16.
void IMP_SORT();

} // namespace importing
