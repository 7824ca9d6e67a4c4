// Replacing species numbers in the species table of one or more databases: one species (by
// dialog) or many through a conversion table, and every synonym by its accepted name. Each
// database's species table is rewritten beside and swapped in whole.
#pragma once

#include <string>

#include "core/global.h"

namespace database
{

// One replacement as the dialog or a conversion row gives it.
struct SpeciesChange {
    long oldNr = 0, newNr = 0;      // newNr -1 deletes the occurrences
    std::string oldLayer, newLayer; // blank: every layer / layer unchanged
};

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
