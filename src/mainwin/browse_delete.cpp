// DELRELEVES and PACKDATABASE. The database is held exclusively while relevés are counted and
// removed; whatever happens after that exclusive open, it ends opened shared again, so other
// users are never locked out beyond the command.
#include "mainwin/browse_delete.h"

#include <filesystem>
#include <set>

#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace mainwin
{

namespace
{

// Not owned here. While it is null, DELRELEVES takes the dialog as cancelled.
DeleteWindow *installedWindow = nullptr;

// Marks the relevé's records in one child table as deleted and commits once after the last; the
// rows leave the file only at the pack in PACKDATABASE.
void deleteRows(xbase::WorkArea &area, long releve)
{
    for (uint32_t record : releveRecords(area, releve)) {
        area.goTo(record);
        area.deleteRecord();
    }
    area.commit();
}

// A file that is not found is passed over, and the error_code form of remove reports a failure
// without throwing, so the pack goes on.
void eraseFile(const std::string &folder, const char *name)
{
    if (const auto path = platform::findFile(folder, name)) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
}

// Opens the entry's database shared again after the exclusive hold.
void reopenShared(const core::DbfEntryPtr &entry)
{
    database::CLOSEDATABASE(true);
    database::_OPENDATABASE(entry);
}

} // namespace

// A result with high above 0 means there is a range, and callers test just that. {0, 50} becomes
// {1, 50}; {5, 0} and {60, 50} both become {0, 0}.
core::ReleveRange effectiveRange(const core::ReleveRange &range)
{
    if (range.high <= 0) return {};
    const long low = std::max(range.low, 1L);
    if (low > range.high) return {};
    return {low, range.high};
}

// A plain sum that does not merge overlaps or look whether a number exists: 2 marked, range 1 to
// 10 and a list of 3 give 15, while PACKDATABASE may delete fewer.
long DeleteForm::count() const
{
    const core::ReleveRange r = effectiveRange(range);
    const long width = r.high > 0 ? r.high - r.low + 1 : 0;
    return marked + width + long(list.size());
}

std::string DeleteForm::countText() const
{
    const long n = count();
    return std::to_string(n) + (n == 1 ? " releve is" : " releves are");
}

std::string deleteQuestion(long count)
{
    return "Do you really want to delete " + std::to_string(count) + " releve(s)?";
}

void installDeleteWindow(DeleteWindow *window)
{
    installedWindow = window;
}

long PACKDATABASE(const std::vector<long> &marked, const core::ReleveRange &range, const std::vector<long> &list)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    const core::GLOBAL *global = core::OGLOBAL();
    if (!hab || !abu || !rem || !global || global->aDbfSels.empty()) return 0;
    // All three tables must be held exclusively, since packing rewrites them; if one is shared,
    // nothing is touched and the result is 0.
    if (hab->table().shared() || abu->table().shared() || rem->table().shared()) return 0;
    const std::string folder = platform::withSlash(global->aDbfSels.front()->path);
    const core::ReleveRange r = effectiveRange(range);
    // The set merges the list and the marks, so a number given in both counts once.
    std::set<long> numbers(list.begin(), list.end());
    numbers.insert(marked.begin(), marked.end());
    database::TADMIN *admin = database::oAdmin();

    long deleted = 0;
    // Scope and index order are dropped so that the walk meets every header record, in record
    // order.
    hab->clearScope();
    hab->setOrder(size_t(0));
    std::vector<std::pair<uint32_t, long>> doomed;
    for (hab->goTop(); !hab->eof(); hab->skip()) {
        const long n = releveOf(*hab);
        // The test of r.high keeps relevé 0 out when there is no range: {0, 0} would otherwise
        // match n = 0.
        if (numbers.contains(n) || (r.high > 0 && n >= r.low && n <= r.high)) doomed.emplace_back(hab->recNo(), n);
    }
    for (const auto &[record, n] : doomed) {
        deleteRows(*abu, n);
        deleteRows(*rem, n);
        // The header goes after its species rows and remarks. "hab" is placed on the record before
        // admin->Delete(), which takes no argument, and before the header itself is deleted.
        hab->goTo(record);
        if (admin && admin->lOpen) admin->Delete();
        hab->deleteRecord();
        hab->commit();
        ++deleted;
    }
    if (deleted > 0) {
        // Indexes are closed before their files are erased, and erased before the pack: packing
        // renumbers the records, so the old entries would point to wrong rows.
        for (xbase::WorkArea *area : {hab, abu, rem})
            area->closeIndexes();
        for (const char *file : {"pwhabita.cdx", "pwabund.cdx", "remarks.cdx"})
            eraseFile(folder, file);
        for (xbase::WorkArea *area : {hab, abu, rem}) {
            area->pack();
            area->commit();
        }
        if (admin && admin->lOpen) admin->Pack();
    }
    return deleted;
}

void DELRELEVES(BrowseHost &host)
{
    core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aDbfSels.size() != 1) return;
    // Own copy of the entry, because the open list it comes from is emptied when the browse window
    // closes.
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    DeleteForm form;
    form.marked = long(host.marked().size());

    host.setDefOrder();
    // The shared hold has to be given up first, or it would stand in the way of the exclusive
    // open.
    database::CLOSEDATABASE(true);
    if (!database::_OPENDATABASE(entry, true)) {
        // Shared again before the message, so the window never paints a closed table.
        if (!core::workspace().find("hab")) database::_OPENDATABASE(entry);
        host.resetView();
        core::prompt().stop(kExclusiveRefused);
        return;
    }
    host.resetView();
    const bool confirmed = installedWindow && installedWindow->run(form);
    if (!confirmed) {
        reopenShared(entry);
        host.resetView();
        return;
    }
    // Copied before the browse window closes, because the marks belong to the host; after that the
    // host is used again only when there is no opener.
    const std::vector<long> marks = host.marked();
    database::HeaderBrowseOpener *opener = database::headerBrowseOpener();
    if (opener) opener->closeHeaderBrowse();
    // Closing the window closed the database and emptied the open list.
    global->aDbfSels = {entry};
    core::MSGRUN("Removing releves from the database...", {}, [&] {
        // Covers both cases: with an opener the database is already closed, without one it is
        // still open from the dialog.
        database::CLOSEDATABASE(true);
        if (database::_OPENDATABASE(entry, true))
            PACKDATABASE(marks, form.range, form.list);
        else
            core::prompt().stop(kExclusiveRefused);
        reopenShared(entry);
    });
    if (opener)
        opener->openHeaderBrowse();
    else
        host.marked().clear();
}

} // namespace mainwin
