// The species-observation text import; see speciesdb.h.
#include "import/speciesdb.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "core/textfile.h"
#include "database/tadmin.h"
#include "import/file_locks.h"
#include "import/record_text.h"
#include "import/import.h"
#include "species/flora.h"
#include "xbase/keep_place.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Reads a delimited text of species observations into the open database, with a dialog between
// reading and writing. Import fills lines, species, aLayer and aCover from the file, looks up the
// species numbers and opens the dialog; there SelectScale, PickSpecies and the cell editors change
// those tables. InputOke judges the cover table, and Complete turns the lines into header and
// species rows by looking their source texts up in the tables again, so those texts must stay as
// scanned. Names picked by hand gather in aShadow until SaveShadow adds them to the shadow table,
// where TransSpecies looks first.
constexpr long kHighestReleve = 999999;

SpeciesDbWindows *&installed()
{
    static SpeciesDbWindows *windows = nullptr;
    return windows;
}

void replaceAll(std::string &text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the sought text
    // cannot loop for ever. The callers pass literals for `from`; an empty one would match at
    // every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The text of a number as "00" shows it: below 1 without the leading zero, else whole.
std::string percentText(double v)
{
    // 0.25 is written as "0.2500", loses its trailing zeros and then its leading one, and ends as
    // ".25". 12.6 takes the other way and becomes "13"; 0 gives "0".
    if (v > 0 && v < 1) {
        std::string t = xbase::AllTrim(xbase::Str(v, 10, 4));
        while (!t.empty() && t.back() == '0')
            t.pop_back();
        if (!t.empty() && t[0] == '0') t.erase(0, 1);
        return t;
    }
    return std::to_string(std::lround(v));
}

} // namespace

void installSpeciesDbWindows(SpeciesDbWindows *windows)
{
    installed() = windows;
}

std::string SpeciesDB::TransName(const std::string &cName, int nMode)
{
    std::string name = cName;
    // The order matters: "ssp." has to go before "sp.", or it would turn into "sspecies". "Poa
    // annua ssp. varia" becomes "Poa annua s. varia", and "Poa sp." becomes "Poa species".
    if (nMode == 1) {
        replaceAll(name, "ssp.", "s.");
        replaceAll(name, "var.", "v.");
        replaceAll(name, "sp.", "species");
        replaceAll(name, "agg.", "ag.");
    } else {
        // Any other mode drops the short rank marks that mode 1 leaves, with their blank: "Poa
        // annua s. varia" becomes "Poa annua varia". TransSpecies compares both sides in this
        // form, so a name with a mark can meet one without.
        replaceAll(name, "s. ", "");
        replaceAll(name, "v. ", "");
    }
    return name;
}

bool SpeciesDB::ScanFile()
{
    const int h = core::_FOPEN(cFile);
    if (h < 0) {
        core::prompt().alert("Unable to open " + xbase::Upper(cFile));
        return false;
    }
    std::set<std::string> names, layers;
    std::set<double> values;
    std::map<double, std::string> valueText;
    core::ERRORS *log = core::OERRORS();
    bool logOpen = false;
    // The log is opened at the first skipped line, so a scan without bad lines does not open it;
    // logOpen tells the end of the scan whether to close it. Without a log the lines are skipped
    // silently.
    const auto note = [&](long lineNo, const std::string &what) {
        if (!log) return;
        if (!logOpen) log->Open();
        logOpen = true;
        log->Write(std::string_view{}, "Line " + std::to_string(lineNo) + " skipped: " + what);
    };
    lines.clear();
    long lineNo = 0;
    while (!core::FEOF(h)) {
        const std::string text = core::FREADLINE(h);
        if (core::FERROR() == 8) break; // the reader has told of a line it will not hold
        // Counted before the blank-line test, so the numbers in the log are those of the lines in
        // the file.
        ++lineNo;
        if (xbase::AllTrim(text).empty()) continue;
        std::vector<std::string> cells = splitDelimited(text, cDelim[0]);
        CleanArray(cells);
        if (cells.size() < 4) {
            note(lineNo, "fewer than four fields");
            continue;
        }
        // Text that does not begin with a number gives 0, so a heading line is logged and skipped
        // just like a negative number.
        const double nr = xbase::Val(cells[0]).value;
        if (nr <= 0) {
            note(lineNo, "the releve number '" + cells[0] + "' is not above 0");
            continue;
        }
        lines.push_back({std::lround(nr), cells[1], cells[2], cells[3], lineNo});
        names.insert(cells[1]);
        layers.insert(cells[2]);
        std::string cover = cells[3];
        replaceAll(cover, ",", ".");
        const double v = xbase::Val(cover).value;
        if (!valueText.count(v)) valueText[v] = cells[3];
    }
    core::_FCLOSE(h);
    if (logOpen) log->Close();
    species.clear();
    for (const std::string &n : names)
        species.push_back({0, n, {}});
    aLayer.clear();
    for (const std::string &l : layers)
        aLayer.push_back({l, "0 - No layer"});
    aCover.clear();
    std::set<std::string> covers;
    for (const Line &l : lines)
        covers.insert(l.cover);
    // Sorted by value, each distinct text once.
    std::vector<std::string> sorted(covers.begin(), covers.end());
    // Compares as numbers with the comma read as decimal point, so "2,5" comes before "10", which
    // plain text order would reverse. Texts of equal value such as "1" and "1.0" remain separate
    // rows, since Complete finds a cover by its exact text.
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string &a, const std::string &b) {
        std::string x = a, y = b;
        replaceAll(x, ",", ".");
        replaceAll(y, ",", ".");
        return xbase::Val(x).value < xbase::Val(y).value;
    });
    for (const std::string &c : sorted)
        aCover.push_back({c, "  "});
    return true;
}

// Needs the species rows that ScanFile made. A row without a match in the shadow table or the
// species list keeps number 0, and Complete then writes no species row for its lines.
void SpeciesDB::TransSpecies()
{
    const bool shadow = openSpecShadow();
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    if (!list) {
        closeSpecShadow();
        return;
    }
    xbase::KeepPlace keep(*list, xbase::KeepPlace::LiftFilter);
    for (Species &row : species) {
        const std::string name = TransName(row.source, 1);
        if (shadow) {
            xbase::WorkArea &shad = core::workspace().area("shad");
            // The key is padded and cut to 56 characters, the width of SPECIESNAM, and SaveShadow
            // cuts the names it stores at the same length. Both must change together or long names
            // are no longer found.
            if (shad.seek(xbase::Value::character(xbase::PadR(name, 56).substr(0, 56)))) {
                row.number = fieldNumber(shad, "SPECIES_NR");
                list->setOrder(size_t(1));
                if (list->seek(xbase::Value::character(xbase::Str(double(row.number), 5))))
                    row.pw = xbase::RTrim(fieldText(*list, "SHORTNAME"));
                continue;
            }
        }
        // Set again for each row, because a shadow hit on an earlier row leaves the list in its
        // first order.
        list->setOrder("combinatio");
        const std::string key = xbase::RTrim(species::abbreviatKey(xbase::Upper(name)));
        if (key.empty() || !list->seek(xbase::Value::character(key))) continue;
        const std::string name2 = TransName(name, 2);
        // Several entries can share the beginning of the key, so the walk goes on from the entry
        // found and stops at the first one whose key no longer begins with the sought key.
        for (; !list->eof(); list->skip()) {
            const std::string full = xbase::RTrim(flora->DeCode(fieldText(*list, "ABBREVIAT")));
            if (species::abbreviatKey(xbase::Upper(full)).rfind(key, 0) != 0) break;
            const std::string shortName = xbase::RTrim(fieldText(*list, "SHORTNAME"));
            std::string found;
            // The short name is tried before the full name, each as spelled and then without rank
            // marks. Case counts here, unlike in the keys, which are built from upper case.
            if (shortName == name || TransName(shortName, 2) == name2)
                found = shortName;
            else if (full == name || TransName(full, 2) == name2)
                found = full;
            if (found.empty()) continue;
            row.number = fieldNumber(*list, "SPECIES_NR");
            row.pw = found;
            break;
        }
    }
    closeSpecShadow();
}

void SpeciesDB::Import()
{
    bool scanned = false;
    core::MSGRUN("Scanning file...", {}, [&] { scanned = ScanFile(); });
    if (!scanned) return;
    core::MSGRUN("Translating species...", {}, [&] { TransSpecies(); });
    Dialog();
}

void SpeciesDB::Dialog()
{
    if (installed()) installed()->dialog(*this);
}

std::vector<std::string> SpeciesDB::scaleChoices()
{
    std::vector<std::string> out;
    const core::GLOBAL *g = core::OGLOBAL();
    if (g && !g->aHelpLst.empty())
        for (const core::DictRow &row : g->aHelpLst.front())
            out.push_back(xbase::AllTrim(core::dictText(row, 0)) + " - " + xbase::RTrim(core::dictText(row, 1)));
    return out;
}

std::vector<std::string> SpeciesDB::scaleCodes(const std::string &cScale)
{
    core::TCOVER cover;
    std::vector<std::string> out;
    // An empty result has two meanings: the scale could not be set, or it is numeric and has no
    // fixed codes. UPDFLDCOVER takes it as leave to accept any text.
    if (!cover.Set(cScale) || isNumericScale(cScale)) return out;
    for (const std::string &c : cover.aCode)
        out.push_back(xbase::AllTrim(c));
    return out;
}

std::vector<std::string> SpeciesDB::layerNames()
{
    const auto &names = species::layerNames();
    return {names.begin(), names.end()};
}

// Starts from the source texts each time, so codes typed by hand are lost when a scale is chosen
// again. "2,5" becomes "3" under "00" and "2.5" under "98" or "99". Under a scale of codes the
// text is kept if it is one of them and blanked otherwise, and InputOke refuses blanks.
void SpeciesDB::SelectScale(const std::string &cScale)
{
    const std::vector<std::string> codes = scaleCodes(cScale);
    for (Mapping &m : aCover) {
        std::string value = xbase::AllTrim(m.source);
        replaceAll(value, ",", ".");
        const double v = xbase::Val(value).value;
        if (cScale == "00")
            m.target = percentText(v);
        else if (cScale == "98" || cScale == "99")
            m.target = value;
        else
            m.target = std::find(codes.begin(), codes.end(), xbase::AllTrim(m.source)) != codes.end()
                           ? xbase::AllTrim(m.source)
                           : std::string("  ");
    }
}

bool SpeciesDB::PickSpecies(size_t row)
{
    if (row >= species.size() || !installed()) return false;
    const auto picked = installed()->pickSpecies(species[row].number);
    if (!picked || picked->number <= 0) return false;
    // The pick is kept under the same mode 1 form that TransSpecies seeks, so a later import can
    // find it. A second pick for the same name replaces the first, which leaves one entry per
    // name.
    const std::string sought = TransName(species[row].source, 1);
    const auto it = std::find_if(aShadow.begin(), aShadow.end(),
                                 [&](const ShadowMatch &m) { return m.sought == sought; });
    if (it != aShadow.end())
        *it = {sought, picked->name, picked->number, 0};
    else
        aShadow.push_back({sought, picked->name, picked->number, picked->layer});
    species[row].number = picked->number;
    species[row].pw = picked->name;
    return true;
}

bool SpeciesDB::InputOke(const std::string &cScale)
{
    if (cScale.empty()) {
        core::prompt().alert("No cover scale selected");
        return false;
    }
    // With a numeric scale a zero is a matter for the user to accept, and an empty target counts
    // as zero here too. With a scale of codes a blank target is refused outright.
    if (isNumericScale(cScale)) {
        const bool zero = std::any_of(aCover.begin(), aCover.end(), [](const Mapping &m) {
            std::string v = xbase::AllTrim(m.target);
            replaceAll(v, ",", ".");
            return xbase::Val(v).value == 0;
        });
        return !zero || core::prompt().yesNo("Zero values for cover found. Accept?");
    }
    if (std::any_of(aCover.begin(), aCover.end(),
                    [](const Mapping &m) { return xbase::AllTrim(m.target).empty(); })) {
        core::prompt().alert("Empty cover values found");
        return false;
    }
    return true;
}

void SpeciesDB::SaveShadow()
{
    // When nothing was picked the table is not even opened. A failed open has been reported by
    // openSpecShadow, and the import goes on without storing the names.
    if (aShadow.empty() || !openSpecShadow()) return;
    xbase::WorkArea &shad = core::workspace().area("shad");
    for (const ShadowMatch &m : aShadow) {
        shad.appendBlank();
        shad.replace("SPECIESNAM", xbase::Value::character(m.sought.substr(0, 56)));
        shad.replace("SPECIES_NR", xbase::Value::number(double(m.number), 5));
        shad.replace("LAYER", xbase::Value::number(double(m.layer), 1));
    }
    closeSpecShadow();
}

long SpeciesDB::Complete(const std::string &cScale)
{
    // The picks are stored ahead of the questions, so they outlast an abort, which leaves the
    // relevé tables themselves untouched.
    SaveShadow();
    std::map<std::string, long> numberOf;
    for (const Species &s : species)
        numberOf[s.source] = s.number;
    const auto mapped = [](const std::vector<Mapping> &map, const std::string &source) -> const Mapping * {
        const auto it =
            std::find_if(map.begin(), map.end(), [&](const Mapping &m) { return m.source == source; });
        return it == map.end() ? nullptr : &*it;
    };
    // The questions first, in file order: an abort writes nothing.
    struct Row {
        long releve, nr;
        int layer;
        std::string code;
    };
    std::vector<Row> rows;
    std::map<long, std::set<std::string>> keys;
    for (const Line &l : lines) {
        if (l.releve > kHighestReleve) {
            if (core::prompt().yesNo("Releve no. > 999.999 found! The current record can not be imported! Abort "
                                     "operation?"))
                return -1;
            continue;
        }
        const long nr = numberOf.count(l.name) ? numberOf[l.name] : 0;
        if (nr <= 0) {
            // A line whose species has no number still counts for its relevé: this empty row makes
            // the writing loop create the header and then pass on without a species row.
            rows.push_back({l.releve, 0, 0, {}});
            continue;
        }
        const Mapping *cover = mapped(aCover, l.cover);
        const Mapping *lay = mapped(aLayer, l.layer);
        const std::string code = cover ? cover->target : std::string("??");
        // The layer is the first character of the chosen name, so "0 - No layer" gives 0. A target
        // that does not begin with a digit gives 0 as well.
        const int layer = lay && !lay->target.empty() && std::isdigit(static_cast<unsigned char>(lay->target[0]))
                              ? lay->target[0] - '0'
                              : 0;
        // Species and layer together must be unique within a relevé. Species 123 in layers 1 and 2
        // gives "  1231" and "  1232", and both stay; a repeat in the same layer is turned away,
        // so the first line wins.
        const std::string key = xbase::Str(double(nr), 5) + std::to_string(layer);
        if (!keys[l.releve].insert(key).second) {
            if (core::prompt().yesNo("Double species found in releve " + std::to_string(l.releve) +
                                     ". The current record can not be imported. Abort operation?"))
                return -1;
            continue;
        }
        rows.push_back({l.releve, nr, layer, code});
    }
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    xbase::WorkArea *rem = ws.find("rem");
    if (!hab || !abu || !rem) return -1;
    // All three tables are locked before the first row is appended, so a refused lock leaves no
    // half-written import.
    FileLocks locks;
    if (!locks.take(*hab) || !locks.take(*abu) || !locks.take(*rem)) {
        core::prompt().alert("Unable to lock the database to complete this operation!");
        return -1;
    }
    core::TCOVER cover;
    cover.Set(cScale);
    const bool numbers = cScale == "98" || cScale == "99";
    const double numberMax = double(cScale == "98" ? core::kMaxNumber98 : core::kMaxNumber99);
    const int coverField = abu->fieldIndex("COVER_CODE");
    const int layerField = abu->fieldIndex("LAYER");
    core::ERRORS *log = core::OERRORS();
    bool logOpen = false;
    std::set<long> present;
    long written = 0;
    const auto error = core::MYHANDLER([&] {
        for (const Row &r : rows) {
            // The header is appended at the first row of its relevé, so the lines of one relevé
            // may lie scattered through the file and still share one header.
            if (!present.count(r.releve)) {
                present.insert(r.releve);
                hab->appendBlank(false);
                hab->replace("RELEVE_NR", xbase::Value::number(double(r.releve), 6));
                if (database::TADMIN *admin = database::oAdmin(); admin && admin->lOpen) admin->Append(r.releve);
                hab->replace("COVERSCALE", xbase::Value::character(cScale));
                ++written;
            }
            if (r.nr <= 0) continue;
            std::string shown = r.code;
            // A number above the limit of the scale is stored as the limit, not dropped, and the
            // log names the relevé and the old value. The text has to be replaced before SaveCode
            // turns it into the stored form.
            if (numbers && xbase::Val(shown).value > numberMax) {
                if (log && !logOpen) log->Open();
                logOpen = log != nullptr;
                if (log)
                    log->Write(r.releve, "Cover value " + xbase::AllTrim(shown) + " stored as " +
                                             xbase::AllTrim(xbase::Str(numberMax, 10, 0)));
                shown = xbase::AllTrim(xbase::Str(numberMax, 10, 0));
            }
            abu->appendBlank(false);
            abu->replace("RELEVE_NR", xbase::Value::number(double(r.releve), 6));
            abu->replace("SPECIES_NR", xbase::Value::number(double(r.nr), 5));
            abu->replaceRaw(coverField, shown == "??" ? shown : cover.SaveCode(shown));
            if (layerField >= 0) abu->replace(layerField, xbase::Value::number(double(r.layer), 1));
        }
        hab->commit();
        abu->commit();
        rem->commit();
    });
    if (logOpen) log->Close();
    if (error) core::prompt().alert("Error importing the species data (" + std::string(error->what()) + ")");
    hab->goTop();
    if (const ImportHooks &hooks = importHooks(); hooks.refreshBrowse) hooks.refreshBrowse();
    return written;
}

bool EDITFLDLAYER(int nColumn)
{
    // Columns count from 1. The first holds the text of the file, by which Complete finds the row
    // again, so it must not be edited.
    if (nColumn == 2) return true;
    core::prompt().alert("Column not editable");
    return false;
}

bool UPDFLDLAYER(SpeciesDB &db, size_t row, const std::string &name)
{
    if (row >= db.aLayer.size()) return false;
    db.aLayer[row].target = name;
    return true;
}

bool EDITFLDCOVER(int nColumn)
{
    return EDITFLDLAYER(nColumn);
}

bool UPDFLDCOVER(SpeciesDB &db, size_t row, const std::string &code, const std::string &cScale)
{
    if (row >= db.aCover.size()) return false;
    const std::vector<std::string> codes = SpeciesDB::scaleCodes(cScale);
    const std::string typed = xbase::AllTrim(code);
    if (!codes.empty() && std::find(codes.begin(), codes.end(), typed) == codes.end()) {
        core::prompt().alert("Wrong cover code");
        return false;
    }
    db.aCover[row].target = typed;
    return true;
}

void IMP_SPECIESDB()
{
    xbase::WorkArea *hab = core::workspace().find("hab");
    if (!hab) return;
    {
        // The filter is lifted so that relevés hidden by it still count as content. The inner
        // block ends the guard before the user is asked for a file.
        xbase::KeepPlace keep(*hab, xbase::KeepPlace::LiftFilter);
        hab->goTop();
        if (!hab->eof()) {
            core::prompt().stop("The database must be empty!\r\nYou may delete all releves or simply create a new one");
            return;
        }
    }
    const std::string file = core::prompt().openFile("Select a file", "All files (*.*) |*.*|", "");
    if (file.empty()) return;
    SpeciesDB db(file);
    db.Import();
}

} // namespace importing
