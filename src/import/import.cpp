// _IMPORT and the importer registry.
#include "import/import.h"

#include <map>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "xbase/runtime.h"

namespace importing
{

namespace
{

// The map is built on the first call, so an importer can register itself even from another file's
// static initialiser.
std::map<int, Importer> &registry()
{
    static std::map<int, Importer> importers;
    return importers;
}

} // namespace

void registerImporter(int nType, Importer importer)
{
    // An empty function is never stored, so whatever the map holds can be called and
    // importerAvailable need only look for the key.
    if (importer)
        registry()[nType] = std::move(importer);
    else
        registry().erase(nType);
}

bool importerAvailable(int nType)
{
    return registry().contains(nType);
}

ImportHooks &importHooks()
{
    static ImportHooks hooks;
    return hooks;
}

void _IMPORT(int nType)
{
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    const core::DbfEntryPtr db = global && !global->aDbfSels.empty() ? global->aDbfSels.front() : nullptr;
    if (!access || !access->AllowEdit(db.get())) {
        core::prompt().alert("You have NO permission to import data into the database " +
                             xbase::Upper(db ? db->name : std::string()));
        return;
    }
    const ImportHooks &hooks = importHooks();
    // A hook not installed is an empty function, and calling it would throw. Both run before the
    // type is looked up, so a type without an importer still resets the browse.
    if (hooks.clearClipboard) hooks.clearClipboard();
    if (hooks.setDefOrdFilt) hooks.setDefOrdFilt();
    if (nType == kUnderConstruction) {
        core::prompt().info("Under construction");
        return;
    }
    // A copy: an importer may register or remove importers while it runs.
    const auto it = registry().find(nType);
    if (it == registry().end()) return;
    const Importer importer = it->second;
    importer();
}

} // namespace importing
