// The ecological spectra (spectra.h).
#include "export/spectra.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/output_set.h"
#include "export/driver/walk.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace exporting
{

namespace
{

// Turns the ecological values of the species in the selected relevés into statistics or class
// shares. EXP_SPECTRA walks the selection once; for each relevé DistinctSpecies passes on every
// accepted species number once, and EcoValues turns that number into value ids, which index the
// count and share rows. The numerical treatment feeds value and count pairs to calculateCounted
// and writes its file. The nominal one builds a SpectraTable for the callback; writeSpectraTable
// and spectraChart read such a table through categories() and values(), so a legend affects both
// alike.
std::string number(double v) { return xbase::AllTrim(xbase::Str(v, 20, 2)); }

std::string keyText(const std::string &key) { return xbase::AllTrim(key); }

// Filters character by character and does not parse: "3-4x" becomes "3-4", and a text without
// digit, point or minus becomes empty, which read() then leaves out.
std::string keepNumeric(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) out += c;
    return out;
}

// Species numbers have five digits.
constexpr int kNumbers = 100000;

// The chosen parameters' values of accepted species, read once per species. Each distinct
// value gets an id in first-seen order, so the walk counts by index, not by text.
class EcoValues
{
  public:
    // The options are held by reference and must outlive this object. The items keep the order of
    // aEco, because e4Params refers to them by position.
    explicit EcoValues(const SpectraInfo &info) : info_(info), known_(size_t(kNumbers))
    {
        if (species::FLORA *f = species::flora())
            for (const auto &v : f->aEco) items_.push_back(species::ecoRow(v));
    }

    // The value ids of an accepted species.
    const std::vector<int> &of(int accepted)
    {
        static const std::vector<int> none;
        if (accepted < 0 || accepted >= kNumbers) return none;
        Known &k = known_[size_t(accepted)];
        // The flag is set even when nothing is found, so a species without values costs one lookup
        // as well.
        if (!k.read) {
            k.read = true;
            for (const std::string &text : read(accepted)) {
                // The next id is the size of texts_ before the push, which keeps idOf_ and texts_
                // in step: the first text gets 0, the second 1. Two parameters with the same text
                // put the same id in the list twice, and both count.
                auto [at, added] = idOf_.try_emplace(text, int(texts_.size()));
                if (added) texts_.push_back(text);
                k.ids.push_back(at->second);
            }
        }
        // The reference stays valid during the walk, since known_ gets its full size at
        // construction and does not grow.
        return k.ids;
    }
    const std::string &text(int id) const { return texts_[size_t(id)]; }
    size_t count() const { return texts_.size(); }

  private:
    struct Known {
        bool read = false;
        std::vector<int> ids;
    };
    const SpectraInfo &info_;
    std::vector<species::EcoRow> items_;
    std::vector<Known> known_;
    std::vector<std::string> texts_;
    std::unordered_map<std::string, int> idOf_;

    // Finds the species in the list by its number, as a five-character key in order 1, and then
    // takes the values from the record the ecological table stands on. There is one text per
    // chosen parameter that has a value, in the order of e4Params.
    std::vector<std::string> read(int accepted) const
    {
        std::vector<std::string> values;
        species::FLORA *flora = species::flora();
        xbase::WorkArea *list = flora ? flora->area() : nullptr;
        xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
        if (!list || !eco || list->orderCount() == 0) return values;
        // The list is shared with the rest of the program, so its order is remembered here and put
        // back before returning.
        const size_t order = list->order();
        list->setOrder(size_t(1));
        if (list->seek(xbase::Value::character(xbase::Str(accepted, 5))) && !eco->eof())
            for (int p : info_.e4Params) {
                if (p < 1 || size_t(p) > items_.size()) continue;
                const species::EcoRow &item = items_[size_t(p - 1)];
                if (item.position < 1) continue;
                // Item positions count from 1, fieldValue from 0.
                const xbase::Value x = eco->fieldValue(item.position - 1);
                // Numbers are written with the item's own width and decimals, so equal values give
                // equal texts and share one id.
                std::string text = x.isNumber() ? xbase::Str(x.num(), item.width, item.decimals)
                                                : (x.isString() ? x.str() : std::string());
                text = xbase::AllTrim(text);
                if (info_.e6Remove) text = keepNumeric(text);
                if (!text.empty()) values.push_back(text);
            }
        list->setOrder(order);
        return values;
    }
};

// The distinct accepted species of each relevé: a stamp per species number instead of a set.
class DistinctSpecies
{
  public:
    DistinctSpecies() : stamp_(size_t(kNumbers), 0) {}
    // Two rows with the same accepted number, such as a species in two layers, lead to one visit:
    // the first row stamps the number with the current relevé, the second finds that stamp and is
    // skipped. Nothing needs clearing between relevés.
    template <typename Visit> void each(const ReleveView &r, SpeciesLookup &lookup, Visit visit)
    {
        // Counting starts at 1, so the initial stamps of 0 match no relevé.
        ++releve_;
        for (const SpeciesRow &row : r.species()) {
            const int a = lookup.acceptedOf(row.species);
            if (a < 0 || a >= kNumbers || stamp_[size_t(a)] == releve_) continue;
            stamp_[size_t(a)] = releve_;
            visit(a);
        }
    }

  private:
    std::vector<uint32_t> stamp_;
    uint32_t releve_ = 0;
};

bool writeLines(ExportRun &run, const std::string &path, const std::vector<std::string> &lines)
{
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    for (const std::string &l : lines) out->line(l);
    // The message comes after the commit, so it appears only for a file that was really put in
    // place.
    if (!run.commitOutputs()) return false;
    core::prompt().info("Export file '" + path + "' created");
    return true;
}

std::string joined(const std::vector<std::string> &cells)
{
    std::string s;
    for (size_t i = 0; i < cells.size(); ++i) s += (i ? "\t" : "") + cells[i];
    return s;
}

} // namespace

// Mean, deviation and median straight from the pairs, without expanding them. {2, 3 times} and {5,
// once} give n = 4, sum = 11 and mean 2.75; the squared deviations add up to 6.75, so the variance
// is 6.75 / 3 = 2.25 and the result {2.75, 1.5, 2, 4}.
std::array<double, 4> calculateCounted(std::vector<std::pair<double, long>> values)
{
    long n = 0;
    double sum = 0;
    for (const auto &[v, c] : values) n += c, sum += v * double(c);
    // Leaves before the divisions by n and n - 1, either of which could be zero here.
    if (n < 2) return {0, 0, 0, 0};
    const double mean = sum / double(n);
    double sd = 0, sd2 = 0;
    for (const auto &[v, c] : values) sd += (v - mean) * double(c), sd2 += (v - mean) * (v - mean) * double(c);
    // The plain deviations in sd add up to zero in exact arithmetic; subtracting their square
    // takes out the rounding error of the mean.
    const double variance = (sd2 - sd * sd / double(n)) / double(n - 1);
    // Only the median needs the order; at() adds up the counts until they reach the position.
    std::sort(values.begin(), values.end());
    // The value at a 1-based position of the sorted list.
    const auto at = [&](long position) {
        long seen = 0;
        for (const auto &[v, c] : values)
            if ((seen += c) >= position) return v;
        return values.back().first;
    };
    const double median = n % 2 == 0 ? (at(n / 2) + at(n / 2 + 1)) / 2 : at((n + 1) / 2);
    // Rounding can leave a variance just below zero, for which the root would not be a number.
    return {mean, std::sqrt(std::max(variance, 0.0)), median, double(n)};
}

std::array<double, 4> CALCULATE(std::vector<double> values)
{
    std::vector<std::pair<double, long>> weighted;
    for (double v : values) weighted.push_back({v, 1});
    return calculateCounted(std::move(weighted));
}

bool LEGENDOKE(const std::vector<std::string> &legend)
{
    bool filled = false, empty = false;
    for (const std::string &cell : legend) (xbase::AllTrim(cell).empty() ? empty : filled) = true;
    // A legend wholly empty or wholly filled is clear, so only a mixed one brings up the question.
    if (!filled || !empty) return true;
    return core::prompt().noYes("Did you completely fill in the alternative legend at the first row ?\n"
                                "Classes allied to an empty cell will be ignored!");
}

bool SpectraTable::hasLegend() const
{
    for (const std::string &cell : legend)
        if (!xbase::AllTrim(cell).empty()) return true;
    return false;
}

std::vector<std::string> SpectraTable::categories() const
{
    if (!hasLegend()) return classes;
    std::vector<std::string> names;
    for (const std::string &cell : legend) {
        const std::string name = xbase::AllTrim(cell);
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Sums in the order of categories(): the legend "wet", "dry", "wet" over the shares 1, 0.5, 2
// gives wet 3 and dry 0.5. A row beyond the table gives an empty list.
std::vector<double> SpectraTable::values(size_t row) const
{
    if (row >= shares.size()) return {};
    if (!hasLegend()) return shares[row];
    const std::vector<std::string> names = categories();
    std::vector<double> sums(names.size(), 0);
    for (size_t c = 0; c < legend.size() && c < shares[row].size(); ++c) {
        const std::string name = xbase::AllTrim(legend[c]);
        // A class with a blank legend cell belongs to no category, so its share drops out of the
        // sums.
        if (name.empty()) continue;
        sums[size_t(std::find(names.begin(), names.end(), name) - names.begin())] += shares[row][c];
    }
    return sums;
}

bool writeSpectraTable(ExportRun &run, const SpectraInfo &info, const SpectraTable &table)
{
    std::vector<std::string> head{table.hasLegend() && !table.perReleve ? "" : "Releve nr"};
    for (const std::string &c : table.categories()) head.push_back(c);
    std::vector<std::string> lines{joined(head)};
    for (size_t r = 0; r < table.shares.size(); ++r) {
        std::vector<std::string> cells{keyText(table.keys[r])};
        for (double v : table.values(r)) cells.push_back(number(v));
        lines.push_back(joined(cells));
    }
    return writeLines(run, info.e1Folder + xbase::AllTrim(info.e2File), lines);
}

SpectraChart spectraChart(const SpectraInfo &info, const SpectraTable &table, const std::vector<size_t> &marked,
                          size_t current)
{
    SpectraChart chart;
    chart.caption = xbase::AllTrim(info.e7Title).empty() ? "Ecological spectrum" : xbase::AllTrim(info.e7Title);
    chart.categories = table.categories();
    std::vector<size_t> rows = marked;
    // Without marked rows the current one is drawn, and the first when there is no current row
    // either.
    if (rows.empty()) rows.push_back(current == 0 ? 1 : current);
    for (size_t row : rows) {
        if (row < 1 || row > table.shares.size()) continue;
        chart.seriesTitles.push_back("Releve nr" + table.keys[row - 1]);
        chart.series.push_back(table.values(row - 1));
    }
    return chart;
}

bool EXP_SPECTRA(ExportRun &run, const SpectraInfo &info, const std::function<void(SpectraTable &)> &show)
{
    // Both walks read the species rows and the relevé numbers only, never the provenance table.
    const bool perReleve = info.e3Analysis != 2;
    SpeciesLookup lookup(species::flora());
    EcoValues eco(info);
    const int decimals = xbase::decimalsSetting();
    xbase::setDecimalsSetting(2);
    // Puts the decimals setting back on every way out. It is still 2 while the callback runs.
    struct Restore {
        int d;
        ~Restore() { xbase::setDecimalsSetting(d); }
    } restore{decimals};

    if (info.e5Treat == 2) {
        // Counts per value id: the values repeat, and a national databank's pooled values
        // would not fit in memory one by one.
        std::vector<std::string> keys;
        std::vector<std::vector<long>> counts;
        // The overall analysis has a single row, made before the walk, so back() refers to it for
        // every relevé.
        if (!perReleve) keys.push_back(""), counts.emplace_back();
        run.progress.setText("Scanning data...");
        SelectionWalk walk(run, {.provenance = false});
        DistinctSpecies distinct;
        const bool complete = walk.run([&](ReleveView &r) {
            if (perReleve) keys.push_back(r.key), counts.emplace_back();
            std::vector<long> &row = counts.back();
            distinct.each(r, lookup, [&](int a) {
                for (int id : eco.of(a)) {
                    // New ids turn up during the walk, so a row grows when it meets one beyond its
                    // end. Rows of earlier relevés may stay shorter; an id past the end counts as
                    // zero.
                    if (row.size() <= size_t(id)) row.resize(eco.count(), 0);
                    ++row[size_t(id)];
                }
            });
        });
        if (!complete) return false;
        std::vector<double> numbers;
        // The texts are converted after the walk, when all ids are known, and once per distinct
        // value.
        for (size_t id = 0; id < eco.count(); ++id) numbers.push_back(xbase::Val(eco.text(int(id))).value);
        std::vector<std::string> lines{joined(
            {perReleve ? "Releve nr" : "", "Mean", "Standard deviation", "Median", "Nr of observations"})};
        for (size_t i = 0; i < keys.size(); ++i) {
            std::vector<std::pair<double, long>> weighted;
            for (size_t id = 0; id < counts[i].size(); ++id)
                if (counts[i][id]) weighted.push_back({numbers[id], counts[i][id]});
            const auto stats = calculateCounted(std::move(weighted));
            lines.push_back(joined({keyText(keys[i]), number(stats[0]), number(stats[1]), number(stats[2]),
                                    number(stats[3])}));
        }
        return writeLines(run, info.e1Folder + xbase::AllTrim(info.e2File), lines);
    }

    // One walk: shares by value id (ids in first-seen order); the columns are put in class
    // order afterwards.
    std::vector<std::string> keys;
    std::vector<std::vector<double>> byId;
    if (!perReleve) keys.push_back(""), byId.emplace_back();
    run.progress.setText("Collecting data...");
    DistinctSpecies distinct;
    SelectionWalk walk(run, {.provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        if (perReleve) keys.push_back(r.key), byId.emplace_back();
        std::vector<double> &row = byId.back();
        distinct.each(r, lookup, [&](int a) {
            // This call may add ids, so it has to come before the row is sized by eco.count().
            const std::vector<int> &ids = eco.of(a);
            if (ids.empty()) return;
            if (row.size() < eco.count()) row.resize(eco.count(), 0.0);
            // Each species adds 1 in total: with two values, each of their classes gets 0.5.
            const double part = 1.0 / double(ids.size());
            for (int id : ids) row[size_t(id)] += part;
        });
    });
    if (!complete) return false;
    SpectraTable table;
    table.perReleve = perReleve;
    std::vector<int> order(eco.count());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    // By numeric value; equal values keep their text order.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const double va = xbase::Val(eco.text(a)).value, vb = xbase::Val(eco.text(b)).value;
        return va != vb ? va < vb : eco.text(a) < eco.text(b);
    });
    for (int id : order) table.classes.push_back(eco.text(id));
    table.legend.assign(table.classes.size(), std::string(15, ' '));
    table.keys = std::move(keys);
    for (const auto &row : byId) {
        std::vector<double> shares(order.size(), 0.0);
        // Column c takes the share of id order[c]. If "10" was seen before "2", the ids are 0 and
        // 1 and the order is {1, 0}, so a row {3, 1} becomes {1, 3}.
        for (size_t c = 0; c < order.size(); ++c)
            if (size_t(order[c]) < row.size()) shares[c] = row[size_t(order[c])];
        table.shares.push_back(std::move(shares));
    }
    // The table is local to this call; a callback that needs it longer has to copy or move it.
    if (show) show(table);
    return true;
}

} // namespace exporting
