// The species jobs: converting species numbers through a conversion table, completing one
// species list from another, and the presence sheets per species laid out by relevé number.
#include "database/jobs.h"
#include "database/jobs_common.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/office.h"
#include "core/prompt.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

namespace database
{

namespace
{

using xbase::Value;

// This alias belongs to conversionRows, which closes whatever is open under it before opening the
// table and closes it again after reading.
constexpr const char *kConvAlias = "conv";

std::string speciesKey(double number)
{
    // The key is right-aligned in five characters, so 123 becomes "  123". It has to match the
    // index expressions that are sought with it, such as str(species_nr, 5).
    return xbase::Str(number, 5, 0);
}

// The records whose species number is `key`, in the area's controlling order.
std::vector<uint32_t> occurrences(xbase::WorkArea &abu, const std::string &key, int speciesField)
{
    // The record numbers are gathered in full before the caller changes anything. Replacing a
    // species number moves the record within the index, so skipping along that order while
    // changing it would lose the place.
    std::vector<uint32_t> hits;
    if (!abu.seek(Value::character(key))) return hits;
    // Equal keys stand together only in an order on the species number, so the caller must set one
    // first. The loop ends at the first other key.
    while (!abu.eof() && speciesKey(abu.fieldValue(speciesField).num()) == key) {
        hits.push_back(abu.recNo());
        abu.skip();
    }
    return hits;
}

// One row of the table. CONVERTSPECIES reads newNr 0 as "leave alone" and -1 as "delete the
// records"; other values are the replacement number.
struct Conversion {
    double oldNr = 0;
    double newNr = 0;
};

// The conversion rows that count, read before the run so that the run's display of deleted
// records leaves the conversion table's own deleted rows out.
std::optional<std::vector<Conversion>> conversionRows(bool recall)
{
    // A path in the job's setting goes first; without one the table is looked for as
    // floranld/convert.dbf from the species-list folder.
    std::string file = jobs::pathSetting(kJobConvertSpecies);
    if (file.empty()) {
        const core::ACCESS *access = core::OACCESS();
        file = platform::resolveFile(access ? access->cFloraDir : std::string(), "floranld/convert.dbf");
    }
    xbase::Workspace &ws = core::workspace();
    if (ws.find(kConvAlias)) ws.close(kConvAlias);
    if (!core::OPENDBASE(file, kConvAlias, true, true, true)) {
        jobs::cannotOpen(file);
        return std::nullopt;
    }
    xbase::WorkArea &conv = ws.area(kConvAlias);
    std::vector<Conversion> rows;
    bool ok = recall ? jobs::requireFields(conv, "convert", {"OLD_NR", "NEW_NR", "RECALL"})
                     : jobs::requireFields(conv, "convert", {"OLD_NR", "NEW_NR"});
    if (ok) {
        // A recall run uses only the rows marked RECALL. The filter must be set before goTop, so
        // that the walk starts on a row that passes it.
        if (recall) conv.setFilter("RECALL");
        for (conv.goTop(); !conv.eof(); conv.skip())
            rows.push_back({conv.get("OLD_NR").num(), conv.get("NEW_NR").num()});
    }
    // Closed before the result is tested, so the alias is free again whether or not the fields
    // were there.
    ws.close(kConvAlias);
    // No value means the table could not be used and stops the caller. An empty list is a valid
    // result: the run goes on and changes nothing.
    if (!ok) return std::nullopt;
    return rows;
}

} // namespace

// Returns the number of changes, or -1 when the run was refused or broke off. Rows work one after
// the other on the current numbers: 10 to 20 followed by 20 to 30 takes a record from 10 to 30 and
// counts it twice.
long CONVERTSPECIES(bool recall)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *abu = ws.find(kAbuAlias);
    if (!abu) {
        core::prompt().stop("No database is open");
        return -1;
    }
    if (!jobs::requireFields(*abu, kSpeciesTable, {"SPECIES_NR"})) return -1;
    const auto rows = conversionRows(recall);
    if (!rows) return -1;
    // A new number the field cannot hold would stop the run half-way: refused before it starts.
    const int speciesWidth = abu->table().field(abu->fieldIndex("SPECIES_NR")).width;
    // A field five wide holds up to 10^5 - 1 = 99999.
    const double largest = std::pow(10.0, speciesWidth) - 1;
    // Rows that the run skips anyway, with an old number of 0 or less or a new number of 0, are
    // not checked. For the rest -1 is allowed as the delete mark, while -2, 12.5 or a number above
    // the largest stops the job.
    for (const Conversion &row : *rows)
        if (row.oldNr > 0 && row.newNr != 0 &&
            (row.newNr < -1 || row.newNr > largest || row.newNr != std::floor(row.newNr))) {
            core::prompt().stop("The new number " + jobs::numberText(row.newNr) + " of species " +
                                jobs::numberText(row.oldNr) + " does not fit SPECIES_NR");
            return -1;
        }
    if (!core::NETLOCK(*abu, core::kLockFile)) return -1;

    const size_t firstOrder = abu->orderCount() ? 1 : 0;
    const int speciesField = abu->fieldIndex("SPECIES_NR");
    long count = 0;
    // The display of deleted records is a setting of the whole workspace, so it is kept here and
    // put back at the end for the other tables.
    const bool hidden = ws.deletedHidden();
    std::string workIndex;
    try {
        if (recall) {
            // The table's own tags leave deleted records out, so a recall run seeks in a work
            // tag over every record, kept current by the key upkeep while the run changes them.
            ws.setDeletedHidden(false);
            // The name is filled in only for a recall run; the clean-up below uses it to tell
            // whether a work index has to be taken away.
            workIndex = platform::privateTempDir() + "convrecall.cdx";
            // A file left from an earlier run goes first, so the tag is built anew from the
            // present records.
            std::filesystem::remove(workIndex);
            abu->createTag(workIndex, {"convrecall", "str(species_nr, 5)", ""});
        } else {
            abu->setOrder("species_nr");
        }
        for (const Conversion &row : *rows) {
            // Must skip the same rows as the check above, apart from equal numbers, which need no
            // change. A row let through only here would reach replace unchecked.
            if (row.oldNr <= 0 || row.newNr == 0 || row.newNr == row.oldNr) continue;
            // The loop runs over a finished list of record numbers, so goTo and replace inside it
            // cannot disturb it.
            for (uint32_t recno : occurrences(*abu, speciesKey(row.oldNr), speciesField)) {
                abu->goTo(recno);
                if (row.newNr == -1) {
                    // A record that is already deleted is neither deleted again nor counted.
                    if (abu->deleted()) continue;
                    abu->deleteRecord();
                } else {
                    if (abu->deleted()) {
                        // Outside a recall run deleted records keep their old number. In a recall
                        // run they are restored first and then renumbered together with the live
                        // ones.
                        if (!recall) continue;
                        abu->recall();
                    }
                    abu->replace(speciesField, Value::number(row.newNr));
                }
                ++count;
            }
        }
    } catch (const xbase::Error &e) {
        core::prompt().stop(e.what());
        // The result is -1 even if some records were already changed. Control still falls through
        // to the clean-up, which must run after an error too.
        count = -1;
    }
    if (!workIndex.empty()) {
        // Back to the database's own index file alone.
        abu->closeIndexes();
        // The error code keeps remove from throwing, so a file that cannot be erased does not
        // prevent the index, order and lock from being put right.
        std::error_code ec;
        std::filesystem::remove(workIndex, ec);
        const std::string table = abu->table().path();
        // The table's own index is looked for beside it under the same stem: species.dbf goes with
        // species.cdx.
        const auto own = platform::findFile(std::filesystem::path(table).parent_path().string() + "/",
                                            std::filesystem::path(table).stem().string() + ".cdx");
        if (own) abu->addIndex(*own);
    }
    // Orders are counted from 1, and 0 means none. The count is asked again because the index file
    // may not have been found above.
    if (firstOrder && abu->orderCount()) abu->setOrder(firstOrder);
    abu->unlock();
    // Put back before goTop, so that the record it lands on is chosen under the caller's own
    // setting.
    ws.setDeletedHidden(hidden);
    abu->goTop();
    return count;
}

// --- DRENTHE ---

namespace
{

// DRENTHE closes anything open under these two aliases before it starts and closes both before it
// erases index files.
constexpr const char *kFromAlias = "drenthe1";
constexpr const char *kToAlias = "drenthe2";

// A list of the setting: a folder of its own, or a list name in the species-list folder.
std::string listTable(std::string_view item)
{
    std::string name(platform::trimBlanks(item));
    std::string folder;
    // Either kind of slash marks the item as a folder. A plain name is resolved from the
    // species-list folder instead, and species.dbf is then sought inside it.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        folder = platform::folderValue(name);
    } else {
        const core::ACCESS *access = core::OACCESS();
        folder = platform::resolveFile(access ? access->cFloraDir : std::string(), name) + "/";
    }
    return platform::resolveFile(folder, "species.dbf");
}

} // namespace

// Adds to the second list the species that only the first one has, and leaves rows already there
// as they are. After success it asks the program to quit; after a failure it returns false and the
// program goes on.
bool DRENTHE()
{
    const std::string setting = jobSetting(kJobDrenthe);
    // Only the first comma separates, so a later one becomes part of the second name. Blanks
    // around the names are trimmed in listTable, and a blank half is refused.
    const size_t comma = setting.find(',');
    if (comma == std::string::npos || platform::trimBlanks(setting.substr(0, comma)).empty() ||
        platform::trimBlanks(setting.substr(comma + 1)).empty()) {
        core::prompt().stop("Set [" + std::string(kJobsSection) + "] " + std::string(kJobDrenthe) +
                            " to the two species lists, \"from,to\"");
        return false;
    }
    const std::string from = listTable(setting.substr(0, comma)), to = listTable(setting.substr(comma + 1));
    xbase::Workspace &ws = core::workspace();
    for (const char *alias : {kFromAlias, kToAlias})
        if (ws.find(alias)) ws.close(alias);
    if (!core::OPENDBASE(from, kFromAlias, true, true, true)) {
        jobs::cannotOpen(from);
        return false;
    }
    // The second list is written without its own tags; held alone, so its index file can be
    // erased afterwards for the next open to build.
    if (!core::OPENDBASE(to, kToAlias, true, false, false)) {
        // The first list is already open here, so it is closed before leaving.
        ws.close(kFromAlias);
        jobs::cannotOpen(to);
        return false;
    }
    xbase::WorkArea &source = ws.area(kFromAlias), &target = ws.area(kToAlias);
    bool ok =
        jobs::requireFields(source, from, {"SPECIES_NR"}) && jobs::requireFields(target, to, {"SPECIES_NR"});
    const std::string workIndex = platform::privateTempDir() + "drenthe.cdx";
    try {
        if (ok) {
            std::filesystem::remove(workIndex);
            // The tag gives seek an order on the species number, with keys in the same form as
            // speciesKey makes them.
            target.createTag(workIndex, {"drenthe", "Str(field->species_nr,5,0)", ""});
            // Fields are copied by position, not by name, so both lists must have the same field
            // order. The smaller count keeps the index inside both tables; further fields of the
            // target stay blank.
            const int fields = std::min(source.table().fieldCount(), target.table().fieldCount());
            const int speciesField = source.fieldIndex("SPECIES_NR");
            for (source.goTop(); !source.eof(); source.skip()) {
                const double nr = source.fieldValue(speciesField).num();
                // Numbers from kProtectedFloor upwards are not copied, and neither is a species
                // the target already has.
                if (nr >= species::kProtectedFloor || target.seek(Value::character(speciesKey(nr)))) continue;
                target.appendBlank();
                for (int i = 0; i < fields; ++i)
                    target.replace(i, source.fieldValue(i));
            }
            target.commit();
        }
    } catch (const xbase::Error &e) {
        core::prompt().stop(e.what());
        ok = false;
    }
    // Both tables are closed before the files are removed, because an open table still holds its
    // index.
    ws.close(kFromAlias);
    ws.close(kToAlias);
    std::error_code ec;
    std::filesystem::remove(workIndex, ec);
    // After an error the second list's own index file is left in place.
    if (!ok) return false;
    const std::filesystem::path table(to);
    if (const auto own =
            platform::findFile(table.parent_path().string() + "/", table.stem().string() + ".cdx"))
        std::filesystem::remove(*own, ec);
    core::quitProgram();
    return true;
}

// --- SPECIESGRIDSHEETS ---

std::optional<GridCell> gridCell(long releveNr)
{
    // Numbers outside the sheet get no cell, so callers must test the result. This also keeps the
    // index computed from the cell within the grid.
    if (releveNr < 1 || releveNr > kGridRows * kGridColumns) return std::nullopt;
    // The tens give the row and the units the column, both from 1: 47 goes to row 5, column 7.
    // This rests on ten columns.
    GridCell cell{int(releveNr / 10) + 1, int(releveNr - 10 * (releveNr / 10))};
    // A multiple of ten ends its row instead of starting the next: 50 first gives row 6, column 0
    // and becomes row 5, last column.
    if (cell.column == 0) {
        cell.column = kGridColumns;
        --cell.row;
    }
    return cell;
}

namespace
{

// SHORTNAME of a number in the current list of the species-list store.
std::optional<std::string> storeShortName(int speciesNr)
{
    species::FLORA *store = species::flora();
    xbase::WorkArea *list = store ? store->area() : nullptr;
    // Without a list, its speciesnr tag or a SHORTNAME field there is no name, and the sheet is
    // named after the number.
    if (!list || list->orderPosition("speciesnr") == 0 || list->fieldIndex("SHORTNAME") < 0)
        return std::nullopt;
    // The list is shared with the rest of the program, so its order is put back after the seek.
    // The record position is not.
    const size_t before = list->order();
    list->setOrder("speciesnr");
    std::optional<std::string> name;
    if (list->seek(Value::character(speciesKey(speciesNr))))
        name = std::string(platform::rtrimBlanks(list->get("SHORTNAME").str()));
    list->setOrder(before);
    return name;
}

// The sheet's file name: the short name (OEM) with blanks, and anything that would leave
// the folder, turned into "_".
std::string sheetName(const std::string &shortName)
{
    std::string name = platform::oemToUtf8(platform::trimBlanks(shortName)).toStdString();
    // Comparing single bytes is enough in UTF-8, because the bytes of a longer character never
    // equal a blank or a slash.
    for (char &c : name)
        if (c == ' ' || c == '/' || c == '\\') c = '_';
    return name;
}

std::string sheetText(const std::vector<bool> &cells)
{
    // Each cell ends in a tab, the last one of a row too, and each row in CR LF. Empty rows are
    // written as well, so a relevé keeps its place on every sheet.
    std::string text;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column)
            text += cells[size_t(row * kGridColumns + column)] ? "X\t" : "\t";
        text += "\r\n";
    }
    return text;
}

} // namespace

// Works in two passes: it marks the relevés of every species in memory, then writes one sheet per
// species found. Returns the number of sheets written.
int SPECIESGRIDSHEETS(const SpeciesShortName &names)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias), *abu = ws.find(kAbuAlias);
    if (!hab || !abu) {
        core::prompt().stop("No database is open");
        return 0;
    }
    const std::string folder = jobs::folderSetting(kJobGridSheets);
    if (!jobs::requireSetting(folder, kJobGridSheets)) return 0;
    if (!jobs::requireFields(*hab, kHeaderTable, {"RELEVE_NR"}) ||
        !jobs::requireFields(*abu, kSpeciesTable, {"RELEVE_NR", "SPECIES_NR"}))
        return 0;
    core::ERRORS *log = core::OERRORS();
    // Opened after the checks, so the early returns above leave no open log behind.
    if (log) log->Open();

    std::map<int, std::vector<bool>> grids;
    const size_t abuOrder = abu->order();
    const int habNr = hab->fieldIndex("RELEVE_NR"), abuNr = abu->fieldIndex("RELEVE_NR"),
              abuSpecies = abu->fieldIndex("SPECIES_NR");
    try {
        // Both the seek and the loop over equal numbers below need this order.
        abu->setOrder("releve_nr");
        for (hab->goTop(); !hab->eof(); hab->skip()) {
            const long nr = long(hab->fieldValue(habNr).num());
            const auto cell = gridCell(nr);
            if (!cell) {
                if (log) log->Write(nr, "Not on the grid sheets: releve numbers run from 1 to 1100");
                continue;
            }
            // The key is six wide, right-aligned: 47 becomes "    47".
            const std::string key = xbase::Str(double(nr), 6, 0);
            if (!abu->seek(Value::character(key))) continue;
            for (; !abu->eof() && long(abu->fieldValue(abuNr).num()) == nr; abu->skip()) {
                auto &grid = grids[int(abu->fieldValue(abuSpecies).num())];
                // A species met for the first time has an empty grid, which grows here to full
                // size with all cells false. For later relevés the call changes nothing.
                grid.resize(size_t(kGridRows * kGridColumns));
                // Turns the cell, counted from 1, into an index from 0: row 5, column 7 gives 4 *
                // 10 + 6 = 46, the place of relevé 47.
                grid[size_t((cell->row - 1) * kGridColumns + cell->column - 1)] = true;
            }
        }
    } catch (const xbase::Error &e) {
        core::prompt().stop(e.what());
        // Incomplete grids would look like real absences, so after an error no sheet is written.
        grids.clear();
    }
    abu->setOrder(abuOrder);
    hab->goTop();

    int written = 0;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const auto &[speciesNr, cells] : grids) {
        // A name function given by the caller goes first; the species-list store is asked only
        // when there is none.
        auto name = names ? names(speciesNr) : storeShortName(speciesNr);
        if (!name) core::prompt().alert("not f");
        std::string file = name ? sheetName(*name) : std::string();
        // Without a usable name the number serves, as in 123.xls.
        if (file.empty()) file = std::to_string(speciesNr);
        if (core::WRITE2EXCEL(folder + file + ".xls", sheetText(cells))) ++written;
    }
    if (log) log->Close();
    core::prompt().info("klaar");
    return written;
}

} // namespace database
