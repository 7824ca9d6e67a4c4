// Saving a relevé: the header record with its remarks and provenance stamp (SAVERECORD), the
// species rows after the species-and-cover entry (EDITSPECIES), and the pure decisions they
// rest on: the new relevé's number, the mandatory-field report, the plan that turns the
// stored species rows and the entered ones into deletes, updates and appends.
//
// Every save is all or nothing: the file locks of every table it will write are taken before
// the first byte is written, and a refused lock writes nothing and returns false, so the
// caller keeps the user's entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/global.h"
#include "database/validators.h"
#include "xbase/value.h"

namespace xbase
{
class WorkArea;
}

namespace species
{
class SpeciesEntryModel;
}

namespace database
{

// Header fields the save handles by number.
inline constexpr int kCoverScaleField = 6;
inline constexpr int kQrnCodeField = 9;
inline constexpr size_t kRemarksShown = 2000; // the remarks element is padded to this for display

// ---- pure ---------------------------------------------------------------------------------

// Exactly equal element by element; arrays of different length differ.
bool EQUAL(const xbase::Array &aOne, const xbase::Array &aTwo);
// The stored layer of an entered layer: in the monitoring layout 1-3 -> 1, 4-5 -> 4, 6-8 -> 6.
int LAYER(int nLayer, bool qmn);
int LAYER(int nLayer);

// The number a new relevé gets: the range's lowest when the table has none (1 when that is
// 0), else the last + 1; inRange tells whether it lies within the range.
struct NewNumber {
    long number = 0;
    bool inRange = false;
};
NewNumber newReleveNumber(const core::ReleveRange &range, std::optional<long> last);

// For the importers that number new relevés: the highest RELEVE_NR of the header table "hab"
// (none when it is empty) and the range allowed for new ones in its database.
std::optional<long> highestReleveNumber(xbase::WorkArea &hab);
core::ReleveRange allowedReleveRange(const xbase::WorkArea &hab);

// The cover-scale code as stored: trimmed, "0"-padded on the left to 2 characters.
std::string coverScaleCode(const std::string &value);

// What the mandatory test reports for the values (element n - 1 of field n), one line per
// failing field, each ending in CR LF; "" when nothing fails.
struct MandatoryField {
    std::string name;
    std::string label; // ANSI
    bool mandatory = false;
};
std::string mandatoryReport(const std::vector<MandatoryField> &fields, const xbase::Array &values, bool qrn);

// One species row, stored (record set) or entered. cover is the code as stored.
struct SpeciesRowData {
    uint32_t record = 0;
    int nr = 0;
    std::string layer;
    std::string cover;
    xbase::Array extra; // fields 5 onwards
};
// ATTRCHANGED: the cover or an extra value (up to the shorter of the two) differs.
bool ATTRCHANGED(const SpeciesRowData &stored, const SpeciesRowData &entered);

struct SpeciesPlan {
    std::vector<uint32_t> remove;                    // records to delete
    std::vector<std::pair<uint32_t, size_t>> update; // record, entered row
    std::vector<size_t> append;                      // entered rows
};
// Stored rows in index order against the entered rows: a stored row matches the first
// unmatched entered row of the same species and layer; unmatched stored rows go, changed
// matched ones are updated, unmatched entered rows with a species number are appended.
SpeciesPlan planSpeciesRows(const std::vector<SpeciesRowData> &stored, const std::vector<SpeciesRowData> &entered);

// GETBLOCK: get and set of element nField (from 1) of the values being edited.
struct FieldBlock {
    std::function<xbase::Value()> get;
    std::function<void(const xbase::Value &)> set;
};
FieldBlock GETBLOCK(xbase::Array &aRecord, int nField);

// ---- over the open tables ------------------------------------------------------------------

// The windows that show the relevés (the header browse and its species child) register how
// they are brought up to date after the form or the species entry saved; null removes it.
using ReleveViewRefresh = std::function<void()>;
void setReleveViewRefresh(ReleveViewRefresh refresh);
void refreshReleveViews();

// The header dictionary's field facts, from GLOBAL aDictHab.
std::vector<MandatoryField> headerMandatory();

// The checks before the header form opens (EDITHEADER's steps 1 to 3): false, after the
// message, when a new relevé may not be added (no permission, no range, the range used up:
// the manager then gets the attributes dialog) or an existing one is asked for in an empty
// table. `readOnly` tells whether the user may change the relevé.
bool headerFormAllowed(bool lNew, bool &readOnly);

// Whether the header table has a relevé after and before the current one in its order.
struct Neighbours {
    bool next = false;
    bool previous = false;
};
Neighbours releveNeighbours();
// One relevé forward (1) or back (-1) in the header table's order, staying on the last or
// first one.
void stepReleve(int direction);
// "Edit releve <n>" of the current relevé.
std::string editCaption();

// GETHABDATA: the values for the form, element n - 1 for header field n, texts in ANSI,
// element 36 the whole remarks padded to 2000. A new relevé in a table with relevés asks
// whether to copy the current one's values ("Copy standard header data from ..."); empty
// values otherwise (0 for numbers, blanks of the width for the rest).
xbase::Array GETHABDATA(bool lNew);

// Checks and saves the values (element n - 1 of header field n, element 36 the remarks in
// ANSI) of the relevé "hab" stands on, or of a new one. `form`, when given, is the header
// form's edit context: with lCheck its rules run and its control texts are read back.
// False when nothing was written: a rule refused, field 6 empty, a lock refused, or the new
// number left the range. A new relevé's number is written into element 1.
bool SAVERECORD(xbase::Array &aValues, const xbase::Array &aOld, bool lNew, bool lCheck = true,
                EditContext *form = nullptr);

// The species rows of a SpeciesEntryModel as entered, covers converted to stored codes in
// the relevé's scale.
std::vector<SpeciesRowData> enteredRows(const species::SpeciesEntryModel &model);
// Stores the entered rows for the relevé "hab" stands on under the species table's file
// lock; false when the lock was refused (nothing written).
bool saveSpeciesRows(const species::SpeciesEntryModel &model, bool lNew);

} // namespace database
