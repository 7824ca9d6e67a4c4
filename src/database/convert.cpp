// CONVERTQMN, CONVERTALIENDBASE and CONVERTDBASE: older and foreign layouts rebuilt in the
// dictionary's layout beside the old tables and swapped in whole.
#include "database/convert.h"

#include "core/errors.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/table_swap.h"
#include "database/beside_copy.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace database
{

namespace
{

using xbase::Value;

// Rebuilds old or foreign tables in a new layout and replaces the originals only when the whole
// copy is ready. The three commands share one path: openAlone holds the old table, createWork
// makes an empty work table from a structure put together by the command, RecordCopy carries the
// records over, and swapIn exchanges the files while the old tables are still held. What differs
// between them is the structure and the functions given to RecordCopy. Values that do not fit are
// logged with their releve number, and a cancelled copy or failed swap erases the work tables.
bool textKind(char type)
{
    return type == 'C' || type == 'M';
}
bool numberKind(char type)
{
    return type == 'N' || type == 'F';
}

// Writes a value the conversion could not store into the message log.
void logSkipped(long releve, const std::string &field, const std::string &value, const std::string &reason)
{
    core::ERRORS *log = core::OERRORS();
    if (!log) return;
    if (!log->lOpen) log->Open();
    log->Write(xbase::Str(double(releve), 6),
               field + " = '" + std::string(platform::trimBlanks(value)) + "': " + reason);
}

// Opens a table of the folder alone; another user's open refuses (the message is shown once
// per conversion by the caller through `inUse`).
std::unique_ptr<xbase::DbfTable> openAlone(const std::string &path, bool &inUse)
{
    std::unique_ptr<xbase::DbfTable> table;
    // An error leaves the result null. Only share and lock conflicts set `inUse`, so a missing or
    // damaged table fails without the message that it is in use.
    const auto error = core::MYHANDLER([&] { table = xbase::DbfTable::open(path, {false, false}); });
    if (error && (error->kind() == xbase::ErrorKind::ShareConflict || error->kind() == xbase::ErrorKind::LockConflict))
        inUse = true;
    return table;
}

void refuseInUse(bool *inUse)
{
    core::prompt().alert(kInUseMessage);
    if (inUse) *inUse = true;
}

// Erases a work table that will not be swapped in, with its memo and index files.
void eraseWorkTable(const std::string &path)
{
    std::error_code ec;
    // The path must end in a four-character extension: "/data/x.dbf" becomes "/data/x", to which
    // each extension is added.
    const std::string base = path.substr(0, path.size() - 4);
    for (const char *ext : {".dbf", ".fpt", ".cdx"})
        std::filesystem::remove(base + ext, ec);
}

// Copies the visible records of `source` into `target` field by field by name. `targetOf`
// names the target field of a source field (-1: none); `adjust` may rewrite a value before it
// is stored (return false to leave the target field empty). Values that cannot be stored are
// logged and skipped. False when the meter reports Cancel.
struct RecordCopy {
    // The tables and the meter are held by reference and must outlive the copy. Callers initialise
    // this struct by position, so the order of the first four members matters.
    xbase::DbfTable &source;
    xbase::DbfTable &target;
    core::Progress &meter;
    std::function<int(int sourceField)> targetOf;
    std::function<bool(long releve, const std::string &field, Value &value)> adjust = {};
    // Called after a record's fields were copied, to fill fields the names do not cover.
    std::function<void(long releve)> complete = {};

    // On Cancel the target keeps the records copied so far, so the caller must erase it and not
    // swap it in.
    bool run()
    {
        const int releveField = source.fieldIndex("RELEVE_NR");
        // The target of each field is looked up once here, not again for every record.
        std::vector<int> targets(size_t(source.fieldCount()));
        for (int i = 0; i < source.fieldCount(); ++i)
            targets[size_t(i)] = targetOf(i);
        const uint32_t count = source.recCount();
        meter.setTotal(count);
        // The meter moves about as often as the square root of the count: 10000 records give a
        // step of 100 and 100 updates. The lower bound of 1 keeps the modulo below from dividing
        // by zero on small tables.
        const uint32_t step = std::max<uint32_t>(1, uint32_t(std::sqrt(double(count))));
        for (uint32_t r = 1; r <= count; ++r) {
            if (r % step == 0) {
                meter.set(r);
                if (meter.cancelled()) return false;
            }
            source.go(r);
            // Deleted records are left behind, so record numbers in the target can differ from
            // those in the source.
            if (source.deleted()) continue;
            // The number serves the log and the callbacks; it is 0 when the table has no
            // RELEVE_NR.
            const long releve = releveField >= 0 ? long(source.number(releveField)) : 0;
            // The record starts out blank, so a field that is skipped or refused below simply
            // stays empty.
            target.appendBlank();
            for (int i = 0; i < source.fieldCount(); ++i)
                if (targets[size_t(i)] >= 0) copyField(i, targets[size_t(i)], releve);
            // Runs last, so it can overwrite copied fields, and the source still stands on the
            // same record.
            if (complete) complete(releve);
        }
        meter.set(count);
        target.commit();
        return true;
    }

    // Carries one value through reading, adjusting, change of type and storing. A failure ends
    // this field only; the record and the run go on.
    void copyField(int from, int to, long releve)
    {
        const xbase::FieldInfo &sf = source.field(from);
        const xbase::FieldInfo &tf = target.field(to);
        Value value;
        try {
            value = source.get(from);
        } catch (const xbase::Error &e) {
            // The value could not be decoded, so the log gets the raw bytes of the field.
            logSkipped(releve, sf.name, std::string(source.raw(from)), e.what());
            return;
        }
        // An empty source value leaves the new field empty.
        if (value.isString() && platform::trimBlanks(value.str()).empty() && !adjust) return;
        if (adjust && !adjust(releve, sf.name, value)) return;
        // `adjust` is also given empty texts and may return one, so emptiness is tested again
        // after it.
        if (value.isString() && platform::trimBlanks(value.str()).empty()) return;
        // Taken before the change of type, so the log shows the value as the source had it.
        const std::string shown = xbase::cValToChar(value);
        const bool sourceText = value.isString();
        // Text and non-text must agree on both sides. The text "12.5" going to a numeric field
        // becomes the number 12.5, and the number 7 going to a character field becomes "7" without
        // padding.
        if (textKind(tf.type) != sourceText || (numberKind(tf.type) && !value.isNumber())) {
            if (sourceText)
                value = Value::number(xbase::Val(value.str()).value);
            else
                value = Value::character(std::string(platform::trimBlanks(xbase::cValToChar(value))));
        }
        if (tf.type == 'C' && value.isString()) {
            // Trailing blanks do not count: "ab" followed by spaces fits a field two wide and is
            // not logged.
            const std::string_view text = platform::rtrimBlanks(value.str());
            if (text.size() > size_t(tf.width)) logSkipped(releve, sf.name, shown, "cut to " + std::to_string(tf.width) + " characters in " + tf.name);
        }
        try {
            target.put(to, value);
        } catch (const xbase::Error &e) {
            logSkipped(releve, sf.name, shown, std::string("not stored in ") + tf.name + ": " + e.what());
        }
    }
};

// Target field of the same name.
std::function<int(int)> byName(const xbase::DbfTable &source, const xbase::DbfTable &target)
{
    // The function returned refers to both tables and must not outlive them. A name the target
    // lacks gives -1, which leaves that field out.
    return [&](int i) { return target.fieldIndex(source.field(i).name); };
}

bool inStructure(const xbase::DbStruct &structure, std::string_view name)
{
    // Names are compared without case, so a field that differs only in case is not added to a
    // structure twice.
    return std::any_of(structure.begin(), structure.end(),
                       [&](const xbase::FieldDef &f) { return platform::equalsNoCase(f.name, name); });
}

std::string dashesAsUnderscores(std::string name)
{
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The text is one number as Val reads it whole: digits, one point, a sign in front.
bool plainNumber(std::string_view text)
{
    // "-12.5" passes; "12 m", "1.2.3", a lone "." and an empty text do not. The asterisks that STR
    // gives for a number too wide for its field fail too, which is how the callers notice an
    // overflow.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    bool digit = false, point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

// The oldest layout's header values: the exposition in degrees becomes tens of degrees, the
// altitude four digits. Whatever does not come through as it stood goes into the log, and
// an exposition that rounds to no direction is left empty.
bool oldestHeaderValue(long releve, const std::string &field, Value &value)
{
    // Serves as `adjust` for the header copy. Values that are not text, and fields other than the
    // two below, pass unchanged.
    if (!value.isString()) return true;
    const std::string text(platform::trimBlanks(value.str()));
    if (text.empty()) return true;
    const double number = xbase::Val(text).value;
    if (field == "EXPOSITION") {
        // "230" becomes 23 and nothing is logged. "234" also becomes 23, but 23 * 10 is not 234,
        // so the loss is logged. "4" rounds to 0 and the field is left empty.
        const double tens = xbase::roundDecimal(number / 10, 0);
        if (tens <= 0) {
            logSkipped(releve, field, text, "no exposition of 10 degrees or more, left empty");
            return false;
        }
        value = Value::character(xbase::Str(tens, 3));
        const std::string stored(platform::trimBlanks(value.str()));
        // Logged when the old text was more than a plain number, when rounding changed it, or when
        // the new text is not readable as a number.
        if (!plainNumber(text) || tens * 10 != number || !plainNumber(stored))
            logSkipped(releve, field, text, "stored as " + stored + " tens of degrees");
    } else if (field == "ALTITUDE") {
        // Four wide without decimals: "850" comes through unchanged, while "12.5" loses its
        // fraction and is logged.
        value = Value::character(xbase::Str(number, 4, 0));
        const std::string stored(platform::trimBlanks(value.str()));
        if (!plainNumber(text) || xbase::Val(stored).value != number || !plainNumber(stored))
            logSkipped(releve, field, text, "stored as " + stored);
    }
    return true;
}

// Creates the work table and opens it alone; null (with the work files erased) on failure.
std::unique_ptr<xbase::DbfTable> createWork(const std::string &path, const xbase::DbStruct &structure)
{
    // Clears the leftovers of an earlier run, memo and index included, before the new table is
    // created.
    eraseWorkTable(path);
    std::unique_ptr<xbase::DbfTable> table;
    if (core::MYHANDLER([&] {
            xbase::DbfTable::create(path, structure);
            table = xbase::DbfTable::open(path, {false, false});
        })) {
        // The table may have been created and only the open have failed, so its files are erased
        // here too.
        eraseWorkTable(path);
        return nullptr;
    }
    return table;
}

// Closes the new tables and moves them in while the old ones stay held alone, as they were
// while they were read, so nobody changes them between the copy and the swap; the work
// tables go when that fails.
bool swapIn(std::vector<std::unique_ptr<xbase::DbfTable>> old,
            std::vector<std::unique_ptr<xbase::DbfTable>> built, std::vector<core::TableSwap> swaps)
{
    const auto closeAll = [](std::vector<std::unique_ptr<xbase::DbfTable>> &tables) {
        // A failing close is reported as false and not thrown, and the handles are dropped either
        // way.
        const bool closed = !core::MYHANDLER([&] {
            for (auto &table : tables)
                table->close();
        });
        tables.clear();
        return closed;
    };
    // Tells the swap that the old tables are held by our own exclusive opens.
    for (core::TableSwap &swap : swaps)
        swap.held = true;
    // The new tables are closed first, and a failure there skips the swap. The old ones are
    // released only afterwards, whatever the outcome.
    const bool swapped = closeAll(built) && core::swapTables(swaps);
    closeAll(old);
    if (swapped) return true;
    for (const core::TableSwap &swap : swaps)
        eraseWorkTable(swap.replacement);
    return false;
}

} // namespace

bool recoverDatabaseSwaps(const std::string &folder)
{
    // Recovery must come first: eraseStaleBesideWork does nothing while a journal is waiting, and
    // work files that a journal needs must not be erased before it is dealt with.
    const bool recovered = core::recoverTableSwaps(folder);
    eraseStaleBesideWork(folder);
    return recovered;
}

bool CONVERTQMN(const std::string &folder, core::Progress &meter, bool *inUse)
{
    const std::string path = dbFile(folder, kHeaderTable);
    bool busy = false;
    auto old = openAlone(path, busy);
    if (!old) {
        if (busy) refuseInUse(inUse);
        return false;
    }
    xbase::DbStruct structure = structureOf(dictRows(2));
    const xbase::DbStruct fields = old->dbStruct();
    // Fields after the fixed ones are carried over behind the dictionary's own. PRO_WAARN gets no
    // field of its own because its values go into AUTHOR.
    for (size_t i = kHeaderFixed; i < fields.size(); ++i)
        if (!inStructure(structure, fields[i].name) && !platform::equalsNoCase(fields[i].name, "PRO_WAARN"))
            structure.push_back(fields[i]);
    const std::string work = dbFile(folder, kWorkHeader);
    auto converted = createWork(work, structure);
    if (!converted) return false;
    const int author = converted->fieldIndex("AUTHOR");
    RecordCopy copy{*old, *converted, meter, [&](int i) {
                        const std::string &name = old->field(i).name;
                        // Old fields with no counterpart in the new structure get -1 and are not
                        // copied.
                        return name == "PRO_WAARN" ? author : converted->fieldIndex(name);
                    }};
    if (!copy.run()) {
        // The work table is closed before its files are erased; the old table is still held and
        // has not been changed.
        converted.reset();
        eraseWorkTable(work);
        return false;
    }
    std::vector<std::unique_ptr<xbase::DbfTable>> held, built;
    held.push_back(std::move(old));
    built.push_back(std::move(converted));
    return swapIn(std::move(held), std::move(built), {{path, work}});
}

bool CONVERTALIENDBASE(const core::DbfEntryPtr &entry, int table, bool *inUse)
{
    // The number is cast to DbTable below, so only 1 to 3 may pass.
    if (!entry || table < 1 || table > 3) return false;
    const DbTable which = DbTable(table);
    const std::string folder = entry->path;
    const std::string path = dbFile(folder, tableFile(which));
    const bool layers = speciesBinding().layers();
    const int fixed = which == DbTable::Header ? kHeaderFixed
                      : which == DbTable::Species ? speciesFixed(layers)
                                                  : kRemarksFixed;
    const std::vector<core::DictRow> &rows = dictRows(dictFileNr(which));
    xbase::Workspace &ws = core::workspace();
    // Our own open of this table in the workspace would stand in the way of opening it alone.
    if (ws.find(tableAlias(which))) ws.close(tableAlias(which));

    bool busy = false;
    auto old = openAlone(path, busy);
    if (!old) {
        if (busy) refuseInUse(inUse);
        return false;
    }
    // The check on the table held alone: only a foreign layout is converted.
    {
        bool foreign = false;
        const xbase::DbStruct fields = old->dbStruct();
        if (fields.size() < rows.size()) {
            foreign = true;
        } else {
            // Only the fixed fields are compared, by position and full definition, so the same
            // fields in another order count as foreign. Extra fields at the end do not.
            for (size_t i = 0; i < rows.size() && i < size_t(fixed); ++i) {
                const xbase::DbStruct one = structureOf({rows[i]});
                if (!(one.front() == fields[i])) foreign = true;
            }
        }
        // False here means that there was nothing to convert; `inUse` stays untouched, so the
        // caller can tell this from a table in use.
        if (!foreign) return false;
    }
    xbase::DbStruct structure = structureOf(rows);
    // Fields the dictionary does not know are kept behind its own. In the header table "COVER-X"
    // is renamed "COVER_X" before the comparison, so it joins a dictionary field of that name.
    for (const xbase::FieldDef &f : old->dbStruct()) {
        xbase::FieldDef field = f;
        if (which == DbTable::Header) field.name = dashesAsUnderscores(field.name);
        if (!inStructure(structure, field.name)) structure.push_back(field);
    }
    const char *workName = which == DbTable::Header ? kAlienHeader : which == DbTable::Species ? kAlienSpecies : kAlienRemarks;
    const std::string work = dbFile(folder, workName);
    auto converted = createWork(work, structure);
    if (!converted) return false;
    // A meter that shows nothing and never cancels, which is why the result of the copy below need
    // not be tested.
    struct Silent : core::Progress {
        void setTotal(long long) override {}
        void set(long long) override {}
        void setText(const std::string &) override {}
        bool cancelled() override { return false; }
    } silent;
    RecordCopy copy{*old, *converted, silent, [&](int i) {
                        const std::string &name = old->field(i).name;
                        int to = converted->fieldIndex(name);
                        // The structure above renamed dashed header fields, so a name that is not
                        // found is tried again with underscores; otherwise its values would be
                        // lost.
                        if (to < 0 && which == DbTable::Header) to = converted->fieldIndex(dashesAsUnderscores(name));
                        return to;
                    }};
    copy.run();
    std::vector<std::unique_ptr<xbase::DbfTable>> held, built;
    held.push_back(std::move(old));
    built.push_back(std::move(converted));
    return swapIn(std::move(held), std::move(built), {{path, work}});
}

bool CONVERTDBASE(const std::string &folder, core::Progress &meter, bool *inUse)
{
    SpeciesBinding &binding = speciesBinding();
    const bool oldCode = binding.oldCode();
    const std::string speciesPath = dbFile(folder, kSpeciesTable);
    const std::string headerPath = dbFile(folder, kHeaderTable);
    bool busy = false;
    auto oldSpecies = openAlone(speciesPath, busy);
    // The header is tried only when the species table could be opened. Both stay held until the
    // swap, so the two cannot drift apart while they are copied.
    auto oldHeader = oldSpecies ? openAlone(headerPath, busy) : nullptr;
    if (!oldSpecies || !oldHeader) {
        if (busy) refuseInUse(inUse);
        return false;
    }
    bool done = false;
    const std::string speciesWork = dbFile(folder, kWorkSpecies);
    const std::string headerWork = dbFile(folder, kWorkHeader);
    {
        // Species table: its first three fields and LAYER.
        const xbase::DbStruct fields = oldSpecies->dbStruct();
        // The bound of 3 is lowered for a shorter table, so the range does not run past its end.
        xbase::DbStruct structure(fields.begin(), fields.begin() + std::min<size_t>(3, fields.size()));
        structure.push_back({"LAYER", 'N', 1, 0});
        auto species = createWork(speciesWork, structure);
        if (!species) return false;
        const int nrField = species->fieldIndex("SPECIES_NR");
        const int layerField = species->fieldIndex("LAYER");
        const int oldNr = oldSpecies->fieldIndex("SPECIES_NR");
        RecordCopy speciesCopy{*oldSpecies, *species, meter, [&](int i) {
                                   // A LAYER field is copied wherever it stands in the old table;
                                   // all other fields after the third are dropped.
                                   return i < 3 || platform::equalsNoCase(oldSpecies->field(i).name, "LAYER")
                                              ? species->fieldIndex(oldSpecies->field(i).name)
                                              : -1;
                               }};
        // With old codes one number stands for a species and a layer together. It is looked up for
        // the current source record and split over SPECIES_NR and LAYER, replacing the copied
        // values; a code that is not found leaves them as copied.
        speciesCopy.complete = [&](long) {
            if (!oldCode || oldNr < 0 || nrField < 0) return;
            const auto found = binding.oldCodeSpecies(int(oldSpecies->number(oldNr)));
            if (!found) return;
            species->put(nrField, Value::number(found->first, 5));
            species->put(layerField, Value::number(found->second, 1));
        };
        const bool speciesDone = speciesCopy.run();

        // Header table: LONGITUDE at field 12 makes way for UTM; field 14 three wide.
        xbase::DbStruct header = oldHeader->dbStruct();
        // Taking LONGITUDE out moves the next field to index 11, where UTM replaces it; thirteen
        // fields are needed for that index to exist afterwards. LONGITUDE and LATITUDE come back
        // at the end, so the copy by name still finds them. A table of 20 fields ends with 21.
        if (header.size() >= 13 && platform::equalsNoCase(header[11].name, "LONGITUDE")) {
            header.erase(header.begin() + 11);
            header[11] = {"UTM", 'C', 15, 0};
            header.push_back({"LONGITUDE", 'C', 7, 0});
            header.push_back({"LATITUDE", 'C', 6, 0});
        }
        if (header.size() >= 14) header[13].width = 3;
        // A cancelled species copy skips the header altogether, and the branch below then erases
        // the work tables.
        std::unique_ptr<xbase::DbfTable> converted = speciesDone ? createWork(headerWork, header) : nullptr;
        bool headerDone = false;
        if (converted) {
            RecordCopy headerCopy{*oldHeader, *converted, meter, byName(*oldHeader, *converted)};
            // Exposition and altitude are rewritten only here; the species copy runs without
            // `adjust`.
            headerCopy.adjust = oldestHeaderValue;
            headerDone = headerCopy.run();
        }
        if (speciesDone && headerDone) {
            std::vector<std::unique_ptr<xbase::DbfTable>> held, built;
            held.push_back(std::move(oldSpecies));
            held.push_back(std::move(oldHeader));
            built.push_back(std::move(species));
            built.push_back(std::move(converted));
            // Both tables go into one swap, so a new species table is not paired with an old
            // header table.
            done = swapIn(std::move(held), std::move(built),
                          {{headerPath, headerWork}, {speciesPath, speciesWork}});
        } else {
            // Both work tables are closed before erasing; either may be the one that was not
            // finished.
            species.reset();
            converted.reset();
            eraseWorkTable(speciesWork);
            eraseWorkTable(headerWork);
        }
    }
    binding.firstOrder();
    return done;
}

} // namespace database
