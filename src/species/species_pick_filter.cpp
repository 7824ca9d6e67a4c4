// The list filters of the picker: the genus restriction and the group and synonym filter are
// predicates over the list's records, built from values (the genus text, the group digits),
// so nothing of the list or its alias ever becomes expression text.
#include "platform/ascii.h"
#include "platform/profile_file.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_pick.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include "core/access.h"

namespace species
{

// Turns the saved group switches into a record predicate on the species list. The settings text
// becomes ten flags and a synonym switch, groupDigits packs the flags into a string of accepted
// digits, and GroupFilter stores both in the object before it calls Filter. The predicate holds
// copies of the filter members, so changing cFilter1, cFilter2, lShowSynonyms or nNumberCeiling
// has no effect on the list until Filter runs again. Group text that is not ten values of 0 or 1
// is dropped as a whole.
GroupSettings parseGroupSettings(const std::string &groups, const std::string &synonyms)
{
    GroupSettings out;
    std::array<bool, 10> flags{};
    size_t count = 0;
    bool wellFormed = true;
    size_t start = 0;
    while (wellFormed) {
        const size_t comma = groups.find(',', start);
        const std::string_view part =
            platform::trimBlanks(std::string_view(groups).substr(start, comma == std::string::npos ? std::string::npos
                                                                                                   : comma - start));
        // The count is tested before the write below, so an eleventh part is refused instead of
        // running past the array. An empty part, as after a trailing comma, is refused too.
        if (count >= flags.size() || (part != "0" && part != "1")) {
            wellFormed = false;
            break;
        }
        flags[count++] = part == "1";
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // A short list such as "1,0,1" ends with count 3 and leaves the default groups; the synonym
    // switch is judged on its own.
    if (wellFormed && count == flags.size()) out.groups = flags;
    const std::string_view syn = platform::trimBlanks(synonyms);
    if (syn == "0" || syn == "1") out.synonyms = syn == "1";
    return out;
}

GroupSettings readGroupSettings(const std::string &iniFile)
{
    if (iniFile.empty()) return {};
    return parseGroupSettings(core::readSetting(iniFile, "SpeciesGroups", "Groups"),
                              core::readSetting(iniFile, "SpeciesGroups", "Synonyms"));
}

bool writeGroupSettings(const std::string &iniFile, const GroupSettings &settings)
{
    std::string groups;
    for (size_t i = 0; i < settings.groups.size(); ++i)
        groups += std::string(i ? "," : "") + (settings.groups[i] ? "1" : "0");
    return platform::writeProfileString(iniFile, "SpeciesGroups", "Groups", groups) &&
           platform::writeProfileString(iniFile, "SpeciesGroups", "Synonyms", settings.synonyms ? "1" : "0");
}

std::string groupDigits(const GroupSettings &settings)
{
    // Flag i adds digit i + 1, so flags 0 and 2 give "013". The leading "0" keeps the string from
    // being empty, so with all flags off Filter still drops the records of groups 1 to 9.
    std::string digits = "0";
    for (size_t i = 0; i < 9; ++i)
        if (settings.groups[i]) digits += char('1' + i);
    return digits;
}

xbase::Array selectPlaceholder()
{
    const xbase::Value empty = xbase::Value::character({});
    return {xbase::Value(), xbase::Value(), empty, empty, empty, empty, xbase::Value::logical(false)};
}

xbase::Array tablePlaceholder()
{
    return {xbase::Value(), xbase::Value(), xbase::Value::character({})};
}

std::string coverText(double n)
{
    return xbase::PadL(std::to_string(static_cast<long long>(n)), 5);
}

void SPECIES::GroupFilter()
{
    if (!flora().flags(cAlias).lGroups) return;
    const GroupSettings settings = readGroupSettings(pickerIniFile());
    cFilter2 = groupDigits(settings);
    lShowSynonyms = settings.synonyms;
    // The group filter replaces a genus restriction, so the genus goes before Filter builds the
    // predicate.
    cFilter1.clear();
    Filter();
}

void SPECIES::Filter()
{
    xbase::WorkArea *list = area();
    if (!list) return;
    if (cFilter1.empty() && cFilter2.empty() && !nNumberCeiling) {
        list->clearFilter();
        return;
    }
    const ListFlags flags = flora().flags(cAlias);
    // The predicate outlives this call and keeps this bare pointer, so the flora must live as long
    // as the filter is set.
    const FLORA *store = &flora();
    const int nameField = list->fieldIndex("ABBREVIAT");
    const int groupField = list->fieldIndex("GROUP");
    const int synonymField = list->fieldIndex("SYNONYM");
    const std::string genus = cFilter1;
    const std::string digits = cFilter2;
    // Synonyms are hidden only together with a group filter; a genus or number restriction alone
    // leaves them in the list.
    const bool hideSynonyms = !digits.empty() && !lShowSynonyms && synonymField >= 0;
    const int numberField = list->fieldIndex("SPECIES_NR");
    const std::optional<int> ceiling = numberField >= 0 ? nNumberCeiling : std::nullopt;
    list->setFilter([=](const xbase::WorkArea &record) {
        const xbase::DbfTable &table = record.table();
        if (ceiling && xbase::Val(table.raw(numberField)).value > *ceiling) return false;
        if (!digits.empty() && groupField >= 0) {
            const std::string_view group = platform::trimBlanks(table.raw(groupField));
            // Str(group, 1, 0): blank is 0; anything but one digit matches no group digit.
            const char digit = group.empty() ? '0' : group.size() == 1 ? group[0] : '*';
            // With digits "013" a record of group 3 or a blank group passes, while group 2, or
            // group 12 turned into '*', is dropped.
            if (digits.find(digit) == std::string::npos) return false;
        }
        if (hideSynonyms) {
            const char mark = table.raw(synonymField)[0];
            if (mark == 'T' || mark == 't' || mark == 'Y' || mark == 'y') return false;
        }
        if (!genus.empty() && nameField >= 0) {
            const std::string_view stored = table.raw(nameField);
            // A protected list stores its names enciphered, so the genus can be found only in the
            // deciphered text. Either way it may stand anywhere in the name, and case counts.
            if (flags.lIsProtected) return store->DeCode(stored, flags).find(genus) != std::string::npos;
            return stored.find(genus) != std::string_view::npos;
        }
        return true;
    });
}

} // namespace species
