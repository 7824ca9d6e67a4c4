// _SUBPLOTS2PLOTS: the relevés sharing a plot value combined into one new relevé per plot, its
// numeric header values averaged over the subplots and its species covers averaged or summed
// in the percentage scale. Everything is read first; the new relevés then go in through copies
// of the header and species tables swapped in together, so a crash adds all plots or none.
#include "database/subplots.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/access.h"
#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "database/statistics.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

// Relevé numbers are written six digits wide, so 999999 is the last that fits. The highest number
// in use plus the count of plots is held against it before anything is appended: 999998 with two
// plots gives 1000000 and is refused.
constexpr long kHighestNumber = 999999;

bool numeric(const xbase::FieldInfo &field)
{
    return field.type == 'N' || field.type == 'F';
}

// The running totals of one plot value. Sums are kept here and divided in writePlots, because the
// number of subplots is known only after the whole header table has been read.
struct Plot {
    std::string value;
    uint32_t first = 0; // header record of the first subplot
    long subplots = 0;
    // Indexed by the field's position in the header table, with unused entries for the text
    // fields. Each field has its own count, since a subplot may lack one value and have another.
    std::vector<std::pair<double, long>> fields; // per header field: sum and count
    std::map<long, double> species;              // species number -> total cover
};

struct Reading {
    std::vector<Plot> plots;
    // Holds an index into `plots` rather than a pointer, because that vector grows while the
    // header is read. Relevés that belong to no plot have no entry, and addCovers skips their
    // species by that.
    std::unordered_map<long, std::pair<size_t, std::string>> releves; // number -> plot, cover scale
    long highest = 0;
};

// Reads the plots from the header table in relevé-number order; nothing after the message
// about a relevé of an unknown cover scale.
std::optional<Reading> readPlots(xbase::DbfTable &hab, int plotField, int subplotField,
                                 std::optional<double> missing)
{
    Reading r;
    const int releveField = hab.fieldIndex("RELEVE_NR"), scaleField = hab.fieldIndex("COVERSCALE");
    std::vector<std::pair<long, uint32_t>> order;
    for (uint32_t recno = 1; recno <= hab.recCount(); ++recno) {
        hab.go(recno);
        if (hab.deleted()) continue;
        order.emplace_back(long(hab.number(releveField)), recno);
        // Taken over all undeleted relevés, also those outside any plot, so that the new numbers
        // start above every number in use.
        r.highest = std::max(r.highest, order.back().first);
    }
    // Orders by number and then by record. The first subplot met for a plot is thus its
    // lowest-numbered one, and that record later supplies the text fields of the new relevé.
    std::stable_sort(order.begin(), order.end());
    std::map<std::string, size_t> plotOf;
    core::TCOVER cover;
    for (const auto &[number, recno] : order) {
        hab.go(recno);
        const std::string scale(hab.raw(scaleField));
        // Tested before the plot value is looked at, so an unknown scale stops the run even in a
        // relevé that would not be combined.
        if (!cover.Set(scale)) {
            core::prompt().stop("Unkown coverscale in releve_nr " + std::to_string(number) +
                                "; operation will be aborted");
            return std::nullopt;
        }
        const std::string plotValue = xbase::AllTrim(xbase::cValToChar(hab.get(plotField)));
        if (plotValue.empty() || xbase::AllTrim(xbase::cValToChar(hab.get(subplotField))).empty()) continue;
        // A new plot value gets the current size of `plots` as its index, which is the place the
        // push_back below fills. A known value keeps its index and `added` is false.
        auto [at, added] = plotOf.try_emplace(plotValue, r.plots.size());
        if (added)
            r.plots.push_back(
                {plotValue, recno, 0, std::vector<std::pair<double, long>>(size_t(hab.fieldCount())), {}});
        Plot &plot = r.plots[at->second];
        ++plot.subplots;
        r.releves[number] = {at->second, scale};
        for (int f = 0; f < hab.fieldCount(); ++f) {
            if (!numeric(hab.field(f)) || f == plotField || f == subplotField) continue;
            const double value = hab.number(f);
            // A missing value adds to neither sum nor count. With -999 as the missing value, 10,
            // -999 and 20 give sum 30 and count 2, hence a mean of 15.
            if (missing && value == *missing) continue;
            plot.fields[size_t(f)].first += value;
            ++plot.fields[size_t(f)].second;
        }
    }
    return r;
}

// Needs the result of readPlots: it finds a species record's plot and cover scale through the
// relevé number, then adds the cover to that plot's species total.
void addCovers(xbase::DbfTable &abu, Reading &r)
{
    const int releveField = abu.fieldIndex("RELEVE_NR"), speciesField = abu.fieldIndex("SPECIES_NR"),
              codeField = abu.fieldIndex("COVER_CODE");
    // One converter per cover scale, set when the scale is first met and reused for the later
    // records.
    std::map<std::string, core::TCOVER> covers;
    for (uint32_t recno = 1; recno <= abu.recCount(); ++recno) {
        abu.go(recno);
        if (abu.deleted()) continue;
        const auto found = r.releves.find(long(abu.number(releveField)));
        if (found == r.releves.end()) continue;
        auto [cover, added] = covers.try_emplace(found->second.second);
        if (added) cover->second.Set(found->second.second);
        // A species not yet in the map starts at 0, so the same line serves its first cover and
        // those from further subplots.
        r.plots[found->second.first].species[long(abu.number(speciesField))] +=
            cover->second.Code2Num(abu.raw(codeField));
    }
}

// Appends the plots' relevés to the copies of the header and species tables.
void writePlots(xbase::DbfTable &hab, xbase::DbfTable &abu, const Reading &r, int plotField, int subplotField,
                bool sum)
{
    core::TCOVER percent;
    // The converter must have the same scale as the "00" stored in the new header record below, or
    // the cover codes would be read back in another scale.
    percent.Set("00");
    const int releveField = hab.fieldIndex("RELEVE_NR"), scaleField = hab.fieldIndex("COVERSCALE");
    long number = r.highest;
    for (const Plot &plot : r.plots) {
        ++number;
        hab.go(plot.first);
        // The raw fields are copied out before appendBlank, which makes the new blank record the
        // current one.
        std::vector<std::string> first;
        for (int f = 0; f < hab.fieldCount(); ++f)
            first.emplace_back(hab.raw(f));
        hab.appendBlank();
        for (int f = 1; f < hab.fieldCount(); ++f) {
            // The sixth field (the cover scale) and the subplot field are set apart.
            if (f == 5 || f == subplotField || f == scaleField) continue;
            // The plot field is copied as it stands even when numeric: it identifies the plot and
            // has no total, since readPlots leaves it out of the sums.
            if (f == plotField || !numeric(hab.field(f))) {
                // A memo field's raw content is a reference to text in the memo file. Copying it
                // would make two records share one text, so the new relevé's memo stays blank.
                if (hab.field(f).type == 'M') continue;
                hab.putRaw(f, first[size_t(f)]);
                continue;
            }
            const auto [total, count] = plot.fields[size_t(f)];
            try {
                // When all subplots lacked the value the count is 0, and 0 is written instead of
                // dividing by it.
                hab.put(f, xbase::Value::number(count ? total / double(count) : 0));
            } catch (const xbase::Error &) {
                // A mean wider than the field stays empty rather than starred.
            }
        }
        hab.put(releveField, xbase::Value::number(double(number), 6));
        hab.putRaw(scaleField, "00");
        for (const auto &[species, total] : plot.species) {
            abu.appendBlank();
            abu.put("RELEVE_NR", xbase::Value::number(double(number), 6));
            abu.put("SPECIES_NR", xbase::Value::number(double(species), 5));
            // The average divides by all subplots of the plot, also those without the species.
            // Covers 20 and 40 in a plot of three subplots give 60 as sum and 20 as average.
            abu.putRaw(abu.fieldIndex("COVER_CODE"),
                       percent.Num2Code(sum ? total : total / double(plot.subplots)));
        }
    }
    hab.commit();
    abu.commit();
}

SubplotsWindow *&installedWindow()
{
    static SubplotsWindow *window = nullptr;
    return window;
}

// At least two relevés in the header browse's order and filter.
bool twoVisible()
{
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    int seen = 0;
    if (hab)
        core::MYHANDLER([&] {
            // The browse's record is remembered and restored, because counting moves the same work
            // area the user is looking at. The walk ends at the second relevé, so a large table is
            // not read through.
            const uint32_t back = hab->recNo();
            for (hab->goTop(); !hab->eof() && seen < 2; hab->skip())
                ++seen;
            hab->goTo(back);
        });
    return seen >= 2;
}

} // namespace

void installSubplotsWindow(SubplotsWindow *window)
{
    installedWindow() = window;
}

void SUBPLOTS2PLOTS()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    if (!twoVisible()) {
        core::prompt().alert("Nothing to combine");
        return;
    }
    const core::ACCESS *access = core::OACCESS();
    if (access && !access->AllowEdit(global->aDbfSels.front().get())) {
        core::prompt().stop("You have NO permission to combine releves");
        return;
    }
    SubplotsForm form;
    for (const StatisticsForm::Field &field : headerFieldChoices()) {
        form.labels.push_back(field.label);
        form.names.push_back(field.name);
    }
    if (!installedWindow() || !installedWindow()->show(form)) return;
    // The form's indexes start at -1 for no choice; that or any index out of range becomes an
    // empty name.
    const auto name = [&form](int at) {
        return at >= 0 && size_t(at) < form.names.size() ? form.names[size_t(at)] : "";
    };
    const std::string missing = xbase::AllTrim(form.missing);
    // A blank entry means that no value counts as missing, so all numeric values enter the means.
    // The form's default "-999" becomes the number -999.
    _SUBPLOTS2PLOTS(name(form.plot), name(form.subplot), form.sum,
                    missing.empty() ? std::nullopt : std::optional<double>(xbase::Val(missing).value));
}

bool _SUBPLOTS2PLOTS(const std::string &plotName, const std::string &subplotName, bool sum,
                     std::optional<double> missing)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return false;
    // Copied out before the database is closed, as it is needed to open it exclusively and again
    // to reopen it shared on the way out.
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    closeHeaderBrowse();
    CLOSEDATABASE(true);
    if (!_OPENDATABASE(entry, true)) {
        core::prompt().stop("Unable to lock the database");
        reopenShared(entry);
        return false;
    }
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *habArea = ws.find(kHabAlias), *abuArea = ws.find(kAbuAlias);
    std::vector<BesideCopy> copies;
    bool complete = false;
    const auto failed = core::MYHANDLER([&] {
        if (!habArea || !abuArea) return;
        for (xbase::WorkArea *area : {habArea, abuArea}) {
            // Pending changes are written first, because the copy is made from the file on disk.
            area->commit();
            copies.push_back(copyBeside(area->table().path(), !area->table().shared(), "plots"));
        }
        xbase::DbfTable &hab = *copies[0].built, &abu = *copies[1].built;
        // Deleted records go, as in every rewrite.
        hab.pack();
        abu.pack();
        const int plotField = hab.fieldIndex(plotName), subplotField = hab.fieldIndex(subplotName);
        // The early returns here raise no error, so `failed` stays unset. They leave `complete`
        // false, and that keeps the copies from being swapped in.
        if (plotField < 0 || subplotField < 0 || plotField == subplotField) return;
        auto reading = readPlots(hab, plotField, subplotField, missing);
        if (!reading) return;
        if (reading->highest + long(reading->plots.size()) > kHighestNumber) {
            core::prompt().alert(
                "The plots would get releve numbers above 999999: nothing has been combined");
            return;
        }
        addCovers(abu, *reading);
        writePlots(hab, abu, *reading, plotField, subplotField, sum);
        complete = true;
    });
    // Called after a failure too, with false, so that the copies are dealt with on every path
    // before the database is reopened. `complete` is set only once both copies are written and
    // committed.
    const bool swapped = swapCopiesIn(copies, !failed && complete);
    reopenShared(entry);
    return swapped;
}

} // namespace database
