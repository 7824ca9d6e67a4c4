// The species rows of many relevés of one database, read in the table's natural order
// instead of one index seek and walk per relevé. A first pass counts each wanted relevé's
// rows and notes the first and last record holding them; the relevés are then served in
// ascending number from blocks of a bounded number of rows, each block read in one
// sequential sweep over the records between its relevés' first and last rows. A table kept in
// relevé order is so read twice from end to end, whatever its size, and never held whole.
//
// The rows of a relevé come in the order of the species table's "releve_nr" tag (species
// number, then layer, then record number), deleted rows left out when the workspace hides
// them, so a writer sees the same rows as through the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xbase
{
class DbfTable;
}

namespace exporting
{

struct SpeciesRow;

class SpeciesBlocks
{
  public:
    // The largest relevé number a block can serve (RELEVE_NR has six digits).
    static constexpr long kMaxNumber = 999999;

    // `wanted`: the relevé numbers that will be asked for, in ascending order, each within
    // 0..kMaxNumber. `maxRows` bounds the rows of one block (a relevé with more is a block
    // of its own).
    SpeciesBlocks(xbase::DbfTable &table, std::vector<long> wanted, bool hideDeleted, size_t maxRows);

    // False when the table's fields do not allow it (RELEVE_NR or SPECIES_NR missing or not
    // numeric, a LAYER that is not numeric, a COVER_CODE that is not text).
    bool usable() const { return usable_; }

    // Puts the rows of relevé `nr` into `rows` (cleared first) with their record numbers in
    // `recnos`; false when `nr` is not one this source can serve (not wanted, or asked for
    // after a later block was read), and the caller must find the rows itself.
    bool rowsOf(long nr, std::vector<SpeciesRow> &rows, std::vector<uint32_t> &recnos);

    // Sequential sweeps over the table so far (the counting pass included).
    int sweeps() const { return sweeps_; }

  private:
    struct Row {
        int32_t species;
        int32_t layer;
        uint32_t recno;
        uint32_t cover; // its code's place in covers_, in rows
    };
    xbase::DbfTable &table_;
    std::vector<long> wanted_;
    bool hideDeleted_;
    size_t maxRows_;
    int releveField_, speciesField_, layerField_, coverField_;
    size_t coverWidth_ = 0;
    bool usable_ = false;
    bool counted_ = false;
    int sweeps_ = 0;
    // Per relevé number from the first wanted one (slot nr - base_) to the last: rows, first
    // and last record. Allocated at the count.
    long base_ = 0;
    std::vector<uint32_t> count_, first_, last_;
    std::vector<uint32_t> cursor_; // where a block's next row of the relevé goes
    // The block: wanted_[blockBegin_, blockEnd_) with their rows one after another.
    size_t blockBegin_ = 0, blockEnd_ = 0;
    std::vector<Row> rows_;
    std::string covers_;          // coverWidth_ bytes per row of rows_
    std::vector<uint32_t> start_; // per relevé of the block, its first row in rows_
    std::vector<uint32_t> end_;   // ... and the end of its rows as read
    void countRows();
    size_t slot(long nr) const { return size_t(nr - base_); }
    void readBlock(size_t from);
};

// The record of each wanted relevé number in a table with one record per relevé (the header
// table), by number: the first in record order, as a seek in its "releve_nr" tag finds it;
// 0 for a number without one. Empty when the table has no numeric RELEVE_NR. One sweep.
std::vector<uint32_t> firstRecords(xbase::DbfTable &table, const std::vector<long> &wanted, bool hideDeleted);

} // namespace exporting
