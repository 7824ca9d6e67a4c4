// The upgrade of species lists of the older layout (synonyms sharing their accepted name's
// number) and the conversion table between the lists "Dorlek_cz" and "C_europe".
//
// The upgrade holds the list exclusively from the start, archives the folder (the archive is
// read back and compared with the folder before anything else happens), builds the new table
// beside the old one and moves it in through the table swap, so any failure leaves the list
// as it was.
#include "species/flora.h"
#include "species/list_common.h"
#include "species/list_manage.h"

#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/zip_archive.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace species
{

namespace
{

namespace fs = std::filesystem;

constexpr int kFirstNewNumber = 50001;
// The largest value a number field of width 5 can hold.
constexpr int kLastNumber = 99999;

// A missing or non-numeric field reads as 0, which the upgrade also uses for "no number yet".
double number(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return 0;
    const xbase::Value v = area.fieldValue(index);
    return v.isNumber() ? v.num() : 0;
}

bool logical(const xbase::WorkArea &area, std::string_view field)
{
    const int index = area.fieldIndex(field);
    if (index < 0) return false;
    const xbase::Value v = area.fieldValue(index);
    return v.isLogical() && v.logical();
}

// Archives every file of the folder at level 9 and reads the archive back: true only when it
// lists each of those files with its size.
bool archiveFolder(const std::string &folder, const std::string &archive, const std::vector<std::string> &only = {})
{
    try {
        // Keyed by file name, so the order in which the folder or the archive lists its entries
        // does not affect the comparison at the end.
        std::map<std::string, uint64_t> files;
        if (only.empty()) {
            // The archive lies in the folder it saves, so one left by an earlier run is skipped
            // and does not become an entry of itself.
            for (const auto &entry : fs::directory_iterator(folder))
                if (entry.is_regular_file() && entry.path().string() != archive)
                    files[entry.path().filename().string()] = entry.file_size();
        } else {
            // A named file that does not exist makes file_size throw, and the result is then
            // false.
            for (const std::string &name : only)
                files[name] = fs::file_size(folder + name);
        }
        platform::ZipWriter writer(archive, 9);
        for (const auto &[name, size] : files)
            writer.addFile(name, folder + name);
        writer.commit();
        std::map<std::string, uint64_t> listed;
        for (const platform::ZipEntry &e : platform::listZip(archive))
            listed[e.name] = e.size;
        // Equality works both ways: a missing entry, an extra one or a different size all give
        // false. Names and sizes are compared, not contents.
        return listed == files;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// Returns the lowest number from `from` up to 99999 that is not marked, or 0 when there is none.
// Numbers beyond the end of `taken` count as free, and a start below 1 becomes 1. With 50001
// marked and from = 50001 the result is 50002.
int nextFreeNumber(const std::vector<bool> &taken, int from)
{
    for (int n = std::max(from, 1); n <= kLastNumber; ++n)
        if (static_cast<size_t>(n) >= taken.size() || !taken[static_cast<size_t>(n)]) return n;
    return 0;
}

bool CONVERTSPECIESLIST(const std::string &cName)
{
    const std::string folder = listFolder(cName);
    if (folder.empty()) return false;
    const std::string table = speciesTable(folder);
    // The hold takes the list's own name as alias, so the list is closed if the program has it
    // open under that name. It is read-only because the old table is only read; the changes go to
    // the work table.
    ListHold hold(table, cName, true);
    if (!hold.held()) return false;

    if (!archiveFolder(folder, platform::resolveFile(folder, "backup_specieslist.zip"))) return false;

    const std::string work = folder + "__species.dbf";
    xbase::Workspace &ws = core::workspace();
    // Closes the work table before erasing its files. The error_code forms keep a missing file
    // from throwing out of the handler that calls this.
    const auto dropWork = [&] {
        ws.close("__species");
        std::error_code ec;
        fs::remove(work, ec);
        fs::remove(folder + "__species.fpt", ec);
    };
    try {
        xbase::WorkArea &old = hold.area();
        const xbase::DbfTable &oldTable = old.table();
        xbase::DbStruct structure = oldTable.dbStruct();
        // Tables with both of these fields carry their own numbering in NAMNR and take the
        // separate path in the first pass; they skip the second pass.
        const bool foreign = oldTable.fieldIndex("NAMNR") >= 0 && oldTable.fieldIndex("KENNZAHL") >= 0;
        const int speciesNr = oldTable.fieldIndex("_SPECIESNR");
        const int abbreviat = oldTable.fieldIndex("ABBREVIAT");
        for (xbase::FieldDef &f : structure)
            if (platform::equalsNoCase(f.name, "ABBREVIAT")) f.width = 56;
        // Either way the old fields keep their positions: _SPECIESNR is renamed in place, or
        // VALID_NR is added at the end. The copy by position below depends on this.
        if (foreign && speciesNr >= 0)
            structure[static_cast<size_t>(speciesNr)].name = "VALID_NR";
        else
            structure.push_back({"VALID_NR", 'N', 5, 0});
        const bool scrambled = firstRecordScrambled(old, 1);

        xbase::DbfTable::create(work, structure);
        if (!core::_OPENDBASE(work, "__species", true, false, false)) throw xbase::Error(xbase::ErrorKind::Io, "open", work);
        xbase::WorkArea &fresh = ws.area("__species");
        const int validNr = fresh.fieldIndex("VALID_NR");
        const int newNr = fresh.fieldIndex("SPECIES_NR");

        // First pass: copy by position; synonyms lose their shared number.
        std::vector<bool> taken(kLastNumber + 1, false);
        // Example of both passes: an accepted name and its synonym share number 120. The accepted
        // name ends as SPECIES_NR 120, VALID_NR 120. The synonym gets 0 and 120 here, then the
        // next free number, such as 50001, in the second pass, while VALID_NR still leads to its
        // accepted name.
        for (old.goTop(); !old.eof(); old.skip()) {
            fresh.appendBlank();
            for (int f = 0; f < oldTable.fieldCount(); ++f) {
                if (f == abbreviat) {
                    // A scrambled name is widened as plain text and scrambled again, so the added
                    // blanks are scrambled with it. Padding the stored bytes would leave a field
                    // that is partly scrambled and partly plain.
                    const std::string stored = rawText(old, "ABBREVIAT");
                    fresh.replaceRaw(f, scrambled ? scramble(xbase::PadR(unscramble(stored), 56))
                                                  : xbase::PadR(stored, 56));
                    continue;
                }
                fresh.replace(f, old.fieldValue(f));
            }
            const int nr = static_cast<int>(number(old, "SPECIES_NR"));
            const bool synonym = logical(old, "SYNONYM");
            fresh.replace(validNr, xbase::Value::number(nr, 5));
            if (synonym) fresh.replace(newNr, xbase::Value::number(0, 5));
            // Only numbers from 50001 up are marked, because the search for new numbers starts
            // there. The upper bound also keeps the index inside the vector.
            if (!synonym && nr > kFirstNewNumber - 1 && nr <= kLastNumber) taken[static_cast<size_t>(nr)] = true;
            if (foreign) {
                // This must follow the general assignment above, which has just replaced the value
                // copied from _SPECIESNR with the record's SPECIES_NR.
                if (speciesNr >= 0) fresh.replace(validNr, old.fieldValue(speciesNr));
                const double namnr = number(old, "NAMNR");
                // A positive NAMNR becomes the record's own number, even for a synonym set to 0
                // above; otherwise the number set above stays.
                if (namnr > 0) fresh.replace(newNr, xbase::Value::number(namnr, 5));
            }
        }
        // Second pass: numbers of their own for the synonyms.
        if (!foreign) {
            int next = kFirstNewNumber;
            for (fresh.goTop(); !fresh.eof(); fresh.skip()) {
                // The test is on the number, not on SYNONYM, so an accepted name stored without a
                // number receives one too.
                if (number(fresh, "SPECIES_NR") != 0) continue;
                const int free = next <= kLastNumber ? nextFreeNumber(taken, next) : 0;
                if (free == 0) break; // every number up to 99999 is taken: the rest stay 0
                fresh.replace(newNr, xbase::Value::number(free, 5));
                // Moving past the number just given makes marking it in `taken` unnecessary. With
                // 50001 and 50003 taken, the first two records get 50002 and 50004.
                next = free + 1;
            }
        }
        // The work table must be closed before the swap moves its file into place.
        ws.close("__species");
        // Held to the end: the swap takes the list as it was read.
        if (!core::swapTables({{table, work, {}, true}}))
            throw xbase::Error(xbase::ErrorKind::Io, "swap", table);
        hold.release();
    } catch (const std::exception &) {
        // The old table has not been written to, so removing the work files is enough; the hold is
        // released on return.
        dropWork();
        return false;
    }
    return true;
}

// Walks C_europe once and looks up each record in Dorlek_cz, first by number, then by plain name.
// Depending on the match it adds a conversion row from the Dorlek_cz number to the C_europe
// number, copies the record into Dorlek_cz, or brings the C_europe record into line with
// Dorlek_cz. Both lists may therefore change.
void CreateDorlekConvertDbf(FLORA &flora)
{
    const std::string dorlekName = "Dorlek_cz", europeName = "C_europe";
    const std::string dorlekDir = listFolder(dorlekName), europeDir = listFolder(europeName);
    if (dorlekDir.empty() || europeDir.empty()) return;
    const std::string convert = platform::resolveFile(dorlekDir, "convert.dbf");
    xbase::Workspace &ws = core::workspace();

    // An existing table is kept and extended. The backup belongs to the first creation and does
    // not replace an earlier one.
    if (!fs::exists(convert)) {
        const std::string backup = platform::resolveFile(europeDir, "backup_specieslist.zip");
        if (!fs::exists(backup)) archiveFolder(europeDir, backup, {fs::path(speciesTable(europeDir)).filename().string()});
        // A failed creation is not reported here; whether the table can be used is decided by the
        // open that follows.
        try {
            xbase::DbfTable::create(convert, {{"OLD_NR", 'N', 5, 0},
                                              {"OLD_NAME", 'C', 56, 0},
                                              {"NEW_NR", 'N', 5, 0},
                                              {"NEW_NAME", 'C', 56, 0}});
        } catch (const xbase::Error &) {
        }
    }
    core::IndexDefinition oldNr;
    oldNr.tag = "old_nr";
    // Right-aligned in five characters, numbers sort as text in numeric order: 42 becomes three
    // blanks and "42", ahead of "  100".
    oldNr.key = "str(old_nr, 5)";
    if (!core::OPENDBASE(convert, "conv", true, false, false, {oldNr})) {
        core::prompt().alert("Unable to update conversion list for Dorlek_cz species list");
        return;
    }
    const auto closeAll = [&] {
        flora.Close(dorlekName);
        flora.Close(europeName);
        ws.close("conv");
    };
    if (!flora.Open(dorlekName, false, false, false) || !flora.Open(europeName, false, false, false)) {
        closeAll();
        core::prompt().alert("Unable to create conversion list for Dorlek_cz species list");
        return;
    }
    try {
        xbase::WorkArea &conv = ws.area("conv");
        xbase::WorkArea &dorlek = ws.area(dorlekName);
        xbase::WorkArea &europe = ws.area(europeName);
        const ListFlags dorlekFlags = flora.flags(dorlekName), europeFlags = flora.flags(europeName);
        // Each list has its own flags, so stored names of the two lists can be compared only after
        // decoding each under its own and trimming the padding.
        const auto nameOf = [&](const xbase::WorkArea &area, const ListFlags &flags) {
            return rtrim(flora.DeCode(rawText(area, "ABBREVIAT"), flags));
        };
        // Dorlek_cz's records by number and by plain name (the first of each), and the
        // numbers that already have a conversion row.
        std::unordered_map<long long, uint32_t> byNumber;
        std::unordered_map<std::string, uint32_t> byName;
        // A multimap, because an accepted name and its synonyms share one VALID_NR.
        std::unordered_multimap<long long, uint32_t> byValid;
        dorlek.setOrder(size_t{0});
        for (dorlek.goTop(); !dorlek.eof(); dorlek.skip()) {
            byNumber.emplace(static_cast<long long>(number(dorlek, "SPECIES_NR")), dorlek.recNo());
            byName.emplace(nameOf(dorlek, dorlekFlags), dorlek.recNo());
            byValid.emplace(static_cast<long long>(number(dorlek, "VALID_NR")), dorlek.recNo());
        }
        std::unordered_set<long long> rows;
        conv.setOrder(size_t{0});
        for (conv.goTop(); !conv.eof(); conv.skip())
            rows.insert(static_cast<long long>(number(conv, "OLD_NR")));
        const auto addRow = [&](double oldNumber, const std::string &oldName, double newNumber,
                                const std::string &newName) {
            // The first row for an old number wins, and rows from earlier runs are in the set
            // already, so a repeated run adds no duplicates.
            if (!rows.insert(static_cast<long long>(oldNumber)).second) return;
            conv.appendBlank();
            conv.replace("OLD_NR", xbase::Value::number(oldNumber, 5));
            conv.replace("OLD_NAME", xbase::Value::character(oldName));
            conv.replace("NEW_NR", xbase::Value::number(newNumber, 5));
            conv.replace("NEW_NAME", xbase::Value::character(newName));
        };
        // Copies the current C_europe record, with the name encoded under Dorlek_cz's flags. The
        // maps are extended at once so that later records of the walk see it: after accepted name
        // 700 is copied, a following synonym with VALID_NR 700 finds its accepted name.
        const auto copyIntoDorlek = [&](const std::string &name) {
            dorlek.appendBlank();
            dorlek.replace("SPECIES_NR", europe.get("SPECIES_NR"));
            dorlek.replace("LETTERCODE", europe.get("LETTERCODE"));
            dorlek.replace("SHORTNAME", europe.get("SHORTNAME"));
            dorlek.replaceRaw(dorlek.fieldIndex("ABBREVIAT"), flora.EnCode(xbase::PadR(name, 56), dorlekFlags));
            dorlek.replace("SYNONYM", europe.get("SYNONYM"));
            dorlek.replace("VALID_NR", europe.get("VALID_NR"));
            byNumber.emplace(static_cast<long long>(number(dorlek, "SPECIES_NR")), dorlek.recNo());
            byName.emplace(name, dorlek.recNo());
            byValid.emplace(static_cast<long long>(number(dorlek, "VALID_NR")), dorlek.recNo());
        };

        // Order 0 walks by record number, so changing numbers and codes during the walk cannot
        // move a record ahead or back.
        europe.setOrder(size_t{0});
        for (europe.goTop(); !europe.eof(); europe.skip()) {
            const auto nr = static_cast<long long>(number(europe, "SPECIES_NR"));
            const auto valid = static_cast<long long>(number(europe, "VALID_NR"));
            const std::string name = nameOf(europe, europeFlags);
            if (const auto known = byNumber.find(nr); known != byNumber.end()) {
                dorlek.goTo(known->second);
                if (static_cast<long long>(number(dorlek, "VALID_NR")) == valid) continue;
                // The same number stands for different accepted names in the two lists. The name
                // is sought among the Dorlek_cz records with this VALID_NR: if C_europe has it as
                // 50010 and Dorlek_cz as 50022, the row is 50022 to 50010. Without a match nothing
                // is written.
                const auto [first, last] = byValid.equal_range(valid);
                for (auto it = first; it != last; ++it) {
                    dorlek.goTo(it->second);
                    if (nameOf(dorlek, dorlekFlags) != name) continue;
                    addRow(number(dorlek, "SPECIES_NR"), name, static_cast<double>(nr), name);
                    break;
                }
            } else if (nr == valid) {
                // An accepted name whose number Dorlek_cz lacks: an unknown name is copied, a
                // known one gets a row. Name X with number 800 here and 950 in Dorlek_cz gives 950
                // to 800.
                const auto match = byName.find(name);
                if (match == byName.end()) {
                    copyIntoDorlek(name);
                    continue;
                }
                dorlek.goTo(match->second);
                addRow(number(dorlek, "SPECIES_NR"), nameOf(dorlek, dorlekFlags), static_cast<double>(nr), name);
                // When the lists disagree on whether the name is a synonym, Dorlek_cz prevails and
                // its values go into C_europe, the reverse direction of copyIntoDorlek.
                if (logical(dorlek, "SYNONYM") != logical(europe, "SYNONYM")) {
                    europe.replace("SPECIES_NR", dorlek.get("SPECIES_NR"));
                    europe.replace("LETTERCODE", dorlek.get("LETTERCODE"));
                    europe.replace("SHORTNAME", dorlek.get("SHORTNAME"));
                    europe.replaceRaw(europe.fieldIndex("ABBREVIAT"),
                                      flora.EnCode(xbase::PadR(nameOf(dorlek, dorlekFlags), 56), europeFlags));
                    europe.replace("SYNONYM", dorlek.get("SYNONYM"));
                    europe.replace("VALID_NR", dorlek.get("VALID_NR"));
                }
            } else if (byNumber.count(valid)) {
                // A synonym with an unknown number is copied only when its accepted name's number
                // is in Dorlek_cz, so its VALID_NR leads to a record there.
                copyIntoDorlek(name);
            }
        }

        const std::string stipa = "Stipa smirnovii";
        for (europe.goTop(); !europe.eof(); europe.skip()) {
            const std::string name = nameOf(europe, europeFlags);
            // A prefix test, so the name also matches with further text after it. Only the first
            // such record is handled.
            if (name.rfind(stipa, 0) != 0) continue;
            const double nr = number(europe, "SPECIES_NR");
            // A record that already has 40002, or whose number already has a conversion row, is
            // left as it is, which keeps a second run from converting it again.
            if (nr != 40002 && !rows.count(static_cast<long long>(nr))) {
                addRow(nr, name, 40002, stipa);
                europe.replace("SPECIES_NR", xbase::Value::number(40002, 5));
                europe.replace("LETTERCODE", xbase::Value::character("STIPSMI"));
                europe.replace("SHORTNAME", xbase::Value::character(stipa));
                europe.replaceRaw(europe.fieldIndex("ABBREVIAT"), flora.EnCode(xbase::PadR(stipa, 56), europeFlags));
                europe.replace("SYNONYM", xbase::Value::logical(false));
                europe.replace("VALID_NR", xbase::Value::number(40002, 5));
            }
            break;
        }
        flora.Close(europeName);
        flora.Close(dorlekName);
        conv.pack();
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to create conversion list for Dorlek_cz species list");
    }
    // Reached after an error as well, when the lists and the conversion table are still open.
    closeAll();
}

} // namespace species
