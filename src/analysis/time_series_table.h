// The species-by-relevé table of the time-series analysis, read from the open database for
// the relevés the header browse shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/time_series.h"

namespace analysis
{

// What the analysis needs of the header browse.
class SeriesBrowse
{
  public:
    virtual ~SeriesBrowse() = default;
    // The relevés in the browse's order and filter, each with its record in "hab" (0: found
    // by its number in the order of "hab"), as the browse's own order may not be by number.
    struct Shown {
        long releve = 0;
        uint32_t record = 0;
    };
    virtual std::vector<Shown> releves() const = 0;
    // The field the browse is sorted by, and its picture.
    virtual std::string sortName() const = 0;
    virtual std::string sortPicture() const = 0;
};

inline constexpr const char *kTooManyReleves =
    "There are two many releves in the selection (max = 100)\r\nSelect and filter releves first!";
inline constexpr const char *kTooFewReleves = "At least two releves are required for the analysis";

// The table over the open database's "hab" and "abu"; nothing after the message when the
// browse shows more than 100 or fewer than 2 relevés.
std::optional<SeriesTable> buildSeriesTable(const SeriesBrowse &browse);

} // namespace analysis
