// The GUI-free steps of the species-and-cover entry: the model built from the relevé, the
// SPECIES methods AddButton, ValidCover and RemarksSave, and NR_OF_SPEC.
#include "species/species_releve.h"

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/species.h"
#include "species/species_entry_model.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <set>

namespace species
{

namespace
{

// Moves one relevé's species data between the open tables and the entry model, and saves its
// remarks. The tables are found by alias in the shared workspace, and the record "hab" stands on
// decides which relevé is meant. prepareEntry sets the cover scale first and then loads the rows,
// with nameOfNumber supplying the names; AddButton later adds the list's current species and
// copies the model back to aSpecies.
constexpr const char *kHab = "hab";
constexpr const char *kAbu = "abu";
constexpr const char *kRem = "rem";
constexpr const char *kSel = "sel";
constexpr size_t kRemarksShown = 1000;

// The deciphered name of a species number in the list, "" when the list lacks it. The list's
// order and record are restored.
std::string nameOfNumber(SPECIES &species, int nr)
{
    xbase::WorkArea *list = species.area();
    if (!list || list->orderCount() == 0) return {};
    const size_t order = list->order();
    const uint32_t record = list->recNo();
    std::string name;
    // The first order is sought with the number as five-character text, so 42 is looked up as "
    // 42". CurrentName reads the record found, so it has to run before the old position is
    // restored.
    list->setOrder(size_t(1));
    if (list->seek(xbase::Value::character(xbase::Str(nr, 5)))) name = species.CurrentName();
    list->setOrder(order);
    list->goTo(record);
    return name;
}

} // namespace

long currentReleve()
{
    const xbase::WorkArea *hab = core::workspace().find(kHab);
    return hab && !hab->eof() ? fieldNumber(*hab, "RELEVE_NR") : 0;
}

bool prepareEntry(SPECIES &species, SpeciesEntryModel &entry, bool lNew)
{
    xbase::Workspace &ws = core::workspace();
    const xbase::WorkArea *hab = ws.find(kHab);
    if (!hab) return false;
    const int scaleField = hab->fieldIndex("COVERSCALE");
    const std::string scale = scaleField >= 0 ? std::string(hab->table().raw(scaleField)) : std::string();
    // The entry tries the scale first; when it refuses, oCover and the rest of the set-up stay
    // untouched.
    if (!entry.setScale(scale)) {
        core::prompt().alert("Unknow cover scale [" + scale + "]");
        return false;
    }
    species.oCover.Set(scale);
    if (entry.started()) {
        entry.reopen();
        return true;
    }

    const FLORA *store = species::flora();
    entry.setLayers(!store || store->flags(species.cAlias).lIsLayer, species.lQmnVersion);
    entry.setResetLayer(species.lResetLayer);
    entry.setNewReleve(lNew);
    entry.cCover = entry.blankCover();
    xbase::WorkArea *abu = ws.find(kAbu);
    // Without the species table the entry still opens, with no extra fields or rows loaded here.
    if (abu) {
        const core::GLOBAL *global = core::OGLOBAL();
        entry.setExtraFields(SpeciesEntryModel::extraFieldsOf(abu->table(), global ? global->aDictAbu
                                                                                   : std::vector<core::DictRow>{}));
        if (!lNew) {
            const long releve = currentReleve();
            core::MSGRUN([&] {
                entry.loadRows(*abu, releve, [&](int nr) { return nameOfNumber(species, nr); });
            });
        }
    }
    return true;
}

std::string releveCaption(const SpeciesEntryModel &entry, long releve)
{
    return "Edit species data releve " + std::to_string(releve) + "     [Cover scale = " +
           std::string(platform::rtrimBlanks(entry.cover().cName)) + "]";
}

std::string remarksForDisplay()
{
    std::string text = platform::OemToAnsi(core::GETREMARKS());
    // Only a shorter text is resized, since resize would cut a longer one. RemarksSave trims the
    // padding off again.
    if (text.size() < kRemarksShown) text.resize(kRemarksShown, ' ');
    return text;
}

int NR_OF_SPEC(const std::string &key)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *abu = ws.find(kAbu);
    if (!abu || abu->order() == 0 || !abu->seek(xbase::Value::character(key))) return 0;
    const xbase::WorkArea *sel = ws.find(kSel);
    const long releve = sel ? fieldNumber(*sel, "RELEVE_NR") : fieldNumber(*abu, "RELEVE_NR");
    std::set<long> numbers;
    // Counting stops at the first other relevé, so the tag has to keep a relevé's records
    // together. The set counts a species once however many records it has: numbers 12, 12 and 40
    // give 2. The table is left on the record where counting stopped.
    for (; !abu->eof() && fieldNumber(*abu, "RELEVE_NR") == releve; abu->skip())
        numbers.insert(fieldNumber(*abu, "SPECIES_NR"));
    return int(numbers.size());
}

// ---- SPECIES methods of the entry ------------------------------------------------------

void SPECIES::AddButton(SpeciesEntryModel &model)
{
    // Copied before the add, whose callback comes back into this object through CheckSpecies, and
    // again afterwards to take in the result.
    aSpecies = model.asArray();
    const int nr = area() && !area()->eof() ? CurrentNumber() : 0;
    const std::string name = nr > 0 ? CurrentName() : std::string();
    const AddOutcome &outcome =
        model.add(nr, name, [this](int number, int layer, std::optional<size_t> except) {
            // The model counts rows from 0 and this call from 1, with 0 for no exception: row 4 is
            // passed as 5.
            return CheckSpecies(number, layer, 3, except.has_value(), except ? *except + 1 : 0);
        });
    aSpecies = model.asArray();
    if (!outcome.added) return;
    // The search starts afresh over the whole list; the group filter stays.
    cKey.clear();
    lNumKey = false;
    oSearch.dropGenus();
    ClearScope();
    oSearch.setSayKey(SpeciesSearch::restingText());
}

bool SPECIES::ValidCover(std::string &cCover)
{
    return checkCover(oCover, cCover) == CoverCheck::Accepted;
}

bool SPECIES::RemarksSave(const std::string &cText)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHab);
    xbase::WorkArea *rem = ws.find(kRem);
    if (!hab || !rem || hab->eof()) return false;
    // Converted before the text is cut to the field's width, so the cut counts the characters as
    // they are stored.
    const std::string text = platform::AnsiToOem(platform::trimBlanks(cText));
    if (!core::NETLOCK(*hab, core::kLockFile)) return false;
    // Both tables are locked before anything is written; if the second lock fails, the first is
    // given back.
    if (!core::NETLOCK(*rem, core::kLockFile)) {
        hab->unlock();
        return false;
    }
    bool saved = false;
    // An error inside the handler is returned rather than passed on, so the unlocks below still
    // run. saved stays false unless SAVEREMARKS was reached and succeeded.
    const auto error = core::MYHANDLER([&] {
        const int field = hab->fieldIndex("REMARKS");
        if (field >= 0) {
            const size_t width = size_t(hab->table().field(field).width);
            // The header field takes as much of the text as fits, while SAVEREMARKS gets all of
            // it: with a width of 50, a text of 120 characters leaves its first 50 here.
            hab->replaceRaw(field, text.substr(0, std::min(width, text.size())));
        }
        hab->commit();
        saved = core::SAVEREMARKS(fieldNumber(*hab, "RELEVE_NR"), text);
    });
    rem->unlock();
    hab->unlock();
    return saved && !error;
}

} // namespace species
