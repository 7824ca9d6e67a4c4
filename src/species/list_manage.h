// Species-list management: creating, deleting, re-indexing, renaming, decrypting and
// encrypting, synchronising and exporting species lists, the upgrade of lists of the older
// layout and the conversion table between the lists "Dorlek_cz" and "C_europe". Free
// functions over the store; the dialogs that collect their options live in species/ui.
//
// Each command that erases or rewrites a list first opens it exclusively through the engine
// and holds it so while it works: on Linux an erase succeeds on a file others have open, so
// the exclusive open is what tells that nobody else uses the list.
#pragma once

#include <string>
#include <vector>

#include "species/flora.h"

namespace species
{

// Makes the folder cFloraDir + name and an empty species.dbf with the seven fields.
bool CreateList(FLORA &flora, const std::string &cName);
// Asks, then erases species.dbf/.fpt/.cdx and the folder when nothing else is left in it.
bool DeleteList(FLORA &flora, const std::string &cName);
// Erases the list's index file and opens the list once, which builds every tag again.
bool ReindexList(FLORA &flora, const std::string &cName);
// Moves the list's files into a folder of the new name and points the catalogue databases
// bound to the old name at the new one.
bool RenameList(FLORA &flora, const std::string &cOld, const std::string &cNew);
// nMode 1 stores the names plain, 2 scrambled.
bool EnDecryptList(FLORA &flora, int nMode, const std::string &cName);
// Copies the species numbered at or above nLowest that the target lacks; the count copied.
int _SYNCHRONISE(const std::string &cSource, const std::string &cTarget, int nLowest, FLORA &flora);

// The three layouts of the text export.
enum class ExportLayout { Full = 1, Juice = 2, Tabwin = 3 };
// Writes the current list to `file` in a layout (CP1252 text, CR LF lines); false when the
// file cannot be written, after a message.
bool exportList(FLORA &flora, ExportLayout layout, const std::string &file);

// The numbers of CONVERTSPECIESLIST's second pass: the lowest free number from `from` up to
// 99999 that is not in `taken`, or 0 when none is left.
int nextFreeNumber(const std::vector<bool> &taken, int from);

} // namespace species
