// MODIATTR, SAVEATTR and VIEWATTR: a database's species list, dictionary, map and allowed
// range of relevé numbers, kept in its pwdesk.set.
#include <algorithm>

#include "core/access.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"

namespace database
{

namespace
{

// Lets the user edit the attributes stored with each database and view the number ranges of them
// all. MODIATTR fills a form from the catalogue and hands it callbacks: load reads one row's
// values, save passes them to SAVEATTR, and viewAll calls VIEWATTR. SAVEATTR checks the range,
// writes the settings and then updates the entries in memory. After a successful save MODIATTR
// reads the catalogue again and, if one database was open, reopens it from its fresh entry.
constexpr const char *kDefaultDictionary = "Default dictionary";

std::string areaWord(const std::string &area)
{
    return area == "P" ? "Private" : area == "C" ? "Common" : "";
}

// A null entry matches nothing. Paths are compared with a closing slash and without regard to
// case, so "/data/A" equals "/data/a/".
bool samePath(const core::DbfEntryPtr &a, const core::DbfEntryPtr &b)
{
    return a && b && platform::equalsNoCase(platform::withSlash(a->path), platform::withSlash(b->path));
}

// Zero stands for an unset limit and shows as blank; SAVEATTR turns the blank back into 0, so an
// unset range survives loading and saving.
std::string numberText(long n)
{
    return n == 0 ? std::string() : std::to_string(n);
}

} // namespace

bool MODIATTR(int nFocus)
{
    core::ACCESS *access = core::OACCESS();
    core::GLOBAL *global = core::OGLOBAL();
    if (!access || !global) return false;
    if (access->lIsNetwork && access->nLevel > 0) {
        core::prompt().stop("You have no permission to modify database attributes");
        return false;
    }
    // With exactly one database open the form is locked to its row; with none or several the
    // catalogue is read afresh and the user picks the row.
    const bool oneOpen = global->aDbfSels.size() == 1;
    if (!oneOpen) global->ReadDatabases();
    const core::DbfEntryPtr open = oneOpen ? global->aDbfSels.front() : nullptr;

    AttributesForm form;
    for (const auto &entry : global->aDbfNames) {
        form.rows.push_back(
            {entry->name, core::STRCAPFIRST(global->FolderOf(*entry)), areaWord(entry->area)});
    }
    if (const core::FloraPort *flora = core::OFLORA()) form.floras = flora->speciesLists();
    form.dicts = {kDefaultDictionary};
    for (const std::string &dict : global->aDictDirs)
        if (!dict.empty()) form.dicts.push_back(dict);
    form.maps = global->aMaps;
    if (open) {
        const auto at = std::find_if(global->aDbfNames.begin(), global->aDbfNames.end(),
                                     [&](const auto &e) { return samePath(e, open); });
        form.row = at == global->aDbfNames.end() ? 0 : size_t(at - global->aDbfNames.begin());
        form.rowLocked = true;
    } else {
        form.focus = nFocus;
    }
    form.load = [global, open](size_t row) {
        AttributeValues values;
        if (row >= global->aDbfNames.size()) return values;
        const core::DbfEntry &entry = *global->aDbfNames[row];
        values.flora = entry.flora;
        // For the open database the dictionary shown is the one in use, not the one noted in its
        // catalogue entry.
        const std::string dict = open ? global->cDefDict : entry.dict;
        values.dict = dict.empty() ? kDefaultDictionary : dict;
        values.map = entry.map;
        values.found = entry.found;
        values.min = numberText(entry.allowed.low);
        values.max = numberText(entry.allowed.high);
        return values;
    };
    bool saved = false;
    // This callback holds form and saved by reference, so it may run only while MODIATTR is still
    // active.
    form.save = [&](size_t row, const AttributeValues &values) {
        if (row >= global->aDbfNames.size()) return false;
        const std::string dict = values.dict == kDefaultDictionary ? std::string() : values.dict;
        const bool ok = SAVEATTR(global->aDbfNames[row], values.flora, dict, form.maps.empty() ? "" : values.map,
                                 values.min, values.max);
        // One successful save is enough to trigger the refresh below, even when a later save in
        // the same dialog is refused.
        saved = saved || ok;
        return ok;
    };
    form.viewAll = [] { VIEWATTR(); };
    commandWindows().modifyAttributes(form);
    if (!saved) return false;

    global->ReadDatabases();
    if (open) {
        // The entry is looked up again by path in the list just read; the old pointer serves only
        // when the path is no longer listed.
        const auto at = std::find_if(global->aDbfNames.begin(), global->aDbfNames.end(),
                                     [&](const auto &e) { return samePath(e, open); });
        const core::DbfEntryPtr entry = at == global->aDbfNames.end() ? open : *at;
        closeHeaderBrowse();
        global->aDbfSels = {entry};
        // The browse was closed before this sequence and comes back only when the last open
        // succeeds.
        _OPENDATABASE(entry, true);
        CLOSEDATABASE(true);
        if (_OPENDATABASE(entry)) openHeaderBrowse();
    }
    return true;
}

bool SAVEATTR(const core::DbfEntryPtr &entry, const std::string &flora, const std::string &dict,
              const std::string &map, const std::string &min, const std::string &max)
{
    if (!entry) return false;
    // Blank text counts as 0 here, so "5" with a blank maximum is 5 > 0 and gets the first alert,
    // while a blank minimum with "100" passes this test and is refused below as half filled.
    const long low = long(xbase::Val(min).value), high = long(xbase::Val(max).value);
    const bool noMin = trimmedText(min).empty(), noMax = trimmedText(max).empty();
    if (low > high) {
        core::prompt().alert("Max. releve number must be > than min. releve number");
        return false;
    }
    if (noMin && noMax) {
        if (!core::prompt().yesNo("Empty value for Min. and/or Max. Accept ?")) return false;
    } else if (noMin || noMax) {
        core::prompt().alert("Empty value for Min. and/or Max.");
        return false;
    }
    const core::DbSettings settings{flora, {low, high}, entry->found, map, dict};
    // The file is written before memory changes, so a failed write leaves the entry as it was. The
    // found value is carried over unchanged.
    if (!core::writeDbSettings(entry->path, settings)) return false;
    entry->flora = flora;
    entry->allowed = {low, high};
    entry->map = map;
    entry->dict = dict;
    // The open selection can be a different object from the catalogue entry, so the new range is
    // copied to it as well.
    if (core::GLOBAL *global = core::OGLOBAL(); global && global->aDbfSels.size() == 1 &&
                                                 samePath(global->aDbfSels.front(), entry))
        global->aDbfSels.front()->allowed = {low, high};
    core::MSGRUN("Saving attributes...", {}, [] {});
    return true;
}

void VIEWATTR()
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    std::vector<RangeRow> rows;
    for (const auto &entry : global->aDbfNames)
        rows.push_back({entry->name, core::STRCAPFIRST(global->FolderOf(*entry)), entry->allowed.low,
                        entry->allowed.high});
    // Databases without a minimum have 0 and come first; equal minimums keep their catalogue
    // order.
    std::stable_sort(rows.begin(), rows.end(), [](const RangeRow &a, const RangeRow &b) { return a.min < b.min; });
    commandWindows().viewAttributes(rows);
}

} // namespace database
