// TINDICATOR and TSPECIESGROUPS: the statistics over {value, weight} entries, and the
// collectors that read a relevé's species rows and the related ecological records.
#include "database/tindicator.h"

#include "core/errors.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "database/dbfolder.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace database
{

// The mean and standard deviation are weighted, while the median and n look at the entries alone.
// For {2, weight 1} and {4, weight 3}: w is 4, s is 14, the mean 3.5, the median 3, d2 is 3 and
// the deviation sqrt(3 / 3) = 1.
IndicatorStats indicatorStats(std::span<const WeightedValue> values)
{
    IndicatorStats out;
    out.n = long(values.size());
    double w = 0, s = 0;
    for (const WeightedValue &v : values) {
        w += v.weight;
        s += v.value * v.weight;
    }
    // With no entries, or weights adding up to zero, the mean keeps its initial value instead of
    // dividing by zero.
    if (w != 0) out.mean = s / w;
    std::vector<double> sorted;
    sorted.reserve(values.size());
    for (const WeightedValue &v : values)
        sorted.push_back(v.value);
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    if (n > 0) out.median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    // The divisor is w - 1, so a total weight of 1 or less gives no deviation.
    if (w > 1) {
        // The deviations carry the weights: a species weighted 5 stands for five observations.
        double d1 = 0, d2 = 0;
        for (const WeightedValue &v : values) {
            const double d = v.value - out.mean;
            d1 += v.weight * d;
            d2 += v.weight * d * d;
        }
        // In exact arithmetic d1 is zero; subtracting its share takes out the rounding error of
        // the mean. The floor of 0 keeps a tiny negative remainder from reaching sqrt.
        out.sd = std::sqrt(std::max(0.0, (d2 - d1 * d1 / w) / (w - 1)));
    }
    return out;
}

// Method 2 damps the cover by its rounded square root but lets a species weigh at least 1: cover
// 30 gives 5, cover 0.1 gives 1. Method 3 takes the cover as it is, and other methods weigh each
// entry equally.
double coverWeight(int method, double cover)
{
    switch (method) {
    case 2:
        return std::max(xbase::Round(std::sqrt(cover), 0).value, 1.0);
    case 3:
        return cover;
    default:
        return 1;
    }
}

// On a number scale the values are counts and add up. Otherwise the added cover fills only its
// share of what is still open: 50 and 20 give 50 + 50 * 20 / 100 = 60, so percentages within 0 to
// 100 stay there.
double combineCover(double cover, double added, bool numberScale)
{
    if (numberScale) return cover + added;
    return cover + (100 - cover) * added / 100;
}

// Takes the leading digits with at most one point and ignores what follows: "5x" gives 5, "1.2.3"
// gives 1.2. Text without a leading digit, such as blank, "." or "-3", gives nothing, which keeps
// it apart from a real 0.
std::optional<double> indicatorNumber(const xbase::Value &value)
{
    if (value.isNumber()) return value.num();
    if (!value.isString()) return std::nullopt;
    const std::string text = xbase::AllTrim(value.str());
    size_t end = 0;
    bool digit = false, point = false;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digit) return std::nullopt;
    return xbase::Val(text.substr(0, end)).value;
}

// Empty when no header table is open or it has no COVERSCALE field; TINDICATOR::Collect then
// passes that empty scale to oCover.Set like any other.
std::string currentCoverScale()
{
    const xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return {};
    const int field = hab->fieldIndex("COVERSCALE");
    return field >= 0 ? std::string(hab->table().raw(field)) : std::string();
}

void logUnknownScale(long releve, const std::string &scale)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(releve, "Unknown cover scale [" + scale + "]: releve left out");
}

namespace
{

// The rows of relevé `nr` from where the species table, in "releve_nr" order, stands; added
// to `rows`.
void readReleveRows(xbase::WorkArea &abu, long nr, std::vector<SpeciesRow> &rows)
{
    const int nrField = abu.fieldIndex("RELEVE_NR"), speciesField = abu.fieldIndex("SPECIES_NR"),
              layerField = abu.fieldIndex("LAYER"), codeField = abu.fieldIndex("COVER_CODE");
    // The key is the number right-aligned in six characters, so relevé 42 is sought as four blanks
    // and "42".
    if (!abu.seek(xbase::Value::character(xbase::Str(double(nr), 6, 0)))) return;
    // Numeric fields are read without building a value: this runs once per species row.
    const xbase::DbfTable &table = abu.table();
    const auto number = [&](int field) {
        const char type = table.field(field).type;
        return type == 'N' || type == 'F' ? table.number(field) : abu.fieldValue(field).num();
    };
    for (; !abu.eof() && long(number(nrField)) == nr; abu.skip()) {
        SpeciesRow &row = rows.emplace_back();
        row.species = int(number(speciesField));
        row.layer = layerField >= 0 ? int(number(layerField)) : 0;
        if (codeField >= 0) row.code.assign(table.raw(codeField));
    }
}

// The species table of the run that lives, and what it was before.
xbase::WorkArea *runArea = nullptr;

} // namespace

// What the destructor needs to put the species table back as the run found it.
struct ReleveRowsRun::Saved {
    xbase::WorkArea *abu;
    size_t order;
    uint32_t recno;
    std::vector<xbase::WorkArea::Scope> scopes;
    xbase::WorkArea *outer; // a run that lived before this one
};

// Sets order and scope once for a whole series of relevés, so that currentReleveRows can skip
// saving and restoring them each time. While the run lives, nothing else may change the order or
// scope of this table. Without an open species table the run does nothing.
ReleveRowsRun::ReleveRowsRun()
{
    xbase::WorkArea *abu = core::workspace().find(kAbuAlias);
    if (!abu) return;
    saved_ = std::make_unique<Saved>(Saved{abu, abu->order(), abu->recNo(), abu->scopes(), runArea});
    abu->setOrder("releve_nr");
    abu->clearScope();
    runArea = abu;
}

ReleveRowsRun::~ReleveRowsRun()
{
    if (!saved_) return;
    // Done before the restoring calls, which may throw: runArea must not go on naming this run's
    // area. Runs nest, so they have to end in the reverse order of their start.
    runArea = saved_->outer;
    try {
        saved_->abu->setOrder(saved_->order);
        saved_->abu->setScopes(saved_->scopes);
        saved_->abu->goTo(saved_->recno);
    } catch (const std::exception &) {
        // The area closed under the run: nothing to put back.
    }
}

std::vector<SpeciesRow> currentReleveRows()
{
    std::vector<SpeciesRow> rows;
    currentReleveRows(rows);
    return rows;
}

// Refills the caller's vector, so a loop over many relevés can reuse its room. It ends up empty
// when either table is closed or the header table stands at its end.
void currentReleveRows(std::vector<SpeciesRow> &rows)
{
    rows.clear();
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    xbase::WorkArea *abu = ws.find(kAbuAlias);
    if (!hab || !abu || hab->eof()) return;
    const long nr = long(hab->get("RELEVE_NR").num());
    // A living run has already set order and scope, and restores the position itself. abu is not
    // null here, so a null runArea cannot match.
    if (abu == runArea) {
        readReleveRows(*abu, nr, rows);
        return;
    }
    const size_t order = abu->order();
    const uint32_t recno = abu->recNo();
    // The species browse scopes the table to the relevé it shows: the seek must see them all.
    const auto scopes = abu->scopes();
    abu->setOrder("releve_nr");
    abu->clearScope();
    readReleveRows(*abu, nr, rows);
    abu->setOrder(order);
    abu->setScopes(scopes);
    // Comes last, since the seek and the skips have moved the record pointer.
    abu->goTo(recno);
}

TINDICATOR::TINDICATOR()
{
    species::FLORA *flora = species::flora();
    if (flora) {
        cAlias = flora->cAlias;
        for (const xbase::Value &item : flora->aEcoSub)
            aDescriptions.push_back(" " + xbase::AllTrim(species::ecoRow(item).longAlias));
    }
    // Has to follow the descriptions, whose number sizes each per-item list.
    Reset();
}

void TINDICATOR::Reset()
{
    const size_t items = aDescriptions.size();
    // Emptied, not made anew: a run over many relevés keeps their room.
    aInd.resize(items);
    aVal.resize(items);
    for (auto &texts : aInd)
        texts.clear();
    for (auto &values : aVal)
        values.clear();
    // Statistics 0 to 2 (mean, deviation, median) start as not computed; the count, statistic 3,
    // starts at 0 just below so that Add can raise it.
    for (auto &statistic : aResult)
        statistic.assign(items, std::nullopt);
    aResult[3].assign(items, 0.0);
}

// Sets the selection when one is given and returns the current one either way. lAllGroups is kept
// in step here because IsSelectedGroup relies on it.
std::array<bool, 6> TINDICATOR::Groups(const std::optional<std::array<bool, 6>> &groups)
{
    if (groups) {
        aGroups = *groups;
        lAllGroups = std::all_of(aGroups.begin(), aGroups.end(), [](bool b) { return b; });
    }
    return aGroups;
}

// The statistic is 0 mean, 1 standard deviation, 2 median, 3 count; an index out of range gives
// nothing.
std::optional<double> TINDICATOR::result(size_t item, int statistic) const
{
    if (statistic < 0 || statistic > 3 || item >= aResult[size_t(statistic)].size()) return std::nullopt;
    return aResult[size_t(statistic)][item];
}

// The group of each species is looked up once and kept in groups_, which Reset does not empty.
// Without a flora the group is stored as 0, so the species counts.
bool TINDICATOR::IsSelectedGroup(int nSpecies)
{
    if (lAllGroups) return true;
    auto known = groups_.find(nSpecies);
    if (known == groups_.end()) {
        species::FLORA *flora = species::flora();
        known = groups_.emplace(nSpecies, flora ? flora->Group(nSpecies) : 0).first;
    }
    const int group = known->second;
    // Group 0 (none given) always counts; the groups past the six only with all of them.
    if (group == 0) return true;
    return group >= 1 && group <= 6 && aGroups[size_t(group - 1)];
}

// Replaces x by its number when it has one, so "5x" becomes 5; otherwise x stays as it was.
// Callers that need the original text must take it first.
bool TINDICATOR::IsNumber(xbase::Value &x)
{
    const std::optional<double> number = indicatorNumber(x);
    if (number) x = xbase::Value::number(*number);
    return number.has_value();
}

// Chain for one relevé: rows, then entries per species, then weights through Add, then MeanInd. On
// an unknown scale it returns false with the results already emptied. The scale has to be set
// before Code2Num reads any code.
bool TINDICATOR::Collect(const std::optional<std::vector<std::pair<int, std::string>>> &list,
                         const std::optional<std::string> &scale)
{
    Reset();
    const std::string cScale = scale ? *scale : currentCoverScale();
    if (!oCover.Set(cScale)) {
        const xbase::WorkArea *hab = core::workspace().find(kHabAlias);
        logUnknownScale(hab && !hab->eof() ? long(hab->get("RELEVE_NR").num()) : 0, cScale);
        return false;
    }
    std::vector<SpeciesRow> &rows = rows_;
    rows.clear();
    // A list handed in is taken whole: the excluded layers and the group selection apply only to
    // rows read from the table.
    if (list) {
        for (const auto &[nr, code] : *list)
            rows.push_back({nr, 0, code});
    } else {
        currentReleveRows(rows);
        std::erase_if(rows, [&](const SpeciesRow &row) {
            return std::find(aExclLayers.begin(), aExclLayers.end(), row.layer) != aExclLayers.end() ||
                   !IsSelectedGroup(row.species);
        });
    }
    // Entries in the order their species first came; with lCombine one per species. A relevé
    // holds a few dozen species: a look along the entries finds a species' own.
    std::vector<std::pair<int, double>> &entries = entries_;
    entries.clear();
    for (const SpeciesRow &row : rows) {
        const double v = nMethod == 1 ? 1 : oCover.Code2Num(row.code);
        if (lCombine) {
            const auto found = std::find_if(entries.begin(), entries.end(),
                                            [&](const auto &e) { return e.first == row.species; });
            if (found != entries.end()) {
                // Method 1 counts presence, so a second layer adds nothing to the entry.
                if (nMethod != 1) found->second = combineCover(found->second, v, oCover.lNumb);
                continue;
            }
        }
        entries.emplace_back(row.species, v);
    }
    // Weights are made after combining, which matters for method 2: covers 50 and 20 combine to 60
    // on a percentage scale and weigh 8, whereas separately they would weigh 7 and 4.
    for (const auto &[nr, cover] : entries)
        Add(nr, coverWeight(nMethod, cover));
    MeanInd();
    return true;
}

// Looks a species up in the tables once and remembers it, also when it is not in the list.
// byNumber_ is a direct index for numbers 0 to 99999 that points into known_, so entries of known_
// must neither move nor be erased while it is in use. Other numbers go through known_ alone.
const TINDICATOR::SpeciesValues &TINDICATOR::valuesOf(int nSpecies)
{
    constexpr int kNumbers = 100000;
    const bool inTable = nSpecies >= 0 && nSpecies < kNumbers;
    if (inTable) {
        if (byNumber_.empty()) byNumber_.assign(kNumbers, nullptr);
        if (const SpeciesValues *values = byNumber_[size_t(nSpecies)]) return *values;
    }
    const auto found = known_.find(nSpecies);
    if (found != known_.end()) return found->second;
    SpeciesValues values;
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
    if (list && list->orderCount() > 0) {
        const size_t order = list->order();
        // The seek needs the first order, which is put back afterwards; the list's record position
        // is not.
        list->setOrder(size_t(1));
        values.inList = list->seek(xbase::Value::character(xbase::Str(nSpecies, 5)));
        if (values.inList) {
            for (size_t i = 0; i < aDescriptions.size() && i < flora->aEcoSub.size(); ++i) {
                const species::EcoRow item = species::ecoRow(flora->aEcoSub[i]);
                // No seek is made on the ecological table: it is read where the seek in the
                // species list leaves it. Positions count from 1, fieldValue from 0. A missing
                // record or position gives empty text, which keeps texts and numbers equally long.
                xbase::Value x = eco && !eco->eof() && item.position >= 1 ? eco->fieldValue(item.position - 1)
                                                                          : xbase::Value::character("");
                // The text has to be stored before IsNumber below, which overwrites x: "5x" is
                // kept as text "5x" and number 5.
                values.texts.push_back(x.isNumber()
                                           ? xbase::AllTrim(xbase::Str(x.num(), item.width, item.decimals))
                                           : xbase::AllTrim(x.isString() ? x.str() : std::string()));
                values.numbers.push_back(IsNumber(x) ? std::optional<double>(x.num()) : std::nullopt);
            }
        }
        list->setOrder(order);
    }
    const SpeciesValues &stored = known_.emplace(nSpecies, std::move(values)).first->second;
    if (inTable) byNumber_[size_t(nSpecies)] = &stored;
    return stored;
}

// A species outside the list leaves everything untouched. For one in the list each item gets its
// text, but only numeric values enter the statistics, so aInd[i] can be longer than aVal[i].
void TINDICATOR::Add(int nSpecies, double nWeight)
{
    const SpeciesValues &values = valuesOf(nSpecies);
    if (!values.inList) return;
    for (size_t i = 0; i < values.texts.size(); ++i) {
        aInd[i].push_back(values.texts[i]);
        if (values.numbers[i]) {
            aVal[i].push_back({*values.numbers[i], nWeight});
            aResult[3][i] = aResult[3][i].value_or(0) + 1;
        }
    }
}

// Overwrites the running counts of Add with the same number of entries. An item without values
// gets a mean here too, so its count of 0 is what tells that there was nothing to average.
void TINDICATOR::MeanInd()
{
    for (size_t i = 0; i < aVal.size(); ++i) {
        const IndicatorStats stats = indicatorStats(aVal[i]);
        aResult[0][i] = stats.mean;
        aResult[1][i] = stats.sd;
        aResult[2][i] = stats.median;
        aResult[3][i] = double(stats.n);
    }
}

// Percentages of classes 0 to 5, a missing class counting as 0. A class outside that range gets no
// share but stays in the divisor: {1, 1, none, 7} gives 25 for class 0 and 50 for class 1,
// together 75. An empty input gives zeros.
std::array<double, 6> classShares(std::span<const std::optional<int>> classes)
{
    std::array<double, 6> shares{};
    for (const std::optional<int> &k : classes) {
        const int c = k.value_or(0);
        if (c >= 0 && c <= 5) shares[size_t(c)] += 1;
    }
    if (!classes.empty())
        for (double &share : shares)
            share = share * 100 / double(classes.size());
    return shares;
}

TSPECIESGROUPS::TSPECIESGROUPS()
{
    if (species::FLORA *flora = species::flora()) cAlias = flora->cAlias;
}

// Each species row counts once, so a species in two layers counts twice; group and layer
// selections play no part here.
void TSPECIESGROUPS::Collect()
{
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
    std::array<std::vector<std::optional<int>>, 4> classes;
    for (const SpeciesRow &row : currentReleveRows()) {
        bool related = false;
        if (list && list->orderCount() > 0) {
            const size_t order = list->order();
            list->setOrder(size_t(1));
            // The seek in the list is what places the ecological record read below, so related
            // must be worked out before the fields are read.
            related = list->seek(xbase::Value::character(xbase::Str(row.species, 5))) && eco && !eco->eof();
            list->setOrder(order);
        }
        for (size_t g = 0; g < kFields.size(); ++g) {
            // Stays empty for a species without an ecological record, which classShares then
            // counts as class 0. Text is converted with Val and decimals are cut off.
            std::optional<int> k;
            if (related) {
                const int field = eco->fieldIndex(kFields[g]);
                const xbase::Value v = field >= 0 ? eco->fieldValue(field) : xbase::Value();
                k = int(v.isNumber() ? v.num() : xbase::Val(v.isString() ? v.str() : std::string()).value);
            }
            classes[g].push_back(k);
        }
    }
    for (size_t g = 0; g < kFields.size(); ++g)
        aData[g] = classShares(classes[g]);
}

} // namespace database
