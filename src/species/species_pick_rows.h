// The rows of the species-list browse, read lazily through the list's cursor: in the order of
// its current tag, within the key range and through the filters, a screen at a time. Only
// what is read is kept, so a narrowed range costs the rows shown, not the list's size. Every
// read puts the list's record pointer back where it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace species
{

class SPECIES;

struct SpeciesListRow {
    uint32_t recno = 0;
    int nSpecies = 0;
    std::string cCode;   // LETTERCODE as stored
    std::string cName;   // ABBREVIAT deciphered, right-trimmed
    std::string cNative; // NATIVENAME right-trimmed ("" without the field)
    bool lSynonym = false;
};

class SpeciesRows
{
  public:
    explicit SpeciesRows(SPECIES &owner) : s_(owner) {}

    // Forgets what was read (the order, range or filter changed).
    void reset();
    // Reads up to n further rows; the count read.
    size_t fetch(size_t n);
    size_t size() const { return rows_.size(); }
    // Every visible record has been read.
    bool atEnd() const { return atEnd_; }
    const SpeciesListRow &row(size_t i) const { return rows_[i]; }
    // The row of a record, reading on until it comes (in steps of `step`); nullopt when the
    // record is not visible.
    std::optional<size_t> locate(uint32_t recno, size_t step = 256);

  private:
    SPECIES &s_;
    std::vector<SpeciesListRow> rows_;
    bool atEnd_ = false;
};

} // namespace species
