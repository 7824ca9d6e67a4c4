// Replacing species numbers in the species table of one or more databases: one species (by
// dialog) or many through a conversion table, and every synonym by its accepted name. Each
// database's species table is rewritten beside and swapped in whole.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/global.h"

namespace database
{

// One replacement as the dialog or a conversion row gives it.
struct SpeciesChange {
    long oldNr = 0, newNr = 0;      // newNr -1 deletes the occurrences
    std::string oldLayer, newLayer; // blank: every layer / layer unchanged
};

// What "Renumber_Species_OneDbf" / "Renumber_Species_ManyDbf" show and return.
struct ReplaceSpeciesForm {
    std::string caption;
    bool oneDb = true;
    std::string file;               // 15, a proper conversion file or ""
    std::string min, max;           // 101, 102 (one database)
    std::string oldNr, newNr;       // 105, 106
    std::string oldLayer, newLayer; // 12, 13
    // PROPERCONVFILE; the short name of a number or "Code unknown"; the species picker with
    // the number preset (number, layer, name), nullopt when cancelled (empty: the dialog
    // uses the species list's own picker).
    std::function<bool(const std::string &)> proper;
    std::function<std::string(const std::string &)> name;
    struct Picked {
        int number, layer;
        std::string name;
    };
    std::function<std::optional<Picked>(const std::string &)> pick;
};

class ReplaceSpeciesWindow
{
  public:
    virtual ~ReplaceSpeciesWindow() = default;
    // True when "&Replace" closed the dialog through `accept`.
    virtual bool show(ReplaceSpeciesForm &form,
                      const std::function<bool(const ReplaceSpeciesForm &)> &accept) = 0;
};
void installReplaceSpeciesWindow(ReplaceSpeciesWindow *window); // the caller keeps ownership

// REPLACESPECIES: the menu command over the open database(s).
void REPLACESPECIES();

// PROPERCONVFILE: the table opens and has both OLD_NR and NEW_NR; otherwise false after the
// message that says why (nothing for an empty name).
bool PROPERCONVFILE(const std::string &file);

// _REPLACESPECIES on the open database (oneDb, relevés from..to) or on every database of
// aDbfSels: the conversion file's rows when one is named, else the single change. The number
// of occurrences changed.
long _REPLACESPECIES(bool oneDb, long from, long to, const SpeciesChange &change,
                     const std::string &convFile);

// _REPLACESYNONYMS on the one open database: the number of rows changed, -1 when refused.
long _REPLACESYNONYMS();
// The menu command: rights, the question, the run and its report.
void REPLACESYNONYMS();

} // namespace database
