// The species-observation text import (type 11, no menu item): one observation a line,
// "relevé;species;layer;cover", into an empty database. `SpeciesDB` reads the file, matches
// its names through the shadow list and the species list, and the dialog "Import_SpeciesDB"
// maps names, layer codes and cover values before anything is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/spectable.h"

namespace importing
{

inline constexpr int kSpeciesDbImport = 11;

class SpeciesDB;

class SpeciesDbWindows
{
  public:
    virtual ~SpeciesDbWindows() = default;
    virtual void dialog(SpeciesDB &db) = 0;
    virtual std::optional<PickedSpecies> pickSpecies(long nr) = 0;
};
void installSpeciesDbWindows(SpeciesDbWindows *windows); // the caller keeps ownership

class SpeciesDB
{
  public:
    struct Species {
        long number = 0;
        std::string source; // the name in the file
        std::string pw;     // the list's name
    };
    struct Mapping {
        std::string source; // the file's layer code or cover value
        std::string target; // the layer name, or the displayed cover code
    };
    struct Line {
        long releve = 0;
        std::string name, layer, cover;
        long lineNo = 0;
    };

    std::string cFile;
    std::string cDelim = ";";
    std::vector<ShadowMatch> aShadow;
    std::vector<Mapping> aLayer;
    std::vector<Mapping> aCover;
    std::vector<Species> species; // the work table, in name order
    std::vector<Line> lines;

    explicit SpeciesDB(std::string file) : cFile(std::move(file)) {}

    // ScanFile, TransSpecies, Dialog.
    void Import();
    bool ScanFile();
    static std::string TransName(const std::string &cName, int nMode);
    void TransSpecies();
    void Dialog();
    // The scale's codes of the cover values (displayed codes).
    void SelectScale(const std::string &cScale);
    bool PickSpecies(size_t row);
    bool InputOke(const std::string &cScale);
    // Asks its questions, then writes; the relevés written, -1 when aborted or refused.
    long Complete(const std::string &cScale);
    void SaveShadow();

    // What the dialog offers: every scale as "code - name", and its codes.
    static std::vector<std::string> scaleChoices();
    static std::vector<std::string> scaleCodes(const std::string &cScale);
    static std::vector<std::string> layerNames();
};

void IMP_SPECIESDB();
// The cell editors of the layer and cover browses: only the second column is edited.
bool EDITFLDLAYER(int nColumn);
bool UPDFLDLAYER(SpeciesDB &db, size_t row, const std::string &name);
bool EDITFLDCOVER(int nColumn);
bool UPDFLDCOVER(SpeciesDB &db, size_t row, const std::string &code, const std::string &cScale);

} // namespace importing
