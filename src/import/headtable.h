// The header-table wizard: a table of relevés by header fields (one row per relevé, one
// column per field) written into the header table of the open database. Rows find their
// relevé by a key column; relevé numbers not yet present may become new relevés and columns
// the dictionary lacks may become new header fields. The input is prepared by the table-input
// layer; the wizard's window draws what HEADTABLE holds and calls its steps.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/table_input.h"
#include "xbase/dbf_table.h"

namespace importing
{

// The date layouts the column dialog offers.
const std::vector<std::string> &dateLayouts();

// FORMATDATE: the value without leading blanks as "yyyymmdd" read by `layout`; the value
// unchanged when the layout is empty. A two-digit year is of this century unless it lies
// after `currentYear`'s last two digits. Without a current year, today's.
std::string FORMATDATE(std::string_view value, std::string_view layout, std::optional<int> currentYear = {});

// ISNUM: whether every character of the trimmed text is one of "0123456789-+.,". For a
// number, `length` gets the characters before the point of the value times `factor` (its sign
// included) and `decimals` the digits after it; otherwise `length` gets the text's length.
bool ISNUM(std::string_view text, int &decimals, int &length, double factor);

// The field a new column becomes: numeric unless a value is not a number, wide enough for
// every value times `multiplier` (a comma read as a point).
xbase::FieldDef newFieldFor(const std::string &name, const std::vector<std::string_view> &values, double multiplier);

// One column of the second step: its field name (upper case, "" not imported), whether it
// is the key, its multiplier.
struct HeadColumn {
    std::string name;
    bool key = false;
    double multiplier = 1;
};

// Which controls of "Import_Scanned_Header" a step enables.
struct HeadStepControls {
    bool format103 = false, fieldRow104 = false, previous1001 = false, next1002 = false, complete1003 = false;
};
HeadStepControls headStepControls(int nWizard, bool lDbase);
std::string headWizardTitle(int nWizard);

// The column dialog "Import_Scanned_Fields": what it edits, and its rules.
struct MarkForm {
    std::string name; // as typed; shown in capitals
    bool key = false;
    double multiplier = 1;
    std::string dateFormat;
};
struct MarkControls {
    bool key104 = false, multiplier105 = false, date106 = false;
};
// `otherKey`: another column is the key already.
MarkControls markControls(const MarkForm &form, bool otherKey);
// The check of the name (102) and the key tick (104): the message that refuses it, or none.
std::optional<std::string> markNameFault(const MarkForm &form);
bool isDictionaryField(std::string_view name);
// The header fields of the dictionary: names and long labels, in dictionary order.
struct DictField {
    std::string name;
    std::string label;
};
std::vector<DictField> headerDictionary();

class HEADTABLE;

// The windows of the wizard; the Qt ones, or a test's.
class HeadTableWindows
{
  public:
    virtual ~HeadTableWindows() = default;
    // Shows the wizard over `wizard` until it is completed or cancelled.
    virtual void wizard(HEADTABLE &wizard) = 0;
    // "Select a sheet...": the chosen sheet, none when cancelled.
    virtual std::optional<size_t> chooseSheet(const std::vector<std::string> &names) = 0;
};
void installHeadTableWindows(HeadTableWindows *windows);
HeadTableWindows *headTableWindows();

class HEADTABLE
{
  public:
    int nWizard = 1;
    int nFormat = 1;
    std::string cFile;
    bool lAutomatic = false;
    bool lDbase = false;
    int nFieldRow = 0;
    std::string cDateFormat;
    std::optional<int> currentYear; // the two-digit year pivot; today's when not set

    // Step 1: the text lines and the first character column of every column (0-based).
    TextLines lines;
    std::vector<size_t> marks;
    std::vector<size_t> aColSizes; // widths from a conversion, used once for the marks
    // Step 2: the table and one column setting per table column.
    CellTable table;
    std::vector<HeadColumn> columns;

    // Reads the input `file`: a workbook (its sheet chosen through the windows), a dBASE
    // table, or text. False after its message.
    bool New(const std::string &file);
    bool Excel();
    // Step 1 of text input: the lines, with the mark on the first character column.
    bool Load1();
    // Format 2 to 5: the delimited text laid out in padded columns, marked at their starts.
    bool Load3(int format);
    // Step 2: the table cut at the marks (table input: the table as read), and the column
    // names from the field names or the field-name row.
    bool Load2();
    void toggleMark(size_t column);
    // The step moves of 1002 and 1001.
    bool next();
    void previous();

    bool CheckFields();
    // Checks, extends, locks and writes; true when done (the wizard closes).
    bool Complete();
    // Writes the rows; false when refused before the first write.
    bool Import();
    void Clean();

    int keyColumn() const;

  private:
    std::string file_; // the input as chosen
};

// IMP_HEADTABLE: the menu action of import type 4.
void IMP_HEADTABLE();

} // namespace importing
