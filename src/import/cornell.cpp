// The Cornell condensed import with its work tables and shadow list; see cornell.h.
#include "import/cornell.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/access.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "import/cornell_import.h"
#include "import/record_text.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "xbase/keep_place.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Brings a condensed file into the database by way of work tables, so that an unfinished import
// can be resumed. IMP_CORNELL drives it: Start opens or creates the tables, Load fills them for a
// new import, Wizard hands the object to the installed windows, and Close erases the work or saves
// it for the next Start. Import writes the relevés from what the tables and aCover hold by then.
// The tables are found by the fixed aliases below, which the class and the free functions share.
// Row n of "spec" stands for species n of the file, and aCover must stay in ascending order of
// value; Import relies on both.
constexpr const char *kSpec = "spec";
constexpr const char *kRel = "rel";
constexpr const char *kShad = "shad";

CornellWindows *&installedWindows()
{
    static CornellWindows *windows = nullptr;
    return windows;
}

bool exists(const std::string &path)
{
    // The error_code overloads keep a missing or unreadable path from throwing; here it simply
    // counts as not there.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

void erase(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Opens a table exclusively under `alias`; false after "Unable to open <PATH>".
bool openWork(const std::string &path, const std::string &alias)
{
    // A table left open under this alias would stand in the way of the new one, so it is closed
    // first.
    if (core::workspace().find(alias)) core::workspace().close(alias);
    if (core::OPENDBASE(path, alias, true, false, false)) return true;
    core::prompt().alert("Unable to open " + xbase::Upper(path));
    return false;
}

void closeArea(const char *alias)
{
    if (xbase::WorkArea *a = core::workspace().find(alias)) {
        // The result of the handler is not looked at: the area is closed below whether or not the
        // commit reported an error.
        core::MYHANDLER([&] { a->commit(); });
        core::workspace().close(alias);
    }
}

// The species list's first accepted record whose letter code begins with `key` (tag 2).
bool seekCode(xbase::WorkArea &list, const std::string &key)
{
    // The seek matches beginnings, so a blank key would hit an arbitrary record. A key wider than
    // the field cannot match and is refused as well. The list is left in order 2; callers that
    // need another order must set it again.
    if (xbase::AllTrim(key).empty()) return false;
    const int code = list.fieldIndex("LETTERCODE");
    if (code < 0 || key.size() > size_t(list.table().field(code).width)) return false;
    list.setOrder(size_t(2));
    return list.seek(xbase::Value::character(key));
}

bool seekNumber(xbase::WorkArea &list, long nr, std::string_view layer = {})
{
    // The key is the number right-aligned in five places, followed by the layer if one is given:
    // 123 gives "  123", and with layer "0" it gives "  1230". Without a layer the first record of
    // that number is found.
    list.setOrder(size_t(1));
    return list.seek(xbase::Value::character(xbase::Str(double(nr), 5) + std::string(layer)));
}

const core::DbfEntryPtr openDatabase()
{
    const core::GLOBAL *g = core::OGLOBAL();
    return g && !g->aDbfSels.empty() ? g->aDbfSels.front() : nullptr;
}

std::vector<std::string> dictNames(const std::vector<core::DictRow> &rows, size_t from, size_t column)
{
    std::vector<std::string> out;
    for (size_t i = from; i < rows.size(); ++i)
        out.push_back(xbase::RTrim(core::dictText(rows[i], column)));
    return out;
}

} // namespace

void installCornellWindows(CornellWindows *windows)
{
    // Only the pointer is kept, so the windows must outlive their use here. With null, Wizard does
    // nothing and CHANGE_SPECIES returns false.
    installedWindows() = windows;
}

std::string shadowPath()
{
    const core::ACCESS *access = core::OACCESS();
    return (access ? access->cLocPwDir : std::string()) + "ccshadow.dbf";
}

bool OPENSHADOW()
{
    const std::string path = shadowPath();
    // An open list is accepted as it stands, so calling this twice does no harm and keeps the
    // exclusive open from colliding with itself.
    if (core::workspace().find(kShad)) return true;
    core::IndexDefinition tag;
    tag.tag = "lettercode";
    tag.key = "lettercode";
    const auto error = core::MYHANDLER([&] {
        if (!exists(path))
            xbase::DbfTable::create(path, {{"LETTERCODE", 'C', 8, 0}, {"SPECIES_NR", 'N', 5, 0}});
    });
    if (error || !core::OPENDBASE(path, kShad, true, false, false, {tag})) {
        core::prompt().stop("Unable to open " + xbase::Upper(path));
        return false;
    }
    // The later seeks on this area pass letter codes without choosing an order themselves, so this
    // order has to stay set.
    core::workspace().area(kShad).setOrder("lettercode");
    return true;
}

CORNELL::CORNELL() = default;

CORNELL::~CORNELL()
{
    // Close resets open_, so an import that was already closed is not saved or erased a second
    // time.
    if (open_) Close();
}

bool CORNELL::Start()
{
    const core::DbfEntryPtr db = openDatabase();
    if (!db) return false;
    folder_ = db->path;
    // Work is resumed only when both tables and the saved settings exist. The array has the layout
    // Close writes: label field, cover scale, ordinal flag, pairs of value and code, file name.
    // Each element's type is tested before use, and an array of four without the file name is
    // still accepted; the user is then asked for the file. In the other cases lNew keeps its
    // value.
    if (exists(specPath()) && exists(relPath()) && exists(memPath())) {
        const xbase::Value saved = core::CDARESTORE(memPath());
        if (saved.isArray() && saved.arr().size() >= 4) {
            const xbase::Array &a = saved.arr();
            cField1 = a[0].isString() ? a[0].str() : std::string();
            oCoverScale.Set(a[1].isString() ? a[1].str() : std::string());
            lOrdinal = a[2].isLogical() && a[2].logical();
            aCover.clear();
            if (a[3].isArray())
                for (const xbase::Value &row : a[3].arr())
                    if (row.isArray() && row.arr().size() >= 2 && row.arr()[0].isNumber() &&
                        row.arr()[1].isString())
                        aCover.push_back({row.arr()[0].num(), row.arr()[1].str()});
            if (a.size() >= 5 && a[4].isString()) cFile = a[4].str();
            lNew = false;
        }
    }
    if (cFile.empty()) {
        cFile = core::prompt().openFile("Select a Cornell condensed file", "All files (*.*) |*.*|", "");
        if (cFile.empty()) return false;
    }
    // The file is checked before any work table is created, so cancelling or choosing a wrong file
    // does not overwrite work already in the folder.
    const int h = core::_FOPEN(cFile);
    if (h < 0) {
        core::prompt().alert("Unable to open " + xbase::Upper(cFile));
        return false;
    }
    oFormat = FORMAT();
    oFormat.Scan(h);
    core::_FCLOSE(h);
    if (oFormat.IsWrong) {
        core::prompt().alert(xbase::Upper(cFile) + " is not a proper Cornell condensed file");
        return false;
    }
    if (!OPENSHADOW()) return false;
    species::FLORA *flora = species::flora();
    if (lNew) {
        const auto error = core::MYHANDLER([&] {
            xbase::DbStruct spec = {{"SPECCODE", 'C', 8, 0}, {"SPECNAME", 'C', 25, 0}, {"SPECNR", 'N', 5, 0}};
            // The LAYER column exists only if the species list had layers when the table was
            // created. Load and setMatch test for the column and not for the list, so a resumed
            // table keeps its own structure.
            if (flora && flora->lIsLayer()) spec.push_back({"LAYER", 'N', 1, 0});
            xbase::DbfTable::create(specPath(), spec);
            xbase::DbfTable::create(relPath(), {{"RELEVE_NR", 'C', 8, 0}});
        });
        if (error) {
            core::prompt().alert("Unable to open " + xbase::Upper(specPath()));
            closeArea(kShad);
            return false;
        }
    }
    if (!openWork(specPath(), kSpec) || !openWork(relPath(), kRel)) {
        closeArea(kSpec);
        closeArea(kShad);
        return false;
    }
    // Set only once all three tables are open; Close takes it as the sign that there is work to
    // save or erase.
    open_ = true;
    return true;
}

// Tries ever looser ways to find a species and stops at the first hit: the letter code, the old
// letter code, the code in capitals, and last the shadow list. Without a hit the row keeps the
// file's code with number 0 and an empty name, and the result is false.
bool CORNELL::matchCode(const std::string &code, CornellSpeciesRow &row)
{
    row = {code, {}, 0, 0};
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    if (!list) return false;
    const bool layers = flora->lIsLayer();
    const int synonym = list->fieldIndex("SYNONYM");
    // Synonyms are hidden during the search, so a code leads to an accepted name. The filter has
    // to be cleared again before returning, as other code uses the same area.
    if (synonym >= 0)
        list->setFilter([synonym](const xbase::WorkArea &a) {
            const xbase::Value v = a.fieldValue(synonym);
            return !(v.isLogical() && v.logical());
        });
    std::string found = code;
    int oldLayer = -1;
    // In a list with layers the eighth character is the layer, not part of the name: "ABCDEFG6" is
    // sought as "ABCDEFG" and yields layer 6 further down.
    bool hit = seekCode(*list, layers ? code.substr(0, 7) : code);
    if (!hit && flora->lOldCode() && list->orderPosition("oldletcode") > 0) {
        list->setOrder("oldletcode");
        if (list->seek(xbase::Value::character(code))) {
            // The old code's record supplies the layer, and its present letter code is what gets
            // sought next. If that code is blank, the record of the same species with layer 0
            // supplies it.
            oldLayer = int(fieldNumber(*list, "LAYER"));
            found = fieldText(*list, "LETTERCODE");
            if (xbase::AllTrim(found).empty() && seekNumber(*list, fieldNumber(*list, "SPECIES_NR"), "0"))
                found = fieldText(*list, "LETTERCODE");
            hit = seekCode(*list, xbase::RTrim(found));
        }
    }
    if (!hit) hit = seekCode(*list, xbase::Upper(layers ? found.substr(0, 7) : found));
    if (!hit) {
        xbase::WorkArea &shad = core::workspace().area(kShad);
        // The code is padded to the field's eight places so that a short one matches only itself.
        // The second attempt drops the eighth character and accepts a shadow code with the same
        // first seven. The shadow list yields just a number, which must still exist in the species
        // list.
        const std::string whole = xbase::PadR(code, 8);
        bool inShadow = shad.seek(xbase::Value::character(whole));
        if (!inShadow && xbase::AllTrim(code.substr(0, 7)).size() > 0)
            inShadow = shad.seek(xbase::Value::character(code.substr(0, 7)));
        if (inShadow) hit = seekNumber(*list, fieldNumber(shad, "SPECIES_NR"));
    }
    if (hit) {
        row.code = xbase::PadR(xbase::RTrim(found), 8).substr(0, 8);
        row.name = xbase::RTrim(fieldText(*list, "SHORTNAME"));
        row.number = fieldNumber(*list, "SPECIES_NR");
        if (layers) {
            // A layer from the old code's record goes before a digit in the code itself. With
            // neither, the layer stays 0.
            if (oldLayer >= 0)
                row.layer = oldLayer;
            else if (code.size() >= 8 && code[7] >= '0' && code[7] <= '9')
                row.layer = code[7] - '0';
        }
    }
    list->clearFilter();
    list->setOrder(size_t(1));
    return hit;
}

bool CORNELL::Load()
{
    try {
        file_ = readCornellFile(cFile, true);
    } catch (const CornellError &e) {
        if (*e.what()) core::prompt().alert(e.what());
        return false;
    }
    xbase::WorkArea &spec = core::workspace().area(kSpec);
    const bool layers = spec.fieldIndex("LAYER") >= 0;
    // One row is appended per code in file order, matched or not. Skipping the unmatched ones
    // would shift the species indexes that Import checks against the row count.
    for (const std::string &code : file_.codes) {
        CornellSpeciesRow row;
        matchCode(code, row);
        spec.appendBlank();
        spec.replace("SPECCODE", xbase::Value::character(row.code));
        spec.replace("SPECNAME", xbase::Value::character(row.name));
        spec.replace("SPECNR", xbase::Value::number(double(row.number), 5));
        if (layers) spec.replace("LAYER", xbase::Value::number(double(row.layer), 1));
    }
    xbase::WorkArea &rel = core::workspace().area(kRel);
    for (const std::string &label : file_.labels) {
        rel.appendBlank();
        rel.replace("RELEVE_NR", xbase::Value::character(platform::AnsiToOem(label)));
    }
    spec.commit();
    rel.commit();
    // The last value is taken as the highest, which needs the values in ascending order. Values
    // marked ordinal that end at 9 select scale "05"; if the last one is 12, the flag is dropped
    // and scale "00" is used.
    lOrdinal = file_.lOrdinal && !file_.values.empty() && file_.values.back() <= 9;
    if (file_.values.empty()) lOrdinal = false;
    oCoverScale.Set(lOrdinal ? "05" : "00");
    aCover.clear();
    for (const double v : file_.values)
        aCover.push_back({v, initialCoverCode(v, lOrdinal)});
    return true;
}

void CORNELL::Wizard()
{
    if (CornellWindows *w = installedWindows()) w->wizard(*this);
}

std::vector<std::string> CORNELL::scaleNames() const
{
    std::vector<std::string> out;
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || g->aHelpLst.empty()) return out;
    for (const core::DictRow &row : g->aHelpLst.front())
        out.push_back(xbase::RTrim(core::dictText(row, 1)));
    return out;
}

int CORNELL::scalePositionOf(const std::string &code) const
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || g->aHelpLst.empty()) return 0;
    const auto &rows = g->aHelpLst.front();
    // Positions count from 1, as SetCover expects them; 0 means the code is not in the list. Both
    // sides are trimmed, so padding does not matter.
    for (size_t i = 0; i < rows.size(); ++i)
        if (xbase::AllTrim(core::dictText(rows[i], 0)) == xbase::AllTrim(code)) return int(i) + 1;
    return 0;
}

int CORNELL::scalePosition() const
{
    return scalePositionOf(oCoverScale.cScale);
}

void CORNELL::SetCover(int n)
{
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g || g->aHelpLst.empty() || n < 1 || size_t(n) > g->aHelpLst.front().size()) return;
    // If the scale is refused, the codes stay as they are. Otherwise all of them are worked out
    // again from the values below, which replaces codes the user had typed.
    if (!oCoverScale.Set(xbase::AllTrim(core::dictText(g->aHelpLst.front()[size_t(n - 1)], 0)))) return;
    core::TCOVER ordinal05;
    ordinal05.Set("05");
    std::vector<double> values;
    for (const CornellCover &c : aCover)
        values.push_back(c.value);
    const std::vector<std::string> codes = cornellCoverCodes(values, lOrdinal, oCoverScale, ordinal05);
    for (size_t i = 0; i < aCover.size(); ++i)
        aCover[i].code = xbase::AllTrim(codes[i]);
}

std::string CORNELL::coverPicture() const
{
    // An empty picture marks a scale whose codes cannot be edited: setCoverCode refuses it, and
    // Import does not ask for translations under it.
    if (oCoverScale.cScale == "98" || oCoverScale.cScale == "99") return "";
    if (oCoverScale.cScale == "00") return "@Z99.9";
    return "@ XX";
}

bool CORNELL::setCoverCode(size_t row, const std::string &code)
{
    if (row >= aCover.size() || coverPicture().empty()) return false;
    const std::string typed = xbase::AllTrim(code);
    // Under scale "00" the code is a number from 0 to 100, and the whole text must be used up:
    // "12a" stops after two of three characters and is refused. Empty text makes stod throw and is
    // refused too.
    if (oCoverScale.cScale == "00") {
        double v = 0;
        try {
            size_t used = 0;
            v = std::stod(typed, &used);
            if (used != typed.size() || v < 0 || v > 100) return false;
        } catch (const std::exception &) {
            return false;
        }
        aCover[row].code = typed;
        return true;
    }
    // In the other scales the text must be one of the scale's codes. Empty text is allowed and
    // clears the translation, but Import then holds back until it is filled in.
    if (!typed.empty() && std::none_of(oCoverScale.aCode.begin(), oCoverScale.aCode.end(),
                                       [&](const std::string &c) { return xbase::AllTrim(c) == typed; }))
        return false;
    aCover[row].code = typed;
    return true;
}

std::vector<CornellSpeciesRow> CORNELL::speciesRows() const
{
    std::vector<CornellSpeciesRow> out;
    xbase::WorkArea *spec = core::workspace().find(kSpec);
    if (!spec) return out;
    // The caller's place in the table is restored on return, so listing the rows does not move the
    // current record.
    xbase::KeepPlace keep(*spec);
    for (spec->goTop(); !spec->eof(); spec->skip())
        out.push_back({fieldText(*spec, "SPECCODE"), xbase::RTrim(fieldText(*spec, "SPECNAME")), fieldNumber(*spec, "SPECNR"),
                       int(fieldNumber(*spec, "LAYER"))});
    return out;
}

void CORNELL::setMatch(size_t row, long nr, const std::string &name, int layer)
{
    xbase::WorkArea &spec = core::workspace().area(kSpec);
    // Rows count from 0 and records from 1, so row 0 is record 1. SPECCODE is not touched: Import
    // needs the original code to teach it to the shadow list.
    spec.goTo(uint32_t(row + 1));
    spec.replace("SPECNR", xbase::Value::number(double(nr), 5));
    spec.replace("SPECNAME", xbase::Value::character(name));
    if (spec.fieldIndex("LAYER") >= 0) spec.replace("LAYER", xbase::Value::number(double(layer), 1));
    spec.commit();
}

std::vector<std::string> CORNELL::coverFields() const
{
    std::vector<std::string> out = {"Cover abundance"};
    if (const core::GLOBAL *g = core::OGLOBAL())
        for (const std::string &n : dictNames(g->aDictAbu, 4, core::kDicName))
            out.push_back(n);
    return out;
}

std::vector<std::string> CORNELL::labelFields() const
{
    const core::GLOBAL *g = core::OGLOBAL();
    // Position 1 is dictionary row 35, which Import finds again as nField1 + 34. The descriptions
    // are shown, while Import uses the field name from the same row.
    return g ? dictNames(g->aDictHab, 35, core::kDicDesc) : std::vector<std::string>();
}

int CORNELL::labelPosition() const
{
    const std::vector<std::string> fields = labelFields();
    const auto it = std::find(fields.begin(), fields.end(), xbase::RTrim(cField1));
    // cField1 holds a description, not a field name. If it is empty or no longer in the
    // dictionary, the first field is offered.
    return it == fields.end() ? 1 : int(it - fields.begin()) + 1;
}

std::vector<std::string> CORNELL::layerNames() const
{
    const auto &names = species::layerNames();
    return {names.begin(), names.end()};
}

// False is returned only when cover values still lack a translation. The other refusals show their
// message and return true, so it is lImported that tells whether the import itself went through.
bool CORNELL::Import(int nField1, int nField2, int nLayer, core::Progress *oMeter)
{
    const core::GLOBAL *g = core::OGLOBAL();
    CornellChoices choices;
    choices.nLayer = nLayer;
    // Any position after the first stores the values in another field of the dictionary. The scale
    // is then set to "04" before it is copied into the choices, and missing cover codes no longer
    // stop the import.
    if (nField2 > 1 && g && size_t(nField2 + 2) < g->aDictAbu.size()) {
        choices.coverField = xbase::RTrim(core::dictText(g->aDictAbu[size_t(nField2 + 2)], core::kDicName));
        oCoverScale.Set("04");
    }
    choices.scale = oCoverScale.cScale;
    const bool numbers = choices.scale == "98" || choices.scale == "99";
    if (!numbers && choices.coverField.empty() &&
        std::any_of(aCover.begin(), aCover.end(),
                    [](const CornellCover &c) { return xbase::AllTrim(c.code).empty(); })) {
        core::prompt().alert("Not all cover values have been translated");
        return false;
    }
    if (g && nField1 >= 1 && size_t(nField1 + 34) < g->aDictHab.size()) {
        choices.labelField = xbase::RTrim(core::dictText(g->aDictHab[size_t(nField1 + 34)], core::kDicName));
        cField1 = xbase::RTrim(core::dictText(g->aDictHab[size_t(nField1 + 34)], core::kDicDesc));
    }
    // The file is read again: a resumed import's file may have changed since.
    CornellFile data;
    try {
        data = readCornellFile(cFile, false);
    } catch (const CornellError &e) {
        if (*e.what()) core::prompt().alert(e.what());
        return true;
    }
    const std::vector<CornellSpeciesRow> rows = speciesRows();
    // Species indexes count from 1 and point at rows of the work table: with 120 rows, index 121
    // has no match to refer to and ends the import before anything is written.
    if (data.highestSpecies > int(rows.size())) {
        core::prompt().alert(xbase::Upper(cFile) + ": the species index " + std::to_string(data.highestSpecies) +
                             " lies beyond the " + std::to_string(rows.size()) + " species codes");
        return true;
    }
    // The cover map follows the values the file holds now.
    data.values.clear();
    // The values and codes are both taken from aCover in one pass, so the same index in each
    // belongs together.
    std::vector<std::string> codes;
    for (const CornellCover &c : aCover) {
        data.values.push_back(c.value);
        codes.push_back(c.code);
    }
    // Each value in the file must have an entry in aCover, or it would have no code. The binary
    // search needs ascending values, the order in which Load stored them.
    for (const CornellLine &line : data.lines)
        for (const CornellCouplet &c : line.couplets)
            if (!std::binary_search(data.values.begin(), data.values.end(), c.value)) {
                core::prompt().alert(xbase::Upper(cFile) + ", line " + std::to_string(line.lineNo) +
                                     ": the value " + c.text + " is not in the list of cover values");
                return true;
            }
    choices.coverCodes = codes;
    {
        // The labels come from the work table, in the order in which Load stored them. The block
        // ends before the import starts, so the table's place is restored by then.
        xbase::WorkArea &rel = core::workspace().area(kRel);
        xbase::KeepPlace keep(rel);
        for (rel.goTop(); !rel.eof(); rel.skip())
            data.labels.push_back(fieldText(rel, "RELEVE_NR"));
    }
    std::vector<CornellMatch> matches;
    for (const CornellSpeciesRow &r : rows)
        matches.push_back({r.number, r.layer});
    core::prompt().processEvents();
    const long written = importCornell(data, matches, choices, oMeter);
    if (written >= 0) lImported = true;
    // After the relevés (or a lock failure), the shadow list learns every match whose code
    // is not a letter code of the list.
    {
        species::FLORA *flora = species::flora();
        xbase::WorkArea *list = flora ? flora->area() : nullptr;
        xbase::WorkArea *shad = core::workspace().find(kShad);
        if (list && shad) {
            xbase::KeepPlace keep(*list, xbase::KeepPlace::LiftFilter);
            for (const CornellSpeciesRow &r : rows) {
                // Unmatched rows have nothing to teach, and codes the species list finds by itself
                // need no entry. What remains are mainly matches made by hand, which matchCode can
                // then find in a later import.
                if (r.number <= 0) continue;
                const std::string code = xbase::Upper(r.code);
                if (seekCode(*list, xbase::RTrim(code))) continue;
                shad->appendBlank();
                shad->replace("LETTERCODE", xbase::Value::character(code));
                shad->replace("SPECIES_NR", xbase::Value::number(double(r.number), 5));
            }
            shad->commit();
        }
    }
    return true;
}

void CORNELL::Close()
{
    // The areas are closed before anything else, since the files may be erased further down and
    // must not be in use then.
    closeArea(kSpec);
    closeArea(kRel);
    closeArea(kShad);
    const bool started = open_;
    open_ = false;
    // A new import that never started leaves nothing; kept work stays as it was.
    if (folder_.empty() || !started) return;
    // Finished work is erased. Otherwise the tables stay and the settings are saved beside them,
    // in the element order Start reads back.
    if (lImported) {
        erase(specPath());
        erase(relPath());
        erase(memPath());
        return;
    }
    xbase::Array rows;
    for (const CornellCover &c : aCover)
        rows.push_back(xbase::Value::array({xbase::Value::number(c.value), xbase::Value::character(c.code)}));
    core::CDASAVE(memPath(), xbase::Value::array({xbase::Value::character(cField1),
                                                  xbase::Value::character(oCoverScale.cScale),
                                                  xbase::Value::logical(lOrdinal), xbase::Value::array(rows),
                                                  xbase::Value::character(cFile)}));
}

bool CHANGE_SPECIES(CORNELL &import, size_t row)
{
    const std::vector<CornellSpeciesRow> rows = import.speciesRows();
    if (row >= rows.size()) return false;
    const CornellSpeciesRow &r = rows[row];
    std::optional<int> nr, layer;
    const std::string code = xbase::RTrim(r.code);
    // The picker starts from the present number and layer if the row is matched or its code ends
    // in a digit; otherwise it gets no starting point.
    if (r.number > 0 || (!code.empty() && std::isdigit(static_cast<unsigned char>(code.back())))) {
        nr = int(r.number);
        layer = r.layer;
    }
    CornellWindows *windows = installedWindows();
    const auto picked = windows ? windows->pickSpecies(nr, layer) : std::nullopt;
    // Cancelling, having no windows installed, or a number of 0 or less all leave the row
    // unchanged.
    if (!picked || picked->first <= 0) return false;
    species::FLORA *flora = species::flora();
    const std::string name = flora ? flora->GetSpeciesName(picked->first) : std::string();
    import.setMatch(row, picked->first, name, flora && flora->lIsLayer() ? picked->second : 0);
    return true;
}

bool EXPORT_LIST()
{
    xbase::WorkArea *spec = core::workspace().find(kSpec);
    if (!spec) return false;
    const std::string file = core::prompt().saveFile("Enter file name", "Text files (*.txt) |*.txt|", "");
    if (file.empty()) return false;
    const int h = core::_FCREATE(file);
    if (h < 0) {
        core::prompt().alert("Unable to create " + xbase::Upper(file));
        return false;
    }
    xbase::KeepPlace keep(*spec);
    const auto &t = spec->table();
    bool ok = true;
    for (spec->goTop(); !spec->eof(); spec->skip()) {
        std::string line;
        for (int i = 0; i < t.fieldCount(); ++i) {
            const xbase::FieldInfo &f = t.field(i);
            const xbase::Value v = spec->fieldValue(i);
            const std::string cell = v.isNumber() ? xbase::Str(v.num(), f.width, f.decimals) : v.str();
            // Columns have a fixed width: each cell is padded to its field's width and followed by
            // two spaces. Without a layer column a line is 8 + 25 + 5 + 6 = 44 characters before
            // the line end.
            line += xbase::PadR(cell, size_t(f.width)) + "  ";
        }
        line += "\r\n";
        // The write stands before "&& ok", so the remaining lines are still attempted after a
        // failure, while ok cannot become true again.
        ok = core::FWRITE(h, line) == static_cast<long long>(line.size()) && ok;
    }
    core::_FCLOSE(h);
    if (!ok) core::prompt().alert("Unable to write " + xbase::Upper(file));
    return ok;
}

void MERGESHADOW()
{
    const std::string file = core::prompt().openFile("Select a shadow list", "Dbase files (*.dbf) |*.dbf|", "");
    if (file.empty()) return;
    constexpr const char *kOther = "othershad";
    if (!core::OPENDBASE(file, kOther, true, true, true)) {
        core::prompt().alert("Unable to open " + xbase::Upper(file));
        return;
    }
    // The wizard holds the shadow list open: the merge appends through it, so the import
    // that follows updates the merged list.
    const bool wasOpen = core::workspace().find(kShad) != nullptr;
    // A list that was opened only for this merge is closed again at the end; one the wizard had
    // open stays open.
    if (!wasOpen && !OPENSHADOW()) {
        core::workspace().close(kOther);
        core::prompt().alert("Unable to open to open the shadow list\r\n" + xbase::Upper(shadowPath()));
        return;
    }
    xbase::WorkArea &other = core::workspace().area(kOther);
    xbase::WorkArea &shad = core::workspace().area(kShad);
    const auto &a = other.table();
    const auto &b = shad.table();
    // Both tables must agree in the number of fields and in each field's name, type, width and
    // decimals, in the same order. The count is compared first, so the loop never asks for a field
    // that one of them lacks.
    bool same = a.fieldCount() == b.fieldCount();
    for (int i = 0; same && i < a.fieldCount(); ++i)
        same = a.field(i).name == b.field(i).name && a.field(i).type == b.field(i).type &&
               a.field(i).width == b.field(i).width && a.field(i).decimals == b.field(i).decimals;
    if (!same) {
        core::prompt().alert(xbase::Upper(file) + " is not the proper file");
    } else {
        long added = 0, doubles = 0;
        for (other.goTop(); !other.eof(); other.skip()) {
            const std::string code = fieldText(other, "LETTERCODE");
            // Padding to eight places asks for the whole code, so "ABC" is not taken for "ABCDEF".
            // For a code already present, the existing entry and its species number are kept.
            if (shad.seek(xbase::Value::character(xbase::PadR(code, 8)))) {
                ++doubles;
                continue;
            }
            shad.appendBlank();
            shad.replace("LETTERCODE", xbase::Value::character(code));
            shad.replace("SPECIES_NR", xbase::Value::number(double(fieldNumber(other, "SPECIES_NR")), 5));
            ++added;
        }
        shad.commit();
        core::prompt().info("Imported codes: " + std::to_string(added) + "\r\nDouble codes: " +
                            std::to_string(doubles));
    }
    core::workspace().close(kOther);
    if (!wasOpen) closeArea(kShad);
}

void IMP_CORNELL()
{
    CORNELL import;
    if (!import.Start()) {
        import.Close();
        return;
    }
    // Stays true for a resumed import, whose tables already hold the matches; running Load again
    // would append the species a second time.
    bool loaded = true;
    if (import.lNew)
        core::MSGRUN("Loading Cornell condensed file...", {}, [&] { loaded = import.Load(); });
    if (!loaded) {
        // A file refused before anything was matched leaves no work behind.
        import.lImported = true;
        import.Close();
        return;
    }
    import.Wizard();
    import.Close();
}

} // namespace importing
