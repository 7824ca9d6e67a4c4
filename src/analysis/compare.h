// Relevé comparison and duplicate hunting (class TCOMPARE): the open database's relevés, in
// the header browse's order and filter, against the relevés of a chosen database (or of the
// same one) by species similarity. The four best matches per relevé go into the result table
// index.dbf in the private temporary folder; two relevés can be shown side by side and the
// result saved as text. Nothing is written to either database.
#pragma once

#include "analysis/compare_engine.h"
#include "core/global_ports.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xbase
{
class WorkArea;
}

namespace analysis
{

class TCOMPARE;

// One relevé of the side-by-side view: its number and one line per species row
// ("short name<TAB>cover code").
struct ReleveLines {
    std::string releve;
    std::vector<std::string> lines;
};

// The dialogs "Compare_Dialog" and "Compare_Releves". Without an installed implementation
// the comparison dialog closes at once and the view shows nothing.
class CompareWindows
{
  public:
    virtual ~CompareWindows() = default;
    virtual void compareDialog(TCOMPARE &compare, const std::string &caption);
    virtual void compareReleves(const ReleveLines &source, const ReleveLines &target);
};
CompareWindows &compareWindows();
void setCompareWindows(CompareWindows *windows); // the caller keeps ownership; null restores the default

inline constexpr const char *kSelectTarget = "Select a target releve to compare with the source releve";

class TCOMPARE
{
  public:
    bool lDifferent = true;
    int nMethod = 1; // 1 quantitative, 2 qualitative
    std::string cFile;
    bool lYear = false;
    bool lHok = false;
    std::array<std::string, 5> aIndex;
    uint32_t nRecHab = 0;
    uint32_t nRecAbu = 0;
    bool lEnd = false;
    bool lDutch = false;
    bool lLayers = false;
    core::DbfEntryPtr aDbase;

    long long nPairs = 0; // pairs whose similarity the last run computed

    explicit TCOMPARE(core::DbfEntryPtr target); // New
    ~TCOMPARE();
    TCOMPARE(const TCOMPARE &) = delete;
    TCOMPARE &operator=(const TCOMPARE &) = delete;

    // Creates the result table and shows "Compare_Dialog"; false (after "Unable to open " +
    // FILE) when the table cannot be made.
    bool Dialog();
    // Creates the result table anew and opens it exclusively as "index" with its tag.
    bool OpenIndex();
    // Fills the result table. `meter` receives {done, total} after each source relevé; lEnd
    // stops the run. False when the target database will not open.
    bool Calculate(const std::function<void(long long, long long)> &meter = {});
    // The Part's slot step: S of x and y into the fifth slot as the target's text, then the
    // five slots sorted descending by their S text (empty slots last).
    void Index(long releve, const std::vector<Item> &x, const std::vector<Item> &y);
    // Writes the four best slots into the current result row.
    void Store();
    // The result rows in the table's order (best first, "Not compared" last).
    std::vector<ResultRow> Rows() const;
    // The side-by-side view of a row (0-based) and a column (0 the source column).
    void View2Rel(int nRow, int nCol);
    // The species lines of a relevé of the source (or the target) database.
    ReleveLines LoadReleve(long releve, bool target);
    // Asks for a file and writes the result as text; false when cancelled or not written.
    bool Save();
    // Writes the result as text to `path` beside and renames; false after "Unable to create ".
    bool SaveTo(const std::string &path);
    static long long Faculty(long long n) { return analysis::Faculty(n); }
    void Close();

    std::string sourceName() const;
    std::string targetName() const;

  private:
    bool targetOpen_ = false;
    bool closed_ = false;
    void writeRows(const std::vector<MatchRow> &rows);
};

// The items of the current relevé of "hab" from "abu" (GETSPECIESDATA) and of "_hab" from
// "_abu" (_GETSPECIESDATA); `cover` is set to the relevé's scale. Empty when the relevé has
// no species rows; none when its scale is not loaded (quantitative method).
std::optional<std::vector<Item>> GETSPECIESDATA(core::TCOVER &cover, int nMethod, bool lLayers);
std::optional<std::vector<Item>> _GETSPECIESDATA(core::TCOVER &cover, int nMethod, bool lLayers);

// The run on the chosen database (the start-up hands it to the "&Hunt duplicates" item).
void COMPARE(const core::DbfEntryPtr &target);

} // namespace analysis
