// The query builder (class QUERY): selects relevés of the open database, or of every database
// opened together, by header criteria, species-field criteria and species that must or must
// not occur, and puts them into the selection (replacing, restricting or extending it).
//
// The criteria are expression texts over "hab->" and "abu->" fields; the value lists they
// name travel in the arrays aHabCondition/aHabBlock and aAbuCondition/aAbuBlock, which a
// run hands to the compiler as variables. List values never enter the text itself.
//
// The object is split in three files: query.cpp (criteria: Condition, Embargo, Save and the
// reading of criteria files), query_run.cpp (Execute, Count, CoverOke) and
// query_dialogs.cpp (New, DefineRange, DefineList, LoadFile, Status, Restore and _QUERY:
// everything the user sees). The logic reaches the user only through the prompt port and
// the QuerySays interface, so a run can be driven headless.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cover.h"
#include "xbase/value.h"

class QDialog;

namespace mainwin
{

// The texts of the status dialog a run writes into: the database (10), "Total #:" (11)
// and "Selected #:" (12). Tests record them.
class QuerySays
{
  public:
    virtual ~QuerySays() = default;
    virtual void database(const std::string &text) = 0;
    virtual void total(const std::string &text) = 0;
    virtual void selected(const std::string &text) = 0;
    // Lets pending window messages run (so Cancel works); true when the user cancelled.
    virtual bool cancelled() = 0;
};

// The criteria the file keeps, and the run reads. A criteria file ("*.sel") is a saved-array
// file of one array of these 14 elements, in this order.
struct QueryCriteria {
    int nOldSel = 1;               // 1 "Delete" (replace), 2 "Restrict", 3 "Extend"
    xbase::Array aHabHistory;      // earlier header conditions (texts), for Undo
    std::string cHabCondition;     // header condition text
    xbase::Array aHabCondition;    // value lists (one array each) the header condition names
    xbase::Array aHabBlock;        // block texts used with those lists
    xbase::Array aAbuHistory;      // the same for the species-field condition
    std::string cAbuCondition;
    xbase::Array aAbuCondition;
    xbase::Array aAbuBlock;
    int nMatch = 0;                // non-obligatory species of aAndOr that must occur
    int nFixed = 0;                // obligatory species of aAndOr
    bool lEmbargo = false;         // the embargo filter is on
    xbase::Array aAndOr;           // species that must occur: rows of SPECIES::Select
    xbase::Array aAndNot;          // species that must not occur, rows of the same form

    // The 14-element array of a criteria file.
    xbase::Array toArray() const;
    // From a criteria file's array: nothing unless it has 14 elements of the right types
    // (and the species rows have the picker's row form).
    static std::optional<QueryCriteria> fromArray(const xbase::Value &value);
};

class QUERY : public QueryCriteria
{
  public:
    // Combine words of Condition.
    enum Combine { And = 1, Or = 2, AndNot = 3 };
    // Pages of Condition.
    enum Page { Header = 1, SpeciesFields = 2 };

    int nSelected = 0;                 // relevés added by the run
    core::TCOVER oCover;               // cover tests
    bool lAborted = true;              // true until a run has completed
    QDialog *oDlg = nullptr;           // the query dialog while it is shown
    std::vector<long> aSelected;       // Restrict: selection numbers not matched yet, ascending

    QUERY();
    ~QUERY();

    // Shows the dialog and runs everything (query_dialogs.cpp).
    static void New();
    // The dialogs of the two define buttons (query_dialogs.cpp); nField is 1-based in
    // aComHabFlds (page 1) or aComAbuFlds (page 2).
    std::optional<xbase::Array> DefineList(int nField, int nPage);
    std::optional<std::pair<xbase::Value, xbase::Value>> DefineRange(int nField, int nPage);

    // Adds one criterion to the page's condition (query.cpp). An empty range and an empty
    // list add nothing. Returns false, with a message naming the value, when a range limit
    // cannot be quoted.
    bool Condition(int nField, int nCombine, const std::optional<std::pair<xbase::Value, xbase::Value>> &aRange,
                   const xbase::Array &aList, int nPage);
    // Undo on a page: the condition returns to its last history entry.
    void Undo(int nPage);
    // Adds the embargo pieces to the header condition (query.cpp).
    void Embargo();

    // The run (query_run.cpp). Compiles first; a compile error gives "Selection condition not
    // correct (<description>)" and leaves the selection as it was.
    void Execute(QuerySays &aSays, bool &lAbort);
    bool Count(long nReleve, int nDb, QuerySays &aSays, bool &lAbort);
    bool CoverOke(long nReleve, const std::string &cCode, double nMin, double nMax);

    // Criteria files (query.cpp). Save writes the 14 elements; with an empty name it asks
    // for one. RestoreFile reads one: false (after "This is not a correct file") when the
    // file is not a criteria file; the criteria then stay as they were.
    void Save(const std::string &cFile = {});
    bool RestoreFile(const std::string &cFile);
};

// The command "Build query" (menu, tool bar, right-click, the multi-database child).
void _QUERY();

// The user may not see embargoed relevés (no embargo right, level above 0): the embargo
// filter is on, whatever a criteria file says.
bool embargoImposed();
// Popup list nList (from 1: 2 the authors, 3 the projects) marks codes under embargo: its
// rows end in a logical column.
bool listFlagsEmbargo(size_t nList);

// The lines of a value-list file (LoadFile): the first field of every record of a ".dbf"
// file, else the first tab-separated part of every non-empty line. Nothing when the file
// cannot be read.
std::optional<std::vector<std::string>> readValueListFile(const std::string &path);

} // namespace mainwin
