// The ecological spectra (spectra.h).
#include "export/spectra.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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

std::string number(double v) { return xbase::AllTrim(xbase::Str(v, 20, 2)); }

std::string keyText(const std::string &key) { return xbase::AllTrim(key); }

std::string keepNumeric(const std::string &s)
{
    std::string out;
    for (char c : s)
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) out += c;
    return out;
}

// The chosen parameters' values of accepted species, read once per species.
class EcoValues
{
  public:
    EcoValues(const SpectraInfo &info) : info_(info)
    {
        if (species::FLORA *f = species::flora())
            for (const auto &v : f->aEco) items_.push_back(species::ecoRow(v));
    }

    const std::vector<std::string> &of(int accepted)
    {
        auto found = known_.find(accepted);
        if (found != known_.end()) return found->second;
        std::vector<std::string> values;
        species::FLORA *flora = species::flora();
        xbase::WorkArea *list = flora ? flora->area() : nullptr;
        xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
        if (list && eco && list->orderCount() > 0) {
            const size_t order = list->order();
            list->setOrder(size_t(1));
            if (list->seek(xbase::Value::character(xbase::Str(accepted, 5))) && !eco->eof())
                for (int p : info_.e4Params) {
                    if (p < 1 || size_t(p) > items_.size()) continue;
                    const species::EcoRow &item = items_[size_t(p - 1)];
                    if (item.position < 1) continue;
                    const xbase::Value x = eco->fieldValue(item.position - 1);
                    std::string text = x.isNumber() ? xbase::Str(x.num(), item.width, item.decimals)
                                                    : (x.isString() ? x.str() : std::string());
                    text = xbase::AllTrim(text);
                    if (info_.e6Remove) text = keepNumeric(text);
                    if (!text.empty()) values.push_back(text);
                }
            list->setOrder(order);
        }
        return known_.emplace(accepted, std::move(values)).first->second;
    }

  private:
    const SpectraInfo &info_;
    std::vector<species::EcoRow> items_;
    std::unordered_map<int, std::vector<std::string>> known_;
};

// The distinct accepted species of the relevé, in first-seen order.
std::vector<int> acceptedSpecies(const ReleveView &r, SpeciesLookup &lookup)
{
    std::vector<int> out;
    std::set<int> seen;
    for (const SpeciesRow &row : r.species()) {
        const int a = lookup.acceptedOf(row.species);
        if (seen.insert(a).second) out.push_back(a);
    }
    return out;
}

bool writeLines(ExportRun &run, const std::string &path, const std::vector<std::string> &lines)
{
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    for (const std::string &l : lines) out->line(l);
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

std::array<double, 4> CALCULATE(std::vector<double> values)
{
    const size_t n = values.size();
    if (n < 2) return {0, 0, 0, 0};
    double sum = 0;
    for (double v : values) sum += v;
    const double mean = sum / double(n);
    double sd = 0, sd2 = 0;
    for (double v : values) sd += v - mean, sd2 += (v - mean) * (v - mean);
    const double variance = (sd2 - sd * sd / double(n)) / double(n - 1);
    std::sort(values.begin(), values.end());
    const double median = n % 2 == 0 ? (values[n / 2 - 1] + values[n / 2]) / 2 : values[(n + 1) / 2 - 1];
    return {mean, std::sqrt(std::max(variance, 0.0)), median, double(n)};
}

bool LEGENDOKE(const std::vector<std::string> &legend)
{
    bool filled = false, empty = false;
    for (const std::string &cell : legend) (xbase::AllTrim(cell).empty() ? empty : filled) = true;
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

std::vector<double> SpectraTable::values(size_t row) const
{
    if (row >= shares.size()) return {};
    if (!hasLegend()) return shares[row];
    const std::vector<std::string> names = categories();
    std::vector<double> sums(names.size(), 0);
    for (size_t c = 0; c < legend.size() && c < shares[row].size(); ++c) {
        const std::string name = xbase::AllTrim(legend[c]);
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
    const bool perReleve = info.e3Analysis != 2;
    SpeciesLookup lookup(species::flora());
    EcoValues eco(info);
    const int decimals = xbase::decimalsSetting();
    xbase::setDecimalsSetting(2);
    struct Restore {
        int d;
        ~Restore() { xbase::setDecimalsSetting(d); }
    } restore{decimals};

    if (info.e5Treat == 2) {
        std::vector<std::string> keys;
        std::vector<std::vector<double>> values;
        if (!perReleve) keys.push_back(""), values.emplace_back();
        run.progress.setText("Scanning data...");
        SelectionWalk walk(run);
        const bool complete = walk.run([&](ReleveView &r) {
            if (perReleve) keys.push_back(r.key), values.emplace_back();
            for (int a : acceptedSpecies(r, lookup))
                for (const std::string &v : eco.of(a)) values.back().push_back(xbase::Val(v).value);
        });
        if (!complete) return false;
        std::vector<std::string> lines{joined(
            {perReleve ? "Releve nr" : "", "Mean", "Standard deviation", "Median", "Nr of observations"})};
        for (size_t i = 0; i < keys.size(); ++i) {
            const auto stats = CALCULATE(values[i]);
            lines.push_back(joined({keyText(keys[i]), number(stats[0]), number(stats[1]), number(stats[2]),
                                    number(stats[3])}));
        }
        return writeLines(run, info.e1Folder + xbase::AllTrim(info.e2File), lines);
    }

    // First pass: the classes.
    std::set<std::string> distinct;
    run.progress.setText("Scanning data...");
    {
        SelectionWalk walk(run);
        if (!walk.run([&](ReleveView &r) {
                for (int a : acceptedSpecies(r, lookup))
                    for (const std::string &v : eco.of(a)) distinct.insert(v);
            }))
            return false;
    }
    SpectraTable table;
    table.perReleve = perReleve;
    table.classes.assign(distinct.begin(), distinct.end());
    // By numeric value; equal values keep their text order.
    std::stable_sort(table.classes.begin(), table.classes.end(),
                     [](const std::string &a, const std::string &b) { return xbase::Val(a).value < xbase::Val(b).value; });
    table.legend.assign(table.classes.size(), std::string(15, ' '));
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < table.classes.size(); ++i) column[table.classes[i]] = i;
    if (!perReleve) table.keys.push_back(""), table.shares.emplace_back(table.classes.size(), 0.0);
    run.progress.setText("Collecting data...");
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        if (perReleve) table.keys.push_back(r.key), table.shares.emplace_back(table.classes.size(), 0.0);
        std::vector<double> &row = table.shares.back();
        for (int a : acceptedSpecies(r, lookup)) {
            const auto &values = eco.of(a);
            for (const std::string &v : values) row[column[v]] += 1.0 / double(values.size());
        }
    });
    if (!complete) return false;
    if (show) show(table);
    return true;
}

} // namespace exporting
