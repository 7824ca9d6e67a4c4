// The chosen rows of the selection dialogs: adding the positioned species (with its related
// records), adding or removing the related rows of the whole list, and reading a set of
// species numbers from a file.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/regular_file.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_pick.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

namespace
{

using xbase::Value;

// Where the list stood: tag, record. AddSpecies and Load move the list on other tags and go
// back to the browse's tag, its key range and the record afterwards.
class ListPlace
{
  public:
    ListPlace(SPECIES &s, xbase::WorkArea &list) : s_(s), list_(list), recno_(list.recNo()) {}
    // Order matters: the tag is selected first because the scope is set on the active order, and
    // the record comes last so that the list ends on it. The tag and key are read from `s_` at
    // this moment, not when the object was made.
    ~ListPlace()
    {
        if (list_.orderCount() >= size_t(s_.nTag)) {
            list_.setOrder(size_t(s_.nTag));
            if (!s_.lNumKey && !s_.cKey.empty()) list_.setScope(Value::character(s_.cKey));
        }
        list_.goTo(recno_);
    }
    ListPlace(const ListPlace &) = delete;
    ListPlace &operator=(const ListPlace &) = delete;

  private:
    SPECIES &s_;
    xbase::WorkArea &list_;
    uint32_t recno_;
};

int numberOf(const xbase::WorkArea &list, int field)
{
    return field < 0 ? 0 : int(list.table().number(field));
}

// Keys of tag 1 are matched as text, right-aligned in 5: 42 is sought as three blanks and "42".
// The scope is cleared first so that a number outside the browse's key range is found too. This
// moves the list, so callers hold a `ListPlace`.
bool seekNumber(xbase::WorkArea &list, int nSpecies)
{
    list.setOrder(size_t(1));
    list.clearScope();
    return list.seek(Value::character(xbase::Str(nSpecies, 5)));
}

// The layer a row holds (element 2).
int rowLayer(const xbase::Array &row)
{
    return row.size() > 1 && row[1].isNumber() ? int(row[1].num()) : 0;
}

} // namespace

// Works in two modes. With `nLayerPos` it appends the positioned species and, if `lRelated`, the
// others sharing its VALID_NR. Without it, the whole selection is treated: related rows are added
// for each chosen row, or removed when `lRelated` is false.
void SPECIES::AddSpecies(bool lRelated, std::optional<int> nLayerPos, double nMin, double nMax)
{
    xbase::WorkArea *list = area();
    if (!list) return;
    const ListFlags &flags = flora().flags(cAlias);
    const int numberField = list->fieldIndex("SPECIES_NR");
    const int validField = list->fieldIndex("VALID_NR");
    const size_t validTag = list->orderPosition("validnr");
    auto validOf = [&](int own) { return validField < 0 ? own : numberOf(*list, validField); };
    // Chosen: the number, and in lists with layers the layer too.
    auto chosen = [&](int nSpecies, int nLayer, const xbase::Array &rows) {
        // Rows whose number is nil, such as the placeholder, never match. In lists without layers
        // the number alone decides.
        return std::any_of(rows.begin(), rows.end(), [&](const Value &v) {
            if (!v.isArray() || v.arr().empty() || !v.arr()[0].isNumber()) return false;
            const xbase::Array &row = v.arr();
            return int(row[0].num()) == nSpecies && (!flags.lIsLayer || rowLayer(row) == nLayer);
        });
    };
    // The name comes from `CurrentName`, so the list must stand on the record of `nSpecies` when
    // this is called. The element order must agree with the `select_row` indexes used below.
    auto makeRow = [&](int nSpecies, int nLayer, const Value &min, const Value &max, const std::string &suffix,
                       int nValid, bool related) {
        return Value::array({Value::number(nSpecies), Value::number(nLayer), min, max,
                             Value::character(CurrentName() + " " + suffix), Value::character(suffix),
                             Value::logical(false), Value::number(nValid), Value::logical(related)});
    };
    // Walks the records of one VALID_NR; `add` sees each one positioned.
    auto walkValid = [&](int nValid, const auto &add) {
        // Without the "validnr" tag nothing is walked. The loop relies on that order keeping equal
        // VALID_NR values together and stops at the first different one, so `add` must not move
        // the list.
        if (validTag == 0) return;
        list->setOrder(validTag);
        list->clearScope();
        const std::string key = xbase::Str(nValid, 5);
        for (list->seek(Value::character(key)); !list->eof() && validOf(0) == nValid; list->skip(1))
            add(numberOf(*list, numberField));
    };

    if (nLayerPos) {
        if (list->eof()) return;
        // The placeholder has to go before the first real row is appended; afterwards `Empty`
        // would no longer recognise it.
        if (Empty()) aSpecies.clear();
        // Layer positions count from 1, stored layers from 0: position 1 gives layer 0 and suffix
        // `aExt[0]`, position 0 gives layer -1 and no suffix.
        const int layer = *nLayerPos - 1;
        const std::string suffix = layer >= 0 && layer < 10 ? aExt[size_t(layer)] : std::string();
        const Value min = Value::character(coverText(nMin));
        const Value max = Value::character(coverText(nMax));
        const int own = numberOf(*list, numberField);
        const int valid = validOf(own);
        // Made before the walk, while the list still stands on the chosen record. No duplicate
        // test happens here; `CheckSpecies` is the separate call for that.
        aSpecies.push_back(makeRow(own, layer, min, max, suffix, valid, false));
        if (!lRelated || validField < 0) return;
        // From here the walk changes tag and record; the destructor puts the browse back on
        // return.
        ListPlace place(*this, *list);
        xbase::Array related;
        walkValid(valid, [&](int nSpecies) {
            if (nSpecies == own || chosen(nSpecies, layer, aSpecies) || chosen(nSpecies, layer, related)) return;
            related.push_back(makeRow(nSpecies, layer, min, max, suffix, valid, true));
        });
        aSpecies.insert(aSpecies.end(), related.begin(), related.end());
        return;
    }

    if (Empty()) return;
    if (!lRelated) {
        // The size is tested before the flag is read, so shorter rows are kept. Rows chosen
        // directly carry false and stay.
        std::erase_if(aSpecies, [](const Value &v) {
            return v.isArray() && v.arr().size() > select_row::kRelated && v.arr()[select_row::kRelated].isLogical() &&
                   v.arr()[select_row::kRelated].logical();
        });
        // The selection must hold at least one row, so the placeholder returns when all rows were
        // related ones.
        if (aSpecies.empty()) aSpecies.push_back(Value::array(selectPlaceholder()));
        return;
    }
    if (validField < 0) return;
    ListPlace place(*this, *list);
    // New rows are gathered apart, so the loop expands only the rows chosen before the call.
    xbase::Array collected;
    for (const Value &v : xbase::Array(aSpecies)) {
        const xbase::Array &row = v.arr();
        if (row.empty() || !row[0].isNumber()) continue;
        if (!seekNumber(*list, int(row[0].num()))) continue;
        const int valid = validOf(0);
        const int layer = rowLayer(row);
        // Related rows inherit the bounds of the row they come from; a row too short to hold them
        // gets 0 to 100.
        const Value min = row.size() > 2 ? row[2] : Value::character(coverText(0));
        const Value max = row.size() > 3 ? row[3] : Value::character(coverText(100));
        const std::string suffix = row.size() > 5 && row[5].isString() ? row[5].str() : std::string();
        walkValid(valid, [&](int nSpecies) {
            // The starting species needs no test of its own, as its row is already in `aSpecies`
            // with the same layer. Testing `collected` too keeps two chosen rows with one VALID_NR
            // from adding the same relative twice.
            if (chosen(nSpecies, layer, aSpecies) || chosen(nSpecies, layer, collected)) return;
            collected.push_back(makeRow(nSpecies, layer, min, max, suffix, valid, true));
        });
    }
    aSpecies.insert(aSpecies.end(), collected.begin(), collected.end());
    auto validNr = [](const Value &v) {
        const xbase::Array &row = v.arr();
        return row.size() > select_row::kValidNr && row[select_row::kValidNr].isNumber()
                   ? row[select_row::kValidNr].num()
                   : 0.0;
    };
    // Descending by VALID_NR brings relatives next to their species. Stability keeps the chosen
    // row ahead of the appended ones: 120, 300 and a related 120 become 300, 120, related 120.
    // Rows without a number count as 0 and go last.
    std::stable_sort(aSpecies.begin(), aSpecies.end(),
                     [&](const Value &a, const Value &b) { return validNr(a) > validNr(b); });
}

namespace
{

// A line holding one whole number (blanks around it allowed).
std::optional<int> numberLine(std::string_view line)
{
    const std::string_view text = platform::trimBlanks(line);
    // Nine digits at most keep `stoi` from overflowing a 32-bit int: 999999999 still fits. Signs
    // and decimal points fail the digit test below, so "-5" and "12.0" are rejected.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return std::stoi(std::string(text));
}

// Reads the first field of each undeleted record. Nullopt means the table could not be opened,
// which makes `LoadFile` try the file as text; an empty vector means it opened but held no
// numbers.
std::optional<std::vector<int>> dbfNumbers(const std::string &file)
{
    std::unique_ptr<xbase::DbfTable> table;
    try {
        table = xbase::DbfTable::open(file, {true, true});
    } catch (const xbase::Error &) {
        return std::nullopt;
    }
    std::vector<int> numbers;
    if (table->fieldCount() == 0) return numbers;
    for (uint32_t recno = 1; recno <= table->recCount(); ++recno) {
        table->go(recno);
        if (table->deleted()) continue;
        const Value first = table->get(0);
        // A numeric field loses its decimals, so 12.7 gives 12, whereas a character field must
        // pass `numberLine` as a whole.
        if (first.isNumber())
            numbers.push_back(int(first.num()));
        else if (first.isString())
            if (const auto n = numberLine(first.str())) numbers.push_back(*n);
    }
    return numbers;
}

// A file that can't be opened gives no lines and so an empty result. Lines that aren't a single
// number are skipped, which lets headings stand in the file.
std::vector<int> textNumbers(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<int> numbers;
    std::string line;
    // LF and CR LF ends, and a last line without one.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (const auto n = numberLine(line)) numbers.push_back(*n);
    }
    return numbers;
}

} // namespace

// Returns the number of rows appended, 0 when nothing could be read or matched.
int SPECIES::LoadFile(const std::string &cFile)
{
    xbase::WorkArea *list = area();
    // A picked FIFO or device would hold the open; only a regular file is read.
    if (!list || cFile.empty() || !platform::isRegularFile(cFile)) return 0;
    std::optional<std::vector<int>> numbers;
    const std::string lower = xbase::Lower(cFile);
    if (lower.size() > 4 && lower.ends_with(".dbf")) numbers = dbfNumbers(cFile);
    // Covers both other file types and a .dbf that failed to open as a table.
    if (!numbers) numbers = textNumbers(cFile);

    const int nameField = list->fieldIndex("ABBREVIAT");
    const int validField = list->fieldIndex("VALID_NR");
    ListPlace place(*this, *list);
    int added = 0;
    for (int nSpecies : *numbers) {
        // The seek key is five characters wide, so only 1 to 99999 can match. Numbers not in the
        // list are passed over without a message.
        if (nSpecies <= 0 || nSpecies > 99999 || !seekNumber(*list, nSpecies)) continue;
        // Cleared only once a number has been found, so a file without matches leaves the
        // placeholder standing.
        if (Empty()) aSpecies.clear();
        const std::string name = nameField < 0 ? std::string() : Decode(list->table().raw(nameField));
        // Lists without VALID_NR treat each species as its own valid one, as `AddSpecies` does.
        const int valid = validField < 0 ? nSpecies : numberOf(*list, validField);
        aSpecies.push_back(Value::array({Value::number(nSpecies), Value::number(0), Value::character(coverText(0)),
                                         Value::character(coverText(24000)), Value::character(name),
                                         Value::character({}), Value::logical(false), Value::number(valid),
                                         Value::logical(false)}));
        ++added;
    }
    return added;
}

// An empty path from the dialog leaves the selection unchanged. The count from `LoadFile` is not
// reported.
void SPECIES::Load()
{
    const std::string file = core::prompt().openFile("Load species from file", "All files (*.*)|*.*|", {});
    if (!file.empty()) LoadFile(file);
}

} // namespace species
