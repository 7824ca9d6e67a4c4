// The SORT table import; see sort_table.h.
#include "import/sort_table.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/remarks.h"
#include "database/rebuild.h"
#include "database/tadmin.h"
#include "import/file_locks.h"
#include "import/import.h"
#include "import/message_log.h"
#include "import/new_releves.h"
#include "import/spectable_rules.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Not owned here. While it is null, Scan cannot ask for the first species line and Dialog only
// loads its lists.
SortWindows *installedWindows = nullptr;

// A line with n tabs gives n + 1 cells, empty ones included, so a cell's index is its column. Even
// an empty line gives one empty cell, which lets callers use front() on any line that exists.
std::vector<std::string> splitTabs(std::string_view line)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        out.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return out;
        at = tab + 1;
    }
}

// A species cell: the name (right-trimmed) and the layer code after "^".
std::pair<std::string, std::string> speciesCell(std::string_view cell)
{
    // Leading blanks stay part of the name. "Quercus robur ^1" gives "Quercus robur" and "1";
    // without a caret the code is empty. LoadSpecies and DoImport both split through here, so the
    // names and codes collected by one are found again by the other.
    const std::string trimmed = xbase::RTrim(cell);
    const size_t caret = trimmed.find('^');
    if (caret == std::string::npos) return {trimmed, {}};
    return {xbase::RTrim(trimmed.substr(0, caret)), xbase::AllTrim(trimmed.substr(caret + 1))};
}

std::string firstCellAnsi(const std::vector<std::string> &cells)
{
    return cells.empty() ? std::string() : xbase::AllTrim(platform::OemToAnsi(cells.front()));
}

bool isNumericScale(const std::string &scale)
{
    return scale == "98" || scale == "99";
}

} // namespace

// DoImport writes the number of the pair to LAYER. -1 never gets there, because rows with that
// layer are skipped, and 0 also serves as "not mapped" in SaveMapping.
const std::vector<std::pair<int, std::string>> &sortLayerChoices()
{
    static const std::vector<std::pair<int, std::string>> choices = {
        {0, "0 - No layer"},     {1, "1 - Tree layer 1"}, {2, "2 - Tree layer 2"}, {3, "3 - Tree layer 3"},
        {4, "4 - Shrub layer 1"}, {5, "5 - Shrub layer 2"}, {6, "6 - Herb layer"},   {7, "7 - Juveniles"},
        {8, "8 - Seedlings"},    {9, "9 - Mos layer"},    {-1, "-1 - Exclude layer"}};
    return choices;
}

// Looks at the characters only: at least one digit, and nothing but digits, signs, points and
// commas. On success the caller's text is changed, "12,5" becoming "12.5"; on failure it is left
// as it was.
bool ISNUM(std::string &text)
{
    if (text.empty() || text.find_first_not_of("0123456789-+.,") != std::string::npos ||
        text.find_first_of("0123456789") == std::string::npos)
        return false;
    std::replace(text.begin(), text.end(), ',', '.');
    return true;
}

// Cells before `start` are ignored, as are empty ones. If no cell holds anything the type stays '
// ' and the width 0, and ExtendDb creates no field for such a row.
void GETFIELDATTRIBUTES(const std::vector<std::string> &cells, size_t start, char &type, int &width, int &decimals)
{
    type = ' ';
    width = 0;
    decimals = 0;
    int whole = 0; // the most characters before a point
    for (size_t i = start; i < cells.size(); ++i) {
        std::string cell = xbase::AllTrim(cells[i]);
        if (cell.empty()) continue;
        if (ISNUM(cell)) {
            // Only an undecided type becomes N, so one text cell makes the field C for good,
            // whatever numbers follow.
            if (type == ' ') type = 'N';
            const size_t point = cell.find('.');
            whole = std::max(whole, int(point == std::string::npos ? cell.size() : point));
            if (point != std::string::npos) decimals = std::max(decimals, int(cell.size() - point - 1));
        } else {
            type = 'C';
        }
        width = std::max(width, int(cell.size()));
    }
    // The widest cell alone can be too narrow. For 100, 12.5 and 3.25 the widest has 4 characters,
    // but 3 whole digits, the point and 2 decimals need 6. At least one place is counted before
    // the point, so .5 gets width 3.
    if (type != 'N') decimals = 0;
    // Every number as stored: its whole part, the point and the most decimals of any cell.
    if (type == 'N' && decimals > 0) width = std::max(width, std::max(whole, 1) + 1 + decimals);
}

// The number of the first undeleted record whose name matches, or 0 when there is none, or no
// species list is open. Callers take 0 as "not mapped".
long GETSPECIESNR(const std::string &name)
{
    species::FLORA *flora = species::flora();
    if (!flora || flora->cAlias.empty()) return 0;
    xbase::WorkArea *list = core::workspace().find(flora->cAlias);
    if (!list) return 0;
    std::string normal = xbase::Upper(name);
    // The order matters: "SSP." contains "SP.", so it must be shortened first or it would end as
    // "SSPECIES". "Carex sp." becomes "CAREX SPECIES".
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"SSP.", "S."}, {"VAR.", "V."}, {"AGG.", "AG."}, {"SP.", "SPECIES"}})
        normal = xbase::StrTran(normal, from, to);
    const std::string upper = xbase::Upper(name);
    const int nrField = list->fieldIndex("SPECIES_NR"), nameField = list->fieldIndex("ABBREVIAT");
    if (nrField < 0 || nameField < 0) return 0;
    const species::ListFlags flags = flora->current();
    long found = 0;
    // Three ways to match: the stored name against the form with replaced abbreviations, against
    // the name as given without regard to case, and, in a protected list, the decoded name.
    // Returning false ends the scan at the first hit.
    list->scanRecords([&](const xbase::RecordView &r) {
        if (r.deleted()) return true;
        const std::string stored = xbase::RTrim(r.raw(nameField));
        if (stored == normal || xbase::Upper(stored) == upper ||
            (flags.lIsProtected && xbase::Upper(xbase::RTrim(flora->DeCode(stored, flags))) == upper)) {
            found = long(r.number(nrField));
            return false;
        }
        return true;
    });
    return found;
}

std::string GETSPECIESNAME(long nr)
{
    species::FLORA *flora = species::flora();
    return flora ? flora->GetSpeciesName(int(nr)) : std::string();
}

// The pointer is kept, not the object, so the windows must live as long as they are installed;
// null takes them out again.
void installSortWindows(SortWindows *windows)
{
    installedWindows = windows;
}

// ---- reading the file --------------------------------------------------------------------

TSORT::TSORT(const std::string &file) : cFile(file)
{
    // Binary mode leaves the line ends alone, so the carriage return is removed by hand and files
    // with either kind of line end give the same lines.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    // eof is reached only when the file was opened and read to its end. If it could not be opened,
    // CorrectFile is not called and its message about the header does not appear.
    lCorrectFile = in.eof() && CorrectFile();
}

// Lines count from 1, as in nStartLineSpecies, while lines_ counts from 0. A number outside the
// file gives no cells at all, unlike an empty line, which gives one.
std::vector<std::string> TSORT::cells(size_t line) const
{
    return line >= 1 && line <= lines_.size() ? splitTabs(lines_[line - 1]) : std::vector<std::string>{};
}

bool TSORT::CorrectFile()
{
    // The third line must begin with SORT, and at least one of the next ten filled lines must
    // contain a tab. Fewer than three lines fail before lines_[2] is read.
    bool ok = lines_.size() >= 3 && lines_[2].starts_with("SORT");
    if (ok) {
        size_t most = 0;
        int seen = 0;
        for (size_t i = 3; i < lines_.size() && seen < 10; ++i) {
            if (lines_[i].empty()) continue;
            ++seen;
            most = std::max(most, splitTabs(lines_[i]).size());
        }
        ok = most > 1;
    }
    if (!ok)
        core::prompt().alert("Sorry, but this file lacks the proper header. Please check the manual for information");
    return ok;
}

// Sets the geometry the later steps rely on: the first releve column, the end of the columns and
// the first species line. It must succeed before Dialog, since LoadFields and LoadSpecies take
// their bounds from it.
bool TSORT::Scan()
{
    size_t at = 0;
    while (at < lines_.size() && lines_[at].find("----------") == std::string::npos)
        ++at;
    nTotalLines = at + 1;
    std::vector<std::pair<size_t, std::string>> rows;
    bool first = true;
    for (size_t i = at + 1; i < lines_.size(); ++i) {
        ++nTotalLines;
        if (lines_[i].empty()) continue;
        const std::vector<std::string> c = splitTabs(lines_[i]);
        // The first filled line below the rule shows where the columns lie. nReleves is its number
        // of cells, the name cell included, so it is the end of the columns and not their count:
        // 12 cells with the first filled one at index 2 make 10 releves.
        if (first) {
            first = false;
            nReleves = c.size();
            for (size_t k = 1; k < c.size(); ++k)
                if (!xbase::AllTrim(c[k]).empty()) {
                    nStartColReleves = k;
                    break;
                }
        }
        // i counts from 0, so the heading is line i + 1 and the species begin on line i + 2.
        // Further "Artname" lines can widen the table but do not move the start.
        if (lines_[i].starts_with("Artname")) {
            nReleves = std::max(nReleves, c.size());
            if (nStartLineSpecies == 0) nStartLineSpecies = i + 2;
        }
        rows.push_back({i + 1, firstCellAnsi(c)});
    }
    // Without a heading the user is asked, from the line numbers and first cells collected above.
    // No choice leaves 0, and Scan fails.
    if (nStartLineSpecies == 0 && installedWindows)
        if (const auto chosen = installedWindows->scan(rows)) nStartLineSpecies = *chosen;
    return nStartLineSpecies > 0;
}

void TSORT::Dialog()
{
    // The mapping comes first, because LoadFields looks up in hFields the database field to
    // propose for each header row.
    LoadMapping();
    LoadFields();
    if (installedWindows) installedWindows->dialog(*this);
}

void TSORT::LoadFields()
{
    aFields.clear();
    size_t i = 0;
    while (i < lines_.size() && !lines_[i].starts_with("--------"))
        ++i;
    for (size_t line = i + 2; line + 2 <= nStartLineSpecies; ++line) {
        const std::vector<std::string> c = cells(line);
        const std::string name = firstCellAnsi(c);
        if (name.empty()) continue;
        SortFieldRow row{name, GETHASHVALUE(hFields, name, std::string())};
        GETFIELDATTRIBUTES(c, nStartColReleves, row.type, row.width, row.decimals);
        aFields.push_back(row);
    }
}

void TSORT::LoadSpecies()
{
    // Sets, so each name, layer code and cover value gives one row, in sorted order, however often
    // it occurs in the table.
    std::set<std::string> names, codes, values;
    for (size_t line = nStartLineSpecies; line >= 1 && line <= lines_.size(); ++line) {
        const std::vector<std::string> c = cells(line);
        if (c.size() <= 1) continue;
        const auto [name, code] = speciesCell(c.front());
        if (!name.empty()) names.insert(name);
        if (!code.empty()) codes.insert(code);
        for (size_t k = nStartColReleves; k < c.size(); ++k) {
            const std::string v = xbase::AllTrim(c[k]);
            // A lone point marks an absent species and is no cover value; DoImport skips it in the
            // same way.
            if (!v.empty() && v != ".") values.insert(v);
        }
    }
    aSpecies.clear();
    for (const std::string &name : names) {
        SortSpeciesRow row{name, GETSPECIESNR(name), {}};
        // The species list goes before the saved mapping. A name found in the list keeps row.name
        // empty, and SaveMapping leaves such rows out; one found through the mapping gets its name
        // from the number.
        if (row.nr == 0) {
            row.nr = GETHASHVALUE(hSpecies, name, 0L);
            if (row.nr) row.name = GETSPECIESNAME(row.nr);
        }
        aSpecies.push_back(row);
    }
    aLayers.clear();
    for (const std::string &code : codes)
        aLayers.push_back({code, GETHASHVALUE(hLayers, code, 0)});
    aCover.clear();
    for (const std::string &v : values)
        aCover.push_back({v, {}});
    lLoaded = true;
    // Only now, because SetCover fills in the codes of the aCover rows made above. The first scale
    // of the list is preset.
    const auto scales = coverScales();
    if (!scales.empty()) SetCover(scales.front().first);
}

std::vector<std::pair<std::string, std::string>> TSORT::coverScales()
{
    std::vector<std::pair<std::string, std::string>> out;
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || global->aHelpLst.empty()) return out;
    for (const core::DictRow &row : global->aHelpLst.front()) {
        if (row.size() < 2) continue;
        const std::string code = xbase::AllTrim(row[0].str());
        // Compared as text, so codes from "98" on are not offered.
        if (code < "98") out.push_back({code, xbase::RTrim(row[1].str())});
    }
    return out;
}

// Proposes a code for each cover value found in the file. A value the scale does not know gets an
// empty code, and DoImport writes no record for cells with an empty code.
void TSORT::SetCover(const std::string &scale)
{
    cScale = scale;
    if (!oCoverScale.Set(scale)) return;
    for (SortCoverRow &row : aCover) {
        if (isNumericScale(scale) || scale == "00") {
            // ISNUM rewrites its argument, so it gets a copy: row.value must stay as it stands in
            // the file, being the key DoImport looks cells up by. "12,5" keeps that value and gets
            // the code "12.5".
            std::string number = row.value;
            row.code = ISNUM(number) ? number : std::string();
        } else {
            const std::string ansi = platform::OemToAnsi(row.value);
            row.code = oCoverScale.Valid(ansi) ? ansi : std::string();
        }
    }
}

// None means the name can be used. An empty name is accepted too and leaves the row out of the
// import. `row` is the row being edited, which may keep its own name.
std::optional<std::string> TSORT::CorrectFieldName(const std::string &cName, size_t row)
{
    const std::string name = xbase::Upper(xbase::AllTrim(cName));
    if (name.empty()) return std::nullopt;
    if (name == "RELEVE_NR") {
        core::prompt().info("Please note that the releve numbers must be unique");
    } else {
        if (name.front() >= '0' && name.front() <= '9') return "First character can not be numeric";
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have for letters outside ASCII.
        for (const char c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                return "Illegal character in field ('" + std::string(1, c) + "')";
        if (const auto fault = core::fieldNameFault(name)) return fault->text;
    }
    for (size_t i = 0; i < aFields.size(); ++i)
        if (i != row && xbase::Upper(aFields[i].field) == name) return "Field name already in use";
    return std::nullopt;
}

// ---- the mapping file --------------------------------------------------------------------

std::string TSORT::mappingFile()
{
    // Without an ACCESS object the name has no folder, so the file is looked for in the current
    // directory.
    const core::ACCESS *access = core::OACCESS();
    return (access ? access->cLocPwDir : std::string()) + "SortToPwMapping.txt";
}

// Fills the three maps from the file SaveMapping writes. A missing file is no error: nothing is
// proposed then.
void TSORT::LoadMapping()
{
    std::ifstream in(mappingFile(), std::ios::binary);
    if (!in) return;
    int section = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Sections are told apart by their order, not their names: fields, species, layers.
            // SaveMapping must write them in the same order.
            ++section;
            std::getline(in, line); // the comment under the section's name
            continue;
        }
        // The species name after the semicolon is for the reader only. It is cut off first, so the
        // search for the last " = " cannot hit one inside it: "Carex sp = 12; Carex species" gives
        // the key "Carex sp" and 12.
        line = line.substr(0, line.find(';'));
        if (xbase::AllTrim(line).empty()) continue;
        const size_t eq = line.rfind(" = ");
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = xbase::AllTrim(line.substr(eq + 3));
        if (section == 1) hFields[key] = value;
        else if (section == 2) hSpecies[key] = long(xbase::Val(value).value);
        else if (section == 3) hLayers[key] = int(xbase::Val(value).value);
    }
}

// Adds the choices made to the maps loaded earlier, so mappings from other files are kept. Rows
// without a choice change nothing, and an older entry for them stays.
bool TSORT::SaveMapping()
{
    for (const SortFieldRow &r : aFields)
        if (!xbase::AllTrim(r.field).empty()) hFields[r.sortName] = xbase::Upper(xbase::AllTrim(r.field));
    for (const SortSpeciesRow &r : aSpecies)
        if (r.nr != 0 && !r.name.empty()) hSpecies[r.sortName] = r.nr;
    // 0 is the value of a code without a mapping and is not saved; -1, the excluded layer, is.
    for (const SortLayerRow &r : aLayers)
        if (r.layer != 0) hLayers[r.code] = r.layer;
    std::string text = "[FIELDS]\r\n;SORT field = PW field\r\n";
    for (const auto &[k, v] : hFields)
        text += k + " = " + v + "\r\n";
    text += "[SPECIES]\r\n;SORT species name = PW species nr; PW species name\r\n";
    for (const auto &[k, v] : hSpecies)
        text += k + " = " + std::to_string(v) + "; " + GETSPECIESNAME(v) + "\r\n";
    text += "[LAYERS]\r\n;SORT vegetation layer = PW vegetation layer\r\n";
    for (const auto &[k, v] : hLayers)
        text += k + " = " + std::to_string(v) + "\r\n";
    // The whole text is ready before the file is touched. A failure is reported here and Import
    // does not look at the result, so it does not stop the import.
    try {
        platform::replaceFile(mappingFile(), text);
    } catch (const std::exception &e) {
        core::prompt().alert("Unable to save " + mappingFile() + " (" + e.what() + ")");
        return false;
    }
    return true;
}

// ---- writing -----------------------------------------------------------------------------

bool TSORT::Import(core::Progress *meter)
{
    // The mapping is saved first and so is kept even if the import is refused later. The fields
    // must exist before DoImport, which passes over header rows whose field is not in the table.
    SaveMapping();
    if (!ExtendDb()) return false;
    return DoImport(meter);
}

// Adds the chosen fields that the header table lacks. It works only with exactly one database
// selected, and succeeds without a rebuild when no field is missing.
bool TSORT::ExtendDb()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    const core::GLOBAL *global = core::OGLOBAL();
    if (!hab || !global || global->aDbfSels.size() != 1) return false;
    xbase::DbStruct structure = hab->table().dbStruct();
    const size_t present = structure.size();
    for (const SortFieldRow &r : aFields) {
        const std::string name = xbase::Upper(xbase::AllTrim(r.field));
        if (name.empty() || (r.type != 'C' && r.type != 'N') || r.width <= 0 || hab->fieldIndex(name) >= 0) continue;
        // Two rows may name the same new field; it is added once, with the type and width of the
        // first.
        if (std::any_of(structure.begin(), structure.end(), [&](const xbase::FieldDef &f) { return f.name == name; }))
            continue;
        xbase::FieldDef f{name, r.type, r.width, r.type == 'N' ? r.decimals : 0};
        // Tested against the structure with the fields added so far, so the limits hold for all
        // new fields together. A refusal comes before the database is changed.
        if (const auto fault = newFieldFault(f, structure)) {
            core::prompt().alert("Field '" + name + "' " + *fault);
            return false;
        }
        structure.push_back(f);
    }
    if (structure.size() == present) return true;
    return database::EXTENDDBASE(global->aDbfSels.front(), structure, 1);
}

// Works in four steps: collect the header rows, check the releve numbers, lock the tables, write.
// Every refusal lies in the first three, so none of them leaves a partly filled database.
bool TSORT::DoImport(core::Progress *meter)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    if (!hab || !abu || !rem) return false;
    core::TCOVER cover;
    cover.Set(cScale);

    // The header rows and the number row.
    struct HeaderRow {
        int field;
        char type;
        std::string name;
        std::vector<std::string> cells;
    };
    std::vector<HeaderRow> header;
    const HeaderRow *numbers = nullptr;
    // The line above the first species ends the header. With no start line known the bound lies
    // past the end of the file.
    const size_t artname = nStartLineSpecies > 0 ? nStartLineSpecies - 1 : lines_.size() + 1;
    for (size_t line = 1; line < artname && line <= lines_.size(); ++line) {
        if (lines_[line - 1].empty()) continue;
        std::vector<std::string> c = cells(line);
        const std::string name = firstCellAnsi(c);
        if (name.empty()) continue;
        const auto row = std::find_if(aFields.begin(), aFields.end(), [&](const SortFieldRow &f) {
            return f.sortName == name && !xbase::AllTrim(f.field).empty();
        });
        if (row == aFields.end()) continue;
        const std::string field = xbase::Upper(xbase::AllTrim(row->field));
        const int index = hab->fieldIndex(field);
        if (index < 0) continue;
        header.push_back({index, hab->table().field(index).type, field, std::move(c)});
    }
    // Looked for only when the vector is complete: push_back may move its elements, and a pointer
    // taken earlier would be left dangling.
    for (const HeaderRow &h : header)
        if (h.name == "RELEVE_NR") numbers = &h;

    // The relevé number of every column, checked before anything is written.
    const size_t columns = nReleves > nStartColReleves ? nReleves - nStartColReleves : 0;
    std::vector<long> releve(columns, 0);
    std::set<long> seen;
    std::set<long> present;
    // Numbers of deleted records are not collected and can be used again.
    hab->scanRecords([&](const xbase::RecordView &r) {
        if (!r.deleted()) present.insert(long(r.number(hab->fieldIndex("RELEVE_NR"))));
    });
    for (size_t j = 0; j < columns; ++j) {
        // Without a number row the columns are numbered 1, 2, 3 and so on. With one, an empty or
        // missing cell gives 0, and that column is left out of the import together with its
        // species.
        double n = double(j + 1);
        if (numbers) {
            const size_t k = j + nStartColReleves;
            std::string cell = k < numbers->cells.size() ? xbase::AllTrim(numbers->cells[k]) : std::string();
            std::replace(cell.begin(), cell.end(), ',', '.');
            n = cell.empty() ? 0 : xbase::Val(cell).value;
        }
        if (n == 0) continue;
        // Checked before the conversion to long, which would cut 12.5 down to 12.
        if (!newReleveNumberFits(n)) {
            core::prompt().alert(releveOutOfRange(n));
            return false;
        }
        // Taken means already in the database or given to an earlier column; insert reports the
        // second case.
        if (present.contains(long(n)) || !seen.insert(long(n)).second) {
            core::prompt().alert("Releve number " + std::to_string(long(n)) + " exists more that once\n" +
                                 "Import will be aborted!");
            return false;
        }
        releve[j] = long(n);
    }

    // Locked before the first write, all three or none of the import.
    FileLocks locks;
    if (!locks.take(*hab) || !locks.take(*abu) || !locks.take(*rem)) {
        core::prompt().alert("Unable to lock the database; the data can NOT be written to the database");
        return false;
    }
    // Opening empties the log, so it waits until the import can go ahead; a refused one leaves the
    // earlier messages readable.
    OpenedLog log;
    database::TADMIN *admin = database::oAdmin();
    // Field indexes count from 0 here, hence the subtraction.
    const int remarksField = core::kRemarksField - 1;
    // An upper bound: header lines are counted in the total but take no step of their own.
    if (meter) meter->setTotal(static_cast<long long>(columns + lines_.size()));
    long long step = 0;

    // An error that ends this function skips the commits at its end and makes DoImport return
    // false. Header records go first, then the species records that refer to them by number.
    const auto error = core::MYHANDLER([&] {
        for (size_t j = 0; j < columns; ++j) {
            if (meter) meter->set(++step);
            if (releve[j] == 0) continue;
            hab->appendBlank(false);
            // Six digits hold the highest number newReleveNumberFits lets through.
            hab->replace("RELEVE_NR", xbase::Value::number(double(releve[j]), 6));
            if (admin && admin->lOpen) admin->Append(releve[j]);
            hab->replace("COVERSCALE", xbase::Value::character(cScale));
            for (const HeaderRow &h : header) {
                if (&h == numbers) continue;
                const size_t k = j + nStartColReleves;
                if (k >= h.cells.size()) continue;
                std::string value = xbase::AllTrim(h.cells[k]);
                if (value.empty()) continue; // nothing to store: the field stays empty
                // Caught for each field, so a value the field refuses costs only that value: it is
                // logged under its releve and the rest of the record is still filled.
                try {
                    if (h.field == remarksField) {
                        hab->replace(h.field, xbase::Value::character(value));
                        core::SAVEREMARKS(releve[j], value);
                    } else if (h.type == 'N' || h.type == 'F') {
                        std::replace(value.begin(), value.end(), ',', '.');
                        hab->replace(h.field, xbase::Value::number(xbase::Val(value).value));
                    } else {
                        hab->replace(h.field, xbase::Value::character(value));
                    }
                } catch (const xbase::Error &) {
                    log.write(releve[j], "Error writing data to '" + h.name + "'");
                }
            }
        }
        // Lookups by the text in the file. An unknown species gives 0 and its row is skipped; a
        // species without a layer code gives layer 0 and is imported.
        std::map<std::string, long> speciesOf;
        for (const SortSpeciesRow &s : aSpecies)
            speciesOf[s.sortName] = s.nr;
        std::map<std::string, int> layerOf;
        for (const SortLayerRow &l : aLayers)
            layerOf[l.code] = l.layer;
        std::map<std::string, std::string> codeOf;
        for (const SortCoverRow &c : aCover)
            codeOf[c.value] = c.code;
        for (size_t line = nStartLineSpecies; line >= 1 && line <= lines_.size(); ++line) {
            if (meter) meter->set(++step);
            if (lines_[line - 1].empty()) continue;
            const std::vector<std::string> c = cells(line);
            const auto [name, code] = speciesCell(c.front());
            const long nr = GETHASHVALUE(speciesOf, name, 0L);
            const int layer = GETHASHVALUE(layerOf, code, 0);
            if (nr == 0 || layer == -1) continue;
            for (size_t k = nStartColReleves; k < c.size(); ++k) {
                // Cell k belongs to column k minus the first releve column: with that at 2, cell 5
                // goes to releve[3]. Cells beyond the last column, or in a column without a
                // number, are dropped.
                const size_t j = k - nStartColReleves;
                if (j >= columns || releve[j] <= 0) continue;
                const std::string value = xbase::AllTrim(c[k]);
                if (value.empty() || value == ".") continue;
                const std::string shown = GETHASHVALUE(codeOf, value, std::string());
                if (xbase::AllTrim(shown).empty()) continue;
                std::string stored;
                // Percentages and numbers are typed as numbers, stored in the scale's form.
                if (isNumericScale(cScale) || cScale == "00")
                    stored = numericCoverCode(shown, cScale, cover).code.value_or("");
                else stored = cover.SaveCode(shown);
                // A code the scale cannot store leaves no record, so the test must come before
                // appendBlank.
                if (stored.empty()) continue;
                abu->appendBlank(false);
                abu->replace("RELEVE_NR", xbase::Value::number(double(releve[j]), 6));
                abu->replace("SPECIES_NR", xbase::Value::number(double(nr), 5));
                abu->replace("LAYER", xbase::Value::number(double(layer), 1));
                abu->replace("COVER_CODE", xbase::Value::character(stored));
            }
        }
        hab->commit();
        abu->commit();
        rem->commit();
    });
    // Done after a failure as well, so the browse shows whatever was written.
    hab->goTop();
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
    return !error;
}

void IMP_SORT()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab) return;
    if (hab->recCount() > 0) {
        core::prompt().alert("Sorry, you can only import SORT data into an EMPTY database!");
        return;
    }
    // An empty name means that no file was chosen.
    const std::string file =
        core::prompt().openFile("Select file to import", "SORT table file (*.tab) |*.tab|", {});
    if (file.empty()) return;
    // A local object that the dialog gets by reference, so the window must be finished with it
    // when dialog returns.
    TSORT sort(file);
    if (!sort.lCorrectFile) core::prompt().alert("Sorry, this is not a proper input file!");
    else if (sort.Scan()) sort.Dialog();
    // Looked up again by name, so the pointer from before the dialog is not relied on.
    if (xbase::WorkArea *h = core::workspace().find("hab")) h->goTop();
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
}

} // namespace importing
