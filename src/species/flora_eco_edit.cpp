// The editor of the ecological database: creating and holding the table, storing values,
// adding and deleting columns (a new table built beside the old one and swapped in), the
// search through the species picker, and the synchronisation with the species list.
#include "species/flora.h"
#include "species/flora_eco.h"

#include "core/arrayfile.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace species
{

namespace
{

namespace fs = std::filesystem;

// Edits the ecological database in place, with its table held open under kEcoAlias. EcoEdit
// creates the table if needed, checks its first field, opens it with its tags under a file lock
// and hands over to the dialogs, which work through the other methods. A column change goes from
// EcoModiStr to rebuildEcoTable, which fills a temporary table through EcoCopy and swaps it in;
// the work area is closed on the way, so EcoModiStr must open it again. Failures inside
// core::MYHANDLER come back as an optional error, which the methods test instead of catching
// exceptions.
constexpr const char *kUnableToOpen = "Unable to open the ecological database";

bool sameName(std::string_view a, std::string_view b)
{
    return platform::asciiUpper(platform::trimBlanks(a)) == platform::asciiUpper(platform::trimBlanks(b));
}

// The value an edited text stands for in a field of this type.
xbase::Value typedValue(const xbase::FieldInfo &field, const std::string &text)
{
    switch (field.type) {
    case 'N':
    case 'F':
        // The field's own width and decimals go with the number, so the value is formed for the
        // column it will be stored in.
        return xbase::Value::number(xbase::Val(text).value, field.width, field.decimals);
    case 'L': {
        const std::string t = platform::asciiUpper(platform::trimBlanks(text));
        // Text outside this list, including an empty cell, counts as false. Case and surrounding
        // blanks do not matter, so " yes " is true.
        return xbase::Value::logical(t == "T" || t == "Y" || t == ".T." || t == "YES" || t == "TRUE");
    }
    case 'D':
        return xbase::Value::date(xbase::CToD(text));
    case 'M':
        return xbase::Value::memo(text);
    default:
        return xbase::Value::character(text);
    }
}

// Keeps the table a structure change replaces as ecodbase.old: a second name for the same
// file, so the swap that follows moves nothing twice. A copy where links are refused.
void keepOldTable(const std::string &table, const std::string &old)
{
    std::error_code ignored;
    // link() fails when the new name already exists, so the ecodbase.old of an earlier change has
    // to go first.
    fs::remove(old, ignored);
    if (::link(table.c_str(), old.c_str()) != 0) fs::copy_file(table, old, ignored);
}

void eraseTable(const std::string &folder, const std::string &base)
{
    std::error_code ignored;
    // Memo and index files are removed along with the table, so a new table of the same base name
    // cannot meet leftovers. Those not found are skipped.
    for (const char *ext : {".dbf", ".fpt", ".cdx"})
        if (const auto file = platform::findFile(folder, base + ext)) fs::remove(*file, ignored);
}

} // namespace

bool FLORA::openEcoForEditing(const std::optional<std::string> &keyField)
{
    if (!openEcoTable(true, false, "species_nr", keyField)) {
        core::prompt().alert(kUnableToOpen);
        return false;
    }
    if (!core::NETLOCK(core::workspace().area(kEcoAlias), core::kLockFile)) {
        core::prompt().alert("Unable to lock the ecological database");
        // The table is open at this point; closing it means that a false result never leaves an
        // unlocked work area behind.
        core::workspace().close(kEcoAlias);
        return false;
    }
    return true;
}

bool FLORA::EcoEdit()
{
    xbase::Workspace &ws = core::workspace();
    // Set again by EcoModiStr when a rebuild succeeds, and returned at the end as the result of
    // the whole session.
    ecoStructureChanged_ = false;
    const std::string folder = cPath();
    ws.close(kEcoAlias);
    // No extension here: rebuildEcoTable opens the table again through this same member.
    cEcoFile = folder + "ecodbase";
    cEcoAlias = kEcoAlias;
    const auto fail = [&](const char *message) {
        if (message) core::prompt().alert(message);
        EcoClose();
        return false;
    };
    if (folder.empty()) return fail(kUnableToOpen);

    bool isNew = false;
    if (!platform::findFile(folder, "ecodbase.dbf")) {
        // True only when creation raised no error. A failed creation is not reported here; the
        // open that follows then fails and gives the message.
        isNew = !core::MYHANDLER([&] {
                     xbase::DbfTable::create(folder + "ecodbase.dbf", {{"SPECIES_NR", 'N', 5, 0}});
                 }).has_value();
    }
    // This first opening serves only to read the structure. The key field must be checked against
    // it before the tags can be named, so the table is closed and opened a second time with them.
    if (!core::_OPENDBASE(cEcoFile, kEcoAlias, true, true, false)) return fail(kUnableToOpen);
    const xbase::DbStruct structure = tableStructure(ws.area(kEcoAlias).table());
    ws.close(kEcoAlias);
    // The species_nr tag applies str() to this field and Synchronize writes numbers into it, so a
    // table that starts with anything else is turned away.
    if (structure.empty() || !sameName(structure.front().name, "SPECIES_NR") || structure.front().type != 'N')
        return fail("Sorry, but you can NOT modify this ecological database within Plotwise");

    // Both tags, so the key tag never outlives a change of the configured key field.
    const std::optional<std::string> settings = platform::findFile(folder, "ecodbase.set");
    const xbase::Value saved = settings ? core::CDARESTORE(*settings) : xbase::Value();
    const std::optional<std::string> keyField =
        saved.isArray() ? ecoKeyField(saved.arr(), structure) : std::optional<std::string>();
    // openEcoForEditing has already shown its own message, so fail gets none and only closes.
    if (!openEcoForEditing(keyField)) return fail(nullptr);

    if (xbase::WorkArea *list = area(); list && list->orderCount() > 0) list->setOrder(size_t{1});
    // A new table has no records yet, so it is filled from the species list before the editor
    // opens. There is no browse at this stage, hence the null pointer.
    if (isNew)
        core::prompt().meter("Processing...", "Preparing ecological database...",
                             [&](core::Progress &meter) { Synchronize(nullptr, meter); });
    if (EcoDialogs *dialogs = ecoDialogs()) dialogs->edit(*this);

    // Reopening reports settings that no longer fit the table.
    EcoClose();
    EcoOpen();
    EcoClose();
    return ecoStructureChanged_;
}

void FLORA::SaveEcoValue(const std::string &cField, const std::string &cValue, uint32_t nRecord)
{
    xbase::WorkArea *eco = core::workspace().find(kEcoAlias);
    if (!eco) return;
    const int index = eco->table().fieldIndex(cField);
    if (index < 0) return;
    eco->goTo(nRecord);
    // After goTo, eof() means that the record number does not exist, and the value is dropped
    // without a message.
    if (eco->eof() || !core::NETLOCK(*eco, core::kLockFile)) return;
    const std::optional<xbase::Error> error = core::MYHANDLER([&] {
        eco->replace(index, typedValue(eco->table().field(index), cValue));
        eco->unlock();
    });
    if (error) {
        // The error may have struck before the unlock above was reached, so the lock is released
        // here too. This has its own handler, so that a second error cannot hide the first.
        core::MYHANDLER([&] { eco->unlock(); });
        core::prompt().alert(error->what());
        return;
    }
    lEcoChanged = true;
}

bool FLORA::EcoAddColumn(xbase::DbStruct &structure)
{
    EcoDialogs *dialogs = ecoDialogs();
    const std::optional<xbase::FieldDef> column = dialogs ? dialogs->addColumn(*this, structure) : std::nullopt;
    if (!column) return false;
    // The dialog supplies name and width only; an added column is always character. Just the array
    // grows here, and at its end, where EcoModiStr looks for the new name. The table on disk
    // changes in rebuildEcoTable.
    structure.push_back({column->name, 'C', column->width, 0});
    return true;
}

bool FLORA::EcoModiStr(EcoBrowse *browse, std::optional<int> nColumn)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *eco = ws.find(kEcoAlias);
    if (!eco) return false;
    xbase::DbStruct structure = tableStructure(eco->table());
    std::string removed, added;
    // A column number means deletion, no number means addition. Both branches only prepare the
    // wanted structure and can still back out with the table untouched.
    if (nColumn) {
        const std::string field = browse ? browse->columnField(*nColumn) : std::string();
        auto it = std::find_if(structure.begin(), structure.end(),
                               [&](const xbase::FieldDef &f) { return sameName(f.name, field); });
        // Besides the first two browse columns, this refuses a column that matches no field, as
        // happens without a browse, and the first field wherever it is shown, because the
        // species_nr tag depends on it.
        if (*nColumn <= 2 || it == structure.end() || it == structure.begin()) {
            core::prompt().alert("You can not delete column " + std::to_string(*nColumn));
            return false;
        }
        if (!core::prompt().yesNo("Do you really want to delete column " + it->name + "?")) return false;
        // The name is copied before erase() invalidates the iterator; the browse needs it after
        // the rebuild.
        removed = it->name;
        structure.erase(it);
    } else {
        if (!EcoAddColumn(structure)) return false;
        added = structure.back().name;
    }

    if (browse) browse->enableControls(false);
    // The rebuild closes kEcoAlias, so the eco pointer from above must not be used after this
    // call.
    const bool rebuilt = rebuildEcoTable(structure);
    ecoStructureChanged_ = ecoStructureChanged_ || rebuilt;

    // The editor's hold again, on the new table's tags.
    const std::optional<std::string> settings = platform::findFile(cPath(), "ecodbase.set");
    const xbase::Value saved = settings ? core::CDARESTORE(*settings) : xbase::Value();
    xbase::DbStruct now = structure;
    // After a failed rebuild the wanted structure may describe a table that never came into being,
    // so the fields are read from the file on disk.
    if (!rebuilt) {
        if (const auto table = platform::findFile(cPath(), "ecodbase.dbf"))
            core::MYHANDLER([&] { now = tableStructure(*xbase::DbfTable::open(*table, {true, true})); });
    }
    // The key is looked up in the present fields, not just in the settings. If the key column was
    // deleted, its row may still be flagged in the settings, but ecoKeyField finds no such field
    // and only the species_nr tag is asked for.
    openEcoForEditing(saved.isArray() ? ecoKeyField(saved.arr(), now) : std::nullopt);

    if (browse) {
        // The browse changes its columns only if the table did; the reset and the controls follow
        // in either case, so a failed change does not leave it disabled.
        if (rebuilt && !removed.empty()) browse->columnRemoved(removed);
        if (rebuilt && !added.empty()) browse->columnAdded(added);
        browse->reset();
        browse->enableControls(true);
    }
    return rebuilt;
}

// The existing table is not replaced until the swap, so a failure before that costs only the
// temporary files. On return the work area is closed, whatever the result.
bool FLORA::rebuildEcoTable(const xbase::DbStruct &structure)
{
    xbase::Workspace &ws = core::workspace();
    const std::string folder = cPath();
    ws.close(kEcoAlias);
    if (!core::_OPENDBASE(cEcoFile, kEcoAlias, true, false, true)) {
        core::prompt().alert("Unable to open the ecological database in exclusive mode");
        return false;
    }
    // The path is taken while the table is open, because the work area is closed before the swap
    // needs it.
    const std::string table = ws.area(kEcoAlias).table().path();
    eraseTable(folder, "temp");
    const std::string temp = folder + "temp.dbf";
    const bool created = !core::MYHANDLER([&] { xbase::DbfTable::create(temp, structure); }).has_value();
    if (!created || !core::_OPENDBASE(temp, "tmp", true, false, false)) {
        core::prompt().alert("Unable to open the temp file");
        ws.close(kEcoAlias);
        eraseTable(folder, "temp");
        return false;
    }
    bool copied = false;
    core::prompt().meter("Processing...", "Modifying ecological database...",
                         [&](core::Progress &meter) { copied = EcoCopy(meter); });
    // Both tables are closed before their files are linked, moved or erased.
    ws.close("tmp");
    ws.close(kEcoAlias);
    if (!copied) {
        eraseTable(folder, "temp");
        return false;
    }
    // This must come before the swap: afterwards the same path would name the new table, and
    // ecodbase.old would hold that instead.
    keepOldTable(table, platform::resolveFile(folder, "ecodbase.old"));
    if (!core::swapTables(table, temp)) {
        eraseTable(folder, "temp");
        return false;
    }
    return true;
}

bool FLORA::EcoCopy(core::Progress &progress)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *source = ws.find(kEcoAlias);
    xbase::WorkArea *target = ws.find("tmp");
    if (!source || !target) return false;
    bool done = false;
    const std::optional<xbase::Error> error = core::MYHANDLER([&] {
        // Fields by name: positions move when a column goes.
        std::vector<std::pair<int, int>> pairs;
        // Deleting A from SPECIES_NR, A, B gives the pairs (0,0) and (2,1). An added column has no
        // source field and gets no pair, so it keeps the blank that appendBlank gave it.
        for (int i = 0; i < target->table().fieldCount(); ++i) {
            const int from = source->table().fieldIndex(target->table().field(i).name);
            if (from >= 0) pairs.emplace_back(from, i);
        }
        progress.setTotal(source->recCount());
        long long copied = 0;
        for (source->goTop(); !source->eof(); source->skip()) {
            // Cancelling leaves done false without raising an error, so no message appears and
            // rebuildEcoTable discards the partial copy.
            if (progress.cancelled()) return;
            target->appendBlank();
            for (const auto &[from, to] : pairs)
                target->replace(to, source->fieldValue(from));
            progress.set(++copied);
        }
        target->commit();
        // Set only after the commit, so a true result means that every record was copied and
        // written.
        done = true;
    });
    if (error) core::prompt().alert(error->what());
    return done;
}

void FLORA::EcoSearch(EcoBrowse *browse)
{
    xbase::WorkArea *eco = core::workspace().find(kEcoAlias);
    if (!eco) return;
    const uint32_t remembered = eco->recNo();
    std::optional<int> chosen;
    {
        // Layers are switched off while the picker is up, and come back however it ends.
        auto list = lists_.find(platform::asciiUpper(cAlias));
        const bool layers = list != lists_.end() && list->second.lIsLayer;
        struct Restore {
            std::map<std::string, ListFlags, std::less<>> &lists;
            std::string key;
            bool layers;
            ~Restore()
            {
                // The entry is looked up by key again, since an iterator kept from before could be
                // stale if the map changed while the picker was open. If the entry is gone,
                // nothing is restored.
                if (auto it = lists.find(key); it != lists.end()) it->second.lIsLayer = layers;
            }
        } restore{lists_, platform::asciiUpper(cAlias), layers};
        if (list != lists_.end()) list->second.lIsLayer = false;
        if (EcoDialogs *dialogs = ecoDialogs()) chosen = dialogs->pickSpecies(*this);
    }
    if (chosen) {
        // A number that is not in the table is turned into an error, so it takes the same path as
        // a real failure: back to the remembered record.
        const bool found = !core::MYHANDLER([&] {
                               eco->setOrder("species_nr");
                               // The tag's key is text of width 5, so the number is given the same
                               // form: 42 is sought as three blanks and 42.
                               if (!eco->seek(xbase::Value::character(xbase::Str(*chosen, 5, 0))))
                                   throw xbase::Error(xbase::ErrorKind::NotFound, "species");
                           }).has_value();
        if (!found) eco->goTo(remembered);
    }
    if (browse) browse->showCurrent();
}

// Only adds records: numbers of the ecological table that the species list lacks are left alone.
void FLORA::Synchronize(EcoBrowse *browse, core::Progress &progress)
{
    if (browse) browse->enableControls(false);
    xbase::WorkArea *eco = core::workspace().find(kEcoAlias);
    xbase::WorkArea *list = area();
    if (eco && list) {
        const uint32_t listRecord = list->recNo();
        const std::optional<xbase::Error> error = core::MYHANDLER([&] {
            eco->setOrder("species_nr");
            const xbase::DbfTable &names = list->table();
            const int number = names.fieldIndex("SPECIES_NR");
            const int valid = names.fieldIndex("VALID_NR");
            const int synonym = names.fieldIndex("SYNONYM");
            // Without a species number field there is nothing to compare; the return leaves only
            // the lambda, so positions and controls are still restored below.
            if (number < 0) return;
            progress.setTotal(static_cast<long long>(list->keyCount()));
            long long position = 0;
            for (list->goTop(); !list->eof(); list->skip()) {
                progress.set(++position);
                if (synonym >= 0) {
                    const xbase::Value flag = list->fieldValue(synonym);
                    // Synonyms get no record of their own. The progress was advanced before this
                    // test, so skipped entries count too.
                    if (flag.isLogical() && flag.logical()) continue;
                }
                // Where the list has a VALID_NR field, its number is used instead of the entry's
                // own: an entry 17 with VALID_NR 12 looks for and adds 12.
                const xbase::Value nr = list->fieldValue(valid >= 0 ? valid : number);
                const int accepted = nr.isNumber() ? static_cast<int>(nr.num()) : 0;
                if (eco->seek(xbase::Value::character(xbase::Str(accepted, 5, 0)))) continue;
                eco->appendBlank();
                eco->replace("SPECIES_NR", xbase::Value::number(accepted, 5, 0));
            }
            eco->commit();
        });
        if (error) core::prompt().alert(error->what());
        // Runs after a failure as well, and puts the species list back on its earlier record,
        // since the loop moved it.
        core::MYHANDLER([&] {
            eco->goTop();
            list->goTo(listRecord);
        });
    }
    if (browse) browse->enableControls(true);
}

} // namespace species
