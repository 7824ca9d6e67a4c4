// FLORA, the species-list store: finds the species lists under the species folder, opens one
// of them as the current list, defines species.dbf's index tags (two layouts), keeps the
// layer-suffix and rank-word tables, recognises protected lists and answers the name,
// synonym and group look-ups of the rest of the program.
//
// Each list opened through the store has its own flags (ListFlags), kept by alias: the
// protection flag a name is deciphered with is always that of the list whose work area the
// name is read from, so opening, re-indexing or converting another list never changes what
// the current list's names and keys read. FLORA's flag accessors answer for the current
// list (cAlias).
//
// List management, the upgrade of old-layout lists and the import are free functions of
// this module over a FLORA object (list_*.h, import*.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dbfaccess.h"
#include "core/global_ports.h"
#include "core/scrambler.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace core
{
class Progress;
}

namespace xbase
{
class WorkArea;
class FunctionRegistry;
} // namespace xbase

namespace species
{

// The flags of one open species list.
struct ListFlags {
    std::string cPath;             // the list's folder, ending with "/"
    bool lIsProtected = false;     // ABBREVIAT is stored scrambled
    bool lNative = false;          // has NATIVENAME
    bool lAuthor = false;          // has AUTHOR
    bool lGroups = false;          // has GROUP
    bool lUfk = false;             // has ufk_90
    bool lOldCode = false;         // has OLDLETCODE: an old-code list
    bool lRespectSynonyms = false; // has VALID_NR
    bool lIsLayer = true;          // LETTERCODE is 7 wide (8: no layers)
};

// One row of the rank-word table (aOperants).
struct RankWord {
    std::string word;         // matched against a name's words in capitals
    std::string abbreviation; // written by the name parser
    std::string code;         // the letter-code character
};

// Accepted names below this number are fixed in a protected list.
inline constexpr int kProtectedFloor = 90000;
// The width a padded name is given by Abbreviat and ValidName.
inline constexpr int kPaddedName = 40;

// The layer suffixes (aExt) and the layer names offered in lists, by layer 0 to 9.
const std::array<std::string, 10> &layerSuffixes();
const std::array<std::string, 10> &layerNames();
// The 33 rows of the rank-word table, in their fixed order.
const std::vector<RankWord> &rankWords();

// True for the names of the work areas the program opens under its own names (any case): a
// list, opened under its folder name, must not take one of them.
bool programWorkArea(std::string_view name);

// The key texts of the program functions, from the name (deciphered) or the common name:
// `_ABBREVIAT()` on the full 56 characters of ABBREVIAT, `_NATIVENAME()` on NATIVENAME.
std::string abbreviatKey(std::string_view name);
std::string nativeNameKey(std::string_view commonName);

// The tags of species.dbf for a list with these flags, in their fixed order (the ordinary or
// the old-code layout), with the list's own index file as bag.
std::vector<core::IndexDefinition> speciesTags(const ListFlags &flags);

// Adds _ABBREVIAT and _NATIVENAME to a registry. They read the record of the evaluation
// context and decipher with the flags of that record's work area (through the installed
// FLORA); FLORA's constructor registers them in the global registry.
void registerSpeciesFunctions(xbase::FunctionRegistry &registry);

// The recently-used list of species lists ("Mru species"), which the main menu implements.
class MruSpecies
{
  public:
    virtual ~MruSpecies() = default;
    virtual void clear() = 0;
    // Puts an entry at the top of the list.
    virtual void save(const std::string &item) = 0;
};
MruSpecies *mruSpecies();
void installMruSpecies(MruSpecies *list); // the caller keeps ownership; null removes it

// The main window's message-bar text; the frame installs where it goes (silent until then).
void statusText(const std::string &text);
void setStatusHandler(std::function<void(const std::string &)> handler);

class FLORA;

// The editor's browse of the ecological database as its methods see it (the dialog
// "Modify_EcoDbase32" implements it; null where no browse is shown).
class EcoBrowse
{
  public:
    virtual ~EcoBrowse() = default;
    // Disables or enables the dialog's controls around a long operation.
    virtual void enableControls(bool enable) = 0;
    // The field a browse column (1-based) shows; "" for the name and number columns.
    virtual std::string columnField(int column) const = 0;
    // The table's structure changed: the column of that field goes, or one is added last.
    virtual void columnRemoved(const std::string &field) = 0;
    virtual void columnAdded(const std::string &field) = 0;
    // Rows re-read and the cursor on the first one.
    virtual void reset() = 0;
    // Rows re-read and the cursor on the table's current record.
    virtual void showCurrent() = 0;
};

// The dialogs the ecological-database methods show, installed by the species dialogs
// library (species/ui/eco_dialogs.h). Without them nothing is shown: the configuration
// and the add-column dialog count as cancelled, and the editor closes at once.
class EcoDialogs
{
  public:
    virtual ~EcoDialogs() = default;
    // "Config_EcoDbase" over the merged rows, edited in place; true after Save (aEcoOke passed).
    virtual bool configure(FLORA &flora, xbase::Array &rows) = 0;
    // "Modify_EcoDbase32" over the open "__eco" until the user closes it.
    virtual void edit(FLORA &flora) = 0;
    // "Modify_Ecodbase_Addcolumn": the new column {name, "C", width, 0}, checked with
    // ValidEcoColumn; nullopt when cancelled.
    virtual std::optional<xbase::FieldDef> addColumn(FLORA &flora, const xbase::DbStruct &structure) = 0;
    // The species picker with layers switched off: the chosen species number.
    virtual std::optional<int> pickSpecies(FLORA &flora) = 0;
};
void setEcoDialogs(EcoDialogs *dialogs); // the caller keeps ownership; null removes them
EcoDialogs *ecoDialogs();

class FLORA : public core::FloraPort
{
  public:
    // New: empty aFloras, the layer and rank-word tables; registers the program functions.
    FLORA();
    ~FLORA() override;
    FLORA(const FLORA &) = delete;
    FLORA &operator=(const FLORA &) = delete;

    // Data, in the declaration order of the design.
    std::vector<std::string> aFloras; // lists found: first letter capital, the rest lower case
    std::string cAlias;               // name and work-area alias of the current list
    bool lAllowModiAll = false;       // lifts the protection rules in the editor; always false
    std::string cEcoAlias;            // the ecological database of the current list
    std::string cEcoFile;
    xbase::Array aEco;
    xbase::Array aEcoSub;
    std::array<std::string, 10> aExt; // layer suffixes
    std::vector<RankWord> aOperants;  // rank words
    bool lEcoChanged = false;
    xbase::Array aSelectedSpecies; // species criteria of the last query

    // The flags of the current list (those of cAlias; all false before a list was opened).
    const ListFlags &current() const { return flags(cAlias); }
    const std::string &cPath() const { return current().cPath; }
    bool lIsLayer() const override { return current().lIsLayer; }
    bool lIsProtected() const { return current().lIsProtected; }
    bool lGroups() const { return current().lGroups; }
    bool lUfk() const { return current().lUfk; }
    bool lNative() const { return current().lNative; }
    bool lAuthor() const { return current().lAuthor; }
    bool lOldCode() const { return current().lOldCode; }
    bool lRespectSynonyms() const { return current().lRespectSynonyms; }
    // The flags of the list opened under `alias` (any case); blank flags when never opened.
    const ListFlags &flags(std::string_view alias) const;

    // Finds the lists, upgrades old-layout lists and chooses the current list. A list that
    // cannot be upgraded, or no list at all, ends the program (core::quitProgram) after the
    // messages.
    void Scan();
    // Opens the list `cName` (its folder under cFloraDir) into the work area of that name with
    // its tags, building missing or stale tags, and records its flags. False after "Unable to
    // open species list <NAME>" (with lMessage).
    bool Open(const std::string &cName, bool lReadOnly = true, bool lShared = true, bool lMessage = true);
    // Closes the work area of that list, or of cAlias when the name is empty.
    void Close(const std::string &cName = {});
    // Makes `cName` the current list, opened read-only and shared.
    bool Set(const std::string &cName, bool lMessage = false);
    // False after "Name species list already in use" when aFloras holds the name (any case).
    bool ValidList(const std::string &cName) const;

    // The scrambler under the program's key when the current list is protected; the text
    // unchanged otherwise. The overloads take the flags of a named list.
    std::string DeCode(std::string_view text) const { return DeCode(text, current()); }
    std::string EnCode(std::string_view text) const { return EnCode(text, current()); }
    std::string DeCode(std::string_view text, const ListFlags &list) const;
    std::string EnCode(std::string_view text, const ListFlags &list) const;

    // Look-ups on the current list. Each leaves the list's tag order as it found it.
    // SHORTNAME right-trimmed, or the number as text.
    std::string GetSpeciesName(int nSpecies);
    // AUTHOR right-trimmed (or Abbreviat when the list has no AUTHOR), or the number as text.
    std::string GetFullSpeciesName(int nSpecies);
    // As GetFullSpeciesName, with Abbreviat of layer 0 unpadded as the fallback.
    std::string GetFullSpeciesNameNoLayer(int nSpecies);
    // SYNONYM of the record; when found, nSpecies becomes its VALID_NR.
    bool IsSynonym(int &nSpecies);
    // The positioned record's name (an accepted record of the same number preferred) with the
    // layer's suffix, padded to 40 with lPad. The default layer is LAYER of the current row
    // of the species table "abu" (0 when not open).
    std::string Abbreviat(std::optional<int> nLayer = {}, bool lPad = true);
    // The accepted name of the positioned record's VALID_NR (the number as text when missing).
    std::string ValidName(std::optional<int> nLayer = {}, bool lPad = true);
    // The same with its author citation: {name, author}.
    std::pair<std::string, std::string> ValidNameAuthor(std::optional<int> nLayer = {}, bool lPad = true);
    // VALID_NR of the record with that number (current tag order), else the number itself.
    int ValidNr(int nSpecies);
    // GROUP of the record (current tag order); 0 when missing.
    int GroupNr(int nSpecies);
    // GROUP when the list has groups and the number is found (current tag order), else 0.
    int Group(int nSpecies);
    // SHORTNAME of the positioned record, a blank and, with layers, the current row's layer
    // suffix: 25 characters.
    std::string ShortName();

    // The current list's work area, opened (read-only, shared, no message) when it is not;
    // null when there is no current list or it will not open.
    xbase::WorkArea *area();

    // The ecological database of the current list (ecodbase.dbf in cPath, settings in
    // ecodbase.set, work area "__eco"); flora_eco*.cpp.
    // Opens "__eco" in the order "key" once the settings fit the table; false (closed,
    // aEco empty) otherwise, after the re-configure message when they do not fit.
    bool EcoOpen();
    // Closes "__eco"; cEcoFile and cEcoAlias empty, aEco and aEcoSub empty.
    void EcoClose();
    // EcoOpen, a relation from the list into "__eco" on its accepted number, aEcoSub filled.
    bool EcoConnect();
    // Clears the list's relations, then EcoClose.
    void EcoDisConnect();
    // The configuration dialog; writes ecodbase.set on Save.
    void EcoConfig();
    // The editor; creates the table when it is missing. True when its structure changed.
    bool EcoEdit();
    // In the editor: deletes the field of browse column `nColumn`, or adds one (nullopt).
    // True when the table was rebuilt with the new structure.
    bool EcoModiStr(EcoBrowse *browse, std::optional<int> nColumn);
    // The add-column dialog; appends {name, "C", width, 0} to the structure. False when cancelled.
    bool EcoAddColumn(xbase::DbStruct &structure);
    // Copies every record of "__eco" into "tmp", field by field by name. False when cancelled.
    bool EcoCopy(core::Progress &progress);
    // Positions "__eco" on a species chosen in the picker (back where it was when the table
    // has no record of it).
    void EcoSearch(EcoBrowse *browse);
    // Stores an edited value into the field `cField` of record `nRecord` of "__eco" under
    // the file lock, then releases the locks. Nothing is stored when the lock is refused or
    // the text does not fit the field's type.
    void SaveEcoValue(const std::string &cField, const std::string &cValue, uint32_t nRecord);
    // Appends a record to "__eco" for every accepted name of the list that has none.
    void Synchronize(EcoBrowse *browse, core::Progress &progress);
    // The settings check: false after the first row error or "Key field not assigned".
    bool aEcoOke(const xbase::Array &rows) const;
    // Reached by nothing: an editor cell of the old browse. Does nothing.
    void EcoCellEdit();

    // core::FloraPort
    std::vector<std::string> speciesLists() const override { return aFloras; }
    std::string currentSpeciesList() const override { return cAlias; }

  private:
    std::string speciesFolder() const;
    bool seekNumber(xbase::WorkArea &list, int nSpecies);
    std::string nameOf(const xbase::WorkArea &list) const;
    std::string fullName(int nSpecies, bool lNoLayer);
    int layerOfCurrentRow() const;
    std::string validNameOf(xbase::WorkArea &list, int nLayer, bool lPad, std::string *author);

    // Opens "__eco" with the tags of ecodbase.cdx ("key" only with a key field) in the given
    // order; an index file whose tags differ from them is built anew under an exclusive hold.
    bool openEcoTable(bool shared, bool readOnly, const std::string &order, const std::optional<std::string> &keyField);
    // EcoEdit's hold of the table: opened shared in the order "species_nr" and file-locked.
    bool openEcoForEditing(const std::optional<std::string> &keyField);
    bool rebuildEcoTable(const xbase::DbStruct &structure);
    bool ecoStructureChanged_ = false;

    std::map<std::string, ListFlags, std::less<>> lists_; // by upper-case alias
    core::ScramblerSecrets secrets_;
};

// The installed store (core::OFLORA) as a FLORA; null when none is installed.
FLORA *flora();

// The upgrade of an old-layout list and the conversion table between the two named lists,
// which Scan runs (list management).
bool CONVERTSPECIESLIST(const std::string &cName);
void CreateDorlekConvertDbf(FLORA &flora);

} // namespace species
