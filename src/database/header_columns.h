// Commands that fill header columns over a range of relevés of the open database: the
// diversity figures, the indicator-value statistics and the species-group spectra. Missing
// columns are added first by rebuilding the header table (EXTENDDBF). The dialogs only
// collect options and run the fill behind their own meter; they are installed by the
// database dialogs library (HeaderColumnWindows).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/prompt.h"
#include "xbase/dbf_table.h"

namespace database
{

// The relevé range of a dialog, typed: both numbers present, the maximum not below the minimum.
struct ReleveRangeForm {
    std::string min, max;
};

// "add_diversity".
struct DiversityForm {
    ReleveRangeForm range;
    std::array<bool, 4> columns{}; // richness, Shannon, evenness, Simpson
};

// "_Replace_Item_Extra".
struct IndicatorForm {
    ReleveRangeForm range;
    int method = 1;                                            // 1 presence, 2 ordinal, 3 percentage
    std::vector<std::string> items;                            // descriptions of the ecological items
    std::vector<int> chosen;                                   // positions in `items`
    std::array<bool, 4> statistics{true, false, false, false}; // mean, sd, median, observations
    bool combine = true;                                       // 103
    std::array<bool, 10> excluded{};                           // layers 0-9
    std::array<bool, 6> groups{true, true, true, true, true, true};
    bool groupsEnabled = false; // the species list has species groups
};

// "Add_Species_Groups".
struct SpeciesGroupsForm {
    ReleveRangeForm range;
    std::vector<std::string> groups; // the four group names
    std::vector<int> chosen;
};

// The fill as a dialog runs it: false when it stopped at a failure.
template <class Form> using ColumnRun = std::function<bool(const Form &, core::Progress &meter)>;

class HeaderColumnWindows
{
  public:
    virtual ~HeaderColumnWindows() = default;
    // Each shows its dialog; "&Add" checks the range (`check`), then runs `run` behind the
    // dialog's meter, its "&Cancel" asking the run to stop. False when cancelled before a run.
    virtual bool addDiversity(DiversityForm &form, const std::function<bool(const ReleveRangeForm &)> &check,
                              const ColumnRun<DiversityForm> &run) = 0;
    virtual bool addIndicators(IndicatorForm &form, const std::function<bool(const ReleveRangeForm &)> &check,
                               const ColumnRun<IndicatorForm> &run) = 0;
    virtual bool addSpeciesGroups(SpeciesGroupsForm &form,
                                  const std::function<bool(const ReleveRangeForm &)> &check,
                                  const ColumnRun<SpeciesGroupsForm> &run) = 0;
};
void installHeaderColumnWindows(HeaderColumnWindows *windows); // the caller keeps ownership
HeaderColumnWindows *headerColumnWindows();

// The column definitions.
xbase::DbStruct diversityColumns(); // RICHNESS, SHANNON, EVENNESS, SIMPSON
// An indicator column: short alias in capitals + "_" + "Mea"/"StD"/"Med"/"Obs" + "_" +
// "B"/"O"/"P"; "Obs" N 4.0, the others the item's width + 3 (+ 2 with decimals) and its
// decimals + 2.
xbase::FieldDef indicatorColumn(const std::string &shortAlias, int itemWidth, int itemDecimals, int statistic,
                                int method);
// The species-group columns of a group field: its first eight characters + "_0" ... "_5", N 3.0.
xbase::DbStruct speciesGroupColumns(const std::string &group);

// Adds the columns the open header table lacks by rebuilding it (the form reset first);
// false after "Unable to extend the database". The header area is a new one afterwards.
bool addHeaderColumns(const xbase::DbStruct &wanted);

// The range a dialog starts with: the current relevé up to the last one.
ReleveRangeForm defaultReleveRange();
// A line of the message log for a relevé the run left (partly) unchanged.
void logReleve(long releve, const std::string &text);

// The checks of a typed range against the header table: both numbers present, max >= min.
// Shows the message of the first fault.
bool checkReleveRange(const ReleveRangeForm &range);

// The commands of the menu and their runs over the current header table.
void ADDDIVERSITYINDEXVALUES();
bool _ADDDIVERSITYINDEXVALUES(core::Progress &meter, const std::array<bool, 4> &columns, long from, long to);
void ADDINDICATORVALUES();
bool _EXTRA(core::Progress &meter, const IndicatorForm &form, long from, long to);
void ADDSPECIESGROUPS();
bool _EXTRA2(core::Progress &meter, const SpeciesGroupsForm &form, long from, long to);

} // namespace database
