// Search and replace in one header column over a range of relevés: a value or a part of it,
// every value ("*"), a copy of another column, the remarks' line breaks or another field
// appended to them, and the automatic conversion between UTM and geographic coordinates.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/prompt.h"
#include "database/header_columns.h"

namespace database
{

// "Replace_Item". Texts are ANSI.
struct ReplaceForm {
    std::vector<std::string> labels; // the header fields from field 2 (combos 101 and 114)
    int field = 0;                   // position of the clicked field in `labels`
    ReleveRangeForm range;
    std::string oldValue, newValue;
    int newWidth = 0;         // the field's width
    std::string newPicture;   // the field's picture
    bool popup = false;       // the field has a popup list (111)
    int popupList = 0;        // the field's popup number (dictionary column 14)
    bool matchable = false;   // character field other than REMARKS (115)
    int match = 1;            // 1 whole field, 2 any part, 3 exact position
    bool remarks = false;     // REMARKS: 113 reads "Add data from other item"
    bool other = false;       // 113
    int otherField = 0;       // position in `labels` (114)
    bool convertible = false; // 104 available
    bool automatic = false;   // 104
};

class ReplaceWindow
{
  public:
    virtual ~ReplaceWindow() = default;
    // Shows "Replace_Item"; "&Replace" hands the chosen options to `check` (the range and
    // the new value, which the check may change: the control then shows it), then runs `run`
    // behind the dialog's meter and closes. `pick` offers the field's popup list (the chosen
    // value, or nullopt).
    virtual bool replace(ReplaceForm &form, const std::function<bool(ReplaceForm &)> &check,
                         const std::function<std::optional<std::string>(const std::string &)> &pick,
                         const ColumnRun<ReplaceForm> &run) = 0;
};
void installReplaceWindow(ReplaceWindow *window); // the caller keeps ownership
ReplaceWindow *replaceWindow();

// The options of one replacement; fields count from 1 as in the header table.
struct ReplaceJob {
    long from = 0, to = 0;
    std::string oldValue, newValue; // ANSI as typed
    int field = 0;
    bool automatic = false;
    bool other = false;
    int otherField = 0;
    int match = 0; // 0 none, 1 whole field, 2 any part, 3 exact position
};

// The field's dictionary check on a new value (ANSI), as the header form's control runs it:
// control mode, and no stored record, for the value goes to many relevés and no filler may
// write into one of them. The rule may change the value. True accepts; an empty value is not
// checked, nor a field without a rule.
bool checkNewValue(int nField, std::string &cValue);

// REPLACEITEM: the browse column's field (position from the browse's column list, from 2).
void REPLACEITEM(int nField = 2);
// The replacement itself under a file lock on "hab"; the meter's cancel stops the walk.
// False when nothing was to be done or the lock was refused.
bool _REPLACEITEM(const ReplaceJob &job, core::Progress &meter);

// The filler of PGDISTRICT; with `close` it only closes its table "pgdistrict".
void ADDPLANTENGEOGRAFISCHDISTRICT(bool close = false);

} // namespace database
