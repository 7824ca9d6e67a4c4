// Helpers shared by the list-management commands.
#include "species/list_common.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/scrambler.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace species
{

namespace
{

// Gives "" when there is no access record or no species folder is set; callers test for that, so a
// list name is never joined to an empty root.
std::string speciesRoot()
{
    const core::ACCESS *access = core::OACCESS();
    return access && !access->cFloraDir.empty() ? platform::withSlash(access->cFloraDir) : std::string();
}

} // namespace

std::string listFolder(std::string_view cName)
{
    const std::string root = speciesRoot();
    // An empty name would resolve to the species root itself, and a command on one list would then
    // work on the parent of all lists.
    if (root.empty() || cName.empty()) return {};
    return platform::withSlash(platform::resolveFile(root, cName));
}

std::string newListFolder(std::string_view cName)
{
    const std::string root = speciesRoot();
    if (root.empty() || cName.empty()) return {};
    return platform::withSlash(root + std::string(cName));
}

std::string speciesTable(const std::string &folder)
{
    return platform::resolveFile(folder, "species.dbf");
}

bool anyDatabaseOpen()
{
    const core::GLOBAL *global = core::OGLOBAL();
    return global && !global->aDbfSels.empty();
}

bool managerOnly(const std::string &refusal)
{
    // Without an access record the answer is a refusal, the same as for a level other than 0.
    const core::ACCESS *access = core::OACCESS();
    if (access && access->nLevel == 0) return true;
    core::prompt().stop(refusal);
    return false;
}

ListHold::ListHold(const std::string &table, std::string alias, bool readOnly) : alias_(std::move(alias))
{
    // Whatever this program has open under the alias is closed first, so its own share does not
    // stand in the way of the exclusive open. It is not reopened when that open fails.
    core::workspace().close(alias_);
    held_ = core::_OPENDBASE(table, alias_, true, false, readOnly);
}

ListHold::~ListHold()
{
    release();
}

void ListHold::release()
{
    // Clearing the flag lets the destructor follow an explicit release without closing an area
    // opened under the alias since.
    if (held_) core::workspace().close(alias_);
    held_ = false;
}

// Meaningful only while held() is true, since the area is looked up by alias on each call.
xbase::WorkArea &ListHold::area() const
{
    return core::workspace().area(alias_);
}

std::string rtrim(std::string_view text)
{
    return std::string(platform::rtrimBlanks(text));
}

std::string rawText(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return {};
    const xbase::Value value = area.fieldValue(index);
    return value.isString() ? value.str() : std::string();
}

bool firstRecordScrambled(xbase::WorkArea &area, size_t n)
{
    area.goTop();
    if (area.eof()) return false;
    return rawText(area, "SHORTNAME").substr(0, n) != rawText(area, "ABBREVIAT").substr(0, n);
}

std::string scramble(std::string_view text)
{
    const core::ScramblerSecrets secrets = core::programScramblerSecrets();
    return core::CDENCODE(text, secrets.key, secrets.mask);
}

std::string unscramble(std::string_view text)
{
    const core::ScramblerSecrets secrets = core::programScramblerSecrets();
    return core::CDDECODE(text, secrets.key, secrets.mask);
}

} // namespace species
