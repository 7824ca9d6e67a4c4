// REBUILD, _REBUILD, EXTENDDBF and EXTENDDBASE: a relevé table built anew in another structure beside the
// old one and swapped in whole.
#include "database/rebuild.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/table_swap.h"
#include "database/beside_copy.h"
#include "database/db_common.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/modistruct.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

std::function<void(std::string_view)> &rebuildHook()
{
    static std::function<void(std::string_view)> hook;
    return hook;
}

void reached(std::string_view step)
{
    if (rebuildHook()) rebuildHook()(step);
}

void logNotCopied(double releve, const std::string &field, const xbase::Error &e)
{
    if (core::ERRORS *log = core::OERRORS(); log && log->lOpen)
        log->Write(xbase::Str(releve, 6), "Field " + field + " not copied (" + errorDescription(e) + ")");
}

// A work table that will not be swapped in, with its memo and index files.
void eraseWork(const std::string &path)
{
    std::error_code ec;
    const std::string base = path.substr(0, path.size() - 4);
    for (const char *ext : {".dbf", ".fpt", ".cdx", ".DBF", ".FPT", ".CDX"})
        std::filesystem::remove(base + ext, ec);
}

void closeQuietly(const std::string &alias)
{
    core::MYHANDLER([&] { core::workspace().close(alias); });
}

// Builds `work` in `structure` from the open area `alias`, the new table open as "_" + alias,
// and closes the new table; the source stays open for the swap to come (swapIn). False (the
// work table erased, the source closed) when it failed or was cancelled; a failure is shown
// as `failure`.
bool buildBeside(const std::string &alias, const std::string &work, const xbase::DbStruct &structure,
                 core::Progress *meter, const std::string &meterText, const std::string &failure)
{
    xbase::Workspace &ws = core::workspace();
    const std::string workAlias = "_" + alias;
    bool complete = false;
    const auto error = core::MYHANDLER([&] {
        eraseWork(work);
        xbase::DbfTable::create(work, structure);
        ws.open(work, workAlias, {.shared = false});
        reached("created");
        if (meter)
            complete = _REBUILD(alias, workAlias, *meter);
        else
            core::MYMSGMETER([&](core::Progress &m) { complete = _REBUILD(alias, workAlias, m); }, "Processing...",
                             meterText);
        ws.area(workAlias).commit();
    });
    closeQuietly(workAlias);
    if (error || !complete) {
        closeQuietly(alias);
        eraseWork(work);
        if (error) core::prompt().alert(failure);
        return false;
    }
    reached("copied");
    return true;
}

// Swaps the built table in for the source of `alias`. An exclusive source stays open through
// the swap, so nobody changes the table between the copy and the swap; a shared one is closed
// first, for the swap to take the table itself. The source is closed afterwards.
bool swapIn(const std::string &alias, const core::TableSwap &swap, const std::string &failure)
{
    const xbase::WorkArea *source = core::workspace().find(alias);
    core::TableSwap held = swap;
    held.held = source && !source->table().shared();
    if (!held.held) closeQuietly(alias);
    const bool swapped = core::swapTables({held}, failure);
    closeQuietly(alias);
    return swapped;
}

xbase::DbStruct withTextDecimalsCleared(xbase::DbStruct rows)
{
    for (auto &row : rows)
        if (platform::asciiUpper(row.type) == 'C') row.decimals = 0;
    return rows;
}

} // namespace

void setRebuildHook(std::function<void(std::string_view step)> hook)
{
    rebuildHook() = std::move(hook);
}

bool _REBUILD(const std::string &sourceAlias, const std::string &targetAlias, core::Progress &meter)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea &source = ws.area(sourceAlias);
    xbase::WorkArea &target = ws.area(targetAlias);
    core::ERRORS *log = core::OERRORS();
    if (log) log->Open();
    // The log is closed however the copy ends, so its lines can be read.
    struct CloseLog {
        core::ERRORS *log;
        ~CloseLog()
        {
            if (log) log->Close();
        }
    } closeLog{log};

    const xbase::DbfTable &from = source.table();
    std::vector<int> targets(size_t(from.fieldCount()));
    // Character fields of the same width take the bytes as they are (what storing the value
    // gives too), without making a value of them.
    std::vector<bool> asBytes(size_t(from.fieldCount()));
    for (int i = 0; i < from.fieldCount(); ++i) {
        const int to = target.fieldIndex(from.field(i).name);
        targets[size_t(i)] = to;
        asBytes[size_t(i)] = to >= 0 && from.field(i).type == 'C' && target.table().field(to).type == 'C' &&
                             from.field(i).width == target.table().field(to).width;
    }
    const int releveField = source.fieldIndex("RELEVE_NR");
    const uint32_t count = source.recCount();
    meter.setTotal(count);
    const uint32_t step = std::max<uint32_t>(1, uint32_t(std::sqrt(double(count))));
    bool cancelled = false;
    for (uint32_t recno = 1; recno <= count; ++recno) {
        if (recno % step == 0) {
            meter.set(recno);
            if (meter.cancelled()) {
                cancelled = true;
                break;
            }
        }
        if (recno == std::max<uint32_t>(1, count / 2)) reached("half");
        source.goTo(recno);
        if (source.deleted()) continue;
        const double releve = releveField >= 0 && from.field(releveField).type == 'N'
                                  ? source.fieldValue(releveField).num()
                                  : 0;
        target.appendBlank();
        for (int i = 0; i < from.fieldCount(); ++i) {
            const int to = targets[size_t(i)];
            if (to < 0) continue;
            if (asBytes[size_t(i)]) {
                target.replaceRaw(to, from.raw(i));
                continue;
            }
            xbase::Value value;
            try {
                value = source.fieldValue(i);
                target.replace(to, value);
            } catch (const xbase::Error &e) {
                // Stored without conversion: an empty value of another type leaves the field
                // empty without a word; anything else is told.
                if (!(value.isNil() || xbase::Empty(value)) || e.kind() != xbase::ErrorKind::Argument)
                    logNotCopied(releve, from.field(i).name, e);
            }
        }
    }
    if (!cancelled) meter.set(count);
    target.commit();
    return !cancelled;
}

bool REBUILD(const core::DbfEntryPtr &entry, int table, const std::vector<std::string> &lines)
{
    xbase::DbStruct rows;
    for (const std::string &line : lines)
        rows.push_back(FIELDINFO(line));
    return REBUILD(entry, table, rows);
}

bool REBUILD(const core::DbfEntryPtr &entry, int table, const xbase::DbStruct &rows)
{
    if (!entry || (table != 1 && table != 2)) return false;
    const bool header = table == 1;
    const std::string folder = platform::withSlash(entry->path);
    const std::string current = dbFile(folder, header ? kHeaderTable : kSpeciesTable);
    const std::string work = dbFile(folder, header ? kWorkHeader : kWorkSpecies);
    const std::string failure = "Unable to modify " + current;
    if (!core::workspace().find(header ? kHabAlias : kAbuAlias)) return false;
    if (!buildBeside(header ? kHabAlias : kAbuAlias, work, withTextDecimalsCleared(rows), nullptr,
                     "Rebuilding database...", failure))
        return false;
    // A failed swap leaves the new table beside the old one, which stays in use.
    if (!swapIn(header ? kHabAlias : kAbuAlias, {current, work, folder + (header ? kOldHeader : kOldSpecies)},
                failure))
        return false;
    // Field numbers may have moved.
    RESETFORM(entry);
    return true;
}

bool EXTENDDBF(core::Progress *meter, const std::function<void(const std::string &)> &text,
               const xbase::DbStruct &structure, const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    closeHeaderBrowse();
    if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels = {entry};
    CLOSEDATABASE(true);
    if (!_OPENDATABASE(entry, true)) {
        reopenShared(entry);
        return false;
    }
    if (text) text("Extending database...");
    const std::string folder = platform::withSlash(entry->path);
    const std::string current = dbFile(folder, kHeaderTable);
    const std::string work = dbFile(folder, kWorkHeader);
    const std::string failure = "Unable to modify the database " + current;
    bool replaced = buildBeside(kHabAlias, work, structure, meter, "Extending database...", failure);
    if (replaced) {
        replaced = swapIn(kHabAlias, {current, work, folder + kOldHeader2}, failure);
        CLOSEDATABASE(true);
    }
    reopenShared(entry);
    return replaced && core::workspace().find(kHabAlias) != nullptr;
}

bool EXTENDDBASE(const core::DbfEntryPtr &entry, const xbase::DbStruct &structure, int nWhich)
{
    if (!entry) return false;
    closeHeaderBrowse();
    if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels = {entry};
    CLOSEDATABASE(true);
    if (!_OPENDATABASE(entry, true)) {
        const bool go = core::prompt().yesNo(
            "Unable to add fields to the database\r\nDatabase is probably in use by someone else. Continue ?");
        reopenShared(entry);
        return go;
    }
    const bool replaced = REBUILD(entry, nWhich == 2 ? 2 : 1, structure);
    reopenShared(entry);
    return replaced && core::workspace().find(kHabAlias) != nullptr;
}

void reopenShared(const core::DbfEntryPtr &entry)
{
    CLOSEDATABASE(true);
    if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels = {entry};
    if (_OPENDATABASE(entry))
        if (xbase::WorkArea *hab = core::workspace().find(kHabAlias)) core::MYHANDLER([&] { hab->goTop(); });
    openHeaderBrowse();
}

} // namespace database
