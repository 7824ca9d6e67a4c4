// Old species codes and ecological exclusions for the analysis exports.
#include "species/species_codes.h"

#include <algorithm>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace species
{

// The returned function keeps a reference to flora and asks it for the list's area on each call,
// so flora must outlive it.
OldCodeRow oldCodeRows(FLORA &flora)
{
    return [&flora](int number, int layer) -> std::optional<std::string> {
        xbase::WorkArea *list = flora.area();
        if (!list) return std::nullopt;
        const size_t order = list->order();
        const uint32_t at = list->recNo();
        list->setOrder(size_t(1));
        // A missing row leaves this without a value, and LETTERCODE then tries layer 0. A row in a
        // list without OLDLETCODE gives an empty text instead, which still counts as found.
        std::optional<std::string> code;
        if (list->seek(xbase::Value::character(core::speciesKey(number, layer))))
            code = list->fieldIndex("OLDLETCODE") >= 0 ? list->get("OLDLETCODE").str() : std::string();
        // The seek moved the list's record pointer, so the tag and then the record are put back
        // for the caller.
        list->setOrder(order);
        list->goTo(at);
        return code;
    };
}

std::vector<core::SpeciesEntry> _8LETTERCODE(std::vector<core::SpeciesEntry> aList, const OldCodeRow &row)
{
    for (auto &e : aList) {
        int layer = 0;
        if (e.layer >= 1 && e.layer <= 3)
            layer = 1;
        else if (e.layer == 4 || e.layer == 5)
            layer = 4;
        else if (e.layer == 6)
            layer = 6;
        if (layer > 0 && !row(e.number, layer)) layer = 0;
        e.layer = layer;
        e.key = core::speciesKey(e.number, layer);
    }
    // The merge below compares an entry only with the last one kept, so equal keys must stand next
    // to each other. Layers 2 and 3 of species 123 both become layer 1, get one key and end as a
    // single entry with the combined cover.
    std::stable_sort(aList.begin(), aList.end(),
                     [](const core::SpeciesEntry &a, const core::SpeciesEntry &b) { return a.key < b.key; });
    std::vector<core::SpeciesEntry> merged;
    for (auto &e : aList) {
        if (!merged.empty() && merged.back().key == e.key)
            merged.back().value = core::MAXCOVER(merged.back().value, e.value);
        else
            merged.push_back(std::move(e));
    }
    return merged;
}

std::string LETTERCODE(const std::string &cKey, const OldCodeRow &row)
{
    const std::string number = cKey.substr(0, 5);
    const int nr = int(xbase::Val(number).value);
    // substr throws when its start lies past the end; the min prevents that for a key shorter than
    // five characters.
    const int layer = int(xbase::Val(cKey.substr(std::min<size_t>(5, cKey.size()))).value);
    if (auto code = row(nr, layer)) return *code;
    if (auto code = row(nr, 0)) return *code;
    return xbase::PadC(number, 8, '*');
}

bool EXCLSPECIES(int nSpeciesNr, const std::optional<EcoExclusion> &aExclude, FLORA &flora)
{
    if (!aExclude) return false;
    xbase::WorkArea *list = flora.area();
    xbase::WorkArea *eco = flora.cEcoAlias.empty() ? nullptr : core::workspace().find(flora.cEcoAlias);
    if (!list || !eco) return false;
    const size_t order = list->order();
    // The first tag holds number plus layer, so the five-character number alone finds the species
    // by the front part of its key.
    list->setOrder(size_t(1));
    // The relation from the list moves the ecological record along.
    const bool found = list->seek(xbase::Value::character(xbase::Str(nSpeciesNr, 5, 0)), false);
    list->setOrder(order);
    if (!found || eco->eof()) return false;
    // Items count from 1, field indexes from 0: item 3 reads field 2.
    const int field = aExclude->item - 1;
    if (field < 0 || field >= eco->table().fieldCount()) return false;
    const xbase::Value value = eco->fieldValue(field);
    for (const auto &v : aExclude->values)
        if (v.type() == value.type() && xbase::compareValues(value, v, true, "EXCLSPECIES") == 0) return true;
    return false;
}

} // namespace species
