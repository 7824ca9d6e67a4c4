// RENUMDATABASE: every relevé of a database gets start + record number - 1, and the species,
// remarks, identification and provenance rows follow their relevés. The database is open
// exclusively throughout. Every table is renumbered as a copy beside it, walked in record
// order without an index; the copies go in together through the journalled table swap, so
// a crash leaves the old numbering or the new one, and the tags are built again afterwards.
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

constexpr long kHighestNumber = 999999;

// Where the relevé numbers go. A header record that is not deleted carries its rows to its
// new number. A deleted one keeps its number, leaving a gap, unless that number is among the
// new ones: then it takes its own place in the new numbering, so its rows never join another
// relevé. Rows of no relevé whose number is among the new ones get 0, a relevé nobody has.
class Renumbering
{
  public:
    Renumbering(long first, uint32_t count) : first_(first), last_(first + long(count) - 1) {}

    bool among(long number) const { return number >= first_ && number <= last_; }
    // The header record that had `old` now has `now`; records not deleted come first.
    void add(long old, long now, bool deleted)
    {
        auto [it, added] = numbers_.try_emplace(old, now, deleted);
        if (!added && it->second.second && !deleted) it->second = {now, false};
    }
    std::optional<long> lookup(long old) const
    {
        if (const auto found = numbers_.find(old); found != numbers_.end()) return found->second.first;
        if (among(old)) return 0;
        return std::nullopt;
    }

  private:
    long first_, last_;
    std::unordered_map<long, std::pair<long, bool>> numbers_; // old -> {new, from a deleted record}
};

using Copy = BesideCopy;

// Replaces every RELEVE_NR the renumbering moves, over all records of the copy.
void renumberTable(xbase::DbfTable &table, const Renumbering &renumbering, core::Progress &meter)
{
    const int field = table.fieldIndex("RELEVE_NR");
    if (field < 0) return;
    const uint32_t count = table.recCount();
    meter.setTotal(count);
    for (uint32_t recno = 1; recno <= count; ++recno) {
        table.go(recno);
        if (const auto now = renumbering.lookup(long(table.number(field))))
            table.put(field, xbase::Value::number(double(*now), 6));
        if (recno % 4096 == 0) meter.set(recno);
    }
    table.commit();
}

// Stores characters 57 on of each text as the remarks records of its relevé, as the remarks
// split does on the open table: the relevé's records in record order (the order they were
// written in) take the pieces, records beyond them are emptied and deleted, further pieces
// are appended.
void saveRemarks(xbase::DbfTable &rem, const std::vector<std::pair<long, std::string>> &texts)
{
    const int releve = rem.fieldIndex("RELEVE_NR"), remarks = rem.fieldIndex("REMARKS");
    if (texts.empty() || releve < 0 || remarks < 0) return;
    std::unordered_map<long, std::vector<uint32_t>> records;
    for (const auto &[number, text] : texts)
        records[number];
    for (uint32_t recno = 1; recno <= rem.recCount(); ++recno) {
        rem.go(recno);
        if (rem.deleted()) continue;
        if (const auto found = records.find(long(rem.number(releve))); found != records.end())
            found->second.push_back(recno);
    }
    for (const auto &[number, text] : texts) {
        const std::vector<std::string> pieces = remarksPieces(text);
        const std::vector<uint32_t> &own = records[number];
        for (size_t k = 0; k < own.size(); ++k) {
            rem.go(own[k]);
            rem.putRaw(remarks, k < pieces.size() ? pieces[k] : std::string());
            if (k >= pieces.size()) rem.setDeleted(true);
        }
        for (size_t k = own.size(); k < pieces.size(); ++k) {
            rem.appendBlank();
            rem.put(releve, xbase::Value::number(double(number), 6));
            rem.putRaw(remarks, pieces[k]);
        }
    }
    rem.commit();
}

} // namespace

void RENUMDATABASE()
{
    onOpenOrChosen("renumber", _RENUM, 12);
}

bool _RENUM(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    const core::ACCESS *access = core::OACCESS();
    core::GLOBAL *global = core::OGLOBAL();
    const std::string name = platform::asciiUpper(entry->name);
    if (!(access && access->nLevel == 0) && entry->area != "P") {
        core::prompt().stop("You have NO permission to renumber the database " + name);
        return false;
    }
    CLOSEDATABASE(true);
    // Every table of the set, the identification results included, must be free.
    const bool free = DatabaseHold::take(platform::withSlash(entry->path)) != nullptr;
    if (!free || !_OPENDATABASE(entry, true)) {
        CLOSEDATABASE(true);
        core::prompt().stop("Database also in use by someone else");
        return false;
    }
    RenumberForm form;
    form.caption = "Renumber " + name;
    std::vector<int> fieldNumbers;
    if (global)
        for (size_t i = 35; i < global->aDictHab.size(); ++i)
            if (core::dictNumber(global->aDictHab[i], core::kDicLen) >= 6) {
                form.fields.push_back(core::dictText(global->aDictHab[i], core::kDicDesc));
                fieldNumbers.push_back(int(i + 1));
            }
    const uint32_t last = core::workspace().area(kHabAlias).recCount();
    const auto accept = [last](const RenumberForm &f) {
        const double start = xbase::Val(f.start).value;
        if (start <= 0) {
            core::prompt().alert("Starting number must be > 0");
            return false;
        }
        if (start + double(last) - 1 > kHighestNumber) {
            core::prompt().alert(kRenumberOverflow);
            return false;
        }
        return true;
    };
    bool done = false;
    if (commandWindows().renumber(form, accept)) {
        const int field = form.saveOld && size_t(form.field) < fieldNumbers.size() ? fieldNumbers[size_t(form.field)] : 0;
        done = __RENUM(entry, long(xbase::Val(form.start).value), field);
    }
    CLOSEDATABASE(true);
    return done;
}

bool __RENUM(const core::DbfEntryPtr &entry, long start, int oldNumberField)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    if (!entry || !hab || start <= 0) return false;
    const std::string folder = platform::withSlash(entry->path);
    if (start + long(hab->recCount()) - 1 > kHighestNumber) {
        core::prompt().alert(kRenumberOverflow);
        return false;
    }
    // The identification results follow whatever alias has them open: they are closed here
    // and held alone for the run, so a refusal comes before anything is written.
    for (const char *alias : {"associa", "ass"}) core::MYHANDLER([&] { ws.close(alias); });
    std::vector<std::unique_ptr<xbase::DbfTable>> results;
    for (const char *table : {"associa.dbf", "syndiat.dbf"}) {
        const auto path = platform::findFile(folder, table);
        if (!path) continue;
        try {
            results.push_back(xbase::DbfTable::open(*path, {false, false}));
        } catch (const xbase::Error &) {
            core::prompt().stop(kInUseMessage);
            return false;
        }
    }
    TADMIN *admin = oAdmin();
    if (admin) admin->ClearRelation();
    const auto ownOpen = [](xbase::WorkArea &area) {
        area.commit();
        return !area.table().shared();
    };

    std::vector<Copy> copies;
    const auto failed = core::MYHANDLER([&] {
        const uint32_t count = hab->recCount();
        Renumbering renumbering(start, count);
        std::vector<std::pair<long, std::string>> remarks; // old number, full remarks text
        copies.push_back(copyBeside(hab->table().path(), ownOpen(*hab), "renum"));
        core::prompt().meter("Renumbering...", "Renumbering Pwhabita.dbf...", [&](core::Progress &meter) {
            xbase::DbfTable &copy = *copies.back().built;
            const int releve = copy.fieldIndex("RELEVE_NR");
            const int saveInto = oldNumberField - 1;
            const char saveType =
                saveInto >= 0 && saveInto < copy.fieldCount() ? copy.field(saveInto).type : ' ';
            meter.setTotal(count);
            for (uint32_t recno = 1; recno <= count; ++recno) {
                copy.go(recno);
                const long old = long(copy.number(releve));
                const bool deleted = copy.deleted();
                if (deleted && !renumbering.among(old)) continue;
                const long now = start + long(recno) - 1;
                renumbering.add(old, now, deleted);
                if (saveInto == 35) {
                    hab->goTo(recno);
                    const std::string text = GETREMARKS() + " /Orig. number=" + std::to_string(old);
                    copy.put(saveInto, xbase::Value::character(text.substr(0, kRemarksHeadWidth)));
                    remarks.emplace_back(old, text);
                } else if (saveType == 'C') {
                    copy.put(saveInto, xbase::Value::character(std::to_string(old)));
                } else if (saveType == 'N' || saveType == 'F') {
                    copy.put(saveInto, xbase::Value::number(double(old)));
                }
                copy.put(releve, xbase::Value::number(double(now), 6));
                if (recno % 4096 == 0) meter.set(recno);
            }
            copy.commit();
        });
        const auto pass = [&](const std::string &table, bool held, const std::string &text) {
            copies.push_back(copyBeside(table, held, "renum"));
            core::prompt().meter("Renumbering...", text, [&](core::Progress &m) {
                renumberTable(*copies.back().built, renumbering, m);
            });
        };
        const std::pair<const char *, const char *> passes[] = {{kAbuAlias, "Renumbering Pwabund.dbf..."},
                                                                 {kRemAlias, "Renumbering Remarks.dbf..."}};
        for (const auto &[alias, text] : passes) {
            xbase::WorkArea *area = ws.find(alias);
            if (!area) continue;
            pass(area->table().path(), ownOpen(*area), text);
            // The remarks texts with the old numbers go to the relevés' new numbers.
            if (alias == std::string_view(kRemAlias)) {
                std::vector<std::pair<long, std::string>> moved;
                for (const auto &[old, full] : remarks)
                    moved.emplace_back(renumbering.lookup(old).value_or(old), full);
                saveRemarks(*copies.back().built, moved);
            }
        }
        for (auto &table : results) {
            const std::string base = fs::path(table->path()).stem().string();
            pass(table->path(), true, "Renumbering " + core::STRCAPFIRST(base) + ".dbf...");
        }
        if (admin && admin->lOpen)
            if (xbase::WorkArea *area = ws.find(admin->cAlias))
                pass(area->table().path(), ownOpen(*area), "Renumbering PwAdmin.dbf...");
    });
    const bool swapped = swapCopiesIn(copies, !failed);
    for (auto &table : results) core::MYHANDLER([&] { table->close(); });
    // The tags are built anew from the renumbered tables.
    CLOSEDATABASE(true);
    if (swapped) _OPENDATABASE(entry, true);
    CLOSEDATABASE(true);
    return swapped;
}

} // namespace database
