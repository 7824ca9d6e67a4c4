// The dialogs of species-list management: create ("New_Species_List"), delete
// ("Delete_Species_List"), re-index ("REINDEX_Species_List"), rename ("Rename_Species_List"),
// decrypt and encrypt ("decrypt_species_list", "encrypt_species_list"), synchronise
// ("Synchronise") and the text export ("Export_specieslist"). Each checks the user level,
// collects its options and runs the command of species/list_manage.h.
#pragma once

#include "species/flora.h"

class QWidget;

namespace species::ui
{
// The window the dialogs are modal over (the main frame; null in tests).
void setListDialogParent(QWidget *parent);
} // namespace species::ui

namespace species
{

void CreateDlg(FLORA &flora, MruSpecies *mru);
void DeleteDlg(FLORA &flora, MruSpecies *mru);
void ReindexDlg(FLORA &flora);
void RenameDlg(FLORA &flora, MruSpecies *mru);
// nMode 1 decrypt, 2 encrypt.
void EnDecryptDlg(FLORA &flora, int nMode);
void SynchroLists(FLORA &flora);
void Export(FLORA &flora);

} // namespace species
