// SPECIES, the user's way into the current species list: one object per use, made for a dialog
// and dropped afterwards. It holds the shared browse of the list (incremental search by name
// code or number, genus restriction, group and synonym filter) and the dialogs built on it:
// the picker, the multi-species selection and the table entry, the species-and-cover entry of
// one relevé, and the species-list editor with its record form.
//
// The object itself is GUI-free. Its dialog methods (Select, Pick, Table, Load's file question
// aside, Releve, Remarks, Edit, EditForm, RightClick, SelectLanguage, FilterDlg with the dialog
// flag) are defined by the species_ui library; the widget members are plain pointers the
// dialogs set while they are open (null otherwise).
//
// Rows are xbase arrays in the layouts the dialogs document, so callers that keep them (the
// query builder's species criteria) store them as they are.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cover.h"
#include "species/incsearch.h"
#include "xbase/value.h"

class QAbstractItemView;
class QDialog;
class QFont;
class QLabel;
class QPushButton;

namespace xbase
{
class WorkArea;
}

namespace species
{

class FLORA;
class SpeciesEntryModel;

// Element positions (from 0) of a row of Select.
namespace select_row
{
inline constexpr size_t kNumber = 0, kLayer = 1, kMin = 2, kMax = 3, kName = 4, kSuffix = 5, kMark = 6,
                        kValidNr = 7, kRelated = 8, kSize = 9;
}

// The answer of Pick.
struct PickResult {
    int nSpecies = 0;
    int nLayer = 0;    // the chosen layer position - 1
    std::string cName; // name + " " + layer suffix
};

class SPECIES
{
  public:
    // New: the current list of the installed store, tag 3, a fresh TCOVER, the settings'
    // "Static layer", the layer tables and QMNVERSION of the open database.
    SPECIES();
    ~SPECIES();
    SPECIES(const SPECIES &) = delete;
    SPECIES &operator=(const SPECIES &) = delete;

    // --- picker ---
    // Data, in the declaration order of the design.
    xbase::Array aSpecies;          // rows of the open dialog (each an xbase array)
    std::string cAlias;             // alias of the species list
    std::string cKey;               // the search key typed so far
    bool lNumKey = false;           // the search key is a species number
    QLabel *oSayKey = nullptr;      // search line (1010)
    QLabel *oSayStatus = nullptr;   // count of chosen rows (1011)
    int nTag = 3;                   // tag of the list browse: 3 scientific-name code, 4 common-name code
    core::TCOVER oCover;            //
    QDialog *oDlg = nullptr;        // the open dialog
    std::shared_ptr<QFont> oFont;   // font of the list browse (settings font "Species")
    std::shared_ptr<QFont> oFont2;  // font of the search line
    QAbstractItemView *oLbx1 = nullptr; // browse of the species list (101)
    bool lEdit = false;             // serves the list editor
    bool lResetLayer = false;       // [Format] "Static layer": the layer returns to 0 after each add
    std::array<std::string, 10> aLayer; // the ten layer names
    std::array<std::string, 10> aExt;   // the layer suffixes
    std::string cFilter1;           // genus restriction: the genus text with its blank ("" none)
    std::string cFilter2;           // group filter: the digits of the groups shown ("" none)
    int nLanguage = 1;              // column shown first: 1 scientific, 2 common
    QPushButton *oBtnLanguage = nullptr;
    bool lDutchversion = false;     // enables the language button; always false
    bool lQmnVersion = false;       // the open database has the monitoring-network layout
    bool lShowSynonyms = true;      // the group filter lists synonyms too
    std::optional<int> nNumberCeiling; // a picker's highest number offered (none: all)

    // The incremental search over the list (its search-line text and beep requests).
    SpeciesSearch oSearch{*this};

    // The list's work area (null when it is not open).
    xbase::WorkArea *area() const;
    // The list's store (the installed FLORA).
    FLORA &flora() const;

    // Prepares the list for a browse: the saved group filter, tag nTag, top. The dialogs then
    // build their browse over it; `lEditor` marks the list editor's own browse.
    void SetFlora(bool lEditor = false);
    // Removes the key range from the list's current tag.
    void ClearScope();
    // Rows of the selection dialog: nil (empty optional) when cancelled. `initial` may be
    // null. lMark enables the obligatory mark.
    std::optional<xbase::Array> Select(const xbase::Array *initial, bool lMark);
    std::string Decode(std::string_view text) const;
    // Asks for a file and appends the species numbers it holds (see LoadFile).
    void Load();
    // Reads a DBF (first field) or a text file (one number a line) and appends a loaded row
    // for every number found in the list; returns the count appended.
    int LoadFile(const std::string &cFile);
    // The preset number (above 0) positions the list; a preset layer is preselected and
    // lets the layer be chosen. With a ceiling only species numbered up to it are offered.
    std::optional<PickResult> Pick(const std::optional<std::string> &cTitle = {}, std::optional<int> nPresetNr = {},
                                   std::optional<int> nPresetLayer = {}, std::optional<int> nMaxNumber = {});
    std::optional<xbase::Array> Table();
    // With a layer position: appends the positioned species (and with lRelated the other
    // records of its VALID_NR). Without: adds (lRelated) or removes the related rows of the
    // whole list.
    void AddSpecies(bool lRelated, std::optional<int> nLayerPos = {}, double nMin = 0, double nMax = 100);
    // 1 when Enter ended a search, else 0.
    int IncrSearch(int nKey);
    // False (with a beep and "Species already selected") when the species, and in lists with
    // layers the layer, is already chosen, except in row nRow (from 1) when lModify. Layout 2
    // reads the layer from element 2 as a number, layout 3 from element 3 as text.
    bool CheckSpecies(int nSpecies, int nLayer, int nLayout, bool lModify = false, size_t nRow = 0);
    // No filter, no key range, tag 1; the fonts released.
    void ResetFlora();
    void RightClick(int nRow, int nCol);
    // Reads the [SpeciesGroups] settings (with lDialog after "Filter_speclist") into the
    // group filter and applies it; the genus restriction is dropped.
    void FilterDlg(bool lDialog = false);
    // The group filter from the saved [SpeciesGroups] settings (FilterDlg without the
    // dialog): cFilter2 and lShowSynonyms set, the genus restriction dropped, Filter. Lists
    // without GROUP are left as they are.
    void GroupFilter();
    // Sets the list's filter from cFilter1, cFilter2 and nNumberCeiling (as predicates),
    // keeping the record.
    void Filter();
    void SelectLanguage();
    // AUTHOR of the positioned record in ANSI; "" when it cannot be read.
    std::string SayAuthor();

    // The dialog-facing helpers of the picker.
    // Deciphered ABBREVIAT of the positioned record, right-trimmed.
    std::string CurrentName();
    int CurrentNumber();
    // The text control 1000 follows the cursor: author, else common name, else remarks (ANSI).
    std::string CurrentInfo();
    // Beeps when [Format] "Beep" is ".T.".
    void Beep();
    // The count line of 1011 ("" for the placeholder list).
    std::string CountText() const;
    // True when aSpecies is only the placeholder row (or empty).
    bool Empty() const;

    // --- species-and-cover entry ---
    // Runs "Species_Releve_4" for the relevé "hab" stands on (species_releve_dialog.cpp) and
    // returns the rows in the layout of SpeciesEntryModel::asArray, also kept in aSpecies;
    // nil when cancelled or when the relevé's cover scale is unknown.
    // Contract with the caller that stores the rows: pass a SpeciesEntryModel that outlives
    // the call. When the species table then will not lock, the caller says so and calls
    // Releve again with the same model: the dialog reopens with the rows, extra values and
    // changed flag as they were left (nothing is read from the table again), so no entry is
    // lost. Without a model the rows live only in the returned array.
    std::optional<xbase::Array> Releve(bool lNew = false, SpeciesEntryModel *entry = nullptr);
    // "&Add >>" / "&Replace >>" with the positioned species: the row goes into the model
    // (after CheckSpecies, layout 3) and the search is emptied; the model's lastAdd() tells
    // what happened and where the focus goes.
    void AddButton(SpeciesEntryModel &model);
    // The valid rule of the cover field over oCover (see checkCover).
    bool ValidCover(std::string &cCover);
    // The dialog "remarks" of the current relevé (species_releve_dialog.cpp).
    void Remarks();
    // Stores the remarks text (ANSI) of the current relevé under the file locks of "hab" and
    // "rem", both taken before anything is written; false when either is refused or the
    // tables are not open: nothing is stored.
    bool RemarksSave(const std::string &cText);

    // --- list editor ---
    void Edit(const std::string &cName);
    void EditForm(int nMode);
    bool ValidCode(const xbase::Value &newValue, const xbase::Value &oldValue);
    void Import();
    std::string CheckGenus(const std::optional<std::string> &cGenus = {});
    std::string GetSpecName(const std::string &cName);
};

// Free functions of the module that nothing calls (list editor).
std::string AUTEUR(const std::string &cName);
std::string UNIQUESPECCODE(const std::string &cName, const std::vector<std::string> &aCodes);
// The name with "subsp.", "ssp.", "var.", "aggr." and " forma " abbreviated, fitted to
// nWidth characters as FLORA's shortener does.
std::string SHORTEN(const std::string &cName, int nWidth = 22);

} // namespace species
