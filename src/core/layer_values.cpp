// Preparing a relevé's species entries for the analysis exports.
#include "core/layer_values.h"

#include <algorithm>
#include <cmath>

#include "core/cover.h"
#include "core/errors.h"
#include "core/globals.h"
#include "xbase/runtime.h"

namespace core
{

std::string speciesKey(int number, int layer)
{
    return xbase::Str(number, 5, 0) + xbase::Str(layer, 1, 0);
}

std::vector<SpeciesEntry> COMBINELAYERS(std::vector<SpeciesEntry> aList, TCOVER &oCover,
                                        const LayerOptions &aCombine, bool lKeepCode, int nField,
                                        long releveNr)
{
    if (nField != 1 || aList.empty()) return aList;
    std::stable_sort(aList.begin(), aList.end(),
                     [](const SpeciesEntry &a, const SpeciesEntry &b) { return a.key < b.key; });
    std::vector<SpeciesEntry> kept;
    kept.reserve(aList.size());
    for (SpeciesEntry &e : aList) {
        if (e.layer > 0 && e.layer <= 9 && aCombine.exclude[size_t(e.layer - 1)]) continue;
        // Displayed and stored codes give the same number for ordinary scales and scale "00".
        bool wrong = false;
        const std::string code = e.code;
        if (oCover.lNumb) {
            e.value = xbase::Val(xbase::AllTrim(code)).value;
        } else {
            e.value = oCover.Code2Num(code);
            wrong = oCover.lWrongCode;
            if (lKeepCode) e.code = xbase::RTrim(oCover.RestCode(code));
        }
        if (!lKeepCode) e.code.clear();
        // The log turns the whole OEM message into ANSI, the code with it.
        if (wrong)
            if (ERRORS *log = OERRORS())
                log->Write(xbase::Str(double(releveNr), 6, 0),
                           "Cover code '" + code + "' not part of " + xbase::RTrim(oCover.cName) +
                               " scale, value set to " +
                               xbase::AllTrim(xbase::cValToChar(xbase::Value::number(e.value))));
        kept.push_back(std::move(e));
    }
    if (!aCombine.combineAll || kept.empty()) return kept;
    std::vector<SpeciesEntry> merged;
    for (const SpeciesEntry &e : kept) {
        if (!merged.empty() && merged.back().number == e.number) {
            merged.back().value = MAXCOVER(merged.back().value, e.value);
            continue;
        }
        merged.push_back({e.number, 0, e.value, {}, speciesKey(e.number, 0)});
    }
    return merged;
}

double TRANSPERC(double x, int nTransformation, const std::array<double, 10> &aPerc2Ord)
{
    switch (nTransformation) {
    case 2: {
        x = std::min(x, aPerc2Ord.back());
        for (size_t i = 0; i < aPerc2Ord.size(); ++i)
            if (x <= aPerc2Ord[i]) return double(i);
        return double(aPerc2Ord.size() - 1);
    }
    case 3:
        return std::log(std::max(1.0, x) + 1);
    case 4:
        return x > 0 ? std::sqrt(x) : 0;
    case 6:
        return x > 0 ? 1 : 0;
    default:
        return x;
    }
}

std::vector<SpeciesEntry> STANDARDIZE(std::vector<SpeciesEntry> aList)
{
    double total = 0;
    for (const SpeciesEntry &e : aList)
        total += e.value;
    for (SpeciesEntry &e : aList)
        e.value = total == 0 ? 0 : e.value * 100 / total;
    return aList;
}

} // namespace core
