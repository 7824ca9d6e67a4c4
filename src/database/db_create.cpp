// NEWDATABASE: the dialog "CreateNew32" and the making of a database folder with its three
// relevé tables from the dictionary, an empty provenance table and its settings file.
#include <algorithm>
#include <filesystem>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "database/db_common.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "platform/paths.h"

namespace database
{

namespace
{

// Creates a new database from the user's choices and opens it. NEWDATABASE prepares the form,
// keeps the dictionary and species list in step with the choices while the dialog runs, and
// accepts only a valid name, folder and range. createDatabase then clears the target under an
// exclusive hold, builds the tables, writes the settings, and finds the new database in the
// refreshed catalogue to open it. The dictionary must be set before the structure choices are
// worked out, since these depend on its rows.
constexpr const char *kDefaultDictionary = "Default dictionary";

// The label for the default is shown only to the user; in settings and in SetDict an empty name
// stands for it.
std::string dictName(const std::string &choice)
{
    return choice == kDefaultDictionary ? std::string() : choice;
}

// Whether the species file of the dictionary has fields after LAYER.
bool speciesHasExtraFields()
{
    const auto &rows = dictRows(3);
    // Rows up to the fixed count are the standard fields, so only a strictly larger count means
    // there are extra ones.
    return rows.size() > size_t(speciesFixed(true));
}

// The structure choices for the dictionary in use.
void structureChoices(CreateForm &form, size_t dictionaries)
{
    const bool extendedHeader = dictRows(2).size() > size_t(kHeaderFixed);
    form.headerExtended = extendedHeader;
    // The count includes the default entry, so at most 1 means there is no other dictionary. With
    // three, the header choice is locked, but the species choice below stays open while the
    // default is selected.
    form.headerEnabled = extendedHeader && dictionaries <= 1;
    const bool extraSpecies = speciesHasExtraFields();
    form.speciesExtended = extraSpecies;
    form.speciesEnabled = extraSpecies && (dictionaries <= 1 || form.dict == kDefaultDictionary);
}

} // namespace

bool NEWDATABASE()
{
    core::ACCESS *access = core::OACCESS();
    core::GLOBAL *global = core::OGLOBAL();
    if (!access || !global) return false;
    if (access->lIsNetwork && access->nLevel >= 1) {
        core::prompt().stop("You have no permission to create a new database");
        return false;
    }
    // Nothing is prepared unless Closed agrees, so the dialog never starts after a refusal there.
    if (!global->Closed()) return false;

    CreateForm form;
    for (const std::string &folder : global->aFolders)
        if (!platform::trimBlanks(folder).empty()) form.folders.push_back(folder);
    if (const core::FloraPort *flora = core::OFLORA()) form.floras = flora->speciesLists();
    if (!form.floras.empty()) form.flora = form.floras.front();
    form.dicts = {kDefaultDictionary};
    for (const std::string &dict : global->aDictDirs)
        if (!dict.empty()) form.dicts.push_back(dict);
    form.dict = global->cDefDict.empty() ? kDefaultDictionary : global->cDefDict;
    if (global->lQrnVersion) {
        const auto qrn = std::find_if(form.dicts.begin(), form.dicts.end(),
                                      [](const std::string &d) { return platform::equalsNoCase(d, "Qrn"); });
        if (qrn != form.dicts.end()) {
            form.dict = *qrn;
            // The dictionary is switched here as well as in the form, so that structureChoices
            // below reads the rows of the one shown.
            global->SetDict(*qrn);
        }
    }
    form.maps = global->aMaps;
    if (!form.maps.empty()) form.map = form.maps.front();
    form.areaEnabled = access->lIsNetwork && access->nLevel == 0;
    const size_t dictionaries = form.dicts.size();
    structureChoices(form, dictionaries);
    // The preselected list is bound at once, since floraChosen runs only on a choice in the
    // dialog.
    if (!form.flora.empty()) speciesBinding().set(form.flora);
    form.floraChosen = [](const std::string &flora) { speciesBinding().set(flora); };
    form.dictChosen = [global, dictionaries](CreateForm &f) {
        global->SetDict(dictName(f.dict));
        structureChoices(f, dictionaries);
    };

    const auto accept = [](const CreateForm &f) {
        // Evaluation stops at the first refusal, so the overwrite question is asked only for a
        // valid name and folder.
        return core::VALIDDBFNAME(trimmedText(f.name)) && validFolderText(areaRoot(f.area == 2), f.folder) &&
               !DBASEEXIST(f.area, f.name, f.folder, true) && RANGEOKE(f.min, f.max);
    };
    if (!commandWindows().createNew(form, accept)) return false;
    return createDatabase(form);
}

bool createDatabase(const CreateForm &form)
{
    core::GLOBAL *global = core::OGLOBAL();
    const std::string target = targetPath(areaRoot(form.area == 2), form.folder, form.name);
    std::unique_ptr<DatabaseHold> hold;
    // A hold is needed only when files of the set are already there; for a new folder it stays
    // null.
    if (!databaseFilesIn(target).empty()) {
        // This program's own open tables would block the exclusive hold, so they are closed first.
        CLOSEDATABASE();
        hold = DatabaseHold::take(target);
        if (!hold) {
            core::prompt().stop(kInUseMessage);
            return false;
        }
    }
    if (!core::VALIDDIR(target, false)) return false;
    if (!form.flora.empty()) speciesBinding().set(form.flora);
    if (!eraseDatabaseFiles(target)) {
        core::prompt().stop("Unable to delete the database completely");
        return false;
    }
    // The three tables are made in one handler: an error in one skips the rest, and the provenance
    // table is then not attempted either.
    const auto failed = core::MYHANDLER([&] {
        xbase::DbfTable::create(dbFile(target, kHeaderTable), habStruct(form.headerExtended));
        xbase::DbfTable::create(dbFile(target, kSpeciesTable), abuStruct(form.speciesExtended));
        xbase::DbfTable::create(dbFile(target, kRemarksTable), remStruct());
    });
    TADMIN admin;
    if (failed || !admin.CreateTable(target, false)) {
        core::prompt().stop("Unable to create database " + platform::asciiUpper(trimmedText(form.name)));
        return false;
    }
    core::DbSettings settings;
    // The stored name is the one the flora port reports as current, after the binding above, not
    // the form's text.
    if (const core::FloraPort *flora = core::OFLORA()) settings.flora = flora->currentSpeciesList();
    settings.allowed = {form.min, form.max};
    settings.map = form.map;
    settings.dict = dictName(form.dict);
    core::writeDbSettings(target, settings);
    // The tables must be let go before the new database is opened below.
    if (hold) hold->release();

    if (!global) return true;
    global->ReadDatabases();
    const auto entry = std::find_if(global->aDbfNames.begin(), global->aDbfNames.end(), [&](const auto &e) {
        // The target already ends in a slash from targetPath, so only the entry's path needs one
        // added.
        return e && platform::equalsNoCase(platform::withSlash(e->path), target);
    });
    if (entry == global->aDbfNames.end()) return true;
    // A failed open still returns true, because the database itself exists; it is just not
    // selected or shown.
    if (_OPENDATABASE(*entry)) {
        global->aDbfSels = {*entry};
        openHeaderBrowse();
    }
    return true;
}

} // namespace database
