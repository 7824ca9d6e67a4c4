// The species-and-cover entry of one relevé, its GUI-free steps: building the entry model
// from the relevé the header table ("hab") stands on, the dialog's caption, the remarks text
// as the remarks dialog shows it, and NR_OF_SPEC, the species count of the exports. The
// SPECIES methods of the entry (AddButton, ValidCover, RemarksSave) live beside them; Releve
// and Remarks, which open dialogs, are in the species_ui library.
#pragma once

#include <string>

namespace species
{

class SPECIES;
class SpeciesEntryModel;

// Releve's steps 1 to 4 for a model not shown yet: the relevé's COVERSCALE made current (on
// the model and on `species.oCover`), the cover text blanked, the layer list, the extra
// fields of the species table ("abu") with their dictionary entries (aDictAbu) and, unless
// lNew, the relevé's rows. A model shown before only gets its scale again: its rows, extra
// values and changed flag stay. False after "Unknow cover scale [<code>]", or without an
// open header table.
bool prepareEntry(SPECIES &species, SpeciesEntryModel &entry, bool lNew);

// RELEVE_NR of the current header record; 0 without one.
long currentReleve();

// "Edit species data releve <number>     [Cover scale = <the scale's description>]".
std::string releveCaption(const SpeciesEntryModel &entry, long releve);

// The full remarks of the current relevé in ANSI, padded with blanks to 1000 characters for
// the edit; a longer text is shown whole.
std::string remarksForDisplay();

// The number of distinct species numbers of a relevé: `key` is sought in the species table
// ("abu", its current tag; callers pass the relevé number as Str(n, 6) on tag "releve_nr"),
// then counted while RELEVE_NR equals that of the selection's current row ("sel"; without a
// selection, that of the record found). 0 when the key is missing.
int NR_OF_SPEC(const std::string &key);

} // namespace species
