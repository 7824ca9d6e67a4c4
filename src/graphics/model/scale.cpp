// Value conversion, the type transformations and the axis scaling of the charts.
#include "graphics/model/scale.h"

#include <algorithm>
#include <cmath>

#include "xbase/runtime.h"

namespace graphics
{

// Turns raw values into numbers ready to plot and axes ready to draw. SetType rewrites the series
// in place for the chart type and leaves their extremes in the axis; SetAxis then rounds those
// ends, chooses steps, fills aSeries with labels and may divide the data by a thousand or a
// million. SetType therefore comes first, and on freshly loaded data, since a second run over
// stacked values would add up the totals again. ASNUMBER and ASSTRING work apart from this,
// bringing values of mixed types to one.
double ASNUMBER(const xbase::Value &v, int32_t today)
{
    switch (v.type()) {
    case xbase::Type::Numeric:
        return v.num();
    case xbase::Type::Date:
        // Days before today: ten days ago is 10, and a future date is negative.
        return double(today - v.dateValue().julian);
    case xbase::Type::Character:
    case xbase::Type::Memo: {
        double sum = 0;
        // Text is not parsed but summed byte by byte, so "12" gives 49 + 50 = 99. The unsigned
        // char keeps bytes above 127 from counting as negative.
        for (unsigned char c : v.str()) sum += c;
        return sum;
    }
    case xbase::Type::Logical:
        return v.logical() ? 1 : 0;
    default:
        return 0;
    }
}

std::string ASSTRING(const xbase::Value &v)
{
    switch (v.type()) {
    case xbase::Type::Numeric:
        return xbase::Str(v.numShape());
    case xbase::Type::Date:
        return xbase::DToC(v.dateValue());
    case xbase::Type::Character:
    case xbase::Type::Memo:
        return v.str();
    case xbase::Type::Logical:
        return v.logical() ? "1" : "0";
    default:
        return {};
    }
}

namespace
{

constexpr double kTolerance = 1e-9;

// The tolerance grows with the values, and the 1.0 keeps it from vanishing near zero.
bool nearly(double a, double b) { return std::abs(a - b) <= kTolerance * std::max({std::abs(a), std::abs(b), 1.0}); }

} // namespace

bool nearlyWhole(double v) { return nearly(v, std::round(v)); }

bool fallsShort(double last, double max) { return last < max && !nearly(last, max); }

double DETMAXVAL(double n, bool lSign)
{
    const double a = std::abs(n);
    if (a == 0) return 0;
    // p drops to the leading power of ten and the rest is rounded up to a quarter of it: 1230
    // gives p 1000 and 1.23, so 1250; 1800 gives 2000. Above 1e10 the quarters stay those of 1e9.
    double p = 1e9;
    while (p > 1e-12 && std::floor(a / p + kTolerance) == 0) p /= 10;
    double q = a / p;
    if (nearlyWhole(q)) q = std::round(q);
    const double whole = std::floor(q);
    const double f = q - whole;
    double up = 1;
    // The tolerance keeps a value already on a quarter from jumping to the next through division
    // error.
    for (double quarter : {0.0, 0.25, 0.5, 0.75})
        if (f <= quarter + kTolerance) {
            up = quarter;
            break;
        }
    const double r = (whole + up) * p;
    // A negative number moves away from zero, -1230 to -1250, unless lSign is false, when the
    // magnitude is returned.
    return lSign && n < 0 ? -r : r;
}

std::array<double, 4> LimColumn(const std::vector<double> &values)
{
    if (values.empty()) return {0, 0, 0, 0};
    double mx = values.front(), mn = values.front(), sum = 0;
    for (double v : values) {
        mx = std::max(mx, v);
        mn = std::min(mn, v);
        sum += v;
    }
    return {mx, mn, sum, sum / double(values.size())};
}

// ---- the type transformation -----------------------------------------------------------

void SetType(const TGraphData &graph, std::vector<std::vector<double>> &data, const std::vector<Series> &series,
             GraElemen &axis)
{
    if (data.empty()) return;
    size_t rows = 0;
    for (const auto &s : data) rows = std::max(rows, s.size());
    // Series may differ in length; a null pointer marks a position this one does not reach.
    auto at = [&](size_t s, size_t x) -> double * { return x < data[s].size() ? &data[s][x] : nullptr; };
    const double base = axis.nAxisBase;
    bool withBase = false;
    switch (graph.nType) {
    case kPie:
        // With one value per row each series is a pie of its own; otherwise each row is a pie
        // across the series. Values 1, 1, 2 become angles 90, 90, 180, and a pie whose sum is 0 is
        // left as it is.
        if (graph.nValues == 1) {
            for (auto &s : data) {
                double sum = 0;
                for (double v : s) sum += std::abs(v);
                if (sum != 0)
                    for (double &v : s) v = v * 360 / sum;
            }
        } else {
            for (size_t x = 0; x < rows; ++x) {
                double sum = 0;
                for (size_t s = 0; s < data.size(); ++s)
                    if (double *v = at(s, x)) sum += std::abs(*v);
                if (sum != 0)
                    for (size_t s = 0; s < data.size(); ++s)
                        if (double *v = at(s, x)) *v = *v * 360 / sum;
            }
        }
        break;
    case kStacked:
        for (size_t x = 0; x < rows; ++x) {
            double pos = 0, neg = 0;
            // Positive and negative values pile up separately: 3, -2, 4 become 3, -2, 7.
            for (size_t s = 0; s < data.size(); ++s)
                if (double *v = at(s, x)) *v = *v >= 0 ? (pos += *v) : (neg += *v);
        }
        withBase = true;
        break;
    case kStackedPercent:
        for (size_t x = 0; x < rows; ++x) {
            double sum = 0;
            for (size_t s = 0; s < data.size(); ++s)
                if (double *v = at(s, x)) sum += std::abs(*v);
            if (sum == 0) continue;
            double prev = 0;
            // Each value becomes the running share of the absolute sum: 1, 1, 2 become 25, 50,
            // 100.
            for (size_t s = 0; s < data.size(); ++s)
                if (double *v = at(s, x)) *v = prev = prev + std::abs(*v) * 100 / sum;
        }
        withBase = true;
        break;
    case kArea:
        // Goes up from the second series, so the one before is already a total: 2, 3, 4 become 2,
        // 5, 9.
        for (size_t s = 1; s < data.size(); ++s)
            for (size_t x = 0; x < data[s].size(); ++x)
                if (double *prev = at(s - 1, x)) data[s][x] += *prev;
        withBase = true;
        break;
    default:
        break;
    }
    if (graph.nType != kPie && base != 0)
        for (auto &s : data)
            for (double &v : s) v += base;

    double mx = -999999999999.0, mn = 999999999999.0;
    for (size_t s = 0; s < data.size(); ++s) {
        for (double v : data[s]) mx = std::max(mx, v), mn = std::min(mn, v);
        const int type = s < series.size() ? series[s].type : graph.nType;
        // Bars and stacked types start from the base, so the range must include it: bars of 5 to 9
        // on base 0 need 0 to 9.
        if (withBase || type == kBars || type == kCombined) mx = std::max(mx, base), mn = std::min(mn, base);
    }
    // The starting extremes are still crossed when no value was seen.
    if (mx < mn) mx = mn = 0;
    // Ends fixed by the chart are not overwritten.
    if (axis.lAutoSize || (axis.nAxisMax == 0 && axis.nAxisMin == 0)) axis.nVAxisMax = mx, axis.nVAxisMin = mn;
}

// ---- axis scaling ----------------------------------------------------------------------

double deltaFactor(int type)
{
    switch (type) {
    case kBars:
    case kCombined:
    case kStacked:
    case kStackedPercent:
        return 0.98;
    case kXY:
        return 0;
    case kMaxMin:
        return 0.5;
    default:
        return 0.125;
    }
}

void skipLabels(std::vector<AxisLabel> &labels, int n)
{
    if (n <= 0) return;
    for (size_t i = 1; i < labels.size(); ++i)
        if ((i % size_t(n + 1)) != 0) labels[i].text.clear();
}

namespace
{

struct Ends {
    double mn = 0, mx = 0, step = 0, step2 = 0;
    int skip = 0;
};

Ends startEnds(const GraElemen &ax)
{
    Ends e;
    if (ax.lAutoSize) {
        e.mx = ax.nVAxisMax, e.mn = ax.nVAxisMin;
    } else {
        // A fixed maximum below the minimum is raised to it, so the range is never negative here.
        e.mn = ax.nAxisMin, e.mx = std::max(ax.nAxisMax, ax.nAxisMin);
    }
    // A step of 0 asks the scaling to choose one; negative steps count as that too.
    e.step = std::max(0.0, ax.nStepOne);
    e.step2 = std::max(0.0, ax.nStepTwo);
    e.skip = std::max(0, ax.nSkipLab);
    return e;
}

void roundEnds(Ends &e, double base)
{
    // DETMAXVAL rounds away from zero, which for a negative maximum or a positive minimum would
    // move the end inwards and cut off data. max and min then keep the original end.
    if (e.mx != 0) e.mx = std::max(e.mx, DETMAXVAL(e.mx));
    if (e.mn != 0) e.mn = std::min(e.mn, DETMAXVAL(e.mn));
    // Equal ends leave no range to divide into steps, so they are spread: 0 becomes -1 to 1, and
    // 50 becomes 25 to 100.
    if (e.mx != e.mn) return;
    if (e.mx == base || e.mx == 0) {
        e.mn = e.mx - 1, e.mx = e.mx + 1;
    } else if (e.mx > 0) {
        e.mn /= 2, e.mx *= 2;
    } else {
        // Halving and doubling a negative pair would turn the axis upside down; both ends
        // move away from zero instead.
        e.mn *= 2, e.mx /= 2;
    }
}

// The largest k in [from, to] that divides the range into whole steps; fallback when none.
double wholeDivisor(double range, double from, double to, double fallback)
{
    // The cap bounds the search on very large ranges. Counting down makes the first hit the
    // largest divisor and so the smallest step.
    to = std::min(to, 1e6);
    for (double k = std::floor(to); k >= from; --k)
        if (nearlyWhole(range / k)) return k;
    return fallback;
}

void limitSteps(Ends &e)
{
    const double range = e.mx - e.mn;
    if (e.step > range) e.step = range;
    e.step2 = std::min(e.step2, e.step / 2);
    // At most half as many labels are skipped as there are steps: 10 steps allow 5.
    if (e.step > 0) e.skip = std::min(e.skip, int((range / e.step) / 2));
}

// Divides the ends and steps (and what the caller passes) by a thousand or a million when
// the values run that high; returns the divisor.
double thousands(GraElemen &ax, Ends &e)
{
    // With bToScale set the numbers stay undivided and only the note is taken over.
    if (ax.bToScale) {
        ax.cVToScale = ax.cToScale;
        return 1;
    }
    const double m = std::abs(e.mx);
    // A maximum of 2,500,000 becomes 2.5 with the note "x 1.000.000". The caller must divide its
    // data by the returned number, or it would no longer fit the axis.
    const double div = m >= 1e6 ? 1e6 : m >= 1e3 ? 1e3 : 1;
    ax.cVToScale = div == 1e6 ? "x 1.000.000" : div == 1e3 ? "x 1.000" : "";
    e.mn /= div, e.mx /= div, e.step /= div, e.step2 /= div;
    return div;
}

void linearLabels(GraElemen &ax, const Ends &e, bool emptyAtMax)
{
    double last = e.mn;
    if (e.step > 0) {
        const double tol = kTolerance * std::max({std::abs(e.mx), std::abs(e.mn), e.step});
        for (int i = 0;; ++i) {
            // Multiplied out from the minimum rather than added up, so rounding errors do not
            // build up along the axis.
            const double v = e.mn + i * e.step;
            if (v > e.mx + tol) break;
            ax.aSeries.push_back({ax.label(v), v});
            last = v;
        }
    } else {
        ax.aSeries.push_back({ax.label(e.mn), e.mn});
    }
    // When the steps miss the maximum it gets an entry of its own: 0 to 10 by 4 gives 0, 4, 8 and
    // 10, the last without text if emptyAtMax.
    if (fallsShort(last, e.mx)) ax.aSeries.push_back({emptyAtMax ? std::string() : ax.label(e.mx), e.mx});
}

void logLabels(GraElemen &ax, const Ends &e)
{
    // Logarithm 2 means base e here, as in Mapper::map. The minimum must be above 0, which the
    // callers check before setting nVAxisLog.
    const double b = ax.nVAxisLog == 2 ? std::exp(1.0) : 10.0;
    const auto lg = [&](double v) { return std::log(v) / std::log(b); };
    double ex = std::floor(lg(e.mn));
    for (; std::pow(b, ex) <= e.mx; ++ex) {
        // Each power is walked in tenths of the next and stops one short of it, since the next
        // round starts there: 1 to 100 gives 1, 2 up to 9, then 10, 20 up to 90, then 100.
        const double top = std::pow(b, ex + 1), inc = top / 10;
        for (double v = std::pow(b, ex); v <= top - inc + kTolerance * top; v += inc) {
            if (v < e.mn) continue;
            if (v > e.mx) return;
            ax.aSeries.push_back({ax.label(v), v});
        }
    }
}

void baseLabel(GraElemen &ax, const Ends &e)
{
    ax.lVAxisBase = ax.lVAxisScale && e.mn < ax.nAxisBase && ax.nAxisBase < e.mx;
    if (ax.lVAxisBase) ax.aSeries.push_back({ax.label(ax.nAxisBase), ax.nAxisBase});
}

void store(GraElemen &ax, const Ends &e)
{
    ax.nVAxisMin = e.mn, ax.nVAxisMax = e.mx, ax.nVStepOne = e.step, ax.nVStepTwo = e.step2;
}

void scaleX(TGraphData &g)
{
    GraElemen &ax = g.oAxisX;
    ax.aSeries.clear();
    ax.lVAxisScale = !g.lRotate && (ax.lAxisScale || g.nType == kXY) && g.nType != kPie;
    ax.nVAxisLog = 0;
    ax.bVToLabel = ax.bToLabel;
    Ends e = startEnds(ax);
    if (ax.lVAxisScale) {
        const double n = double(ax.aData.size());
        roundEnds(e, ax.nAxisBase);
        // Tested after the rounding, because spreading equal ends can bring the minimum to 0 or
        // below; the axis is then linear.
        ax.nVAxisLog = (ax.nAxisLog == 1 || ax.nAxisLog == 2) && e.mn > 0 ? ax.nAxisLog : 0;
        if (ax.nVAxisLog) {
            e.step = e.step2 = 0, e.skip = 0;
            // Mapper subtracts the delta before taking the logarithm, so it could push the lower
            // end to 0 or less.
            ax.nDelta = 0;
        } else {
            const double range = e.mx - e.mn;
            // Prefers many small steps: a range of 10 with 4 values is divided by 10, giving a
            // step of 1.
            if (e.step == 0) e.step = range / wholeDivisor(range, 2, std::max(n, range), 1);
            if (ax.nDelta == 0) ax.nDelta = e.step;
            limitSteps(e);
        }
    } else {
        e.mn = 1, e.mx = double(ax.aText.size()), e.step = 1, e.step2 = 0;
        limitSteps(e);
    }
    if (ax.lVAxisScale && ax.nVAxisLog) {
        if (!ax.bVToLabel)
            ax.bVToLabel = [](double v) { return xbase::Transform(xbase::Value::number(v), "99,999,999.99"); };
        logLabels(ax, e);
    } else if (ax.lVAxisScale) {
        if (!ax.bVToLabel)
            ax.bVToLabel = [](double v) { return xbase::Transform(xbase::Value::number(v), "99,999.99"); };
        const double div = thousands(ax, e);
        // Data and delta follow the ends into the new unit.
        for (double &v : ax.aData) v /= div;
        ax.nDelta /= div;
        linearLabels(ax, e, false);
    } else {
        // Without a scale the X values are replaced by the positions 1, 2, 3 of the texts.
        ax.aData.clear();
        for (size_t i = 0; i < ax.aText.size(); ++i) {
            ax.aSeries.push_back({ax.aText[i], double(i + 1)});
            ax.aData.push_back(double(i + 1));
        }
    }
    skipLabels(ax.aSeries, e.skip);
    // Added after the skipping, so the base label is never blanked.
    if (ax.lVAxisScale && !ax.nVAxisLog) baseLabel(ax, e);
    store(ax, e);
    // Sets how far Mapper widens the axis: nearly the whole delta for bars, nothing for kXY.
    ax.nDelta *= deltaFactor(g.nType);
}

void scaleY(TGraphData &g, GraElemen &ax, std::vector<std::vector<double>> &data)
{
    ax.aSeries.clear();
    ax.lVAxisScale = g.nType != kPie && (ax.lAxisScale || g.nType == kXY);
    ax.nVAxisLog = 0;
    Ends e = startEnds(ax);
    if (!ax.lVAxisScale) {
        // An unscaled value axis simply numbers the series from 1.
        e.mn = 1, e.mx = double(data.size()), e.step = 1, e.step2 = 0, e.skip = 0;
        ax.cVToScale.clear();
        ax.bVToLabel = [](double v) { return xbase::Transform(xbase::Value::number(v), "99,999.99"); };
        for (size_t i = 1; i <= data.size(); ++i) ax.aSeries.push_back({ax.label(double(i)), double(i)});
        ax.lVAxisBase = false;
        store(ax, e);
        return;
    }
    roundEnds(e, ax.nAxisBase);
    ax.nVAxisLog = (ax.nAxisLog == 1 || ax.nAxisLog == 2) && e.mn > 0 ? ax.nAxisLog : 0;
    // The percent format wins even over the chart's own bToLabel.
    if (g.nType == kStackedPercent)
        ax.bVToLabel = [](double v) { return xbase::Transform(xbase::Value::number(v), "999.99%"); };
    else if (ax.bToLabel)
        ax.bVToLabel = ax.bToLabel;
    else
        ax.bVToLabel = [log = ax.nVAxisLog != 0](double v) {
            return xbase::Transform(xbase::Value::number(v), log ? "99,999,999.99" : "99,999.99");
        };
    if (ax.nVAxisLog) {
        e.step = e.step2 = 0, e.skip = 0;
        ax.cVToScale.clear();
        logLabels(ax, e);
    } else {
        const double range = e.mx - e.mn;
        // Aims at 5 to 25 steps: a range of 80 is divided by 20 into steps of 4, and one that none
        // divides evenly gets 7.
        if (e.step == 0) e.step = range / wholeDivisor(range, 5, 25, 7);
        limitSteps(e);
        const double div = thousands(ax, e);
        if (div != 1)
            for (auto &s : data)
                for (double &v : s) v /= div;
        linearLabels(ax, e, true);
    }
    skipLabels(ax.aSeries, e.skip);
    if (!ax.nVAxisLog) baseLabel(ax, e);
    store(ax, e);
}

} // namespace

void SetAxis(TGraphData &graph)
{
    scaleX(graph);
    scaleY(graph, graph.oAxisYL, graph.aData);
    // Without right-hand series this axis keeps its old state; layoutPage reserves no room for it
    // either.
    if (!graph.aSeriesYR.empty()) scaleY(graph, graph.oAxisYR, graph.aDataYR);
}

} // namespace graphics
