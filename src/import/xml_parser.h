// The reader of the standard XML interchange file ("Plot_package"): brings the file's relevés
// into the open database together with what they need there: the species list the file names
// (created when missing, optionally extended), the dictionary it names (made from the file's
// template when missing), and its cover scales and popup codes mapped onto the target's lists.
//
// The reader is line-based, as the writer lays the file out: one element per line, indented
// by tabs, attribute values in double quotes and escaped by the system's one table
// (core/process_string.h). Only leading tabs are stripped from a line, so a tab inside a
// value survives. Lines are read whole (core/textfile.h); a line longer than the text reader
// takes is refused by it with a message.
//
// Only the species map, the lookup map and the collected fields are held in memory; header
// and species records are written as they are read.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cover.h"
#include "xbase/dbf_table.h"

namespace xbase
{
class WorkArea;
}

namespace importing
{

// One species_record as read: {matched number, number in the file, code, name, author,
// valid number, valid name, valid author, synonym flag}.
struct SpeciesRecord {
    int matched = 0; // 0: not matched
    int nr = 0;
    std::string code;
    std::string name;
    std::string author;
    int validNr = 0;
    std::string validName;
    std::string validAuthor;
    bool synonym = false;
};

// One row of a list of the lookup map: the code imported values receive (`target`), the code
// in the file, and the record's further values in attribute order (a cover scale: its
// description; its classes in `classes`).
struct LookupRow {
    std::string target;
    std::string code;
    std::vector<std::string> values;
    std::vector<std::pair<std::string, double>> classes;
};

// A list of the lookup map, by its lower-case name ("coverscale", "reference", or the header
// field the list's element carries).
struct LookupTable {
    std::string name;
    std::vector<LookupRow> rows;
    // Code in the file -> target code, made once the relevés are read (the first row of a
    // code wins).
    std::unordered_map<std::string, std::string> targets = {};
    bool indexed = false;
};

// One row of the species-mapping dialog: a species of the file the target list lacks.
struct SpeciesMapRow {
    int fileNr = 0;
    std::string name;
    int listNr = 0;
    std::string action = "ignore"; // "replace", "ignore" or "new"
    SpeciesRecord record = {};
};

// The rows of "Import_Xml_Replacespecies" as a plain model: the dialog shows them and calls
// these operations, so the mapping can be driven without the dialog.
class SpeciesMapping
{
  public:
    std::string listName;
    bool allowNew = false; // "new" is offered (the species list may be updated)
    std::vector<SpeciesMapRow> rows;

    // The actions the Action column and the combo box offer.
    std::vector<std::string> actions() const;
    // "ignore" and "new" set the number to 0; "replace" asks the picker and, when a species
    // was picked, sets its number. False when the action is not offered or nothing was picked.
    bool setAction(size_t row, const std::string &action);
    // A species picked for the row: its number, and the action "replace".
    void pick(size_t row, int listNr);
    // "Replace all actions with ...": after Yes every row gets the action (numbers unchanged).
    // False after No or for an action not offered.
    bool replaceAll(const std::string &action);
    // SAVESPECIESLIST over the rows.
    bool save() const;
    // The species picker ("Replace '<name>' with..."); nothing when the user chose none.
    std::function<std::optional<int>(const std::string &title)> picker;
};

// The form of "Import_xml": what the file names, the targets and the three options.
struct ImportXmlForm {
    std::string fileList;                 // 102
    std::string fileDict;                 // 107 ("Default dictionary" for a name beginning "default")
    std::vector<std::string> lists;       // 101's items
    std::vector<std::string> dicts;       // 106's items, "Default dictionary" first
    std::string targetList;               // 101
    std::string targetDict;               // 106
    bool updateSpeciesList = false;       // 109
    bool updatePopupLists = false;        // 110
    bool importReleveData = true;         // 108
    std::function<bool(ImportXmlForm &)> validate; // run by "&Import"; the dialog closes when true
};

inline constexpr const char *kDefaultDictionary = "Default dictionary";

// The two dialogs of the reader, which the ui implements and start-up installs.
class XmlImportWindows
{
  public:
    virtual ~XmlImportWindows() = default;
    // "Import_xml": true after "&Import" passed the form's check; false on Cancel.
    virtual bool importXml(ImportXmlForm &form) = 0;
    // "Import_Xml_Replacespecies": returns when "&OK" closes it.
    virtual void replaceSpecies(SpeciesMapping &mapping) = 0;
};
void installXmlImportWindows(XmlImportWindows *windows);
XmlImportWindows *xmlImportWindows();

// VALIDATE: the check of "Import_xml" (names, then the questions; No keeps the dialog open).
bool VALIDATE(ImportXmlForm &form);
// The popup-list file bound to header field `cField` by the dictionary in memory; "___"
// when there is none.
std::string FLD2FILENAME(const std::string &cField);
// The name fitted into `nWidth` characters by shortening its longest words.
std::string SHORTEN(std::string_view cName, size_t nWidth);
// A letter code of the list `cAlias` not yet used, derived from `cCode`.
std::string CREATECODE(const std::string &cAlias, const std::string &cCode);
// The rows as a workbook the user names; false when none was written.
bool SAVESPECIESLIST(const std::vector<SpeciesMapRow> &aRows);

// IMP_XML: import type 13, the menu action.
void IMP_XML();

class TXmlParser
{
  public:
    int nHandle = -1;
    std::map<int, int> aSpeciesList; // number in the file -> number in the target list (0: not matched)
    std::vector<SpeciesRecord> aSpeciesNotFound;
    std::vector<LookupTable> aLookupTables;
    std::string cDictionary;
    std::string cSpeciesList;
    std::optional<long> nReleve_nr; // the relevé being read; none while it is skipped
    bool lReLoad = false;
    bool lModify = false;
    bool lUpdateSpeciesList = false;
    bool lUpdatePopupLists = false;
    bool lImportReleveData = true;
    core::TCOVER oCover;

    TXmlParser() = default; // New
    ~TXmlParser();
    TXmlParser(const TXmlParser &) = delete;
    TXmlParser &operator=(const TXmlParser &) = delete;

    void Close();
    // The whole import of `cFile`; false when it stopped (the user was told why).
    bool Read(const std::string &cFile);
    bool Dialog();
    bool IsPwXMLDoc();
    std::vector<xbase::FieldDef> Scan4Fields(int n);
    void FillDictionary(const std::string &cFolder);
    void SaveAttributes();
    bool ReadLookupTables(const std::string &cFolder);
    void ReadCoverList(const std::string &cFolder);
    void ReadOtherLists(const std::string &cFolder, const std::string &cLine);
    void ReadSpecList();
    int CheckSpecies(SpeciesRecord &aRec);
    int NewSpeciesNr(const SpeciesRecord &aRec);
    void ReplaceSpecies();
    void ReadPlotData();
    void ReadHeaderData();
    void ReadMetaData(const std::string &cLine);
    std::string TranslateValue(const std::string &cName, const std::string &cValue);
    void ReadSpeciesData();

    // The attribute values of one element line, or its {name, value} pairs.
    static std::vector<std::string> GetAttrData(std::string_view cLine);
    static std::vector<std::pair<std::string, std::string>> GetAttrPairs(std::string_view cLine);
    // The text content of one element line.
    static std::string GetElemData(std::string_view cLine);

  private:
    std::string readLine();
    bool locate(std::string_view text);
    bool atEnd() const;
    void top();
    void log(const std::string &message, long releve = 0);
    // An udf_record's value into its field of the current record of `area`, when the field
    // and the record's type agree; a value that will not go in is logged as `failure`.
    void storeExtra(xbase::WorkArea &area, const std::string &cLine, const std::string &failure);
    std::vector<std::string> meta_; // the Plot element's values of the relevé being read
    bool speciesWritten_ = false;
    std::vector<std::string> pendingLog_; // refusals met before the message log opens
    bool logOpened_ = false;
};

} // namespace importing
