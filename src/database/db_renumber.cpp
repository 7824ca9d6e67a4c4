// RENUMDATABASE: every relevé of a database gets start + record number - 1, and the species,
// remarks, identification and provenance rows follow their relevés. The database is open
// exclusively throughout; every pass walks its table in record order without an index, and
// the tags are built again afterwards.
#include <filesystem>
#include <unordered_map>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace database
{

namespace
{

constexpr long kHighestNumber = 999999;

using Numbers = std::unordered_map<long, long>;

// Replaces every RELEVE_NR found among the old numbers, over all records of the area.
void renumberArea(xbase::WorkArea &area, const Numbers &numbers, core::Progress &meter)
{
    area.closeIndexes();
    const int field = area.fieldIndex("RELEVE_NR");
    if (field < 0) return;
    const uint32_t count = area.recCount();
    meter.setTotal(count);
    for (uint32_t recno = 1; recno <= count; ++recno) {
        area.goTo(recno);
        const auto found = numbers.find(long(area.fieldValue(field).num()));
        if (found != numbers.end()) area.replace(field, xbase::Value::number(double(found->second), 6));
        if (recno % 4096 == 0) meter.set(recno);
    }
    area.commit();
}

// The same for a table outside the open database's aliases, held exclusively.
void renumberTable(xbase::DbfTable &table, const Numbers &numbers)
{
    const int field = table.fieldIndex("RELEVE_NR");
    if (field < 0) return;
    const uint32_t count = table.recCount();
    for (uint32_t recno = 1; recno <= count; ++recno) {
        table.go(recno);
        const auto found = numbers.find(long(table.number(field)));
        if (found != numbers.end()) table.put(field, xbase::Value::number(double(found->second), 6));
    }
    table.commit();
}

void eraseIndex(const std::string &folder, const char *name)
{
    if (const auto path = platform::findFile(folder, name)) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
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

    Numbers numbers;
    const auto failed = core::MYHANDLER([&] {
        core::prompt().meter("Renumbering...", "Renumbering Pwhabita.dbf...", [&](core::Progress &meter) {
            // The remarks table keeps its tag while the old numbers are written into the remarks.
            hab->closeIndexes();
            const int releve = hab->fieldIndex("RELEVE_NR");
            const int saveInto = oldNumberField - 1;
            const char saveType = saveInto >= 0 && saveInto < hab->table().fieldCount()
                                      ? hab->table().field(saveInto).type
                                      : ' ';
            const uint32_t count = hab->recCount();
            meter.setTotal(count);
            for (uint32_t recno = 1; recno <= count; ++recno) {
                hab->goTo(recno);
                if (hab->deleted()) continue;
                const long old = long(hab->fieldValue(releve).num());
                const long now = start + long(recno) - 1;
                numbers.emplace(old, now);
                if (saveInto == 35) {
                    const std::string text = GETREMARKS() + " /Orig. number=" + std::to_string(old);
                    hab->replace(saveInto, xbase::Value::character(text.substr(0, kRemarksHeadWidth)));
                    SAVEREMARKS(old, text);
                } else if (saveType == 'C') {
                    hab->replace(saveInto, xbase::Value::character(std::to_string(old)));
                } else if (saveType == 'N' || saveType == 'F') {
                    hab->replace(saveInto, xbase::Value::number(double(old)));
                }
                hab->replace(releve, xbase::Value::number(double(now), 6));
                if (recno % 4096 == 0) meter.set(recno);
            }
            hab->commit();
        });
        const std::pair<const char *, const char *> passes[] = {{kAbuAlias, "Renumbering Pwabund.dbf..."},
                                                                 {kRemAlias, "Renumbering Remarks.dbf..."}};
        for (const auto &[alias, text] : passes)
            if (xbase::WorkArea *area = ws.find(alias))
                core::prompt().meter("Renumbering...", text, [&](core::Progress &m) { renumberArea(*area, numbers, m); });
        for (auto &table : results) {
            const std::string base = std::filesystem::path(table->path()).stem().string();
            core::prompt().meter("Renumbering...", "Renumbering " + core::STRCAPFIRST(base) + ".dbf...",
                                 [&](core::Progress &) { renumberTable(*table, numbers); });
            table->close();
        }
        if (admin && admin->lOpen)
            if (xbase::WorkArea *area = ws.find(admin->cAlias))
                core::prompt().meter("Renumbering...", "Renumbering PwAdmin.dbf...",
                                     [&](core::Progress &m) { renumberArea(*area, numbers, m); });
    });
    for (auto &table : results) core::MYHANDLER([&] { table->close(); });
    // The tags are built anew from the renumbered tables.
    CLOSEDATABASE(true);
    for (const char *index : {"pwhabita.cdx", "pwabund.cdx", "remarks.cdx", "pwadmin.cdx", "associa.cdx", "syndiat.cdx"})
        eraseIndex(folder, index);
    _OPENDATABASE(entry, true);
    CLOSEDATABASE(true);
    return !failed;
}

} // namespace database
