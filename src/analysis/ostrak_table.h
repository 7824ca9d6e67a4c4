// The saline-marsh type table export (EXP_OSTRAKTABLE, export mode 38, which no menu item
// offers): the selected relevés as columns of a spreadsheet in the order of their types.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/prompt.h"

namespace analysis
{

// A sheet has 16,384 columns; the first two hold the row key and the label.
inline constexpr size_t kOstrakMaxColumns = 16382;

struct SpeciesOrderRow {
    int species = 0;
    int layer = 0;
    std::string group; // SRTGROEP, the letter A to P
};

// The type table of the key folder by code (padded to 12): its fields by name. `ok` false
// after "Unable to open '<path>'".
std::map<std::string, std::map<std::string, std::string>> OPENVEGETATIONTYPES(bool &ok);
// The species order table's rows; `ok` false after the same message.
std::vector<SpeciesOrderRow> READSPECIESORDER(bool &ok);
// The number of distinct species numbers among a relevé's species rows.
int AANTALSOORTEN(const std::vector<int> &speciesNumbers);

// The cells as they go into the sheet: rows of key, label and one cell per relevé.
using OstrakGrid = std::vector<std::vector<std::string>>;
std::optional<OstrakGrid> ostrakGrid(core::Progress &progress, bool &lCancel);
// Each cell followed by a tab, each row by CR LF.
std::string ostrakText(const OstrakGrid &grid);
bool EXP_OSTRAKTABLE(const std::string &file, core::Progress &progress, bool &lCancel);

// Makes export mode 38 ask for the file and write the table under a wait box.
void registerOstrakTableMode();

} // namespace analysis
