// Simple statistics of a numeric header field or of the number of species per relevé, over
// the relevés of the header browse, optionally grouped by another header field; and the
// result written as a text table or a spreadsheet.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/prompt.h"

namespace database
{

struct StatisticsRow {
    std::string name;
    long long number = 0;
    double minimum = 0, maximum = 0, sum = 0, average = 0, deviation = 0;
    double spread = 0; // sum of squared differences from the running mean
    // Adds one value: a one-pass stable sum, so large values over many relevés lose no digits.
    void add(double value);
};

// What to compute: a header field by name ("" for the number of species), grouped by the
// field `group` ("" for none) on its first `characters` characters when above 0.
struct StatisticsRequest {
    std::string field;
    std::string group;
    int characters = 0;
};

// _STATISTICS over the open "hab" in its order and filter; the rows sorted by key when grouped.
// Nothing when the meter was cancelled.
std::optional<std::vector<StatisticsRow>> _STATISTICS(const StatisticsRequest &request,
                                                      core::Progress &meter);

// The fixed-width text table of the rows (lines ending CR LF).
std::string statisticsText(const std::vector<StatisticsRow> &rows);
// EXPORT_STATISTICS to `file`: a spreadsheet for a name ending in ".xls", else the text table.
// False after "Unable to create " + FILE.
bool EXPORT_STATISTICS(const std::vector<StatisticsRow> &rows, const std::string &file);

// What the dialog "Statistics" shows and calls.
struct StatisticsForm {
    struct Field {
        std::string label, name;
        bool character = false;
    };
    std::vector<Field> items;  // 104: numeric header fields, then "Number of species" (name "")
    std::vector<Field> groups; // 105: every header field from the second on
    // "&Calculate": the rows, nothing when stopped; "&Export": asks for the file and writes.
    std::function<std::optional<std::vector<StatisticsRow>>(const StatisticsRequest &, core::Progress &)>
        calculate;
    std::function<void(const std::vector<StatisticsRow> &)> exportRows;
};

// The header fields from the second on: the dictionary's labels, then the names of the
// table's own extra fields.
std::vector<StatisticsForm::Field> headerFieldChoices();

class StatisticsWindow
{
  public:
    virtual ~StatisticsWindow() = default;
    virtual void show(StatisticsForm &form) = 0; // until "C&lose"
};
void installStatisticsWindow(StatisticsWindow *window); // the caller keeps ownership

// STATISTICS: the menu command on the one open database.
void STATISTICS();

} // namespace database
