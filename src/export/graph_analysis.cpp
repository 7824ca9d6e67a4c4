// The header-data analysis (graph_analysis.h).
#include "export/graph_analysis.h"

#include <cmath>
#include <map>

#include "core/dictionary.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "xbase/runtime.h"

namespace exporting
{

namespace
{

// Y is stored N 10.2: every sum is kept at two decimals.
double stored(double v) { return xbase::roundDecimal(v, 2); }

// A dictionary row too short to hold a description gives an empty label.
std::string label(const core::DictRow &e)
{
    return xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : "");
}

// The X text of a relevé: numbers as Str in the item's width and decimals.
std::string xText(const ReleveView &r, const core::DictRow &item)
{
    const int width = entryWidth(item);
    const xbase::Value v = r.field(entryName(item), entryType(item), width, entryDecimals(item));
    std::string text;
    switch (v.type()) {
    case xbase::Type::Numeric:
        // Str fills on the left, so in width 5 "    9" sorts before "   10". Byte order thus
        // equals numeric order for non-negative numbers, which the work table's ordering relies
        // on.
        text = xbase::Str(v.num(), width, entryDecimals(item));
        break;
    case xbase::Type::Date:
        // Year, month, day order makes the text sort by date.
        text = xbase::DToS(v.dateValue());
        break;
    case xbase::Type::Logical:
        text = v.logical() ? "T" : "F";
        break;
    case xbase::Type::Character:
    case xbase::Type::Memo:
        text = v.str();
        break;
    default:
        break;
    }
    // Pads to the item's width, but keeps a longer text whole so that two long values don't merge
    // into one row.
    return xbase::PadR(text, size_t(std::max<int>(width, int(text.size()))));
}

// Text counts with the number it starts with; dates, logicals and nil count as 0.
double yValue(const ReleveView &r, const core::DictRow &item)
{
    const xbase::Value v =
        r.field(entryName(item), entryType(item), entryWidth(item), entryDecimals(item));
    if (v.isNumber()) return v.num();
    if (v.isString()) return xbase::Val(v.str()).value;
    return 0;
}

// The tolerance absorbs binary rounding: 0.3 / 0.1 gives 2.9999999999999996, which still counts as
// a multiple.
bool multipleOf(double v, double i)
{
    const double q = v / i;
    return std::abs(q - std::round(q)) <= 1e-9 * std::max(1.0, std::abs(q));
}

} // namespace

// Picks a step that divides the axis into at most ten parts. For m = 600 the limit doubles from
// 250 to 500 to 1000 and the step from 25 to 50 to 100.
AxisSteps GETVALUES(double m)
{
    AxisSteps s;
    if (m <= 10) {
        s.step = 1;
    } else if (m <= 20) {
        s.step = 2;
    } else if (m <= 50) {
        s.step = 5;
    } else if (m <= 100) {
        s.step = 10;
    } else {
        double step = 25, limit = 250;
        while (m > limit) step *= 2, limit *= 2;
        s.step = step;
    }
    // For m = 600 the step is 100 and the labels are whole numbers; m = 7 (step 1) and m = 1500
    // get two decimals.
    s.picture = s.step == 1 || m >= 1000 ? "999,999.99" : "999,999";
    return s;
}

// In mean mode the rows must carry sums of Y, not means, because the division happens here after
// the rows are merged. With no rows or no positive interval the input comes back undivided.
std::optional<std::vector<GraphRow>> INTERVAL(const std::vector<GraphRow> &rows, double i, bool numeric,
                                              int width, bool frequency)
{
    if (rows.empty() || i <= 0) return rows;
    // The range is read from the first and last row, so the rows must be in ascending order of X.
    const double lo = xbase::Val(rows.front().x).value, hi = xbase::Val(rows.back().x).value;
    double d = 1;
    int decimals = 0;
    // d is the grain of the search for a round start and sets the decimals of the labels: interval
    // 5 searches in whole numbers, 0.5 in tenths.
    if (i <= 0.01)
        d = 0.001, decimals = 3;
    else if (i <= 0.1)
        d = 0.01, decimals = 2;
    else if (i <= 1)
        d = 0.1, decimals = 1;
    double start = xbase::roundDecimal(lo, decimals);
    if (numeric) start -= i;
    // Moves the start up to a multiple of the interval, by at most about one interval. With lowest
    // value 12 and interval 5, a numeric item goes from 7 to 10 and another item from 12 to 15.
    for (double added = 0; !multipleOf(start, i) && added <= i; added += d) start = xbase::roundDecimal(start + d, decimals);
    // A non-numeric item with values 12 to 13 and interval 5 reaches 15, above the highest value,
    // and is refused.
    if (start > hi) {
        core::prompt().alert("Interval NOT correct");
        return std::nullopt;
    }
    if (numeric) {
        if (lo < start - i / 2) start -= d;
        // Numeric classes centre on the multiples: start 10 with interval 5 becomes 7.5, so the
        // first class runs from 7.5 to 12.5 and is labelled 10.
        start -= i / 2;
    } else {
        // Other items have the multiples as class bounds: start 15 goes back to 10, giving a first
        // class "10-15" that holds the lowest value 12.
        start -= i;
    }
    const int labelWidth = width + (numeric ? 1 : 0);
    struct Class {
        double lower, upper;
        GraphRow row;
    };
    std::vector<Class> classes;
    // Upper bounds are exclusive, so a highest value lying on a bound needs a class of its own.
    // The tolerance keeps that class when repeated addition lands slightly above hi.
    for (double lower = start; lower <= hi + 1e-9 * std::max(1.0, std::abs(hi)); lower += i) {
        const double upper = lower + i;
        Class c{lower, upper, {}};
        c.row.x = xbase::Str(lower, labelWidth, decimals) + "-" + xbase::Str(upper, labelWidth, decimals);
        if (numeric) c.row.x = xbase::Str((lower + upper) / 2, labelWidth, decimals);
        classes.push_back(std::move(c));
    }
    for (const GraphRow &r : rows) {
        const double v = xbase::Val(r.x).value;
        // Each upper bound is computed just like the next lower bound, so neighbouring classes
        // leave no gap. A value of 12.5 falls in the class starting at 12.5.
        for (Class &c : classes)
            if (c.lower <= v && v < c.upper) {
                c.row.nr += r.nr;
                c.row.y = stored(c.row.y + (frequency ? double(r.nr) : r.y));
                break;
            }
    }
    std::vector<GraphRow> out;
    for (Class &c : classes) {
        // The mean is taken per relevé, not per row: sums 6 (2 relevés) and 9 (1 relevé) give 15 /
        // 3 = 5. Classes without relevés stay in the result with 0.
        if (!frequency) c.row.y = c.row.nr ? stored(c.row.y / double(c.row.nr)) : 0;
        out.push_back(std::move(c.row));
    }
    return out;
}

bool EXPORTDATA(ExportRun &run, const std::string &path, const std::vector<GraphRow> &rows)
{
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    out->line("X\tY_01\t");
    // The padding that served the sorting is trimmed off. Each line ends in a tab, matching the
    // heading line.
    for (const GraphRow &r : rows) out->line(xbase::RTrim(r.x) + "\t" + xbase::Str(r.y, 10, 2) + "\t");
    return run.commitOutputs();
}

bool GRAPHICS(ExportRun &run, const GraphOptions &options, const std::vector<core::DictRow> &items,
              const std::function<void(const GraphChart &)> &draw)
{
    if (options.xItem < 1 || options.xItem > int(items.size()) || options.yItem < 1 ||
        options.yItem > int(items.size()))
        return false;
    const core::DictRow &xItem = items[size_t(options.xItem - 1)];
    const core::DictRow &yItem = items[size_t(options.yItem - 1)];
    // Choosing the same item for both axes asks for counts instead of means.
    const bool frequency = options.xItem == options.yItem;

    // The work table: one row per X text, in byte order of X.
    std::map<std::string, GraphRow> table;
    run.progress.setText("Collecting data...");
    // The items are header fields and pseudo fields: the provenance table is never read.
    SelectionWalk walk(run, {.provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        const std::string x = xText(r, xItem);
        if (options.excludeEmpty && xbase::AllTrim(x).empty()) return;
        // The first relevé with this text creates a row of zeros, so adding works from the start.
        GraphRow &row = table[x];
        row.x = x;
        row.nr += 1;
        row.y = stored(row.y + (frequency ? 1 : yValue(r, yItem)));
    });
    if (!complete) return false;
    if (table.empty()) {
        core::prompt().alert("No values for the X-axis");
        return false;
    }
    run.progress.setText("Classifying data...");
    std::vector<GraphRow> rows;
    // The map hands out its rows in ascending X, the order INTERVAL needs.
    for (auto &[x, row] : table) rows.push_back(std::move(row));
    if (options.interval > 0) {
        auto classes = INTERVAL(rows, options.interval, entryType(xItem) == 'N', entryWidth(xItem), frequency);
        if (!classes) return false;
        rows = std::move(*classes);
    } else if (!frequency) {
        // Without classes the sums become means here; with classes INTERVAL has already divided
        // them.
        for (GraphRow &r : rows) r.y = r.nr ? stored(r.y / double(r.nr)) : 0;
    }

    if (!options.draw) {
        const core::GLOBAL *global = core::OGLOBAL();
        const std::string file = core::prompt().saveFile("Save as...", "Delimited text files (*.del)|*.del|",
                                                         global ? global->cExportDir : std::string());
        if (file.empty()) return false;
        return EXPORTDATA(run, file, rows);
    }
    if (rows.size() > 50 &&
        !core::prompt().yesNo("There are more than 50 (" + std::to_string(rows.size()) + ") X-values\n" +
                              "Would you like to continue? (or to make a smaller selection or define a larger "
                              "interval for the X-axis values"))
        return false;
    GraphChart chart;
    chart.caption = xbase::AllTrim(options.title).empty() ? "Header data analysis" : xbase::AllTrim(options.title);
    chart.title = frequency ? "Frequency '" + label(xItem) + "'" : label(xItem);
    chart.subtitle = frequency ? "Number" : label(yItem);
    double m = 0;
    // Starting from 0 means that all-negative values give m = 0 and a step of 1.
    for (const GraphRow &r : rows) m = std::max(m, r.y);
    const AxisSteps steps = GETVALUES(m);
    chart.step = steps.step;
    chart.picture = steps.picture;
    chart.rows = std::move(rows);
    if (draw) draw(chart);
    return true;
}

} // namespace exporting
