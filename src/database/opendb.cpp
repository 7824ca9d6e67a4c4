// _OPENDATABASE, CLOSEDATABASE, CHECKSTRUCT, ADJUSTSTRUCT and QMNVERSION.
#include "database/opendb.h"

#include "core/access.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/convert.h"
#include "database/dbfolder.h"
#include "database/restore_staging.h"
#include "database/dict_entries.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "platform/ascii.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <sys/statvfs.h>

#include <algorithm>

namespace database
{

namespace
{

// The installed species-list store. Without a FLORA (tests of the core's view only) a list
// binds when the store lists it.
class FloraBinding : public SpeciesBinding
{
  public:
    bool set(const std::string &name) override
    {
        // With a FLORA its own answer counts, and the list really becomes current. Without one the
        // name is merely looked up among the lists, ignoring case and outer blanks.
        if (species::FLORA *f = species::flora()) return f->Set(std::string(platform::trimBlanks(name)));
        for (const std::string &list : lists())
            if (platform::equalsNoCase(list, platform::trimBlanks(name))) return true;
        return false;
    }
    std::vector<std::string> lists() const override
    {
        const core::FloraPort *flora = core::OFLORA();
        return flora ? flora->speciesLists() : std::vector<std::string>();
    }
    bool layers() const override
    {
        const core::FloraPort *flora = core::OFLORA();
        // Without a flora port the list counts as layered, which decides the number of fixed
        // species fields.
        return !flora || flora->lIsLayer();
    }
    bool oldCode() const override
    {
        const species::FLORA *f = species::flora();
        return f && f->lOldCode();
    }
    std::optional<std::pair<int, int>> oldCodeSpecies(int oldNumber) override
    {
        species::FLORA *f = species::flora();
        xbase::WorkArea *list = f ? f->area() : nullptr;
        if (!list) return std::nullopt;
        // Position 0 means that the list has no old-code order, and the look-up then finds
        // nothing.
        const size_t position = list->orderPosition("oldspecnr");
        if (position == 0) return std::nullopt;
        // This order stays in force after the look-up, which is why callers go back with
        // firstOrder when they are done.
        list->setOrder(position);
        // The key is the number right-aligned in five characters, so 123 is sought as two blanks
        // and "123".
        if (!list->seek(xbase::Value::character(xbase::Str(double(oldNumber), 5)))) return std::nullopt;
        // A list without VALID_NR gives the species' own number, and one without LAYER gives layer
        // 0.
        const int valid = list->fieldIndex("VALID_NR") >= 0 ? int(list->get("VALID_NR").num())
                                                            : int(list->get("SPECIES_NR").num());
        const int layer = list->fieldIndex("LAYER") >= 0 ? int(list->get("LAYER").num()) : 0;
        return std::pair{valid, layer};
    }
    void firstOrder() override
    {
        species::FLORA *f = species::flora();
        if (xbase::WorkArea *list = f ? f->area() : nullptr; list && list->orderCount() > 0) list->setOrder(size_t(1));
    }
};

SpeciesBinding *installedBinding = nullptr;

constexpr const char *kDefaultDictionary = "Default dictionary";

// The dictionary's name is trimmed and upper-cased and its type upper-cased, then both are
// compared with the table's values as they stand. All four properties must agree.
bool sameField(const core::DictRow &row, const xbase::FieldInfo &field)
{
    return platform::asciiUpper(platform::trimBlanks(core::dictText(row, core::kDicName))) == field.name &&
           platform::asciiUpper(core::dictText(row, core::kDicType)) == std::string(1, field.type) &&
           int(core::dictNumber(row, core::kDicLen)) == field.width &&
           int(core::dictNumber(row, core::kDicDec)) == field.decimals;
}

void closeArea(const char *alias)
{
    xbase::Workspace &ws = core::workspace();
    // An alias that is not open is passed over, so the cleanup paths can close all three tables
    // without knowing how far opening got.
    if (!ws.find(alias)) return;
    // Pending changes are committed before the area goes; closing follows as a separate step
    // outside the handler.
    core::MYHANDLER([&] { ws.area(alias).commit(); });
    ws.close(alias);
}

void closeReleveTables()
{
    for (const char *alias : {kHabAlias, kAbuAlias, kRemAlias})
        closeArea(alias);
}

bool wholeNameIs(const std::string &name, std::string_view expected)
{
    return platform::equalsNoCase(platform::trimBlanks(name), expected);
}

bool listExists(const std::vector<std::string> &lists, std::string_view name)
{
    return std::any_of(lists.begin(), lists.end(), [&](const std::string &l) { return wholeNameIs(l, name); });
}

// Asks a user who may edit the database for another species list. OK writes only the list's
// name into pwdesk.set and tries the binding once more; Cancel leaves the file as it is.
bool askForSpeciesList(core::DbfEntry &entry)
{
    core::GLOBAL *global = core::OGLOBAL();
    SpeciesBinding &binding = speciesBinding();
    std::vector<std::string> dictionaries = {kDefaultDictionary};
    std::vector<std::string> maps;
    // The default dictionary takes the first place in the choice, and aDictDirs follows from its
    // second entry on.
    if (global) {
        for (size_t i = 1; i < global->aDictDirs.size(); ++i)
            dictionaries.push_back(global->aDictDirs[i]);
        maps = global->aMaps;
    }
    const std::vector<std::string> lists = binding.lists();
    // The dialog starts with the first list found, and with the database's present dictionary and
    // map.
    core::Bindings chosen{lists.empty() ? std::string() : lists.front(),
                          entry.dict.empty() ? std::string(kDefaultDictionary) : entry.dict, entry.map};
    if (!core::globalWindows().redefineSpeciesList(
            platform::asciiUpper(entry.name) + ": define species list, dbase dictionary and distribution map", lists,
            dictionaries, maps, chosen))
        return false;
    // The stored settings are the base, so that range, map and dictionary survive the change of
    // list. The entry's values serve only when the file cannot be read.
    core::DbSettings settings = readDbSettings(entry.path).value_or(
        core::DbSettings{entry.flora, entry.allowed, entry.found, entry.map, entry.dict});
    settings.flora = chosen.flora;
    // The entry takes the new name only after the file was written; a failed write leaves both
    // names as they were and ends the open.
    if (!core::writeDbSettings(entry.path, settings)) return false;
    entry.flora = chosen.flora;
    return binding.set(chosen.flora);
}

// Step 2: the species list. The settings file is never erased: a list held by another user
// for a moment, or renamed, must not cost the database its range, map and dictionary.
bool bindSpeciesList(core::DbfEntry &entry, bool readOnly)
{
    SpeciesBinding &binding = speciesBinding();
    if (binding.set(entry.flora)) return true;
    // The two names can stand in for each other. When Floraned replaces Nederlnd the entry in
    // memory takes the new name; the other way round it keeps its own. Neither case writes the
    // settings file.
    if (wholeNameIs(entry.flora, "nederlnd")) {
        if (binding.set("Floraned")) {
            entry.flora = "Floraned";
            return true;
        }
    } else if (wholeNameIs(entry.flora, "floraned")) {
        if (binding.set("Nederlnd")) return true;
    }
    if ((wholeNameIs(entry.flora, "nederlnd") || wholeNameIs(entry.flora, "floraned")) &&
        listExists(binding.lists(), "Floranld"))
        return true;
    core::prompt().alert("Unable to open the associated species list '" + platform::asciiUpper(entry.flora) + "'");
    const core::ACCESS *access = core::OACCESS();
    // Someone who opens read-only or may not edit the database gets just the message, since
    // another choice would have to be written to its settings.
    if (readOnly || !access || !access->AllowEdit(&entry)) return false;
    return askForSpeciesList(entry);
}

std::function<long long(const std::string &)> &freeSpaceProbe()
{
    // An empty function means that the system is asked; freeDiskSpace tests for this before each
    // use.
    static std::function<long long(const std::string &)> probe;
    return probe;
}

bool hasField(const char *alias, std::string_view field)
{
    const xbase::WorkArea *area = core::workspace().find(alias);
    return area && area->fieldIndex(field) >= 0;
}

int fieldCount(const char *alias)
{
    const xbase::WorkArea *area = core::workspace().find(alias);
    return area ? area->table().fieldCount() : 0;
}

// Step 7: one table opened with its tags and checked; a foreign layout (-1) is converted
// and the table opened again. `check` receives the last CHECKSTRUCT result.
struct TableStep {
    const core::DbfEntryPtr &entry;
    bool exclusive;
    bool readOnly;
    bool layers;
    bool inUse = false;

    // Returns true only with the table open under its tags and its layout accepted. `check` is
    // overwritten by each call, so the caller has to use it before opening the next table. After a
    // failure the area may still be open, and _OPENDATABASE closes it.
    bool open(DbTable table, int fixed, int &check)
    {
        const std::string &folder = entry->path;
        const std::vector<core::DictRow> &rows = dictRows(dictFileNr(table));
        const TableOpen tagged{exclusive, readOnly, true, false};
        bool opened = openTable(folder, table, tagged, layers);
        if (!opened) {
            // A foreign layout may lack the fields the tags are built on: look at it without them.
            if (!openTable(folder, table, {exclusive, readOnly, false, false}, layers)) return false;
        }
        check = CHECKSTRUCT(tableAlias(table), rows, fixed);
        // The area is closed for the conversion and opened afresh, because the fields and tags may
        // have changed. The layout is compared again afterwards; a second -1 ends the open without
        // another conversion.
        if (check == -1) {
            closeArea(tableAlias(table));
            bool converted = false;
            core::MSGRUN("Converting database...", {},
                         [&] { converted = CONVERTALIENDBASE(entry, int(table), &inUse); });
            if (!converted) return false;
            opened = openTable(folder, table, tagged, layers);
            if (!opened) return false;
            check = CHECKSTRUCT(tableAlias(table), rows, fixed);
        }
        // A table that opened only without its tags is not kept, even when its layout is right.
        if (!opened) closeArea(tableAlias(table));
        return opened && check > -1;
    }
};

} // namespace

SpeciesBinding &speciesBinding()
{
    static FloraBinding fallback;
    return installedBinding ? *installedBinding : fallback;
}

void setSpeciesBinding(SpeciesBinding *binding)
{
    installedBinding = binding;
}

// With 36 fixed fields and 50 rows, a difference in field 36 gives -1 and one in field 37 gives 2.
// If all rows agree, a table of 50 fields gives 1 and one of 52 gives 3.
int CHECKSTRUCT(const std::string &alias, const std::vector<core::DictRow> &rows, int fixed)
{
    const xbase::WorkArea *area = core::workspace().find(alias);
    if (!area) return -1;
    const xbase::DbfTable &table = area->table();
    const int count = table.fieldCount();
    if (count < int(rows.size())) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!sameField(rows[i], table.field(int(i)))) return int(i) + 1 <= fixed ? -1 : 2;
    // Tested before the dictionary's count, so 0 wins when the dictionary describes just the fixed
    // fields.
    if (count == fixed) return 0;
    if (count == int(rows.size())) return 1;
    return 3;
}

std::vector<core::DictRow> ADJUSTSTRUCT(const std::string &alias, int check, const std::vector<core::DictRow> &rows)
{
    const bool header = platform::equalsNoCase(alias, kHabAlias);
    const int fixed = header ? kHeaderFixed : speciesFixed(speciesBinding().layers());
    // Results 0 and 1 need no look at the table. The smaller of the two counts keeps the range
    // inside the rows when the dictionary has fewer than the fixed fields.
    if (check == 0) return std::vector<core::DictRow>(rows.begin(), rows.begin() + std::min<long>(fixed, long(rows.size())));
    if (check == 1) return rows;
    const xbase::WorkArea *area = core::workspace().find(alias);
    if (!area) return {};
    const xbase::DbfTable &table = area->table();
    const int n = table.fieldCount();
    const int m = std::min(n, int(rows.size()));
    int keep = m;
    // The fixed fields have already been compared by CHECKSTRUCT, so the search starts after them.
    // `k` counts from 1: a first difference at field 41 keeps 40 rows.
    for (int k = fixed + 1; k <= m; ++k)
        if (!sameField(rows[size_t(k - 1)], table.field(k - 1))) {
            keep = k - 1;
            break;
        }
    std::vector<core::DictRow> result(rows.begin(), rows.begin() + keep);
    const xbase::DbStruct structure = table.dbStruct();
    // From the first difference on, each entry is made from the table itself, even if a later
    // field would match the dictionary again. A table of 52 fields with 40 rows kept gets 12 made
    // entries, so entries and fields stay in step.
    for (int k = keep; k < n; ++k)
        result.push_back(header ? EXTENDHABDEF(structure[size_t(k)]) : EXTENDABUDEF(structure[size_t(k)]));
    return result;
}

long long freeDiskSpace(const std::string &folder)
{
    if (freeSpaceProbe()) return freeSpaceProbe()(folder);
    struct statvfs st;
    // A failed call counts as no space, which makes _OPENDATABASE refuse the conversion rather
    // than start it on a guess.
    if (statvfs(folder.c_str(), &st) != 0) return 0;
    // Blocks available to ordinary users times the fragment size: 1000 blocks of 4096 give
    // 4,096,000 bytes. The casts make the product a long long.
    return (long long)st.f_bavail * (long long)st.f_frsize;
}

void setFreeDiskSpace(std::function<long long(const std::string &folder)> probe)
{
    freeSpaceProbe() = std::move(probe);
}

bool QMNVERSION()
{
    const xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!hab) return false;
    for (const char *field : {"FGR", "BEGR_TYPE", "BEHEER1", "BEHEER2", "PQ_NR", "STARTJAAR"})
        if (hab->fieldIndex(field) < 0) return false;
    return true;
}

bool CLOSEDATABASE(bool keepSelection)
{
    // The provenance table goes first, then the relevé tables. Callers that are about to reopen
    // pass keepSelection so that the choice of databases outlives the close.
    if (TADMIN *admin = oAdmin()) admin->Close();
    closeReleveTables();
    forgetRemarks();
    if (!keepSelection)
        if (core::GLOBAL *global = core::OGLOBAL()) global->aDbfSels.clear();
    return true;
}

bool _OPENDATABASE(const core::DbfEntryPtr &entry, bool exclusive, std::optional<bool> readOnlyArg)
{
    if (!entry) return false;
    core::GLOBAL *global = core::OGLOBAL();
    const core::ACCESS *access = core::OACCESS();
    const bool manager = access && access->nLevel == 0;
    // Without an explicit argument only a user known to have edit rights opens for writing; with
    // no access object the open is read-only. The manager (level 0) overrides even an explicit
    // read-only argument.
    bool readOnly = readOnlyArg ? *readOnlyArg : !(access && access->AllowEdit(entry.get()));
    if (manager) readOnly = false;
    const std::string folder = entry->path;
    const std::string upperName = platform::asciiUpper(entry->name);

    // A swap a crash cut short is finished or undone before anything reads the tables.
    recoverDatabaseSwaps(folder);
    CLOSEDATABASE(true);
    // The list has to be bound before any table is opened: whether it has layers is passed to each
    // openTable call and sets the number of fixed species fields.
    if (!bindSpeciesList(*entry, readOnly)) return false;
    if (global) global->SetDict(entry->dict);
    const bool layers = speciesBinding().layers();

    // The probe: the layout of the header and species tables, without their tags.
    const TableOpen probe{exclusive, readOnly, false, true};
    bool failed = false;
    bool inUse = false;
    // A conversion that was refused or failed ends the open: the foreign-layout conversion of
    // step 7 must not take over a table whose own conversion did not run.
    bool stop = false;
    int check = 0;
    const bool species = openTable(folder, DbTable::Species, probe, layers);
    // Too few header fields give check -1, which still lets the foreign-layout conversion try
    // below. A header that cannot be opened leaves check at 0 with `failed` set, and that ends the
    // open.
    if (openTable(folder, DbTable::Header, probe, layers)) {
        check = CHECKSTRUCT(kHabAlias, dictRows(2), kHeaderFixed);
        if (fieldCount(kHabAlias) < kHeaderFixed) {
            check = -1;
            failed = true;
        }
        closeArea(kHabAlias);
    } else {
        failed = true;
    }
    // Read while the species table is still open. The field marks the layout that CONVERTDBASE
    // handles, and the areas are closed before any conversion starts.
    const bool oldestLayout = species && hasField(kAbuAlias, "COVER_PERC");
    closeArea(kAbuAlias);
    const std::string meterText = "Converting database " + upperName + "...";
    if (!failed && check == 2) {
        bool converted = false;
        core::MYMSGMETER([&](core::Progress &meter) { converted = CONVERTQMN(folder, meter, &inUse); },
                         "Processing...", meterText);
        // Only a table in use ends the open here. After another failure opening goes on, and the
        // steps below compare the layout again.
        if (!converted && inUse) failed = stop = true;
    }
    if (!failed && oldestLayout) {
        // Room for the larger of the two tables is required: with 3 MB and 2 MB, 3 MB must be
        // free. This is tested before the conversion touches anything.
        const long long needed = std::max(core::FILESIZE(dbFile(folder, kSpeciesTable)),
                                          core::FILESIZE(dbFile(folder, kHeaderTable)));
        if (needed > freeDiskSpace(folder)) {
            core::prompt().alert("There is not enough diskspace to convert the database " + upperName);
            failed = stop = true;
        } else {
            bool converted = false;
            core::MYMSGMETER([&](core::Progress &meter) { converted = CONVERTDBASE(folder, meter, &inUse); },
                             "Processing...", meterText);
            // Going on would point the relevés at the wrong species.
            if (!converted) {
                if (!inUse) core::prompt().alert("Unable to convert database " + upperName);
                failed = stop = true;
            }
        }
    }

    bool opened = false;
    // A failed probe may still go on when the header's layout was the reason (-1), since TableStep
    // can convert it; `stop` rules that out after a refused or failed conversion.
    if (!failed || (check == -1 && !stop)) {
        TableStep step{entry, exclusive, readOnly, layers};
        opened = step.open(DbTable::Header, kHeaderFixed, check);
        // Has to run before the species step, which overwrites `check`. The remarks table gets no
        // such entries.
        if (opened && global) global->aDictHab = ADJUSTSTRUCT(kHabAlias, check, dictRows(2));
        if (opened) {
            opened = step.open(DbTable::Species, speciesFixed(layers), check);
            if (opened && global) global->aDictAbu = ADJUSTSTRUCT(kAbuAlias, check, dictRows(3));
        }
        if (opened) opened = step.open(DbTable::Remarks, kRemarksFixed, check);
        // Carries a conversion blocked by another user out of the step, so that the message about
        // a changed structure is not shown for it.
        inUse = inUse || step.inUse;
    }
    // Tables opened before the failing one are closed again. The message appears only for a
    // rejected layout that no earlier conversion problem explains.
    if (!opened) {
        closeReleveTables();
        if (check == -1 && !inUse && !stop) core::prompt().alert("Database structure has been changed");
        return false;
    }
    // The folder is set and the provenance table opened only once all three relevé tables are
    // open, so a failed open never gets this far. The header table is left as the selected area.
    if (global) global->SetFolder(*entry);
    if (TADMIN *admin = oAdmin()) admin->Open(entry, !exclusive, manager ? false : readOnly);
    core::workspace().select(kHabAlias);
    return true;
}

void installDatabaseRoutines()
{
    // Static because the core is handed its address and calls it long after this function has
    // returned.
    static DatabaseRoutines routines;
    core::installDatabasePort(&routines);
    core::installQmnVersion(QMNVERSION);
    installRestoreRecovery();
}

} // namespace database
