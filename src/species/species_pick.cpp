// SPECIES: construction, the list's work area, the browse preparation and clean-up, and the
// positioned record's values the dialogs show.
#include "species/species.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/species_pick.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace species
{

// Looks the path up through ACCESS on each call. An empty result means there are no settings to
// read, so callers test for it before calling `readSetting`.
std::string pickerIniFile()
{
    const core::ACCESS *access = core::OACCESS();
    return access ? access->cIniFile : std::string();
}

// Takes the list's alias from the installed store. Without a store `cAlias` isn't assigned here,
// and construction still succeeds; only methods going through the member `flora()` throw then.
SPECIES::SPECIES()
{
    const FLORA *store = species::flora();
    if (store) cAlias = store->cAlias;
    const std::string ini = pickerIniFile();
    lResetLayer = !ini.empty() && core::readSetting(ini, "Format", "Static layer") == ".T.";
    aLayer = layerNames();
    aExt = layerSuffixes();
    lQmnVersion = core::isQmnVersion();
    oSearch.setLongCode(core::OGLOBAL() && core::OGLOBAL()->lShVersion);
}

SPECIES::~SPECIES() = default;

// The `species::` qualifier on the inner call is needed: an unqualified `flora()` would find this
// member and recurse.
FLORA &SPECIES::flora() const
{
    FLORA *store = species::flora();
    if (!store) throw xbase::Error(xbase::ErrorKind::NotFound, "no species list store is installed");
    return *store;
}

// Looks the alias up afresh on each call instead of keeping a pointer, so callers must test for
// null each time.
xbase::WorkArea *SPECIES::area() const
{
    return cAlias.empty() ? nullptr : core::workspace().find(cAlias);
}

std::string SPECIES::Decode(std::string_view text) const
{
    const FLORA *store = species::flora();
    return store ? store->DeCode(text, store->flags(cAlias)) : std::string(text);
}

// The group filter and the tag are set before `goTop`, so that the browse starts on the first
// record of the final view.
void SPECIES::SetFlora(bool lEditor)
{
    (void)lEditor; // the editor builds its own browse; the list is prepared the same way
    xbase::WorkArea *list = area();
    if (!list) return;
    GroupFilter();
    // Tag 4 is used only for lists with native names. Example: `nTag` 4 with `lNative` false
    // selects tag 3. A tag beyond `orderCount` leaves the current order in place.
    const size_t tag = nTag == 4 && !flora().flags(cAlias).lNative ? 3 : size_t(nTag);
    if (tag <= list->orderCount()) list->setOrder(tag);
    list->goTop();
    oSearch.setSayKey(SpeciesSearch::restingText());
}

int SPECIES::IncrSearch(int nKey)
{
    return oSearch.Key(nKey);
}

void SPECIES::ClearScope()
{
    if (xbase::WorkArea *list = area(); list && list->order() != 0) list->clearScope();
}

// A scope is cleared through the active order, so each tag is selected in turn before tag 1 is
// made current again. The filter texts and fonts are dropped even when the list is not open.
void SPECIES::ResetFlora()
{
    if (xbase::WorkArea *list = area()) {
        list->clearFilter();
        for (size_t tag = 1; tag <= list->orderCount(); ++tag) {
            list->setOrder(tag);
            list->clearScope();
        }
        if (list->orderCount() > 0) list->setOrder(size_t(1));
    }
    cFilter1.clear();
    cFilter2.clear();
    oFont.reset();
    oFont2.reset();
}

// Returns true when the species may be added. The first duplicate found sounds the beep, shows the
// alert and returns false.
bool SPECIES::CheckSpecies(int nSpecies, int nLayer, int nLayout, bool lModify, size_t nRow)
{
    const bool layers = flora().flags(cAlias).lIsLayer;
    for (size_t i = 0; i < aSpecies.size(); ++i) {
        if (!aSpecies[i].isArray()) continue;
        const xbase::Array &row = aSpecies[i].arr();
        if (row.empty() || !row[0].isNumber() || int(row[0].num()) != nSpecies) continue;
        // `nRow` counts from 1: when row 3 is being modified, index 2 is skipped so that the row
        // doesn't clash with itself.
        if (lModify && i + 1 == nRow) continue;
        if (layers) {
            int rowLayer = 0;
            // Layout 3 keeps the layer as text in element 2, the other layouts as a number in
            // element 1. A row without a usable value counts as layer 0.
            if (nLayout == 3) {
                if (row.size() > 2 && row[2].isString()) rowLayer = int(xbase::Val(row[2].str()).value);
            } else if (row.size() > 1 && row[1].isNumber()) {
                rowLayer = int(row[1].num());
            }
            if (rowLayer != nLayer) continue;
        }
        Beep();
        core::prompt().alert("Species already selected");
        return false;
    }
    return true;
}

std::string SPECIES::CurrentName()
{
    xbase::WorkArea *list = area();
    if (!list || list->eof()) return {};
    const int index = list->fieldIndex("ABBREVIAT");
    if (index < 0) return {};
    return xbase::RTrim(Decode(list->table().raw(index)));
}

int SPECIES::CurrentNumber()
{
    xbase::WorkArea *list = area();
    if (!list || list->eof()) return 0;
    const int index = list->fieldIndex("SPECIES_NR");
    return index < 0 ? 0 : int(list->table().number(index));
}

// A failed read of AUTHOR gives an empty text, so lists without that field need no test
// beforehand.
std::string SPECIES::SayAuthor()
{
    xbase::WorkArea *list = area();
    if (!list || list->eof()) return {};
    try {
        const xbase::Value author = list->get("AUTHOR");
        return author.isString() ? platform::OemToAnsi(xbase::RTrim(author.str())) : std::string();
    } catch (const xbase::Error &) {
        return {};
    }
}

// Picks one source in fixed order: author, native name, then remarks. A list flagged for authors
// shows the author even when it is blank; the later sources aren't tried.
std::string SPECIES::CurrentInfo()
{
    xbase::WorkArea *list = area();
    if (!list || list->eof()) return {};
    const ListFlags &flags = flora().flags(cAlias);
    if (flags.lAuthor) return SayAuthor();
    try {
        if (flags.lNative) return xbase::RTrim(list->get("NATIVENAME").str());
        if (list->fieldIndex("REMARKS") >= 0) {
            const xbase::Value remarks = list->get("REMARKS");
            return remarks.isString() ? platform::OemToAnsi(xbase::RTrim(remarks.str())) : std::string();
        }
    } catch (const xbase::Error &) {
    }
    return {};
}

void SPECIES::Beep()
{
    const std::string ini = pickerIniFile();
    if (!ini.empty() && core::readSetting(ini, "Format", "Beep") == ".T.") core::globalWindows().beep(0);
}

// A dialog's list keeps one placeholder row whose number is nil, so a size of 1 isn't enough to
// tell. Two or more rows count as filled without being looked at.
bool SPECIES::Empty() const
{
    if (aSpecies.empty()) return true;
    if (aSpecies.size() > 1) return false;
    const xbase::Value &row = aSpecies.front();
    return !row.isArray() || row.arr().empty() || row.arr()[0].isNil();
}

std::string SPECIES::CountText() const
{
    return std::to_string(Empty() ? 0 : aSpecies.size());
}

} // namespace species
