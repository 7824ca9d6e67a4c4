// Scan: finds the species lists under the species folder, upgrades lists of the older layout,
// chooses the current list, and keeps the conversion table of the two named lists current.
// Without any list, or with a list that cannot be upgraded, the program cannot run.
#include "species/flora.h"

#include "core/access.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <filesystem>

namespace species
{

namespace
{

// The folders directly under `folder` that hold species.dbf, in their on-disk spelling,
// sorted without regard to case. A table swap a crash left unfinished in a folder is
// finished or undone first, so a list is never found half-replaced or missed.
std::vector<std::string> listFolders(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (!entry.is_directory(typeError)) continue;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        const std::string list = platform::withSlash(entry.path().string());
        if (!core::swapJournals(list).empty()) core::recoverTableSwaps(list);
        if (platform::findFile(list, "species.dbf")) names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
        const std::string ua = platform::asciiUpper(a), ub = platform::asciiUpper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

// The name as the program shows it: the first letter in capitals, the rest lower case.
std::string displayName(const std::string &name)
{
    std::string shown = platform::asciiLower(name);
    if (!shown.empty()) shown[0] = platform::asciiUpper(shown[0]);
    return shown;
}

// Another folder differs from this one only in case.
bool hasTwin(const std::vector<std::string> &folders, const std::string &onDisk)
{
    return std::count_if(folders.begin(), folders.end(),
                         [&](const std::string &other) { return platform::equalsNoCase(other, onDisk); }) > 1;
}

// A folder named after one of the program's own work areas would close that area when its
// list is opened: it is left out, and the message log says why.
bool takesProgramWorkArea(const std::string &onDisk)
{
    if (!programWorkArea(onDisk)) return false;
    if (core::ERRORS *log = core::OERRORS()) {
        if (!log->lOpen) log->Open();
        log->Write(std::string_view(), "Species list folder '" + onDisk +
                                           "' has the name of a work area of the program: not listed");
    }
    return true;
}

const std::string *findList(const std::vector<std::string> &lists, std::string_view name)
{
    const std::string wanted = platform::asciiUpper(name);
    for (const std::string &list : lists)
        if (platform::asciiUpper(list) == wanted) return &list;
    return nullptr;
}

bool databaseOpen()
{
    const core::GLOBAL *global = core::OGLOBAL();
    return global && !global->aDbfSels.empty();
}

// The conversion table of "Dorlek_cz" is missing or older than either list.
bool conversionStale(const std::string &folder, const std::vector<std::string> &lists)
{
    const std::string *dorlek = findList(lists, "Dorlek_cz");
    const std::string *europe = findList(lists, "C_europe");
    if (!dorlek || !europe) return false;
    const std::string dorlekDir = platform::withSlash(platform::resolveFile(folder, *dorlek));
    const std::string europeDir = platform::withSlash(platform::resolveFile(folder, *europe));
    const auto convert = platform::findFile(dorlekDir, "convert.dbf");
    if (!convert) return true;
    for (const std::string &dir : {dorlekDir, europeDir})
        if (const auto species = platform::findFile(dir, "species.dbf"); species && core::RECENTER(*species, *convert))
            return true;
    return false;
}

} // namespace

void FLORA::Scan()
{
    const std::string folder = speciesFolder();
    aFloras.clear();
    xbase::Workspace &ws = core::workspace();
    // The list of an open database stays current and open.
    const std::string kept = databaseOpen() && ws.find(cAlias) ? cAlias : std::string();

    std::vector<std::string> folders = folder.empty() ? std::vector<std::string>{} : listFolders(folder);
    std::erase_if(folders, takesProgramWorkArea);
    for (const std::string &onDisk : folders) {
        // Folders that differ only in case keep their spelling, so each name leads back to its
        // own folder.
        const bool twin = hasTwin(folders, onDisk);
        const std::string name = twin ? onDisk : displayName(onDisk);
        statusText("Scanning species list '" + onDisk + "'...");
        const bool current = !kept.empty() && (twin ? kept == onDisk : platform::equalsNoCase(kept, onDisk));
        if (!current && !Open(name)) continue;
        aFloras.push_back(name);
        if (MruSpecies *mru = mruSpecies()) mru->save(name);
        if (!current) Close(name);

        if (!flags(current ? kept : name).lRespectSynonyms) {
            core::prompt().processEvents();
            bool converted = false;
            core::MSGRUN("Converting species list '" + onDisk + "'...", {},
                                [&] { converted = CONVERTSPECIESLIST(name); });
            if (!converted) {
                core::prompt().stop("Plotwise has not been able to convert the species list '" + onDisk +
                                    "'\nPlease make sure that your have WRITE access to " + folder);
                core::quitProgram();
                return;
            }
            if (Open(name)) Close(name);
        }
    }
    statusText("");

    if (aFloras.empty()) {
        core::prompt().stop("No species lists found. Redefine the species directory");
        if (core::ACCESS *access = core::OACCESS()) access->DirDialog(true);
        core::prompt().info("Restart Plotwise for Windows now");
        core::quitProgram();
        return;
    }

    if (!kept.empty() && findList(aFloras, kept)) {
        cAlias = kept;
    } else {
        cAlias = aFloras.front();
        if (aFloras.size() > 1) {
            const core::ACCESS *access = core::OACCESS();
            const std::string chosen =
                access ? std::string(platform::trimBlanks(core::readSetting(access->cIniFile, "Species list",
                                                                            "Default")))
                       : std::string();
            // A default that names no list found keeps the first one.
            if (const std::string *list = findList(aFloras, chosen)) cAlias = *list;
        }
    }

    if (conversionStale(folder, aFloras))
        core::MSGRUN("Creating conversion list for Dorlak_cz species list...", {},
                            [&] { CreateDorlekConvertDbf(*this); });
}

} // namespace species
