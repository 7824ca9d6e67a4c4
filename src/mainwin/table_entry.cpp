// Table entry's logic: the work table "tab", its cells, the species it lists and its save into
// the open database.
#include "mainwin/table_entry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/releve_save.h"
#include "database/tadmin.h"
#include "mainwin/browse.h"
#include "mainwin/browse_ops.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace mainwin
{

namespace fs = std::filesystem;

namespace
{

// Takes a table with species in rows and relevés in columns into a work table on disk, and turns
// it into database records in one save. ADDTABLE builds a session, openSession resumes or creates
// the work table, and the installed window then works through the TableEntry methods. These share
// the open table through its workspace alias, looked up anew on each call. Field 0 holds the
// species name, fields 1 to nCols the relevés, the last two the species number and layer. A save
// turns the .dbf into a .dbs, whose species can start the next table.
constexpr const char *kCopyAlias = "tabdbs";
// The alphabetical order SORT builds in the work table's index file.
constexpr const char *kSortTag = "table";
constexpr const char *kNameTag = "specname";

// FNV-1a over the bytes: a stable digest of a folder for a file name.
std::string digest(std::string_view text)
{
    // The digest ends up in the file name of a work table that may wait on disk between sessions.
    // Another constant or another order of the two steps would give a new name, and the table in
    // progress would no longer be found.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

bool realRename(const std::string &from, const std::string &to)
{
    // The error_code overload turns a failure into false instead of an exception, which lets
    // retireWorkTable go on to its fallback.
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

// Hands out a reference to its one static, so setTableRename can assign through it and
// retireWorkTable calls whatever was set last.
TableRename &renameSeam()
{
    static TableRename rename = &realRename;
    return rename;
}

// Starts as an empty function, and ADDSPEC takes that as the sign to use the species::SPECIES
// picker.
std::function<std::optional<xbase::Array>()> &pickerSeam()
{
    static std::function<std::optional<xbase::Array>()> picker;
    return picker;
}

TableEntryWindows &defaultWindows()
{
    static TableEntryWindows windows;
    return windows;
}
// Holds a plain pointer without owning it: the installed object must stay alive until another one,
// or null, is installed.
TableEntryWindows *&installedWindows()
{
    static TableEntryWindows *windows = nullptr;
    return windows;
}

// Gives null while the work table is closed, which the callers use as their test for an open
// session.
xbase::WorkArea *tabArea()
{
    return core::workspace().find(kTableAlias);
}

// The first selected database is the one that receives the relevés; null when there is no GLOBAL
// or nothing is selected.
const core::DbfEntry *openEntry()
{
    const core::GLOBAL *g = core::OGLOBAL();
    return g && !g->aDbfSels.empty() ? g->aDbfSels.front().get() : nullptr;
}

// The manager, or anyone in a private database, may redefine the range.
bool mayDefineRange(const core::DbfEntry &entry)
{
    const core::ACCESS *access = core::OACCESS();
    return (access && access->nLevel == 0) || entry.area == "P";
}

// The first number the next relevé gets: the last + 1, the range's lowest in an empty table.
long firstNewNumber(xbase::WorkArea &hab, const core::DbfEntry &entry)
{
    const long highest = highestReleve(hab);
    return database::newReleveNumber(entry.allowed, highest > 0 ? std::optional<long>(highest) : std::nullopt)
        .number;
}

// The first new number counts as one of the nCount, hence the - 1. With 120 as the highest number,
// 5 relevés take 121 to 125, which fits a range ending at 125 but not one ending at 124.
bool rangeFits(xbase::WorkArea &hab, const core::DbfEntry &entry, int nCount)
{
    return firstNewNumber(hab, entry) + nCount - 1 <= entry.allowed.high;
}

// Both callers return false after this, even when MODIATTR has widened the range, so the user has
// to give the command again.
void tellOutOfRange(const core::DbfEntry &entry)
{
    if (mayDefineRange(entry)) {
        core::prompt().alert("The releves will be out of range. Redefine minimum and maximum releve number");
        database::MODIATTR();
    } else {
        core::prompt().alert(
            "The releves will be out of range\r\nPlease contact the manager to redefine minimum and "
            "maximum releve number");
    }
}

// A file of the work table ("<file>" + ext) as it is spelled on disk.
std::string onDisk(const std::string &cFile, const char *ext)
{
    const fs::path path(cFile + ext);
    return platform::resolveFile(path.parent_path().string() + "/", path.filename().string());
}

// A file that does not exist is no error here, so callers need not test for it first.
void removeFile(const std::string &cFile, const char *ext)
{
    std::error_code ec;
    fs::remove(onDisk(cFile, ext), ec);
}

void unableToCreate(const std::string &cFile)
{
    core::prompt().alert("Unable to create " + cFile + ".dbf");
}

// Opens the work table exclusively (one session per table) and builds its name tag afresh, in
// entry order. The old index file goes only once the table is held alone.
bool openWorkTable(const std::string &cFile, const std::string &key)
{
    // Holding the table alone comes first: a second session on the same table fails here, before
    // the index file of the first one is touched.
    bool open = core::_OPENDBASE(cFile + ".dbf", kTableAlias, true, false, false);
    if (open) {
        removeFile(cFile, ".cdx");
        xbase::IndexDef tag;
        tag.tag = kNameTag;
        tag.key = key;
        const auto error = core::MYHANDLER([&] { open = tabArea()->createTag(onDisk(cFile, ".cdx"), tag); });
        // When createTag throws, the assignment in the lambda never happens and open keeps its
        // earlier true; only the returned error then shows the failure.
        open = open && !error;
    }
    if (!open) {
        core::closeAreaQuietly(kTableAlias);
        unableToCreate(cFile);
        return false;
    }
    // Order 0 is the entry order, so a resumed table starts unsorted whatever tag has just been
    // built.
    tabArea()->setOrder(size_t(0));
    return true;
}

// Returns its own copy of the bytes, with the padding, so the text stays usable after the area
// moves to another record. An index of -1, a field that is not there, gives an empty text.
std::string rawField(const xbase::WorkArea &area, int index)
{
    return index < 0 ? std::string() : std::string(area.table().raw(index));
}

// A missing field and a value that is not a number both read as 0, which for the layer is also the
// value ADDSPEC stores when the picker names none.
long numField(const xbase::WorkArea &area, const char *name)
{
    const int index = area.fieldIndex(name);
    if (index < 0) return 0;
    const xbase::Value v = area.fieldValue(index);
    return v.isNumber() ? long(v.num()) : 0;
}

// The records of "tab" in the shown order; its position is kept.
std::vector<uint32_t> shownRows(xbase::WorkArea &tab)
{
    // The index in this list is the row as shown, the value is the record number. The two differ
    // as soon as the table is sorted, so a TableCell row has to go through the list before goTo.
    std::vector<uint32_t> out;
    const uint32_t at = tab.recNo();
    for (tab.goTop(); !tab.eof(); tab.skip())
        out.push_back(tab.recNo());
    tab.goTo(at);
    return out;
}

// The species name of the current row of "tab" (ANSI, right-trimmed).
std::string currentName(const xbase::WorkArea &tab)
{
    return xbase::RTrim(platform::OemToAnsi(rawField(tab, tab.fieldIndex(kTableName))));
}

// The incremental search from the shown row `current`: "tab" moves onto the row found.
std::optional<size_t> searchShown(xbase::WorkArea &tab, const std::vector<uint32_t> &shown, size_t current,
                                  std::string_view text)
{
    // Collecting the names moves the area over every shown record, so the old position is kept for
    // the case that nothing matches.
    const uint32_t at = tab.recNo();
    std::vector<std::string> names;
    names.reserve(shown.size());
    for (uint32_t record : shown) {
        tab.goTo(record);
        names.push_back(currentName(tab));
    }
    const std::optional<size_t> found = incrementalMatch(names, current, text);
    tab.goTo(found ? shown[*found] : at);
    return found;
}

// Appends the species rows of the last written table.
void copySpeciesList(xbase::WorkArea &tab, const std::string &cFile)
{
    // Without a readable .dbs the new table just stays empty; the user can still add species one
    // by one.
    if (!core::OPENDBASE(cFile + ".dbs", kCopyAlias, true, true, true)) return;
    xbase::WorkArea &dbs = core::workspace().area(kCopyAlias);
    const int name = dbs.fieldIndex(kTableName);
    for (dbs.goTop(); !dbs.eof(); dbs.skip()) {
        // Only name, species number and layer are carried over. The cover fields of the new record
        // stay blank, as the new table may have another scale and another number of columns.
        tab.appendBlank(false);
        tab.replaceRaw(tab.fieldIndex(kTableName), xbase::PadR(rawField(dbs, name), kTableNameWidth));
        tab.replace(kTableSpecies, xbase::Value::number(double(numField(dbs, kTableSpecies)), 5));
        tab.replace(kTableLayer, xbase::Value::number(double(numField(dbs, kTableLayer)), 1));
    }
    core::closeAreaQuietly(kCopyAlias);
}

// Whether the open database's species list has layers (true when no list says otherwise).
bool listHasLayers()
{
    const species::FLORA *store = species::flora();
    return !store || store->current().lIsLayer;
}

// One row of the work table as the save reads it.
struct SaveRow {
    long species = 0;
    long layer = 0;
    std::vector<std::string> cells;
};

std::vector<SaveRow> saveRows(xbase::WorkArea &tab, int nCols)
{
    std::vector<SaveRow> rows;
    const size_t previous = tab.order();
    // Reading in entry order makes the saved records independent of the sorting on the screen; the
    // order in use is put back afterwards.
    tab.setOrder(size_t(0));
    for (tab.goTop(); !tab.eof(); tab.skip()) {
        SaveRow row{numField(tab, kTableSpecies), numField(tab, kTableLayer), {}};
        // Field c goes to cells[c - 1], since field 0 is the species name. SAVETABLE counts its
        // columns from 0 to match.
        for (int c = 1; c <= nCols; ++c)
            row.cells.push_back(cellCover(rawField(tab, c)));
        rows.push_back(std::move(row));
    }
    tab.setOrder(previous);
    return rows;
}

// The work table after a save: one rename makes it the written table, replacing an older one.
// When the rename fails the table is removed, so the written relevés cannot be written again.
void retireWorkTable(const std::string &cFile)
{
    // The alias is closed before its files are removed and renamed, and every area pointer to the
    // work table is dead from here on.
    core::closeAreaQuietly(kTableAlias);
    removeFile(cFile, ".cdx");
    const std::string table = onDisk(cFile, ".dbf");
    // From here the .dbf is gone and the .dbs stands in its place, so the next ADDTABLE starts a
    // new table and can offer this species list.
    if (renameSeam()(table, onDisk(cFile, ".dbs"))) return;
    std::error_code ec;
    fs::remove(table, ec);
    // ec belongs to the removal, not to the rename: when it is set the .dbf is still on disk and
    // would be resumed as unfinished work, so the user is asked to remove it.
    core::prompt().alert(
        "The releves have been written to the database, but the table could not be kept as " + cFile +
        ".dbs" +
        (ec ? "\r\nRemove " + cFile + ".dbf before adding a new table"
            : "\r\nThe work table has been removed"));
}

} // namespace

// ---- pure ---------------------------------------------------------------------------------

std::string workTableFile(const core::DbfEntry &entry, const std::string &cLocPwDir)
{
    // A private database keeps its work table in its own folder. For the others it goes to the
    // user's local folder, where databases of the same name can meet.
    if (entry.area == "P") return entry.path + "table";
    // Lower case, as the engine spells the index files it makes: the base names then match.
    std::string stem;
    for (char c : platform::asciiLower(entry.name))
        stem += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    std::string folder = cLocPwDir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The stem keeps the name readable and the digest separates equal names from different
    // folders. A database "Dune-1 West" gives "table_dune-1_west_" and 16 hex digits.
    return folder + "table_" + stem + "_" + digest(entry.path);
}

int coverFieldWidth(std::string_view cScale)
{
    // This compares text, which works because the codes have two characters: "98" and "99" get
    // width 5, "00" gets 3, and a code such as "01" gets 2.
    if (cScale >= std::string_view("98")) return 5;
    if (cScale == "00") return 3;
    return 2;
}

// The scale is stored nowhere else in the work table, so the name has to end in the two-character
// code: column 3 in scale "00" becomes "_3_00", and workTableScale reads "00" back from the first
// cover field.
std::string coverFieldName(int nColumn, std::string_view cScale)
{
    return "_" + std::to_string(nColumn) + "_" + std::string(cScale);
}

xbase::DbStruct workTableStruct(int nCount, std::string_view cScale)
{
    // The order of the fields is a rule of its own: name first, covers from index 1, two number
    // fields last. The sums with fieldCount() - 3 and the use of a column number as field index
    // both rest on it.
    xbase::DbStruct fields{{kTableName, 'C', kTableNameWidth, 0}};
    for (int c = 1; c <= nCount; ++c)
        fields.push_back({coverFieldName(c, cScale), 'C', coverFieldWidth(cScale), 0});
    fields.push_back({kTableSpecies, 'N', 5, 0});
    fields.push_back({kTableLayer, 'N', 1, 0});
    return fields;
}

std::string workTableScale(const xbase::DbStruct &fields)
{
    if (fields.size() < 2 || fields[1].name.size() < 2) return {};
    return fields[1].name.substr(fields[1].name.size() - 2);
}

// Rows count from 0 and columns from 1. With 3 rows and 2 columns, row-wise editing goes from row
// 0, column 2 to row 1, column 1; column-wise editing goes from row 2, column 1 to row 0, column
// 2. The last cell returns itself, so the cursor stays there.
TableCell nextCell(TableCell at, size_t nRows, int nCols, bool lRowEdit)
{
    if (lRowEdit) {
        if (at.column < nCols) return {at.row, at.column + 1};
        if (at.row + 1 < nRows) return {at.row + 1, 1};
        return at;
    }
    if (at.row + 1 < nRows) return {at.row + 1, at.column};
    if (at.column < nCols) return {0, at.column + 1};
    return at;
}

std::optional<size_t> incrementalMatch(const std::vector<std::string> &names, size_t current,
                                       std::string_view text)
{
    auto matches = [&](size_t i) { return platform::startsWithNoCase(names[i], text); };
    // The search starts behind the current row, so repeating the same text steps from one match to
    // the next. From row 1 of Abies, Acer, Betula, Acer, the text "ac" finds row 3, and from row 3
    // it wraps to row 1.
    for (size_t i = current + 1; i < names.size(); ++i)
        if (matches(i)) return i;
    for (size_t i = 0; i < names.size(); ++i)
        if (matches(i)) return i;
    return std::nullopt;
}

// Two kinds of nothing leave here: an empty string clears the cell, while nullopt means the input
// was refused and the cell keeps its old value.
std::optional<std::string> coverCellValue(const std::string &typed, const core::TCOVER &oCover)
{
    const std::string trimmed = xbase::AllTrim(typed);
    // An emptied cell is stored empty: a cover typed into the wrong cell can be taken back.
    if (trimmed.empty()) return std::string();
    // "=" is accepted as another way to type "+"; only a cell holding nothing else is changed
    // here, and cellCover does the same for longer codes at the save.
    const std::string value = trimmed == "=" ? std::string("+ ") : typed;
    if (oCover.Valid(value)) return value;
    // Percentage and number scales have no list to choose from, so a bad value is refused at once.
    // Other scales let the user pick a code, and leaving that choice empty also refuses.
    if (oCover.lPerc || oCover.lNumb) return std::nullopt;
    std::string code;
    if (!oCover.SelectCover(code) || xbase::AllTrim(code).empty()) return std::nullopt;
    return code;
}

std::string cellCover(std::string_view cell)
{
    // A cell of blanks becomes an empty text, which SAVETABLE takes as a species absent from that
    // relevé.
    return xbase::StrTran(xbase::AllTrim(cell), "=", "+");
}

// ---- over the open database ---------------------------------------------------------------

bool OUTOFRANGE(int nCount)
{
    if (nCount <= 0) {
        core::prompt().alert("Number of releves must be > than 0");
        return false;
    }
    // Despite the name, true means that the numbers fit and the caller may go on.
    const core::DbfEntry *entry = openEntry();
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!entry || !hab) return false;
    if (rangeFits(*hab, *entry, nCount)) return true;
    tellOutOfRange(*entry);
    return false;
}

bool ADDSPEC()
{
    xbase::WorkArea *tab = tabArea();
    if (!tab) return false;
    std::optional<xbase::Array> rows;
    if (pickerSeam()) {
        rows = pickerSeam()();
    } else {
        species::SPECIES picker;
        rows = picker.Table();
    }
    // nullopt is a cancelled choice and leaves the table as it is; an empty list goes on but also
    // ends in false.
    if (!rows) return false;
    for (const xbase::Value &item : *rows) {
        if (!item.isArray()) continue;
        const xbase::Array &row = item.arr();
        if (row.empty() || !row[0].isNumber()) continue;
        const long nr = long(row[0].num());
        const long layer = row.size() > 1 && row[1].isNumber() ? long(row[1].num()) : 0;
        const std::string name = row.size() > 2 && row[2].isString() ? row[2].str() : std::string();
        bool present = false;
        const size_t previous = tab->order();
        tab->setOrder(size_t(0));
        // Species and layer together make a row unique, so one species may stand in the table once
        // for each layer. Entry order is used for the scan and the shown order put back before
        // anything is appended.
        for (tab->goTop(); !tab->eof() && !present; tab->skip())
            present = numField(*tab, kTableSpecies) == nr && numField(*tab, kTableLayer) == layer;
        tab->setOrder(previous);
        if (present) {
            core::prompt().alert(xbase::RTrim(platform::OemToAnsi(name)) +
                                 " is already present in the table");
            continue;
        }
        tab->appendBlank(false);
        tab->replaceRaw(tab->fieldIndex(kTableName), xbase::PadR(name, kTableNameWidth));
        tab->replace(kTableSpecies, xbase::Value::number(double(nr), 5));
        tab->replace(kTableLayer, xbase::Value::number(double(layer), 1));
    }
    tab->commit();
    tab->goBottom();
    // True says that the picker returned rows, not that one was added: they may all have been
    // present already.
    return !rows->empty();
}

TableCell EVALEDIT(TableCell at, const std::string &xValue, bool escaped, const core::TCOVER &oCover,
                   bool lRowEdit)
{
    xbase::WorkArea *tab = tabArea();
    if (escaped || !tab) return at;
    // at.row is a position on the screen, so the list of shown records is needed to find the
    // record to write.
    const std::vector<uint32_t> rows = shownRows(*tab);
    const int nCols = int(tab->table().fieldCount()) - 3;
    if (at.row >= rows.size() || at.column < 1 || at.column > nCols) return at;
    if (const std::optional<std::string> value = coverCellValue(xValue, oCover)) {
        tab->goTo(rows[at.row]);
        const int width = int(tab->table().field(size_t(at.column)).width);
        // The value is padded to the field width before the comparison, because the raw field has
        // its blanks too. In a field of width 2 a typed "+" becomes "+ ", equals what is stored,
        // and causes no write.
        const std::string stored = xbase::PadR(*value, width);
        if (stored != rawField(*tab, at.column)) {
            tab->replaceRaw(at.column, stored);
            tab->commit();
        }
    }
    // The cursor moves on after a refused value as well; only an escaped edit or a position
    // outside the table stays where it was.
    return nextCell(at, rows.size(), nCols, lRowEdit);
}

bool INCRSEARCH(const std::string &cText)
{
    xbase::WorkArea *tab = tabArea();
    if (!tab) return true;
    const std::vector<uint32_t> rows = shownRows(*tab);
    const auto current = std::find(rows.begin(), rows.end(), tab->recNo());
    // When the current record is not among the shown rows the search starts from row 0. The result
    // is dropped because searchShown has already moved the area onto the match.
    searchShown(*tab, rows, current == rows.end() ? 0 : size_t(current - rows.begin()), cText);
    return true;
}

bool SORT(const std::string &cFile)
{
    xbase::WorkArea *tab = tabArea();
    if (!tab) return false;
    bool sorted = false;
    // Works as a switch: the first call builds the tag, the next returns to entry order, and later
    // ones find the tag by its position without building it again. The result tells whether the
    // table is now sorted.
    if (platform::equalsNoCase(tab->orderName(tab->order()), kSortTag)) {
        tab->setOrder(size_t(0));
    } else if (const size_t position = tab->orderPosition(kSortTag); position > 0) {
        tab->setOrder(position);
        sorted = true;
    } else {
        xbase::IndexDef def;
        def.tag = kSortTag;
        def.key = "Upper(specname)";
        sorted = tab->createTag(onDisk(cFile, ".cdx"), def);
    }
    tab->goTop();
    return sorted;
}

bool SAVETABLE(const std::string &cFile, const core::TCOVER &oCover)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *tab = ws.find(kTableAlias);
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    const core::DbfEntry *entry = openEntry();
    if (!tab || !hab || !abu || !entry) return false;
    tab->commit();
    const int nCols = int(tab->table().fieldCount()) - 3;
    // The whole table is read into memory before the locks are taken, which keeps the reading out
    // of the time others have to wait.
    const std::vector<SaveRow> rows = saveRows(*tab, nCols);
    // Both must agree: a species list with layers is of no use when the abu table has no LAYER
    // field to receive them.
    const bool layers = listHasLayers() && abu->fieldIndex("LAYER") >= 0;
    {
        // Every table the save writes is locked before the first write: a refused provenance
        // lock must not leave relevés without their provenance records.
        std::vector<std::string> aliases = {"hab", "abu"};
        database::TADMIN *admin = database::oAdmin();
        if (admin && admin->lOpen) aliases.push_back(admin->cAlias);
        LockSet locks(aliases);
        if (!locks.held()) {
            core::prompt().alert(std::string(kUnableToLock) +
                                 "\r\nNo releve has been written, the table is kept");
            return false;
        }
        // The numbers may have grown since the table was begun.
        if (!rangeFits(*hab, *entry, nCols)) {
            // The locks are given up before the message, since the user may take time to answer it
            // or go on into MODIATTR, which deals with the same database.
            locks.release();
            tellOutOfRange(*entry);
            return false;
        }
        const auto error = core::MYHANDLER([&] {
            // The number is read again under the locks, so no other user can take it in between.
            // With 40 as the highest number, three columns become relevés 41, 42 and 43.
            long number = firstNewNumber(*hab, *entry);
            const int coverField = abu->fieldIndex("COVER_CODE");
            for (int c = 0; c < nCols; ++c, ++number) {
                hab->appendBlank(false);
                hab->replace("RELEVE_NR", xbase::Value::number(double(number), 6));
                hab->replace("COVERSCALE", xbase::Value::character(oCover.cScale));
                hab->commit();
                // The provenance record is written only when that table is open, the same
                // condition under which its alias was added to the locks.
                if (admin && admin->lOpen) admin->Append(number);
                for (const SaveRow &row : rows) {
                    const std::string &cell = row.cells[size_t(c)];
                    // An empty cell writes no abu record, so a relevé with no covers at all still
                    // gets its hab record but no species.
                    if (cell.empty()) continue;
                    abu->appendBlank(false);
                    abu->replace("RELEVE_NR", xbase::Value::number(double(number), 6));
                    abu->replace("SPECIES_NR", xbase::Value::number(double(row.species), 5));
                    abu->replaceRaw(coverField, oCover.SaveCode(cell));
                    if (layers) abu->replace("LAYER", xbase::Value::number(double(row.layer), 1));
                }
            }
            abu->commit();
        });
        if (error) {
            core::prompt().stop(error->what());
            return false;
        }
    }
    hab->goTop();
    // This comes only after the writing ended without an error, because it takes away the work
    // table. On each earlier return the table stays and the save can be tried again.
    retireWorkTable(cFile);
    if (BROWSE *browse = OBROWSE()) browse->reset();
    return true;
}

void EXITTABLE()
{
    // Only the area closes. The .dbf stays on disk, and that is what lets openSession resume the
    // table later.
    if (xbase::WorkArea *tab = tabArea()) tab->commit();
    core::closeAreaQuietly(kTableAlias);
}

// ---- the session --------------------------------------------------------------------------

xbase::WorkArea *TableEntry::area() const
{
    return tabArea();
}

std::string TableEntry::caption() const
{
    return "Add table to database " + platform::asciiUpper(cDbName) + ", coverscale is '" +
           xbase::RTrim(oCover.Method()) + "'";
}

bool TableEntry::bigWindow() const
{
    const core::GLOBAL *g = core::OGLOBAL();
    return g && g->nWinWidth > 900;
}

std::vector<uint32_t> TableEntry::rows() const
{
    xbase::WorkArea *tab = area();
    return tab ? shownRows(*tab) : std::vector<uint32_t>();
}

std::string TableEntry::name(uint32_t record) const
{
    xbase::WorkArea *tab = area();
    if (!tab) return {};
    // A window may ask for any row while it paints, so the record position is put back and the
    // current row does not change under the user. cell and table do the same.
    const uint32_t at = tab->recNo();
    tab->goTo(record);
    std::string out = currentName(*tab);
    tab->goTo(at);
    return out;
}

std::string TableEntry::cell(uint32_t record, int nColumn) const
{
    xbase::WorkArea *tab = area();
    if (!tab || nColumn < 1 || nColumn > nCols) return {};
    const uint32_t at = tab->recNo();
    tab->goTo(record);
    std::string out = rawField(*tab, nColumn);
    tab->goTo(at);
    return out;
}

std::vector<TableEntry::Row> TableEntry::table() const
{
    std::vector<Row> out;
    xbase::WorkArea *tab = area();
    if (!tab) return out;
    const uint32_t at = tab->recNo();
    for (tab->goTop(); !tab->eof(); tab->skip()) {
        Row row{tab->recNo(), currentName(*tab), {}};
        for (int c = 1; c <= nCols; ++c)
            row.cells.push_back(rawField(*tab, c));
        out.push_back(std::move(row));
    }
    tab->goTo(at);
    return out;
}

bool TableEntry::sorted() const
{
    xbase::WorkArea *tab = area();
    return tab && platform::equalsNoCase(tab->orderName(tab->order()), kSortTag);
}

bool TableEntry::Sort()
{
    return SORT(cFile);
}

bool TableEntry::Add()
{
    if (xbase::WorkArea *tab = area()) {
        tab->commit();
        tab->goBottom();
    }
    return ADDSPEC();
}

bool TableEntry::Delete(uint32_t record)
{
    xbase::WorkArea *tab = area();
    if (!tab) return false;
    if (!core::prompt().noYes("Delete " + platform::asciiUpper(name(record)))) return false;
    tab->goTo(record);
    tab->deleteRecord();
    // Packing takes the record out of the file and renumbers those behind it: after deleting
    // record 4, the former 5 is 4. Record numbers fetched earlier are void, and the window has to
    // ask for rows again.
    tab->pack();
    tab->commit();
    tab->goTop();
    return true;
}

bool TableEntry::Save()
{
    if (!core::prompt().yesNo("Are you sure you have finish the data entry and want to save the table?"))
        return false;
    return SAVETABLE(cFile, oCover);
}

void TableEntry::Close()
{
    EXITTABLE();
}

bool TableEntry::Cancel()
{
    // An empty table has nothing to lose and is dropped without asking. The .dbs of the last save
    // is left alone, so its species can still be copied.
    if (rowCount() > 0 && !core::prompt().yesNo("Are you sure you want to quit without saving")) return false;
    core::closeAreaQuietly(kTableAlias);
    removeFile(cFile, ".dbf");
    removeFile(cFile, ".cdx");
    return true;
}

bool TableEntry::ToggleEdit()
{
    lRowEdit = !lRowEdit;
    return lRowEdit;
}

TableCell TableEntry::Edit(TableCell at, const std::string &value, bool escaped)
{
    return EVALEDIT(at, value, escaped, oCover, lRowEdit);
}

// Both current and the result are positions in the shown order, not record numbers.
std::optional<size_t> TableEntry::Search(size_t current, const std::string &text)
{
    xbase::WorkArea *tab = area();
    return tab ? searchShown(*tab, shownRows(*tab), current, text) : std::nullopt;
}

// ---- the command ---------------------------------------------------------------------------

namespace
{

// Resumes the work table in progress, or creates one after "Add_Table_Dialog".
bool openSession(TableEntry &s)
{
    std::error_code ec;
    // The presence of the .dbf alone decides between resuming and creating, so a table in progress
    // is never overwritten and the dialog does not appear for it.
    if (fs::exists(onDisk(s.cFile, ".dbf"), ec)) {
        if (!openWorkTable(s.cFile, "Upper(specname)")) return false;
        s.oCover.Set(workTableScale(tabArea()->table().dbStruct()));
    } else {
        // The second argument tells the dialog whether a last written table exists, whose species
        // could be copied.
        const std::optional<AddTableChoice> choice =
            tableEntryWindows().addTable(coverScaleNames(), fs::exists(onDisk(s.cFile, ".dbs"), ec));
        if (!choice || choice->nCount <= 0) return false;
        s.oCover.Set(choice->cScale);
        try {
            fs::create_directories(fs::path(s.cFile).parent_path());
            // The scale code chosen here goes into the field names and the number of relevés into
            // the number of fields; a resumed session gets both back from the file.
            xbase::DbfTable::create(s.cFile + ".dbf", workTableStruct(choice->nCount, choice->cScale));
        } catch (const std::exception &) {
            unableToCreate(s.cFile);
            return false;
        }
        if (!openWorkTable(s.cFile, "specname")) return false;
        if (choice->lCopy) copySpeciesList(*tabArea(), s.cFile);
    }
    xbase::WorkArea &tab = *tabArea();
    tab.commit();
    tab.goTop();
    s.nCols = int(tab.table().fieldCount()) - 3;
    return true;
}

} // namespace

void ADDTABLE()
{
    const core::DbfEntry *entry = openEntry();
    const core::ACCESS *access = core::OACCESS();
    if (!entry || !access || !core::workspace().find("hab")) return;
    if (!access->AllowEdit(entry)) {
        core::prompt().alert("You have NO permission to add releves to the database " +
                             platform::asciiUpper(entry->name));
        return;
    }
    if (BROWSE *browse = OBROWSE()) browse->SetDefOrdFilt();
    TableEntry session;
    session.cFile = workTableFile(*entry, access->cLocPwDir);
    session.cDbName = entry->name;
    if (!openSession(session)) return;
    // The session lives on this stack frame, so the window must be finished with it when table
    // returns and may not keep the reference. A session it left open is closed below, which keeps
    // the entered data.
    tableEntryWindows().table(session);
    if (session.isOpen()) session.Close();
}

// Without an installed window there is no one to ask, so no new table is created; the default
// table method likewise closes a resumed one at once.
std::optional<AddTableChoice> TableEntryWindows::addTable(const std::vector<CoverScaleName> &, bool)
{
    return std::nullopt;
}

void TableEntryWindows::table(TableEntry &session)
{
    session.Close();
}

TableEntryWindows &tableEntryWindows()
{
    return installedWindows() ? *installedWindows() : defaultWindows();
}

void setTableEntryWindows(TableEntryWindows *windows)
{
    installedWindows() = windows;
}

std::vector<CoverScaleName> coverScaleNames()
{
    std::vector<CoverScaleName> out;
    const core::GLOBAL *g = core::OGLOBAL();
    // Without loaded lists the dialog gets no scales to offer. Otherwise column 0 of the first
    // list gives the code that ends up in the field names and column 1 the name to show.
    if (!g || g->aHelpLst.empty()) return out;
    for (const core::DictRow &row : g->aHelpLst[0])
        out.push_back({xbase::AllTrim(core::dictText(row, 0)),
                       xbase::RTrim(platform::OemToAnsi(core::dictText(row, 1)))});
    return out;
}

void setTableRename(TableRename rename)
{
    // Null brings the real rename back, so renameSeam always holds something that can be called.
    renameSeam() = rename ? rename : &realRename;
}

void setSpeciesTablePicker(std::function<std::optional<xbase::Array>()> picker)
{
    pickerSeam() = std::move(picker);
}

} // namespace mainwin
