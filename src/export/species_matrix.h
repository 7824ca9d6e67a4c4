// The species-by-relevé table the matrix writers collect before they write: one column per
// relevé found, one row per species key in the order of first appearance. Only the cells a
// relevé has are kept, so a large selection costs its species rows and no more.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace exporting
{

class ExportRun;
class ReleveView;
class TextOut;

// The row key of a species: its number, followed by the layer in lists that have layers.
std::string matrixKey(int number, int layer, bool layers);
// The text target folder + file (the folder made its PROPERDIR form first); null after the
// alert when it cannot be created.
TextOut *targetFile(ExportRun &run, std::string &folder, const std::string &file);
// A cancelled run: the targets go, the user's earlier files stay. Always false.
bool abandonRun(ExportRun &run);

// The number of keys of the selection table "sel" (0 when it is not open).
long selectionKeys();
// True for a relevé whose cover scale is loaded; otherwise logs "Wrong coverscale, " + scale
// and the relevé is left out: its codes cannot be read with any other scale.
bool scaleKnown(const ReleveView &r);
// The class codes of a loaded scale as its row lists them, right-trimmed.
std::vector<std::string> scaleCodes(const std::string &scale);

template <typename Cell> class SpeciesMatrix
{
  public:
    // Starts the next column; cells set from now on belong to it.
    void addColumn() { columns_.emplace_back(); }
    size_t columnCount() const { return columns_.size(); }
    size_t rowCount() const { return keys_.size(); }
    const std::string &key(size_t row) const { return keys_[row]; }

    // The row of `key`, appended when new.
    size_t row(const std::string &key)
    {
        const auto [it, added] = rows_.try_emplace(key, int32_t(keys_.size()));
        if (added) {
            keys_.push_back(key);
            lastColumn_.push_back(-1);
            lastSlot_.push_back(0);
        }
        return size_t(it->second);
    }
    // Sets the cell of `row` in the current column; a second value for it replaces the first.
    void set(size_t row, Cell value)
    {
        auto &column = columns_.back();
        const int32_t col = int32_t(columns_.size() - 1);
        if (lastColumn_[row] == col) {
            column[lastSlot_[row]].second = std::move(value);
            return;
        }
        lastColumn_[row] = col;
        lastSlot_[row] = int32_t(column.size());
        column.emplace_back(int32_t(row), std::move(value));
    }
    // The cells of a column, {row, value}, in the order they were first set.
    const std::vector<std::pair<int32_t, Cell>> &column(size_t col) const { return columns_[col]; }

    // The cells by row: for each row its {column, value} pairs in column order.
    std::vector<std::vector<std::pair<int32_t, Cell>>> byRow() const
    {
        std::vector<std::vector<std::pair<int32_t, Cell>>> rows(keys_.size());
        for (size_t c = 0; c < columns_.size(); ++c)
            for (const auto &[r, value] : columns_[c])
                rows[size_t(r)].emplace_back(int32_t(c), value);
        return rows;
    }

  private:
    std::vector<std::string> keys_;
    std::unordered_map<std::string, int32_t> rows_;
    std::vector<int32_t> lastColumn_; // the column a row was last set in
    std::vector<int32_t> lastSlot_;   // and its place in that column
    std::vector<std::vector<std::pair<int32_t, Cell>>> columns_;
};

} // namespace exporting
