// REINDEXDATABASE: the index files of a database built anew and its tables packed, with the
// database held exclusively from the first erase on.
#include <filesystem>

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_table.h"

namespace database
{

namespace
{

constexpr const char *kReindexRefused = "Unable to re-index database; maybe it is currently in use by someone else";

bool eraseIndex(const std::string &folder, const char *name)
{
    const auto path = platform::findFile(folder, name);
    std::error_code ec;
    return path && std::filesystem::remove(*path, ec) && !ec;
}

} // namespace

void REINDEXDATABASE()
{
    onOpenOrChosen("re-index", _REINDEX, 10);
}

bool _REINDEX(const core::DbfEntryPtr &entry)
{
    if (!entry) return false;
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    if (access && !access->AllowEdit(entry.get())) {
        core::prompt().stop("You have NO permission to re-index the database " + platform::asciiUpper(entry->name));
        CLOSEDATABASE();
        return false;
    }
    const bool reopen = global && global->aDbfSels.size() == 1;
    CLOSEDATABASE(true);
    const std::string folder = platform::withSlash(entry->path);
    auto hold = DatabaseHold::take(folder);
    const bool erased = hold && eraseIndex(folder, "pwhabita.cdx") && eraseIndex(folder, "pwabund.cdx") &&
                        eraseIndex(folder, "remarks.cdx");
    if (!erased) {
        core::prompt().stop(kReindexRefused);
        return false;
    }
    eraseIndex(folder, "pwadmin.cdx");
    // Packed while held and before the open, so each tag is built once, over the packed table.
    bool packed = true;
    core::MSGRUN("Packing database...", {}, [&] { packed = hold->pack(); });
    hold->release();
    if (!packed || !_OPENDATABASE(entry, true)) {
        core::prompt().stop(kReindexRefused);
        CLOSEDATABASE(true);
        return false;
    }
    CLOSEDATABASE(true);
    if (reopen) _OPENDATABASE(entry);
    return false;
}

} // namespace database
