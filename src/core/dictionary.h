// The dictionary in memory and what it needs around it: the positions of the columns of
// files.dbf and dbasedic.dbf, the interfaces through which loading a dictionary reaches the
// tool-bar chooser, the "Mru popups" menu list, the pick list of DeleteDictionary and the
// dictionary entries the database subsystem makes for undefined fields, and the set-up of
// the default dictionary from the text sources shipped under data/.
//
// GLOBAL's own dictionary methods are declared in global.h and live in global_dict*.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace core
{

class GLOBAL;
using DictRow = xbase::Array;

// Columns of a files.dbf row (aFiles), from 0. Only positions and types are fixed.
inline constexpr size_t kFilesNr = 0;
inline constexpr size_t kFilesName = 1; // FILE_NAME; a local row holds the dictionary folder + the name
inline constexpr size_t kFilesDesc = 2; // title of the pick list, text of the "Mru popups" entry
inline constexpr size_t kFilesTag = 3;  // controlling tag of the loaded list
inline constexpr size_t kFilesMenu = 4; // logical: listed under "Mru popups"
inline constexpr size_t kFilesArrayPos = 5;
inline constexpr size_t kFilesLocal = 6; // logical: the table lies in the dictionary folder

// Columns of a dbasedic.dbf row (aDict), from 0.
inline constexpr size_t kDicFileNr = 0;
inline constexpr size_t kDicName = 1;
inline constexpr size_t kDicType = 2;
inline constexpr size_t kDicLen = 3;
inline constexpr size_t kDicDec = 4;
inline constexpr size_t kDicPict = 5;
inline constexpr size_t kDicDisp = 6; // display picture
inline constexpr size_t kDicEval = 7; // the field's rule: a block after loading
inline constexpr size_t kDicExp1 = 8; // 8 to 10: further expressions, blocks compiled when used
inline constexpr size_t kDicExp3 = 10;
inline constexpr size_t kDicDesc = 11; // long label
inline constexpr size_t kDicMenu = 12; // short label
inline constexpr size_t kDicKind = 13; // 2 character, 3 numeric
inline constexpr size_t kDicList = 14; // popup list: n > 0 aHelpLst[n], -1/-3 references, 0/-2 none
inline constexpr size_t kDicObli = 15; // mandatory (optional column)
inline constexpr size_t kDicForm = 16; // place on the header form, 0 none (optional column)
inline constexpr size_t kDicExcl = 17; // left off the dictionary form (optional column)
inline constexpr size_t kDicColumns = 18;

// Fixed header positions (from 1) the loader completes.
inline constexpr int kCoverScaleField = 6;
inline constexpr int kRemarksField = 36;

// The tool-bar dictionary chooser. Its first item is always "Default dictionary".
class DictChooser
{
  public:
    virtual ~DictChooser() = default;
    // Offers "Default dictionary" followed by `names`; enabled only with more than one item.
    virtual void setDictionaries(const std::vector<std::string> &names) = 0;
    // Shows the item of `name` as chosen ("" or an unknown name: "Default dictionary"),
    // without choosing it again.
    virtual void select(const std::string &name) = 0;
    virtual void remove(const std::string &name) = 0;
};

// The recently-used popup-list menu (section "Mru popups"), which the menu implements.
class MruPopups
{
  public:
    virtual ~MruPopups() = default;
    virtual void clear() = 0;
    // Puts an entry at the top of the list.
    virtual void save(const std::string &item) = 0;
};
MruPopups *mruPopups();
void installMruPopups(MruPopups *list); // the caller keeps ownership; null removes it

// The dialogs of the dictionary code. Without an installed implementation the pick list is
// cancelled.
class DictWindows
{
  public:
    virtual ~DictWindows() = default;
    // "Delete a dictionary": the name chosen with "&Delete"; nothing on Cancel.
    virtual std::optional<std::string> pickDictionary(const std::vector<std::string> &names);
};
DictWindows &dictWindows();
void setDictWindows(DictWindows *windows); // the caller keeps ownership; null restores the default

// The dictionary entry of a table field the dictionary does not define: EXTENDHABDEF (header
// table) and EXTENDABUDEF (species table) of the database subsystem, which installs them at
// start-up. DefComFlds cannot align the tables without them.
struct FieldEntryMakers {
    std::function<DictRow(const xbase::FieldDef &)> header;
    std::function<DictRow(const xbase::FieldDef &)> species;
};
const FieldEntryMakers &fieldEntryMakers();
void installFieldEntryMakers(FieldEntryMakers makers);

// Reading a row whatever its length and types: a missing element is nil, the text of a
// value that is not text is "", the number of one that is no number 0.
const xbase::Value &dictCell(const DictRow &row, size_t column);
std::string dictText(const DictRow &row, size_t column);
double dictNumber(const DictRow &row, size_t column);
bool dictLogical(const DictRow &row, size_t column);

// Tells the user that a table the dictionary cannot do without failed and ends the program.
// False, for the loader to return.
bool dictionaryLost(const std::string &message);
// Closes a work area; what the table engine reports on closing is of no use here.
void closeAreaQuietly(const std::string &alias);

// Lines (OEM text) for the message log, without a relevé. While an operation has the log
// open they join its lines; otherwise a log is opened for them and closed again, so it
// stays on screen. Nothing happens before the log object exists.
void writeMessageLines(const std::vector<std::string> &lines);

// Erases the index file of `table` when `condition` holds for the table opened with it,
// and only while no one else has the table open. An index that will not open is left to
// OPENDBASE, which rebuilds it.
void eraseIndexIf(const std::string &table, const std::function<bool(const xbase::WorkArea &)> &condition);

// Start-up's LOADPOPUPS steps 2 to 4 and SetDict's reload: DiskArrOpen, ReadDictionary and
// ReadHlpLists under the meter "Loading popup lists...", DiskArrClose. False when the
// dictionary could not be loaded (the program was told to end).
bool loadPopupLists(GLOBAL &global, bool checkDuplicates = false);

// A FILE_NAME as stored: a Windows path ("C:\PLOTWIN\POPUP\PWSCALE") is reduced to its base
// name, which the dictionary folder holds; any other name is returned right-trimmed.
std::string fileNameOfRow(std::string_view stored);
// True when `name` is a Windows path: a drive letter or a backslash.
bool isWindowsPath(std::string_view name);

// Converts a cover-scale table of the two-fields-per-class layout into the four-field layout
// (SCH, MEAN, MIN, MAX per class). Nothing calls it. True when converted.
bool CONVERTSCHALEN(const std::string &cTable);

// ---- The default dictionary shipped under data/ ----------------------------------------

// The folder of the shipped text sources of the popup folder: the installed data folder
// beside the program (../share/plotdesk/data/popup/), else data/popup/ of the source tree
// the program was built from. "" when neither is there.
std::string shippedPopupSources();

// The folder of the shipped species lists, one folder per list holding species.tsv: the
// installed data folder's species/, else data/species/ of the source tree. "" when neither.
std::string shippedSpeciesSources();

// One table read from its text source: the structure and the rows as values.
struct TableSource {
    std::string name; // the table name: the source file's name without ".tsv"
    xbase::DbStruct structure;
    std::vector<xbase::Array> rows;
};
// Reads a text source: "#" lines are comments; the first other line names the fields, one
// per tab-separated cell, as NAME:TYPE:WIDTH[:DECIMALS] (L, D and M take their fixed width);
// each further line is one record, missing trailing cells blank. Logicals are T or F, dates
// yyyymmdd, a memo (M) one line of text. Throws xbase::Error(CorruptFile) naming the file and the offset of a bad line.
TableSource readTableSource(const std::string &path);
// Writes the table `source` describes into `folder`, under a temporary name renamed into
// place (its memo file first), so a table is either complete or absent.
void writeTableSource(const TableSource &source, const std::string &folder);

// First run: when the popup folder has no files.dbf, every table of the sources folder that
// the popup folder lacks is made there, files.dbf last. True when the popup folder holds the
// default dictionary afterwards; otherwise the user was told why not.
bool installDefaultDictionary(const std::string &cPopUpDir,
                              const std::string &sources = shippedPopupSources());

// First run: when no folder of the species folder holds a list (species.dbf), each list of
// the sources folder is made there as species.dbf and .fpt, without an index file. True when
// the species folder holds a list afterwards; otherwise the user was told why not.
bool installSpeciesLists(const std::string &cFloraDir, const std::string &sources = shippedSpeciesSources());

} // namespace core
