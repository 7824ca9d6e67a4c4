// _MERGERELEVES: the selected relevés of the open database become one new relevé. Everything
// is read first; the new relevé is then written in place as the header form saves one: the
// file locks of the header, species and remarks tables first, then the header record, its
// remarks, its provenance and its species rows.
#include "database/merge.h"

#include <algorithm>
#include <any>
#include <map>
#include <optional>

#include "core/access.h"
#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/layer_values.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/dbfolder.h"
#include "database/releve_save.h"
#include "database/tadmin.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

// The highest number that fits the six-character relevé keys used for seeking here.
constexpr long kHighestNumber = 999999;

// Returns a reference, so installMergeWindow can assign through it. The pointer is null until then
// and is not owned.
MergeWindow *&installedWindow()
{
    static MergeWindow *window = nullptr;
    return window;
}

// File locks of the tables the merge writes, released together however it ends.
class Locks
{
  public:
    Locks() = default;
    Locks(const Locks &) = delete;
    Locks &operator=(const Locks &) = delete;
    // A missing table counts as locked, because a database may have no remarks table. Only areas
    // really locked are remembered, so a failed call leaves just the earlier ones for the
    // destructor to release.
    bool take(xbase::WorkArea *area)
    {
        if (!area) return true;
        if (!core::NETLOCK(*area, core::kLockFile)) return false;
        taken_.push_back(area);
        return true;
    }
    ~Locks()
    {
        // Released in the reverse order of taking. Each unlock has its own handler, so an error in
        // one neither leaves the destructor nor keeps the others locked.
        for (auto it = taken_.rbegin(); it != taken_.rend(); ++it)
            core::MYHANDLER([&] { (*it)->unlock(); });
    }

  private:
    std::vector<xbase::WorkArea *> taken_;
};

// The browse's order, filter and the species scopes, put back however the merge ends.
class BrowseKept
{
  public:
    // The filter and the scopes are saved and then cleared, so that the merge can find every
    // chosen relevé and not just those the browse shows.
    BrowseKept(xbase::WorkArea &hab, xbase::WorkArea &abu) : hab_(hab), abu_(abu)
    {
        if (core::BrowsePort *browse = core::OBROWSE()) {
            filter_ = browse->filter();
            sort_ = browse->sortOrder();
        }
        order_ = hab.order();
        scopes_ = abu.scopes();
        hab.clearFilter();
        abu.clearScope();
    }
    BrowseKept(const BrowseKept &) = delete;
    BrowseKept &operator=(const BrowseKept &) = delete;
    // The browse shows record `recno` of the header table (0: where it stands).
    void show(uint32_t recno) { recno_ = recno; }
    ~BrowseKept()
    {
        core::MYHANDLER([&] {
            // The work runs under a handler because an error must not leave a destructor.
            abu_.setScopes(scopes_);
            if (core::BrowsePort *browse = core::OBROWSE()) {
                browse->restoreFilter(filter_, sort_);
            } else {
                hab_.setOrder(order_);
            }
            // Comes after the filter and order are back, since restoring them may move the record,
            // and before the reset, so that the browse is drawn at this record.
            if (recno_) hab_.goTo(recno_);
            if (core::BrowsePort *browse = core::OBROWSE()) {
                browse->reset();
                browse->refreshSpecies();
            }
        });
    }

  private:
    xbase::WorkArea &hab_, &abu_;
    std::any filter_;
    int sort_ = 0;
    size_t order_ = 0;
    std::vector<xbase::WorkArea::Scope> scopes_;
    uint32_t recno_ = 0;
};

// One relevé as the merge reads it.
struct Found {
    uint32_t recno = 0;
    double area = 0;
    std::string scale;
};

std::optional<Found> findReleve(xbase::WorkArea &hab, long number)
{
    // The key is the number right-aligned in six characters, so the header table must stand in its
    // releve_nr order.
    if (!hab.seek(xbase::Value::character(xbase::Str(double(number), 6)))) return std::nullopt;
    Found f;
    f.recno = hab.recNo();
    // Without the field the area stays 0, which the merge takes as an unknown plot area.
    if (hab.fieldIndex("SURF_AREA") >= 0) f.area = hab.get("SURF_AREA").num();
    f.scale = coverScaleCode(hab.get("COVERSCALE").str());
    return f;
}

// The relevé's species rows, one per species and layer (the first row wins), with the codes
// as they are shown.
std::vector<core::SpeciesEntry> speciesOf(xbase::WorkArea &abu, long number, const core::TCOVER &cover)
{
    std::vector<core::SpeciesEntry> list;
    const std::string key = xbase::Str(double(number), 6);
    const int layerField = abu.fieldIndex("LAYER"), codeField = abu.fieldIndex("COVER_CODE");
    std::map<std::pair<int, int>, bool> seen;
    // Needs the species table in releve_nr order. The number test ends the walk after the last
    // row, and at once when the seek lands on another relevé.
    for (abu.seek(xbase::Value::character(key), true); !abu.eof(); abu.skip()) {
        if (long(abu.get("RELEVE_NR").num()) != number) break;
        const int species = int(abu.get("SPECIES_NR").num());
        // Without a LAYER field everything falls in layer 0, so each species counts once.
        const int layer = layerField >= 0 ? int(abu.fieldValue(layerField).num()) : 0;
        // try_emplace reports false for a pair already seen, and the repeated row is passed over
        // rather than added to the cover.
        if (!seen.try_emplace({species, layer}, true).second) continue;
        core::SpeciesEntry e;
        e.number = species;
        e.layer = layer;
        e.code = cover.Code2Code(std::string(abu.table().raw(codeField)));
        e.key = core::speciesKey(species, layer);
        list.push_back(std::move(e));
    }
    return list;
}

long limitOf(const xbase::WorkArea &hab)
{
    const core::ReleveRange range = allowedReleveRange(hab);
    // An upper bound of 0 means that no limit is set. A bound of 5000 gives 5000; one above 999999
    // is cut to that number.
    return range.high > 0 ? std::min(kHighestNumber, range.high) : kHighestNumber;
}

} // namespace

void installMergeWindow(MergeWindow *window)
{
    installedWindow() = window;
}

std::vector<long> selectedInOpenDatabase()
{
    std::vector<long> numbers;
    const core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *sel = core::workspace().find("sel");
    // The selection can hold rows of several databases, so the answer is empty unless exactly one
    // is open.
    if (!global || global->aDbfSels.size() != 1 || !sel) return numbers;
    const core::DbfEntry &entry = *global->aDbfSels.front();
    const bool withArea = sel->fieldIndex("AREA") >= 0;
    core::MYHANDLER([&] {
        // The user's place in the selection is kept and put back after the walk.
        const uint32_t back = sel->recNo();
        for (sel->goTop(); !sel->eof(); sel->skip()) {
            if (sel->deleted()) continue;
            // Fields come padded with blanks to their full width, so they are trimmed before
            // comparing. The area is compared only if the selection has that field.
            if (xbase::RTrim(sel->get("DATABASE").str()) != entry.name) continue;
            if (withArea && xbase::AllTrim(sel->get("AREA").str()) != entry.area) continue;
            numbers.push_back(long(sel->get("RELEVE_NR").num()));
        }
        sel->goTo(back);
    });
    return numbers;
}

void MERGERELEVES()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    const core::ACCESS *access = core::OACCESS();
    // Permission is checked before the log is opened or the dialog shown. Without an access object
    // there is no check.
    if (access && !access->AllowEdit(global->aDbfSels.front().get())) {
        core::prompt().stop("You have NO permission to merge releves");
        return;
    }
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    const std::vector<long> numbers = selectedInOpenDatabase();
    bool preserve = false;
    if (numbers.size() < 2) {
        core::prompt().alert("For combining select more than one releve first");
    } else if (installedWindow() &&
               installedWindow()->show("Combine " + std::to_string(numbers.size()) + " selected releves into one",
                                       preserve)) {
        _MERGERELEVES(numbers, preserve);
    }
    if (log) log->Close();
}

long _MERGERELEVES(const std::vector<long> &numbers, bool preserve)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias), *abu = ws.find(kAbuAlias), *rem = ws.find(kRemAlias);
    if (!hab || !abu) return 0;
    Locks locks;
    // The locks come before any reading, so others cannot change the relevés between reading and
    // writing. If one fails, the return releases those already taken.
    if (!locks.take(hab) || !locks.take(abu) || !locks.take(rem)) {
        core::prompt().alert("Unable to lock the database");
        return 0;
    }
    // Declared after the locks and therefore destroyed before them: the browse is put back while
    // the tables are still locked.
    BrowseKept kept(*hab, *abu);
    long merged = 0;
    // A return inside this block leaves only the block. `merged` then still is 0, which becomes
    // the function's result.
    const auto failed = core::MYHANDLER([&] {
        hab->setOrder("releve_nr");
        abu->setOrder("releve_nr");
        std::vector<Found> found;
        std::vector<long> foundNumbers;
        // Numbers without a header record are left out. Both lists grow together, so index i means
        // the same relevé in each.
        for (long number : numbers)
            if (auto f = findReleve(*hab, number)) {
                found.push_back(*f);
                foundNumbers.push_back(number);
            }
        if (found.empty()) {
            core::prompt().alert("No species found in the selected releves");
            return;
        }
        // The new relevé's codes are in the first relevé's scale; a number scale (counts, not
        // percentages) cannot be weighed against another scale.
        core::TCOVER target;
        const std::string scale = found.front().scale;
        bool numberScale = false;
        // Every scale is tried before anything is written, so an unknown one stops the merge with
        // the tables unchanged.
        for (size_t i = 0; i < found.size(); ++i) {
            core::TCOVER probe;
            if (!probe.Set(found[i].scale)) {
                core::prompt().stop("Unkown coverscale in releve_nr " + std::to_string(foundNumbers[i]) +
                                    "; operation will be aborted");
                return;
            }
            numberScale = numberScale || probe.lNumb;
        }
        const bool mixed = std::any_of(found.begin(), found.end(), [&](const Found &f) { return f.scale != scale; });
        if (numberScale && mixed) {
            core::prompt().alert("Releves of a number scale can only be combined with releves of the same "
                                 "scale: nothing has been combined");
            return;
        }
        target.Set(scale);
        // One missing area makes the weights useless, so all relevés then weigh 1 and the result
        // is a plain mean.
        const bool anyZero =
            std::any_of(found.begin(), found.end(), [](const Found &f) { return f.area == 0; });
        double total = 0;
        std::map<std::pair<int, int>, double> covers;
        core::LayerOptions options;
        // Combining puts a species' layers together before the weighting; with `preserve` each
        // layer keeps a total of its own.
        options.combineAll = !preserve;
        for (size_t i = 0; i < found.size(); ++i) {
            const double area = anyZero ? 1 : found[i].area;
            total += area;
            if (anyZero && i == 0)
                core::prompt().alert("Unable to calculate the plot area\r\nbecause of missing values in one or "
                                     "more releves");
            core::TCOVER cover;
            cover.Set(found[i].scale);
            auto list = core::COMBINELAYERS(speciesOf(*abu, foundNumbers[i], cover), cover, options, false, 1,
                                            foundNumbers[i]);
            // Sums cover times area. With 50% on 10 and 10% on 30 the sum is 5 + 3 = 8, and 8 *
            // 100 / 40 later gives 20%. A relevé without the species adds nothing here, but its
            // area still counts in the total.
            for (const core::SpeciesEntry &e : list)
                covers[{e.number, e.layer}] += e.value * 0.01 * area;
        }
        if (covers.empty()) {
            core::prompt().alert("No species found in the selected releves");
            return;
        }
        const std::optional<long> last = highestReleveNumber(*hab);
        // One above the highest number in use; an empty answer gives 1.
        const long number = last.value_or(0) + 1;
        if (number > limitOf(*hab)) {
            core::prompt().alert("The combined releve would get a number above " +
                                 std::to_string(limitOf(*hab)) + ": nothing has been combined");
            return;
        }
        // The template: the first relevé's header values and remarks.
        hab->goTo(found.front().recno);
        // Header values are copied to memory because appendBlank moves the table to the new
        // record. Both lists get an entry for every field, so they can be indexed by field number.
        std::vector<std::string> raws;
        std::vector<xbase::Value> values;
        for (int f = 0; f < hab->table().fieldCount(); ++f) {
            raws.emplace_back(hab->table().field(f).type == 'C' ? hab->table().raw(f) : std::string_view());
            values.push_back(hab->fieldValue(f));
        }
        // The call takes no relevé number, so it has to come while the header table still stands
        // on the first relevé.
        const std::string remarks = core::GETREMARKS();
        const uint32_t recno = hab->appendBlank(false);
        // Character fields copy as stored (binary codes too), the others by value.
        for (int f = 1; f < hab->table().fieldCount(); ++f) {
            if (hab->table().field(f).type == 'C')
                hab->replaceRaw(f, raws[size_t(f)]);
            else
                hab->replace(f, values[size_t(f)]);
        }
        // Must follow the copying loop, which may have put the first relevé's number and area in
        // these fields.
        hab->replace("RELEVE_NR", xbase::Value::number(double(number), 6));
        if (hab->fieldIndex("SURF_AREA") >= 0) {
            const xbase::FieldInfo &field = hab->table().field(hab->fieldIndex("SURF_AREA"));
            hab->replace("SURF_AREA", xbase::Value::number(total, field.width, field.decimals));
        }
        // A text no longer than kRemarksHeadWidth is not saved.
        if (remarks.size() > kRemarksHeadWidth) core::SAVEREMARKS(number, remarks);
        // The provenance record is added only when that table is open and writable; otherwise the
        // merge goes on without it.
        if (TADMIN *admin = oAdmin(); admin && admin->lOpen && !admin->readOnly()) admin->Append(number);
        const int layerField = abu->fieldIndex("LAYER"), codeField = abu->fieldIndex("COVER_CODE");
        // The map is sorted, so rows are added by species number and then by layer.
        for (const auto &[key, cover] : covers) {
            // Turns the sum back into a percentage of the total area. Very small covers are raised
            // to 0.1, so that a species present does not fall to zero.
            const double percent = std::max(0.1, cover * 100 / total);
            abu->appendBlank(false);
            abu->replace("RELEVE_NR", xbase::Value::number(double(number), 6));
            abu->replace("SPECIES_NR", xbase::Value::number(double(key.first), 5));
            if (layerField >= 0) abu->replace(layerField, xbase::Value::number(double(key.second), 1));
            // A number scale's Num2Code gives the count as text, which SaveCode packs.
            const std::string code = target.Num2Code(percent);
            abu->replaceRaw(codeField, target.lNumb ? target.SaveCode(code) : code);
        }
        hab->commit();
        abu->commit();
        if (rem) rem->commit();
        // Reached only after everything is committed. After an error or an early return the browse
        // is not sent to a new record.
        kept.show(recno);
        merged = number;
    });
    // An error anywhere in the block ends here as a message, and the result is 0.
    if (failed) core::prompt().alert(std::string("Error combining the releves (") + failed->what() + ")");
    return failed ? 0 : merged;
}

} // namespace database
