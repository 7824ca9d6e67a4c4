// _REPLACESPECIES, PROPERCONVFILE, _REPLACESYNONYMS and REPLACESYNONYMS. Every database's
// species table is held exclusively, rewritten as a copy beside it (deleted rows dropped) and
// swapped in whole, so a crash leaves each database with the old numbers or the new ones and a
// conversion table of chained rows never runs twice over half its work.
#include "database/replace_species.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/rebuild.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

// Five digits, the width in which apply() writes SPECIES_NR; conversionRows checks the old and the
// new number of a row against it.
constexpr long kHighestSpecies = 99999;

// The open database held exclusively, as the only open one; false after the lock message.
bool holdExclusively(const core::DbfEntryPtr &entry, const std::string &refusal)
{
    closeHeaderBrowse();
    CLOSEDATABASE(true);
    // The selection shrinks to this one entry, so a caller that works through several databases
    // must keep its own copy of aDbfSels and put it back afterwards.
    if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels = {entry};
    if (_OPENDATABASE(entry, true)) return true;
    // What the failed attempt may have opened is closed before the message. The caller is then
    // left with no open database and has to reopen it itself if it wants one.
    CLOSEDATABASE(true);
    core::prompt().stop(refusal);
    return false;
}

// Rewrites the species table of the database held exclusively: `change` sees each row that is
// not deleted and returns how many changes it made (a row it deletes goes). The count, or
// nullopt when the old table stayed.
std::optional<long> rewriteSpeciesRows(const std::function<long(xbase::DbfTable &)> &change,
                                       const std::string &text)
{
    xbase::WorkArea *abu = core::workspace().find(kAbuAlias);
    if (!abu) return std::nullopt;
    std::vector<BesideCopy> copies;
    long count = 0;
    // MYHANDLER returns true when the body ended in an error. The body therefore covers the copy,
    // the walk and the pack, and a failure in any of them reaches swapCopiesIn below.
    const auto failed = core::MYHANDLER([&] {
        // The copy is made from the path of the table, so rows still held by the work area have to
        // be in the file first.
        abu->commit();
        copies.push_back(copyBeside(abu->table().path(), !abu->table().shared(), "replace"));
        // From here on only the copy is read and changed; the open table keeps its old numbers
        // until the swap.
        xbase::DbfTable &table = *copies.back().built;
        core::prompt().meter("Processing...", text, [&](core::Progress &meter) {
            const uint32_t total = table.recCount();
            meter.setTotal(total);
            // Records count from 1, and the total is read once before the walk. Changing
            // SPECIES_NR cannot make a row come up twice, because the walk goes by record number
            // and not by an index on that field.
            for (uint32_t recno = 1; recno <= total; ++recno) {
                if (recno % 4096 == 0) meter.set(recno);
                table.go(recno);
                if (!table.deleted()) count += change(table);
            }
            meter.set(total);
            table.commit();
        });
        // Drops the rows that were deleted before as well as those `change` has just deleted. It
        // must wait until the walk is over, since packing renumbers the records.
        table.pack();
    });
    // After an error the copies are handed over with false, and the partial count is thrown away.
    // With no error the swap takes place even at a count of 0, so the table still comes out
    // packed.
    if (!swapCopiesIn(copies, !failed)) return std::nullopt;
    return count;
}

std::string fieldText(const xbase::DbfTable &table, int field)
{
    // A column the table lacks has a negative index and reads as blank. That makes OLD_LAYER and
    // NEW_LAYER optional: without them a row means every layer and an unchanged layer.
    return field < 0 ? std::string() : xbase::AllTrim(xbase::cValToChar(table.get(field)));
}

bool layerOk(const std::string &layer)
{
    // One digit at most, matching the width of 1 in which LAYER is written: '' and '5' pass, '12'
    // and 'a' do not.
    return layer.empty() || (layer.size() == 1 && layer[0] >= '0' && layer[0] <= '9');
}

// The rows of a conversion table that change anything, in table order; the others that are
// wrong are logged.
std::vector<SpeciesChange> conversionRows(const std::string &file)
{
    std::vector<SpeciesChange> rows;
    auto table = xbase::DbfTable::open(file, {true, true});
    const int oldNr = table->fieldIndex("OLD_NR"), newNr = table->fieldIndex("NEW_NR");
    const int oldLayer = table->fieldIndex("OLD_LAYER"), newLayer = table->fieldIndex("NEW_LAYER");
    core::ERRORS *log = core::OERRORS();
    for (uint32_t recno = 1; recno <= table->recCount(); ++recno) {
        table->go(recno);
        if (table->deleted()) continue;
        // Val turns a blank or missing number into 0, which the next test passes over.
        SpeciesChange row{long(xbase::Val(fieldText(*table, oldNr)).value),
                          long(xbase::Val(fieldText(*table, newNr)).value), fieldText(*table, oldLayer),
                          fieldText(*table, newLayer)};
        // Rows without a usable old number or without a new one are skipped silently, the rest of
        // the checks log what they drop. For OLD_NR 120, a blank NEW_NR is skipped here, 100000 is
        // logged below, and -1 is kept as a deletion.
        if (row.oldNr <= 0 || row.newNr == 0) continue;
        if (row.oldNr > kHighestSpecies || row.newNr < -1 || row.newNr > kHighestSpecies ||
            !layerOk(row.oldLayer) || !layerOk(row.newLayer)) {
            // Write is reached only while the log is open, which is why _REPLACESPECIES opens it
            // before reading the rows.
            if (log && log->lOpen)
                log->Write(std::to_string(recno), "Conversion row skipped: " + std::to_string(row.oldNr) +
                                                      " -> " + std::to_string(row.newNr) + " (layers '" +
                                                      row.oldLayer + "' -> '" + row.newLayer + "')");
            continue;
        }
        rows.push_back(row);
    }
    return rows;
}

// A row that would find its own result again changes nothing.
bool changesNothing(SpeciesChange &row)
{
    // Only a row that keeps its number can be without effect; 100 -> 200 stays whatever its layers
    // are.
    if (row.oldNr != row.newNr) return false;
    // With the number unchanged, a blank old layer means layer 0 and not every layer: 50 -> 50
    // with new layer '3' moves only the rows of layer 0. The caller's row is altered here, so this
    // has to run before ChangeTable reads the rows, and before the comparison below: 50 -> 50 from
    // '' to '0' is then dropped.
    if (row.oldLayer.empty()) row.oldLayer = "0";
    return row.newLayer.empty() || row.newLayer == row.oldLayer;
}

// The conversion rows looked up by old number: a row of the species table asks only for the
// rows of its own number, not for every row of the table.
class ChangeTable
{
  public:
    explicit ChangeTable(const std::vector<SpeciesChange> &changes)
    {
        // The index i is the row's place in the whole list, not within its old number, so apply()
        // can tell which of two rows with different old numbers comes first. Filling in ascending
        // order also leaves each list sorted by place.
        for (size_t i = 0; i < changes.size(); ++i) {
            const SpeciesChange &c = changes[i];
            Prepared p{c.newNr, std::nullopt, std::nullopt};
            // A blank layer stays nullopt, which apply() reads as no condition on the old layer or
            // no write to the new one. The text is converted once here instead of for every
            // species row.
            if (!c.oldLayer.empty()) p.oldLayer = long(xbase::Val(c.oldLayer).value);
            if (!c.newLayer.empty()) p.newLayer = xbase::Val(c.newLayer).value;
            byOld_[c.oldNr].emplace_back(i, p);
        }
    }
    // Applies the rows in table order to the current species row: each works on the result of
    // those before it, so a chain 100 -> 200 -> 300 goes through. The rows that applied.
    long apply(xbase::DbfTable &abu, int speciesField, int layerField) const
    {
        long count = 0;
        // This only grows, so every change row is used at most once per species row and the loop
        // ends even for a cycle. With 100 -> 200, 200 -> 300, 300 -> 100 a row of 100 passes 200
        // and 300, returns to 100 and stops there with a count of 3.
        size_t next = 0; // the first table row still to come
        for (;;) {
            // The number is read afresh on each pass, because the pass before may have written a
            // new one.
            const auto rows = byOld_.find(long(abu.number(speciesField)));
            if (rows == byOld_.end()) break;
            // Finds the earliest row not yet passed whose layer condition holds. Order matters: if
            // 200 -> 300 stands before 100 -> 200, a row of 100 ends at 200, since the first
            // change already lies behind it.
            const auto row = std::find_if(rows->second.begin(), rows->second.end(), [&](const auto &r) {
                return r.first >= next &&
                       (!r.second.oldLayer || long(abu.number(layerField)) == *r.second.oldLayer);
            });
            if (row == rows->second.end()) break;
            ++count;
            next = row->first + 1;
            const Prepared &c = row->second;
            // A deletion counts as one change and ends the chain. The row is only marked here; the
            // pack in rewriteSpeciesRows removes it.
            if (c.newNr == -1) {
                abu.setDeleted(true);
                break;
            }
            abu.put(speciesField, xbase::Value::number(double(c.newNr), 5));
            // The layer is written in the same pass as the number, so the layer condition of a
            // later change is tested against the new layer.
            if (c.newLayer) abu.put(layerField, xbase::Value::number(*c.newLayer, 1));
        }
        return count;
    }

  private:
    // One change without its old number, which is the key of the map.
    struct Prepared {
        long newNr;
        std::optional<long> oldLayer;
        std::optional<double> newLayer;
    };
    // Old number to its changes, each paired with its place in the list. The map itself has no
    // order; the places carry it.
    std::unordered_map<long, std::vector<std::pair<size_t, Prepared>>> byOld_;
};

std::string entryName(const core::DbfEntryPtr &entry)
{
    return platform::asciiUpper(entry->name);
}

ReplaceSpeciesWindow *&installedWindow()
{
    // Null until a window is installed. The reference lets installReplaceSpeciesWindow assign
    // through it.
    static ReplaceSpeciesWindow *window = nullptr;
    return window;
}

// Calls `visit` with the number of every header record not deleted, in record order, until it
// returns false.
void forEachReleve(const std::function<bool(long)> &visit)
{
    // Without an open header table `visit` is not called at all, so releveRange gives 0 and 0 and
    // releveExists gives false.
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return;
    core::MYHANDLER([&] {
        const int field = hab->fieldIndex("RELEVE_NR");
        const uint32_t total = hab->recCount();
        // A missing RELEVE_NR field ends the loop before its first step.
        for (uint32_t recno = 1; field >= 0 && recno <= total; ++recno) {
            hab->goTo(recno);
            if (!hab->deleted() && !visit(long(hab->fieldValue(field).num()))) break;
        }
        // The walk moves the work area's own record pointer and leaves it at the top, not where it
        // stood before.
        hab->goTop();
    });
}

// The lowest and highest relevé numbers of the open database.
std::pair<long, long> releveRange()
{
    // Empty until the first relevé, which sets both ends. Numbers 12, 5, 30 give 12-12, then 5-12,
    // then 5-30.
    std::optional<std::pair<long, long>> range;
    forEachReleve([&](long nr) {
        range =
            range ? std::pair{std::min(range->first, nr), std::max(range->second, nr)} : std::pair{nr, nr};
        return true;
    });
    return range.value_or(std::pair<long, long>{0, 0});
}

bool releveExists(long number)
{
    bool found = false;
    forEachReleve([&](long nr) {
        found = nr == number;
        // False ends the walk at the first match.
        return !found;
    });
    return found;
}

std::string speciesName(const std::string &number)
{
    species::FLORA *list = species::flora();
    const long nr = long(xbase::Val(number).value);
    if (!list || nr <= 0) return "Code unknown";
    const std::string name = list->GetSpeciesName(int(nr));
    // A name that is just the digits of the number counts as no name: '123' for species 123 is
    // shown as unknown.
    return name == std::to_string(nr) ? "Code unknown" : name;
}

} // namespace

void installReplaceSpeciesWindow(ReplaceSpeciesWindow *window)
{
    installedWindow() = window;
}

void REPLACESPECIES()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.empty()) return;
    const core::ACCESS *access = core::OACCESS();
    const size_t count = global->aDbfSels.size();
    ReplaceSpeciesForm form;
    form.oneDb = count == 1;
    // The right asked for depends on the number of databases: edit permission on the entry for
    // one, level 0 for several. Without an ACCESS object neither is tested.
    if (form.oneDb) {
        const core::DbfEntryPtr entry = global->aDbfSels.front();
        if (access && !access->AllowEdit(entry.get())) {
            core::prompt().stop("You have NO permission to replace species in the database " +
                                entryName(entry));
            return;
        }
        // The dialog starts with the lowest and highest number found, so leaving the range alone
        // covers every relevé.
        const auto [low, high] = releveRange();
        form.min = std::to_string(low);
        form.max = std::to_string(high);
        form.caption = "Replace species";
    } else {
        if (access && access->nLevel != 0) {
            core::prompt().stop("Only the Manager is allowed to replace species in multiple databases");
            return;
        }
        form.caption = "Replace species in " + std::to_string(count) + " databases";
    }
    form.proper = [](const std::string &file) { return PROPERCONVFILE(file); };
    form.name = speciesName;
    const auto accept = [](const ReplaceSpeciesForm &f) {
        // The first relevé has to exist only for a typed change in one database. The walk through
        // the header table comes last in the condition and is spared in the other cases.
        if (!f.oneDb || !f.file.empty() || releveExists(long(xbase::Val(f.min).value))) return true;
        core::prompt().alert("Releve " + xbase::AllTrim(f.min) + " is not in the database");
        return false;
    };
    ReplaceSpeciesWindow *window = installedWindow();
    if (!window || !window->show(form, accept)) return;
    const SpeciesChange change{long(xbase::Val(form.oldNr).value), long(xbase::Val(form.newNr).value),
                               xbase::AllTrim(form.oldLayer), xbase::AllTrim(form.newLayer)};
    // A typed new number must be above 0, so -1 as a deletion can come only from the rows of a
    // conversion file here.
    if (form.file.empty() && change.newNr <= 0) return;
    const long replaced = _REPLACESPECIES(form.oneDb, long(xbase::Val(form.min).value),
                                          long(xbase::Val(form.max).value), change, form.file);
    core::prompt().info(replaced == 1 ? std::string("1 species number has been replaced!")
                                      : std::to_string(replaced) + " species numbers have been replaced!");
}

bool PROPERCONVFILE(const std::string &file)
{
    if (file.empty()) return false;
    // Opened only to look at its fields and let go on return; conversionRows opens the file again
    // for the run.
    std::unique_ptr<xbase::DbfTable> table;
    try {
        table = xbase::DbfTable::open(file, {true, true});
    } catch (const xbase::Error &) {
        core::prompt().alert(file + " is not a proper file!");
        return false;
    }
    // The layer columns are not asked for, since conversionRows reads a missing one as blank.
    if (table->fieldIndex("NEW_NR") < 0 || table->fieldIndex("OLD_NR") < 0) {
        core::prompt().alert("Both field names 'NEW_NR' and 'OLD_NR' are not present in the dbase file!");
        return false;
    }
    return true;
}

long _REPLACESPECIES(bool oneDb, long from, long to, const SpeciesChange &change, const std::string &convFile)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.empty()) return 0;
    // A copy, because holdExclusively overwrites aDbfSels with one entry on every turn of the loop
    // below.
    const std::vector<core::DbfEntryPtr> databases = global->aDbfSels;
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    std::vector<SpeciesChange> changes;
    if (!convFile.empty()) {
        // The rows are read before any database is closed, so an unreadable conversion file ends
        // the run with everything still open as it was.
        if (core::MYHANDLER([&] { changes = conversionRows(convFile); })) {
            if (log) log->Close();
            return 0;
        }
    } else {
        changes = {change};
    }
    // Dropping rows shifts the places of the others but keeps their order, which is all that
    // apply() relies on.
    std::erase_if(changes, [](SpeciesChange &c) { return changesNothing(c); });
    // A single change in one database keeps to the relevés of the range.
    const bool ranged = oneDb && convFile.empty();
    const ChangeTable table(changes);
    long count = 0;
    for (const core::DbfEntryPtr &entry : databases) {
        // A database that cannot be locked is passed over after its message and the others still
        // run.
        if (!holdExclusively(entry, "Unable to lock the database " + entryName(entry))) continue;
        const auto changed = rewriteSpeciesRows(
            [&](xbase::DbfTable &abu) -> long {
                const int species = abu.fieldIndex("SPECIES_NR"), layer = abu.fieldIndex("LAYER");
                if (ranged) {
                    const long releve = long(abu.number(abu.fieldIndex("RELEVE_NR")));
                    // Both ends belong to the range: with 10 to 20, relevés 10 and 20 are changed
                    // and 21 is not.
                    if (releve < from || releve > to) return 0;
                }
                return table.apply(abu, species, layer);
            },
            "Replacing species in database " + entryName(entry) + "...");
        // A database whose old table stayed adds nothing to the total.
        count += changed.value_or(0);
        CLOSEDATABASE(true);
    }
    // The full selection comes back before anything is reopened.
    global->aDbfSels = databases;
    if (log) log->Close();
    // Only a single database is opened again for shared use; after a run over several, all of them
    // stay closed.
    if (oneDb && databases.size() == 1) reopenShared(databases.front());
    return count;
}

namespace
{

// Six digits, the width in which logDuplicates prints a relevé number. It sizes the table of
// touched relevés, which is indexed directly by number.
constexpr size_t kHighestReleve = 999999;

// Relevés that now hold one species twice in one layer, named in the log. In the species tag's
// order (relevé, species, layer) such rows follow each other, so the walk keeps only the key
// before, however many rows were replaced.
void logDuplicates(const std::vector<bool> &touched)
{
    core::ERRORS *log = core::OERRORS();
    xbase::WorkArea *abu = core::workspace().find(kAbuAlias);
    if (!log || !abu) return;
    log->Open();
    core::MYHANDLER([&] {
        // Scope, order and record are noted here and put back after the walk, so the view of the
        // table stays as it was.
        const auto scopes = abu->scopes();
        const size_t order = abu->order();
        const uint32_t back = abu->recNo();
        abu->setOrder("releve_nr");
        // A scope left on the order would hide rows from the walk.
        abu->clearScope();
        const int releveField = abu->fieldIndex("RELEVE_NR"), speciesField = abu->fieldIndex("SPECIES_NR"),
                  layerField = abu->fieldIndex("LAYER");
        // No real key equals this one, as negative relevé numbers are skipped below.
        std::tuple<long, long, long> last{-1, -1, -1};
        int same = 0;
        for (abu->goTop(); !abu->eof(); abu->skip()) {
            const long releve = long(abu->fieldValue(releveField).num());
            // Skipping leaves `last` as it is. In this order the rows of one relevé stand
            // together, so a skipped relevé cannot split a run of equal keys.
            if (releve < 0 || size_t(releve) >= touched.size() || !touched[size_t(releve)]) continue;
            const std::tuple<long, long, long> key{releve, long(abu->fieldValue(speciesField).num()),
                                                   layerField >= 0 ? long(abu->fieldValue(layerField).num()) : 0};
            // Length of the current run of equal keys. Only the second row of a run writes to the
            // log, so a species standing three times in one layer gets one line.
            same = key == last ? same + 1 : 1;
            last = key;
            if (same == 2)
                log->Write(xbase::Str(double(releve), 6), "Species " + std::to_string(std::get<1>(key)) +
                                                              " twice in layer " + std::to_string(std::get<2>(key)));
        }
        abu->setOrder(order);
        abu->setScopes(scopes);
        abu->goTo(back);
    });
    log->Close();
}

} // namespace

long _REPLACESYNONYMS()
{
    core::GLOBAL *global = core::OGLOBAL();
    species::FLORA *list = species::flora();
    if (!global || global->aDbfSels.size() != 1 || !list) return -1;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    if (!holdExclusively(entry, "Unable to lock the database")) {
        // The failed lock has closed the database, so it is opened again for shared use before
        // returning.
        reopenShared(entry);
        return -1;
    }
    // The species list is asked once per number, however many rows carry it.
    std::unordered_map<long, long> accepted; // species number -> its accepted number
    std::vector<bool> touched(kHighestReleve + 1); // relevés with a replaced row
    const auto changed = rewriteSpeciesRows(
        [&](xbase::DbfTable &abu) -> long {
            const int field = abu.fieldIndex("SPECIES_NR");
            const long nr = long(abu.number(field));
            auto found = accepted.find(nr);
            if (found == accepted.end()) {
                // IsSynonym may change the number passed to it; when it answers false the original
                // is put back. If 310 is a synonym of 205, the map gets 310 -> 205 and, once met,
                // 205 -> 205.
                int valid = int(nr);
                if (!list->IsSynonym(valid)) valid = int(nr);
                found = accepted.emplace(nr, long(valid)).first;
            }
            // Accepted numbers map to themselves and are left alone, as is any row whose accepted
            // number is not above 0.
            if (found->second == nr || found->second <= 0) return 0;
            abu.put(field, xbase::Value::number(double(found->second), 5));
            if (const long releve = long(abu.number(abu.fieldIndex("RELEVE_NR")));
                releve >= 0 && size_t(releve) < touched.size())
                touched[size_t(releve)] = true;
            return 1;
        },
        "Replacing synonyms with accepted names...");
    CLOSEDATABASE(true);
    // logDuplicates looks up the species table by its alias, so the database has to be open again
    // before it is called.
    reopenShared(entry);
    if (changed && *changed > 0) logDuplicates(touched);
    return changed ? *changed : -1;
}

void REPLACESYNONYMS()
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    const core::ACCESS *access = core::OACCESS();
    if (access && !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to replace species in the database " + entryName(entry));
        return;
    }
    if (!core::prompt().yesNo(
            "Are you sure you want to replace all synonyms?\r\nConsider to make a backup first!"))
        return;
    const long count = _REPLACESYNONYMS();
    // A count of 0 is still reported; -1 gets no report here.
    if (count >= 0) core::prompt().info(std::to_string(count) + " species records have been replaced");
}

} // namespace database
