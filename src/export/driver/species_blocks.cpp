// Natural-order reading of the species rows of many relevés.
#include "export/driver/species_blocks.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "export/driver/walk.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Reads the species rows of many relevés by sweeping the table in record order instead of seeking
// each relevé. A first sweep counts the rows of each wanted number; further sweeps then each load
// a block of neighbouring wanted numbers, put every row directly into the range of its relevé and
// sort the ranges into tag order. rowsOf starts both kinds of sweep when they are needed and
// expects its numbers in rising order, since an earlier block cannot be loaded again. firstRecords
// stands apart and finds the first record of each relevé in one sweep.
constexpr uint32_t kNotWanted = std::numeric_limits<uint32_t>::max();

bool numeric(const xbase::DbfTable &t, int field)
{
    return field >= 0 && (t.field(field).type == 'N' || t.field(field).type == 'F');
}

// A numeric field as RecordView::number reads it, for the usual text of blanks, a minus and
// digits without the general reading; anything else goes to it.
double fieldNumber(const xbase::RecordView &rec, int field)
{
    const std::string_view text = rec.raw(field);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const size_t digitsFrom = i;
    int64_t value = 0;
    // Fifteen digits fit exactly in both int64_t and double. A longer number stops the loop before
    // the end of the text and so goes to the general reading, as do "12.5" and a blank field.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsFrom < 15; ++i)
        value = value * 10 + (text[i] - '0');
    if (i != text.size() || i == digitsFrom) return rec.number(field);
    return negative ? -double(value) : double(value);
}

// Within these limits the numbers fit their text widths, so they compare as the texts do. The
// limits also keep species * 10 + layer at 999999 or less, which the packed key in readBlock
// needs.
bool plainKey(int32_t species, int32_t layer)
{
    return species >= 0 && species <= 99999 && layer >= 0 && layer <= 9;
}

// The order of the "releve_nr" tag within one relevé: Str(species, 5) + Str(layer, 1) as
// text, then the record number. Numbers within the widths compare as the texts do.
bool tagLess(int32_t s1, int32_t l1, uint32_t r1, int32_t s2, int32_t l2, uint32_t r2)
{
    if (plainKey(s1, l1) && plainKey(s2, l2)) {
        if (s1 != s2) return s1 < s2;
        if (l1 != l2) return l1 < l2;
        return r1 < r2;
    }
    // Outside the widths text and number order part: 100000 does not fit in 5 characters and
    // becomes asterisks, which sort before "12345".
    const std::string k1 = xbase::Str(s1, 5, 0) + xbase::Str(l1, 1, 0);
    const std::string k2 = xbase::Str(s2, 5, 0) + xbase::Str(l2, 1, 0);
    if (k1 != k2) return k1 < k2;
    return r1 < r2;
}

// A relevé's rows: a few dozen, often in order already, so sorted by insertion when few.
template <typename It, typename Less> void sortRows(It begin, It end, Less less)
{
    // With few rows already in order, the insertion loop makes one comparison per row and moves
    // nothing. The comparisons used here end with the record number, so no two rows are equal and
    // an unstable sort gives the same result.
    constexpr long kFew = 64;
    if (end - begin > kFew) {
        if (!std::is_sorted(begin, end, less)) std::sort(begin, end, less);
        return;
    }
    for (It i = begin; i != end; ++i)
        for (It j = i; j != begin && less(*j, *(j - 1)); --j)
            std::iter_swap(j, j - 1);
}

} // namespace

SpeciesBlocks::SpeciesBlocks(xbase::DbfTable &table, std::vector<long> wanted, bool hideDeleted,
                             size_t maxRows)
    : table_(table), wanted_(std::move(wanted)), hideDeleted_(hideDeleted),
      maxRows_(std::max<size_t>(maxRows, 1))
{
    // The rest of the class needs this list sorted and without duplicates: front and back give the
    // range, and blocks and lookups use binary search.
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    releveField_ = table_.fieldIndex("RELEVE_NR");
    speciesField_ = table_.fieldIndex("SPECIES_NR");
    layerField_ = table_.fieldIndex("LAYER");
    coverField_ = table_.fieldIndex("COVER_CODE");
    if (coverField_ >= 0) coverWidth_ = size_t(table_.field(coverField_).width);
    // If a field has an unexpected type or a number lies out of range, rowsOf returns false for
    // every relevé. The test for an empty list stands before front() and back(), which need an
    // element.
    usable_ = numeric(table_, releveField_) && numeric(table_, speciesField_) &&
              (layerField_ < 0 || numeric(table_, layerField_)) &&
              (coverField_ < 0 || table_.field(coverField_).type == 'C') && !wanted_.empty() &&
              wanted_.front() >= 0 && wanted_.back() <= kMaxNumber;
}

void SpeciesBlocks::countRows()
{
    counted_ = true;
    base_ = wanted_.front();
    // One slot for each number between the smallest and the largest: wanted 100 and 250 gives 151
    // slots, of which 149 keep the marker kNotWanted. Wanted ones start at 0, so a relevé without
    // rows differs from one not asked for.
    const size_t slots = size_t(wanted_.back() - base_) + 1;
    count_.assign(slots, kNotWanted);
    for (long nr : wanted_)
        count_[slot(nr)] = 0;
    first_.assign(slots, 0);
    last_.assign(slots, 0);
    cursor_.assign(slots, 0);
    ++sweeps_;
    const double lo = double(wanted_.front()), hi = double(wanted_.back());
    table_.scan([&](const xbase::RecordView &rec) {
        if (hideDeleted_ && rec.deleted()) return;
        const double value = fieldNumber(rec, releveField_);
        // The range is tested before the cast to long, and a fraction such as 12.5 fails the
        // comparison with its whole part.
        if (value < lo || value > hi || value != double(long(value))) return;
        const size_t at = slot(long(value));
        uint32_t &n = count_[at];
        if (n == kNotWanted) return;
        if (n++ == 0) first_[at] = rec.recNo();
        last_[at] = rec.recNo();
    });
}

void SpeciesBlocks::readBlock(size_t from)
{
    blockBegin_ = from;
    size_t total = 0;
    uint32_t firstRec = std::numeric_limits<uint32_t>::max(), lastRec = 0;
    start_.clear();
    size_t i = from;
    for (; i < wanted_.size(); ++i) {
        const size_t nr = slot(wanted_[i]);
        // The first relevé is taken whatever its size, so one with more than maxRows_ rows forms a
        // block alone. With a limit of 1000 and counts of 400, 500 and 300, the block holds the
        // first two, with starts 0 and 400 and a total of 900.
        if (i > from && total + count_[nr] > maxRows_) break;
        start_.push_back(uint32_t(total));
        cursor_[nr] = uint32_t(total);
        if (count_[nr] > 0) {
            firstRec = std::min(firstRec, first_[nr]);
            lastRec = std::max(lastRec, last_[nr]);
        }
        total += count_[nr];
        // This overwrites the last record number found by the count, which is why a block can be
        // loaded only once.
        last_[nr] = uint32_t(total); // from here on: where the relevé's rows end in the block
    }
    start_.push_back(uint32_t(total));
    blockEnd_ = i;
    rows_.resize(total);
    covers_.assign(total * coverWidth_, ' ');
    end_.assign(blockEnd_ - blockBegin_, 0);
    if (total == 0) return;
    const long lo = wanted_[blockBegin_], hi = wanted_[blockEnd_ - 1];
    bool plain = true;
    ++sweeps_;
    table_.scan(
        [&](const xbase::RecordView &rec) {
            // The sweep covers only the records between the first and last row of the block;
            // returning false ends it.
            if (rec.recNo() > lastRec) return false;
            if (hideDeleted_ && rec.deleted()) return true;
            const double value = fieldNumber(rec, releveField_);
            if (value < double(lo) || value > double(hi) || value != double(long(value))) return true;
            const size_t nr = slot(long(value));
            // Another user may have changed the table since the count: a row beyond the counted
            // ones is left out rather than written over the next relevé's.
            if (count_[nr] == kNotWanted || cursor_[nr] >= last_[nr]) return true;
            // The cursor of its relevé gives the row its place, so rows of different relevés may
            // be mixed in the table.
            const uint32_t at = cursor_[nr]++;
            Row &row = rows_[at];
            row.species = int32_t(fieldNumber(rec, speciesField_));
            row.layer = layerField_ >= 0 ? int32_t(fieldNumber(rec, layerField_)) : 0;
            row.recno = rec.recNo();
            // Sorting moves the Row but not its cover text, so the row remembers where the text
            // was put.
            row.cover = at;
            // One row outside the limits switches the whole block to the slower text comparison.
            plain = plain && plainKey(row.species, row.layer);
            const std::string_view cover = rec.raw(coverField_ >= 0 ? coverField_ : releveField_);
            char *to = covers_.data() + size_t(at) * coverWidth_;
            for (size_t k = 0; k < coverWidth_; ++k) // a code of a few bytes: no library call
                to[k] = cover[k];
            return true;
        },
        firstRec);
    // A relevé may also have fewer rows than counted (deleted since): its rows end where the
    // sweep left its cursor.
    end_.clear();
    for (size_t k = blockBegin_; k < blockEnd_; ++k)
        end_.push_back(cursor_[slot(wanted_[k])]);
    for (size_t k = 0; k < end_.size(); ++k) {
        const auto begin = rows_.begin() + start_[k], end = rows_.begin() + end_[k];
        if (plain) {
            // Species and layer fill the upper 32 bits and the record number the lower ones, so
            // one integer comparison orders by all three. Species 123, layer 4, record 7 gives
            // 1234 above and 7 below.
            const auto key = [](const Row &r) { return uint64_t(r.species * 10 + r.layer) << 32 | r.recno; };
            const auto less = [&](const Row &a, const Row &b) { return key(a) < key(b); };
            sortRows(begin, end, less);
        } else {
            const auto less = [](const Row &a, const Row &b) {
                return tagLess(a.species, a.layer, a.recno, b.species, b.layer, b.recno);
            };
            sortRows(begin, end, less);
        }
    }
}

// False means that this reader cannot answer for the number; a wanted relevé without rows gives
// true and empty lists.
bool SpeciesBlocks::rowsOf(long nr, std::vector<SpeciesRow> &rows, std::vector<uint32_t> &recnos)
{
    if (!usable_ || nr < 0 || nr > kMaxNumber) return false;
    if (!counted_) countRows();
    if (nr < base_ || slot(nr) >= count_.size() || count_[slot(nr)] == kNotWanted) return false;
    const bool inBlock =
        blockEnd_ > blockBegin_ && nr >= wanted_[blockBegin_] && nr <= wanted_[blockEnd_ - 1];
    if (!inBlock) {
        // A number before the current block is refused, because its counts can no longer be used
        // for a sweep.
        if (blockEnd_ > blockBegin_ && nr < wanted_[blockBegin_]) return false;
        // The new block starts at nr itself, so wanted numbers that were passed over cannot be
        // asked for later.
        readBlock(size_t(std::lower_bound(wanted_.begin(), wanted_.end(), nr) - wanted_.begin()));
    }
    const size_t k =
        size_t(std::lower_bound(wanted_.begin() + long(blockBegin_), wanted_.begin() + long(blockEnd_), nr) -
               wanted_.begin()) -
        blockBegin_;
    const size_t from = start_[k], to = end_[k];
    // The caller's rows are resized, not rebuilt, so their strings can be reused from call to
    // call; what an earlier relevé left in fields is cleared below.
    rows.resize(to - from);
    recnos.resize(to - from);
    for (size_t i = from; i < to; ++i) {
        const Row &r = rows_[i];
        SpeciesRow &out = rows[i - from];
        out.species = r.species;
        out.layer = r.layer;
        out.coverCode.assign(covers_, size_t(r.cover) * coverWidth_, coverWidth_);
        out.fields.clear();
        recnos[i - from] = r.recno;
    }
    return true;
}

// The result is indexed by relevé number, with 0 for no record, which works because record numbers
// start at 1. It is empty when the table has no numeric RELEVE_NR.
std::vector<uint32_t> firstRecords(xbase::DbfTable &table, const std::vector<long> &wanted, bool hideDeleted)
{
    const int field = table.fieldIndex("RELEVE_NR");
    if (!numeric(table, field)) return {};
    std::vector<uint32_t> first(size_t(SpeciesBlocks::kMaxNumber) + 1, kNotWanted);
    for (long nr : wanted)
        if (nr >= 0 && nr <= SpeciesBlocks::kMaxNumber) first[size_t(nr)] = 0;
    table.scan([&](const xbase::RecordView &rec) {
        if (hideDeleted && rec.deleted()) return;
        const double value = fieldNumber(rec, field);
        if (value < 0 || value > double(SpeciesBlocks::kMaxNumber) || value != double(long(value))) return;
        uint32_t &at = first[size_t(value)];
        // Only a wanted number without a record yet holds 0; numbers not wanted hold the marker
        // and are passed over.
        if (at == 0) at = rec.recNo();
    });
    // The marker becomes 0 as well, so the caller sees no difference between a number not wanted
    // and one not found.
    for (uint32_t &at : first)
        if (at == kNotWanted) at = 0;
    return first;
}

} // namespace exporting
