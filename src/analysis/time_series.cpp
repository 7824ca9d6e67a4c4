// The time-series analysis (time_series.h).
#include "analysis/time_series.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/cover.h"
#include "database/tindicator.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace analysis
{

namespace
{

// A code of blanks alone counts as absent.
bool present(const std::string &code) { return !xbase::AllTrim(code).empty(); }

// Covers of every row in every relevé, each code in its own relevé's scale.
std::vector<std::vector<double>> covers(const SeriesTable &t)
{
    // One scale per relevé, by index. A relevé that holds codes must therefore have an entry in
    // t.scales.
    std::vector<core::TCOVER> scales(t.scales.size());
    for (size_t r = 0; r < t.scales.size(); ++r) scales[r].Set(t.scales[r]);
    std::vector<std::vector<double>> out;
    for (const auto &row : t.rows) {
        // Row i of the result belongs to t.rows[i] and is filled with 0 to the full number of
        // relevés, so callers can use cov[i][r] without testing the length of the codes.
        std::vector<double> v(t.labels.size(), 0);
        for (size_t r = 0; r < t.labels.size() && r < row.codes.size(); ++r)
            if (present(row.codes[r])) v[r] = scales[r].Code2Num(row.codes[r]);
        out.push_back(std::move(v));
    }
    return out;
}

std::vector<std::pair<std::string, double>> column(const SeriesTable &t, const std::vector<std::vector<double>> &cov,
                                                   size_t r, bool quantitative)
{
    // Absent species are left out instead of entered with 0. Without `quantitative` each present
    // species weighs 1, whatever its cover.
    std::vector<std::pair<std::string, double>> list;
    for (size_t i = 0; i < t.rows.size(); ++i)
        if (r < t.rows[i].codes.size() && present(t.rows[i].codes[r]))
            list.push_back({t.rows[i].key, quantitative ? cov[i][r] : 1.0});
    return list;
}

} // namespace

double Index(const std::vector<std::pair<std::string, double>> &a,
             const std::vector<std::pair<std::string, double>> &b)
{
    // Shared amount divided by the total of both lists less that shared amount, from 0 to 1. With
    // weights of 1, lists {a, b, c} and {b, c, d} share 2, so 2 / (3 + 3 - 2) = 0.5. With covers x
    // 30, y 10 against x 20 the shared amount is 20, and 20 / (40 + 20 - 20) = 0.5.
    double sa = 0, sb = 0, m = 0;
    std::map<std::string, double> inB;
    for (const auto &[k, v] : b) sb += v, inB[k] += v;
    for (const auto &[k, v] : a) {
        sa += v;
        if (const auto f = inB.find(k); f != inB.end()) m += std::min(v, f->second);
    }
    const double d = sa + sb - m;
    // Two empty lists give 0, not a division by zero.
    return d == 0 ? 0 : m / d;
}

// Blanks are trimmed for the lookup alone; an unknown code comes back exactly as given.
std::string RodeLijst(const std::string &code)
{
    static const std::map<std::string, std::string> names = {{"BE", "Bedreigd"},
                                                              {"EB", "Enstig bedreigd"},
                                                              {"GE", "Gevoelig"},
                                                              {"KW", "Kwetsbaar"},
                                                              {"VN", "Verdwenen uit Nederland"}};
    const auto f = names.find(xbase::AllTrim(code));
    return f == names.end() ? code : f->second;
}

// Picks a step with which ten steps or fewer reach v: 18 gets step 2, 45 gets step 5.
SeriesSteps GETVALUES(double v)
{
    SeriesSteps s;
    if (v <= 10) {
        s.step = 1;
    } else if (v <= 20) {
        s.step = 2;
    } else if (v <= 50) {
        s.step = 5;
    } else if (v <= 100) {
        s.step = 10;
    } else {
        // The limit stays ten times the step while both double. For v = 300 the limit goes from
        // 125 to 250 to 500, which gives step 50.
        double step = 12.5, limit = 125;
        while (v > limit) step *= 2, limit *= 2;
        s.step = step;
    }
    s.picture = s.step == 1 || v >= 1000 ? "999,999.99" : "999,999";
    return s;
}

// Column 2 is the name, from 3 on come the relevés and after them the eco values. With 4 relevés,
// columns 3 to 6 are codes and column 7 is eco[0]. A lower column leaves the order alone.
void SORT(SeriesTable &t, int col)
{
    if (col < 2) return;
    const size_t n = t.labels.size();
    // Returns a reference, so the text for a missing cell has to be static to outlive the call.
    auto text = [&](const SeriesTable::Row &r) -> const std::string & {
        if (col == 2) return r.name;
        const size_t c = size_t(col - 3);
        static const std::string none;
        if (c < n) return c < r.codes.size() ? r.codes[c] : none;
        return c - n < r.eco.size() ? r.eco[c - n] : none;
    };
    // Names go up, the other columns go down as text, which puts empty cells last. Ties keep their
    // earlier order, so sorting by name first and then by a relevé leaves equal codes in name
    // order.
    std::stable_sort(t.rows.begin(), t.rows.end(), [&](const auto &a, const auto &b) {
        return col == 2 ? text(a) < text(b) : text(a) > text(b);
    });
}

// Choices 1 to 6 give a value per relevé, 7 to 12 a value per pair of neighbours. Where `series`
// stays empty there is one unnamed data row. Gives nullopt without relevés or with n outside 1 to
// 12.
std::optional<SeriesResult> seriesAnalysis(const SeriesTable &t, int n, size_t current)
{
    const size_t releves = t.labels.size();
    if (releves == 0 || n < 1 || n > 12) return std::nullopt;
    const auto cov = covers(t);
    SeriesResult out;
    out.labels = t.labels;
    auto perReleve = [&](auto value) {
        // Calls `value` once per relevé from first to last; the cumulative count in choice 4
        // depends on that order.
        std::vector<double> v(releves, 0);
        for (size_t r = 0; r < releves; ++r) v[r] = value(r);
        return v;
    };
    auto count = [&](size_t r) {
        double k = 0;
        for (const auto &row : t.rows) k += r < row.codes.size() && present(row.codes[r]);
        return k;
    };
    switch (n) {
    case 1:
    case 2: {
        std::vector<size_t> marked;
        for (size_t i = 0; i < t.rows.size(); ++i)
            if (t.rows[i].marked) marked.push_back(i);
        // Without marked rows the current row is used. If that lies past the end as well, the
        // result has no series.
        if (marked.empty() && current < t.rows.size()) marked.push_back(current);
        for (size_t i : marked) {
            out.series.push_back(t.rows[i].name);
            out.data.push_back(cov[i]);
        }
        // With a single species the sum would repeat its own line, so it is left out.
        if (n == 2 && out.data.size() > 1) {
            out.series.push_back("Sommatie");
            out.data.push_back(perReleve([&](size_t r) {
                double s = 0;
                for (size_t i : marked) s += cov[i][r];
                return s;
            }));
        }
        out.title = n == 1 ? "Bedekking van geselecteerde soorten (%)" : "Bedekking van geselecteerde soorten + sommatie (%)";
        out.axis = "Bedekking (%)";
        break;
    }
    case 3:
        out.data.push_back(perReleve(count));
        out.title = "Soortenrijkdom";
        out.axis = "Aantal soorten";
        break;
    case 4: {
        out.series = {"Soortenrijkdom", "Cumulatieve soortenrijkdom"};
        out.data.push_back(perReleve(count));
        // Lives outside the callback and grows from relevé to relevé. Rows {1, 2} followed by {2,
        // 3} give 2 and then 3.
        std::set<size_t> seen;
        out.data.push_back(perReleve([&](size_t r) {
            for (size_t i = 0; i < t.rows.size(); ++i)
                if (r < t.rows[i].codes.size() && present(t.rows[i].codes[r])) seen.insert(i);
            return double(seen.size());
        }));
        out.title = "Soortenrijkdom per opname + cumulatieve soortenrijkdom";
        out.axis = "Soortenrijkdom per opname";
        break;
    }
    case 5:
        // A relevé without an entry in totCover counts as 0.
        out.data.push_back(perReleve([&](size_t r) { return r < t.totCover.size() ? t.totCover[r] : 0.0; }));
        out.title = "Bedekking vegetatielaag";
        out.axis = "Bedekking (%)";
        break;
    case 6:
        out.data.push_back(perReleve([&](size_t r) {
            double s = 0;
            for (const auto &c : cov) s += c[r];
            return s;
        }));
        out.title = "Cumulatieve bedekking soorten per opname";
        out.axis = "bedekking (%)";
        break;
    default: {
        // Pairs of consecutive relevés.
        out.labels.clear();
        std::vector<double> values;
        // Starts at the second relevé, so 5 relevés give 4 pairs and a single one gives an empty
        // data row.
        for (size_t r = 1; r < releves; ++r) {
            out.labels.push_back(xbase::AllTrim(t.labels[r - 1]) + " - " + xbase::AllTrim(t.labels[r]));
            double v = 0;
            if (n == 7) {
                // Counts the rows present in exactly one of the two: going from {a, b} to {b, c}
                // gives 2.
                for (const auto &row : t.rows)
                    v += (r - 1 < row.codes.size() && present(row.codes[r - 1])) !=
                         (r < row.codes.size() && present(row.codes[r]));
            } else if (n == 8) {
                // Gains and losses both add up: 30 to 10 and 0 to 5 together give 25.
                for (const auto &c : cov) v += std::abs(c[r - 1] - c[r]);
            } else {
                // 9 and 11 compare presence, 10 and 12 compare covers; 11 and 12 are the
                // complements of 9 and 10.
                const bool quantitative = n == 10 || n == 12;
                v = 100 * Index(column(t, cov, r - 1, quantitative), column(t, cov, r, quantitative));
                // Two empty relevés have similarity 0 and so come out here as 100.
                if (n == 11 || n == 12) v = 100 - v;
            }
            values.push_back(v);
        }
        out.data.push_back(std::move(values));
        if (n == 7) {
            out.title = "Qualitatieve veranderings/differentiewaarde";
            out.axis = "Qualitatieve veranderings/differentiewaardewaarde";
        } else if (n == 8) {
            out.title = "Quantitatieve veranderings/differentiewaarde";
            out.axis = "Quantitatieve veranderings/differentiewaarde (%)";
        } else {
            const bool dis = n == 11 || n == 12;
            out.title = std::string(n == 9 || n == 11 ? "Qualitatieve " : "Quantitatieve ") + (dis ? "dis" : "") +
                        "similariteit";
            out.axis = out.title + " (x100)";
        }
        break;
    }
    }
    return out;
}

std::vector<std::string> seriesExportLines(const SeriesResult &result, const std::string &sortName, char sep,
                                           bool indicator)
{
    std::vector<std::string> lines{"Titel: " + result.title, ""};
    std::string head = indicator ? std::string() : sortName;
    for (const std::string &l : result.labels) head += sep + xbase::AllTrim(l);
    lines.push_back(head);
    for (size_t s = 0; s < result.data.size(); ++s) {
        // An unnamed data row takes the axis text as its name. If `series` is filled, it must have
        // a name for every data row.
        std::string line = result.series.empty() ? result.axis : result.series[s];
        if (indicator) line += sep + result.axis;
        for (double v : result.data[s]) line += sep + xbase::AllTrim(xbase::Str(v, 20, 2));
        lines.push_back(line);
    }
    return lines;
}

// The result has a series per indicator description and a value per relevé, so data[i][r] belongs
// to description i and relevé r.
std::optional<SeriesResult> indicatorAnalysis(const SeriesTable &t, int method)
{
    species::FLORA *flora = species::flora();
    // Remembers whether the connection was made, so that the end releases it only in that case. An
    // early return added in between would have to release it too.
    const bool attached = flora && flora->EcoConnect();
    database::TINDICATOR ind;
    ind.nMethod = method;
    ind.lCombine = true;
    SeriesResult out;
    out.title = method == 1 ? "Gemiddelde qualitatieve indicatiewaarden" : "Gemiddelde quantitatieve indicatiewaarden";
    out.axis = out.title;
    out.labels = t.labels;
    for (const std::string &d : ind.aDescriptions) out.series.push_back(xbase::AllTrim(d));
    out.data.assign(ind.aDescriptions.size(), std::vector<double>(t.labels.size(), 0.0));
    for (size_t r = 0; r < t.labels.size(); ++r) {
        std::vector<std::pair<int, std::string>> rows;
        // The species number is taken from the first five characters of the key; whatever follows
        // them is ignored.
        for (const auto &row : t.rows)
            if (r < row.codes.size() && present(row.codes[r]))
                rows.push_back({int(xbase::Val(row.key.substr(0, 5)).value), row.codes[r]});
        // A relevé without species still passes one row to Collect, with a number that no species
        // list entry above can supply as a normal positive number.
        if (rows.empty()) rows.push_back({-1, "--"});
        // The same object serves all relevés, so it is reset before each Collect to keep the
        // previous relevé out of the means.
        ind.Reset();
        ind.Collect(rows, r < t.scales.size() ? t.scales[r] : std::string());
        // A missing result becomes 0 and can no longer be told from a real 0.
        for (size_t i = 0; i < out.data.size(); ++i) out.data[i][r] = ind.result(i, 0).value_or(0);
    }
    if (attached) flora->EcoDisConnect();
    return out;
}

} // namespace analysis
