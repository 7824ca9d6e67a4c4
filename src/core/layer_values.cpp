// Preparing a relevé's species entries for the analysis exports.
#include "core/layer_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/cover.h"
#include "core/errors.h"
#include "core/globals.h"
#include "xbase/runtime.h"

namespace core
{

namespace
{

// Numbers and layers whose keys are digits: their keys order as the pairs do.
bool plainKey(const SpeciesEntry &e)
{
    return e.number >= 0 && e.number <= 99999 && e.layer >= 0 && e.layer <= 9 && e.key.size() == 6 &&
           e.key[5] == char('0' + e.layer);
}

} // namespace

std::string speciesKey(int number, int layer)
{
    if (number < 0 || number > 99999 || layer < 0 || layer > 9)
        return xbase::Str(number, 5, 0) + xbase::Str(layer, 1, 0);
    // Called for every species row of an export: the digits without the general routine.
    std::string key(6, ' ');
    key[5] = char('0' + layer);
    int at = 4;
    do {
        key[size_t(at--)] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    return key;
}

std::vector<SpeciesEntry> COMBINELAYERS(std::vector<SpeciesEntry> aList, TCOVER &oCover,
                                        const LayerOptions &aCombine, bool lKeepCode, int nField,
                                        long releveNr)
{
    if (nField != 1 || aList.empty()) return aList;
    // The entries in key order, equal keys as they came: sorted by position, not moved.
    std::vector<uint64_t> order(aList.size());
    for (size_t i = 0; i < aList.size(); ++i)
        order[i] = i;
    if (std::all_of(aList.begin(), aList.end(), plainKey)) {
        for (size_t i = 0; i < aList.size(); ++i)
            order[i] |= uint64_t(aList[i].number * 10 + aList[i].layer) << 32;
        std::sort(order.begin(), order.end());
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](uint64_t a, uint64_t b) { return aList[a].key < aList[b].key; });
    }
    std::vector<SpeciesEntry> kept;
    kept.reserve(aList.size());
    for (const uint64_t at : order) {
        SpeciesEntry &e = aList[at & 0xFFFFFFFFu];
        if (e.layer > 0 && e.layer <= 9 && aCombine.exclude[size_t(e.layer - 1)]) continue;
        // Displayed and stored codes give the same number for ordinary scales and scale "00".
        bool wrong = false;
        const std::string code = std::move(e.code);
        e.code.clear();
        if (oCover.lNumb) {
            e.value = xbase::Val(xbase::AllTrim(code)).value;
            if (lKeepCode) e.code = code;
        } else {
            e.value = oCover.Code2Num(code);
            wrong = oCover.lWrongCode;
            if (lKeepCode) e.code = xbase::RTrim(oCover.RestCode(code));
        }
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
