// The menu's application state and its enabling rules (appstate.h).
#include "mainwin/appstate.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "database/opendb.h"
#include "mainwin/frame_action.h"
#include "mainwin/menu.h"
#include "platform/paths.h"
#include "xbase/error.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace mainwin
{

namespace
{

// Copies what the menus need from the program-wide objects into one AppState, which the small
// predicates below then judge and combine. currentAppState starts from the struct's defaults and
// overwrites what it can read, so a missing object mostly leaves its menu entries disabled. File
// checks go through hasFile, for which an empty folder holds nothing.
bool hasFile(const std::string &folder, const char *name)
{
    return !folder.empty() && platform::findFile(folder, name).has_value();
}

} // namespace

AppState currentAppState()
{
    AppState s;
    s.busy = busyCount();
    const core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    // Without a GLOBAL the state counts as still starting up, so blocked() holds.
    s.lWait = !global || global->lWait;
    if (global) {
        s.openDatabases = int(global->aDbfSels.size());
        s.catalogue = int(global->aDbfNames.size());
        s.dictionaries = int(global->aDictDirs.size());
        s.trEdition = global->lT_RVersion;
        if (!global->aDbfSels.empty() && global->aDbfSels.front()) s.area = global->aDbfSels.front()->area;
    }
    if (access) {
        s.level = access->nLevel;
        s.embargo = access->lEmbargo;
        s.editAllowed = access->AllowEdit();
        const std::string base = access->BaseDir();
        s.homeJuice = hasFile(base, "wwwjuice.url");
        s.homePlotwise = hasFile(base, "wwwpwdesk.url");
        s.homeUpdates = hasFile(base, "wwwpwdeskupdhist.url");
        // With several databases open the flag stays false, which suits indicatorValues, since
        // that asks for exactly one.
        if (global && global->aDbfSels.size() == 1 && global->aDbfSels.front()) {
            const std::string &flora = global->aDbfSels.front()->flora;
            if (!flora.empty() && !access->cFloraDir.empty())
                if (const auto folder = platform::findFile(access->cFloraDir, flora))
                    s.ecodbase = hasFile(platform::withSlash(*folder), "ecodbase.dbf") &&
                                 hasFile(platform::withSlash(*folder), "ecodbase.set");
        }
    }
    if (const core::FloraPort *flora = core::OFLORA()) s.speciesLists = int(flora->speciesLists().size());
    s.phylogenAtStart = phylogenAtStart();

    // The reads share one try, so an error skips those after it. If counting "sel" fails,
    // selectionOpen is already true but the count is still 0, and sel() answers false.
    try {
        xbase::Workspace &ws = core::workspace();
        if (xbase::WorkArea *hab = ws.find("hab")) s.headerHasReleves = hab->recCount() > 0;
        if (xbase::WorkArea *selection = ws.find("sel")) {
            s.selectionOpen = true;
            s.selectionCount = (long long)selection->keyCount();
        }
        s.qmnLayout = database::QMNVERSION();
    } catch (const xbase::Error &) {
        // A table that cannot be read counts as empty; its owner reports the fault.
    }
    return s;
}

bool blocked(const AppState &s)
{
    return s.lWait || s.busy > 0;
}

bool always(const AppState &)
{
    return true;
}

bool aDb(const AppState &s)
{
    return s.openDatabases >= 1;
}

bool oneDb(const AppState &s)
{
    return s.openDatabases == 1;
}

bool noDb(const AppState &s)
{
    return s.openDatabases == 0;
}

bool sel(const AppState &s)
{
    return s.selectionOpen && s.selectionCount > 0;
}

bool selRight(const AppState &s)
{
    // Area "P" or "" passes at any level. Area "C" passes at level 2 with the embargo right, but
    // not at level 4 or without that right.
    return s.area != "C" || (s.level < 4 && s.embargo);
}

bool catalogueNotEmpty(const AppState &s)
{
    return s.catalogue > 0;
}

bool oneDbWithReleves(const AppState &s)
{
    return oneDb(s) && s.headerHasReleves;
}

bool oneDbAndSel(const AppState &s)
{
    return oneDb(s) && sel(s);
}

bool oneDbSelRight(const AppState &s)
{
    return oneDb(s) && selRight(s);
}

bool oneDbSelRightAndSel(const AppState &s)
{
    return oneDb(s) && selRight(s) && sel(s);
}

bool switchEditMode(const AppState &s)
{
    // The layout condition is the one BROWSE applies before it starts in table editing or offers
    // the mode switch.
    return oneDb(s) && (!s.qmnLayout || s.trEdition) && s.editAllowed;
}

bool indicatorValues(const AppState &s)
{
    return oneDb(s) && s.ecodbase;
}

bool buildQuery(const AppState &s)
{
    // Below level 4 several databases may be open. From level 4 on it takes exactly one, and its
    // area must not be "C", because selRight then fails for "C".
    return (aDb(s) && s.level < 4) || (oneDb(s) && selRight(s));
}

bool importMenu(const AppState &s)
{
    return oneDb(s);
}

bool severalDictionaries(const AppState &s)
{
    return s.dictionaries > 1;
}

bool aSpeciesList(const AppState &s)
{
    return s.speciesLists >= 1;
}

bool twoSpeciesLists(const AppState &s)
{
    return s.speciesLists >= 2;
}

bool homeJuice(const AppState &s)
{
    return s.homeJuice;
}

bool homePlotwise(const AppState &s)
{
    return s.homePlotwise;
}

bool homeUpdates(const AppState &s)
{
    return s.homeUpdates;
}

} // namespace mainwin
