// The species-table wizard's work and its writing into the database; see spectable.h.
#include "import/spectable.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/access.h"
#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "database/releve_save.h"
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

// Turns a table of species against relevés, from a workbook, a dBase table or a text file, into
// new header and species rows. Text is marked by character position and cut into cells by Load2;
// the other sources arrive as cells, which lDbase records. Next drives the wizard: it cuts the
// table, then finds species numbers and layers, then gathers codes for the cover values. Complete
// writes from these results, where speciesNr and layer run parallel to the table's rows and
// aHeaders2 to its columns. The shadow table helpers also serve the species-observation import.
constexpr const char *kShad = "shad";
constexpr long kHighestReleve = 999999;

SpecTableWindows *&installed()
{
    static SpecTableWindows *windows = nullptr;
    return windows;
}

std::string capitalised(const std::string &name)
{
    std::string out = xbase::Lower(xbase::RTrim(name));
    // "QUERCUS ROBUR" has become "quercus robur" by now and ends as "Quercus robur". The test
    // protects the access to the first character of an empty name.
    if (!out.empty()) out[0] = xbase::Upper(out.substr(0, 1))[0];
    return out;
}

} // namespace

void installSpecTableWindows(SpecTableWindows *windows)
{
    installed() = windows;
}

SpecTableWindows *specTableWindows()
{
    return installed();
}

void closeSpecShadow()
{
    if (xbase::WorkArea *a = core::workspace().find(kShad)) {
        // A failing commit must not keep the table open, so its error is caught and dropped. When
        // the table is not open the function does nothing, so callers need not check first.
        core::MYHANDLER([&] { a->commit(); });
        core::workspace().close(kShad);
    }
}

std::string specShadowPath()
{
    const core::ACCESS *access = core::OACCESS();
    // Folder and file name are joined without a separator, so cLocPwDir has to end in one. Without
    // an access object the path is relative to the current folder.
    return (access ? access->cLocPwDir : std::string()) + "tbshadow.dbf";
}

bool openSpecShadow()
{
    // An open table is reused and no count of its users is kept: a single closeSpecShadow closes
    // it for all of them.
    if (core::workspace().find(kShad)) return true;
    const std::string path = specShadowPath();
    core::IndexDefinition tag;
    tag.tag = "speciesnam";
    tag.key = "speciesnam";
    // A missing table is created empty, so the first use needs no preparation. The error-code form
    // of is_regular_file does not throw on a bad path; the creation that follows fails instead and
    // leads to the alert.
    const auto error = core::MYHANDLER([&] {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            xbase::DbfTable::create(path,
                                    {{"SPECIESNAM", 'C', 56, 0}, {"SPECIES_NR", 'N', 5, 0}, {"LAYER", 'N', 1, 0}});
    });
    if (error || !core::OPENDBASE(path, kShad, true, false, false, {tag})) {
        core::prompt().alert("Unable to open " + xbase::Upper(path));
        return false;
    }
    core::workspace().area(kShad).setOrder("speciesnam");
    return true;
}

std::vector<std::string> SPECTABLE::formats()
{
    // The first entry is format 1 of Load3, the fixed positions, so the order of this list
    // matters.
    return {"Columns at fixed positions", "Columns comma delimited", "Columns tab delimited",
            "Columns semi-colon delimited", "Columns blank delimited"};
}

bool SPECTABLE::Excel()
{
    try {
        const std::vector<std::string> names = sheetNames(cFile);
        size_t sheet = 0;
        // The user is asked only when there is a choice to make. A cancelled choice and a workbook
        // without sheets both end the import without a message.
        if (names.size() > 1) {
            const auto chosen = installed() ? installed()->chooseSheet(names) : std::nullopt;
            if (!chosen) return false;
            sheet = *chosen;
        } else if (names.empty()) {
            return false;
        }
        core::MSGRUN("Reading data from Excel sheet...", {}, [&] { table = readSheet(cFile, sheet); });
    } catch (const TableInputError &e) {
        core::prompt().alert(e.what());
        return false;
    }
    // Set for a workbook too: the flag means that the cells are ready, so Load2 must not cut them
    // from text.
    lDbase = true;
    return true;
}

bool SPECTABLE::Dbase()
{
    try {
        core::MSGRUN("Preparing Dbase file...", {}, [&] { table = readDbfTable(cFile); });
    } catch (const TableInputError &e) {
        core::prompt().alert(e.what());
        return false;
    }
    lDbase = true;
    return true;
}

bool SPECTABLE::Load1()
{
    // raw_ stays as read while `text` is the copy that Load3 reshapes, so a later change of format
    // can begin again from the original lines.
    if (raw_.lines.empty()) {
        try {
            raw_ = readTextLines(cFile);
        } catch (const TableInputError &e) {
            core::prompt().alert(e.what());
            return false;
        }
        text = raw_;
    }
    // One flag for each character position of the longest line, and at least one, so that the
    // first position can be marked even when the text is empty.
    aHeaders1.assign(std::max<size_t>(text.longest, 1), false);
    aHeaders1[0] = true;
    // Column widths left by Load3 are turned into marks once and then cleared; a later call
    // without new widths starts with the first mark alone.
    if (!aColSizes.empty()) {
        for (const size_t start : columnStarts(aColSizes))
            if (start < aHeaders1.size()) aHeaders1[start] = true;
        aColSizes.clear();
    }
    return true;
}

bool SPECTABLE::Load3(int format)
{
    if (format == 1) {
        text = raw_;
        nFormat = 1;
        return Load1();
    }
    const char delimiter = formatDelimiter(format);
    if (!delimiter) return false;
    // Splits raw_ and not `text`, which an earlier format may have padded. The padded result has
    // its columns at fixed positions, so the marks and the cutting work for delimited files as
    // well. A "no" to the question leaves text, marks and nFormat as they were.
    CellTable split = splitLines(raw_, delimiter);
    const std::string question = raggedRowsQuestion(split);
    if (!question.empty() && !core::prompt().yesNo(question)) return false;
    text = padColumns(split);
    aColSizes = split.widths();
    nFormat = format;
    return Load1();
}

std::vector<size_t> SPECTABLE::markStarts() const
{
    std::vector<size_t> starts;
    // Marks at positions 0, 12 and 15 give three starts. Position 0 counts even if its flag were
    // off, so the text before the first mark is not lost.
    for (size_t i = 0; i < aHeaders1.size(); ++i)
        if (aHeaders1[i] || i == 0) starts.push_back(i);
    return starts;
}

bool SPECTABLE::Load2()
{
    if (!lDbase) table = cutLines(text, markStarts());
    // The results are sized to the new table and cleared, so species, layers and relevé marks are
    // lost when step 1 is passed again. The later steps index them by table row and column and
    // rely on these sizes.
    speciesNr.assign(table.rowCount(), 0);
    layer.assign(table.rowCount(), 0);
    aHeaders2.assign(table.columnCount(), false);
    return true;
}

SpecTableState SPECTABLE::state() const
{
    // The step rules work on this copy and not on the wizard itself; a change made to it has to be
    // carried back by hand, as setSeparator does.
    SpecTableState s;
    s.nWizard = nWizard;
    s.lDbase = lDbase;
    s.nColSpec = nColSpec;
    s.nColLayer = nColLayer;
    s.columnCount = int(table.columnCount());
    s.markedReleves = markedReleves();
    s.scaleChosen = !cScale.empty();
    s.hasAddFields = !addFields().empty();
    s.lContainaAddValues = lContainaAddValues;
    s.cSeparator = cSeparator;
    return s;
}

void SPECTABLE::setSeparator(const std::string &separator)
{
    SpecTableState s = state();
    importing::setSeparator(s, separator);
    cSeparator = s.cSeparator;
    lContainaAddValues = s.lContainaAddValues;
}

StepMove SPECTABLE::Next()
{
    StepMove move = nextStep(state());
    // A message means that the move is refused: it is returned before any work is done, and
    // nWizard stays where it is.
    if (!move.message.empty()) return move;
    if (move.step == 2 && nWizard == 1) Load2();
    // Runs each time step 3 is entered from step 2 and sets the numbers of all named rows anew,
    // over those picked by hand.
    if (move.step == 3 && nWizard == 2) {
        const int n = CheckSpecies();
        core::prompt().info(checkReport(n));
    }
    // A cancelled cover question keeps the wizard at step 3, and nWizard has not been touched yet.
    if (move.step == 4 && nWizard == 3 && !CheckCover()) return {3, {}, 0};
    nWizard = move.step;
    return move;
}

StepMove SPECTABLE::Previous()
{
    const StepMove move = previousStep(state());
    nWizard = move.step;
    return move;
}

void SPECTABLE::toggleMark1(size_t column)
{
    if (column == 0 || column >= aHeaders1.size()) return; // the first column is always marked
    aHeaders1[column] = !aHeaders1[column];
}

void SPECTABLE::toggleMark2(size_t column)
{
    // Relevé columns from the second on.
    if (column == 0 || column >= aHeaders2.size()) return;
    aHeaders2[column] = !aHeaders2[column];
}

int SPECTABLE::markedReleves() const
{
    return int(std::count(aHeaders2.begin(), aHeaders2.end(), true));
}

std::string SPECTABLE::cellText(size_t row, size_t column) const
{
    // Columns count from 1 here, as in nColSpec and nColLayer, while the table and aHeaders2 count
    // from 0. Column 0 means no column and gives an empty text.
    return column >= 1 ? std::string(table.cell(row, column - 1)) : std::string();
}

int SPECTABLE::CheckSpecies()
{
    const bool shadow = openSpecShadow();
    species::FLORA *flora = species::flora();
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    int n = 0;
    // Without a species list nothing is looked up, not even in the shadow table, and the count
    // stays 0. A shadow table that fails to open merely leaves the list as the one source.
    if (list) {
        xbase::KeepPlace keep(*list, xbase::KeepPlace::LiftFilter);
        list->setOrder("combinatio");
        const int author = list->fieldIndex("AUTHOR");
        for (size_t r = 0; r < table.rowCount(); ++r) {
            const std::string name = speciesSearchName(cellText(r, size_t(nColSpec)), lRemoveDoubleSpaces);
            if (name.empty()) continue;
            long nr = 0;
            int lay = 0;
            if (shadow) {
                xbase::WorkArea &shad = core::workspace().area(kShad);
                if (shad.seek(xbase::Value::character(name.substr(0, 56)))) {
                    nr = fieldNumber(shad, "SPECIES_NR");
                    lay = int(fieldNumber(shad, "LAYER"));
                }
            }
            if (nr == 0) {
                const std::string key = xbase::RTrim(species::abbreviatKey(name));
                if (!key.empty() && list->seek(xbase::Value::character(key))) {
                    for (; !list->eof(); list->skip()) {
                        const std::string stored = xbase::Upper(xbase::RTrim(flora->DeCode(fieldText(*list, "ABBREVIAT"))));
                        if (species::abbreviatKey(stored).rfind(key, 0) != 0) break;
                        const long number = fieldNumber(*list, "SPECIES_NR");
                        // The whole name has to match, either the stored name or, where the list
                        // has that field, the text in AUTHOR.
                        if (name == stored ||
                            (author >= 0 && name == xbase::Upper(xbase::RTrim(fieldText(*list, "AUTHOR"))))) {
                            nr = number;
                            break;
                        }
                        // A layer code may hang on the name. Against the stored "QUERCUS ROBUR",
                        // the text "QUERCUS ROBUR T1" is three characters longer, and its last
                        // two, "T1", are read as the layer.
                        if (name.size() > 3 && name.substr(0, name.size() - 3) == stored) {
                            nr = number;
                            lay = layerOfCode(name.substr(name.size() - 2));
                            break;
                        }
                        // Here the tail is four characters long, with the code in front of a
                        // closing one: "QUERCUS ROBUR(T1)" also gives "T1".
                        if (name.size() > 4 && name.substr(0, name.size() - 4) == stored) {
                            nr = number;
                            lay = layerOfCode(name.substr(name.size() - 3, 2));
                            break;
                        }
                    }
                }
            }
            // A separate layer column outranks the layer found through the shadow table or the
            // name, but an empty cell in it leaves that layer standing.
            if (nr > 0 && nColLayer > 0 && nColLayer != nColSpec) {
                const std::string cell = xbase::AllTrim(cellText(r, size_t(nColLayer)));
                if (!cell.empty()) lay = layerOfCell(cell);
            }
            speciesNr[r] = nr;
            layer[r] = lay;
            if (nr > 0) ++n;
        }
    }
    closeSpecShadow();
    return n;
}

std::string SPECTABLE::checkReport(int n) const
{
    return std::to_string(n) + " species have been translated\r\nConvert all other species, indicated by 0, by hand";
}

bool SPECTABLE::CheckCover()
{
    if (isNumericScale(cScale)) return true;
    std::vector<std::string> codes;
    {
        core::TCOVER cover;
        cover.Set(cScale);
        for (const std::string &c : cover.aCode)
            codes.push_back(xbase::AllTrim(c));
    }
    for (size_t c = 0; c < aHeaders2.size(); ++c) {
        if (!aHeaders2[c]) continue;
        for (size_t r = 0; r < table.rowCount(); ++r) {
            if (speciesNr[r] <= 0) continue;
            const std::string key =
                coverKey(splitCell(table.cell(r, c), lContainaAddValues, cSeparator).value);
            // Each distinct value is asked for once. Answers given before a cancel stay in aCover,
            // so the next attempt goes on from there.
            if (std::any_of(aCover.begin(), aCover.end(), [&](const CoverMap &m) { return m.value == key; }))
                continue;
            const CoverAnswer answer = installed() ? installed()->coverCode(key, codes) : CoverAnswer{};
            if (answer.kind == CoverAnswer::Cancel) return false;
            // Without a replacement the value is kept with an empty code: the entry stops the
            // question from coming back, and Complete leaves such cells out.
            aCover.push_back({key, answer.kind == CoverAnswer::ReplaceAll ? answer.code : std::string()});
        }
    }
    return true;
}

bool SPECTABLE::PickSpecies(size_t row)
{
    if (row >= table.rowCount() || !installed()) return false;
    const auto picked = installed()->pickSpecies(speciesNr[row], layer[row]);
    if (!picked || picked->number <= 0) return false;
    // Taken before the cell is overwritten with the picked name below, because the shadow entry is
    // stored under the text that was sought.
    const std::string sought = speciesSearchName(cellText(row, size_t(nColSpec)), lRemoveDoubleSpaces);
    const auto it = std::find_if(aShadow.begin(), aShadow.end(),
                                 [&](const ShadowMatch &m) { return m.sought == sought; });
    if (it != aShadow.end())
        *it = {sought, picked->name, picked->number, picked->layer};
    else if (!sought.empty())
        aShadow.push_back({sought, picked->name, picked->number, picked->layer});
    speciesNr[row] = picked->number;
    layer[row] = picked->layer;
    if (nColSpec >= 1) table.setCell(row, size_t(nColSpec - 1), picked->name);
    return true;
}

void SPECTABLE::EditCell(size_t row, size_t column, const std::string &text)
{
    if (row < table.rowCount() && column >= 1) table.setCell(row, column - 1, text);
}

void SPECTABLE::RightClick()
{
    if (nColSpec < 1) return;
    for (size_t r = 0; r < table.rowCount(); ++r)
        table.setCell(r, size_t(nColSpec - 1), capitalised(xbase::AllTrim(cellText(r, size_t(nColSpec)))));
}

std::vector<std::string> SPECTABLE::scaleNames() const
{
    std::vector<std::string> out;
    const core::GLOBAL *g = core::OGLOBAL();
    // Walks the same list in the same order as scaleCodes, so an index into one result fits the
    // other.
    if (g && !g->aHelpLst.empty())
        for (const core::DictRow &row : g->aHelpLst.front())
            out.push_back(xbase::RTrim(core::dictText(row, 1)));
    return out;
}

std::vector<std::string> SPECTABLE::scaleCodes() const
{
    std::vector<std::string> out;
    const core::GLOBAL *g = core::OGLOBAL();
    if (g && !g->aHelpLst.empty())
        for (const core::DictRow &row : g->aHelpLst.front())
            out.push_back(xbase::AllTrim(core::dictText(row, 0)));
    return out;
}

std::vector<std::string> SPECTABLE::addFields() const
{
    std::vector<std::string> out;
    // The first four dictionary entries are not offered. A dictionary with no more than these
    // gives an empty choice, which state() passes on as hasAddFields.
    if (const core::GLOBAL *g = core::OGLOBAL())
        for (size_t i = 4; i < g->aDictAbu.size(); ++i)
            out.push_back(capitalised(core::dictText(g->aDictAbu[i], core::kDicName)));
    return out;
}

long SPECTABLE::Complete()
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find("hab");
    xbase::WorkArea *abu = ws.find("abu");
    if (!hab || !abu) return -1;
    const std::string refused = "Unable to lock the database; the table can NOT be written to the database";
    // Held in an optional so that the locks can be let go before the function ends, ahead of the
    // browse refresh and the writing of the shadow table.
    std::optional<FileLocks> locks(std::in_place);
    if (!locks->take(*hab)) {
        core::prompt().alert(refused);
        return -1;
    }
    const auto saveShadow = [&] {
        if (aShadow.empty() || !openSpecShadow()) return;
        xbase::WorkArea &shad = core::workspace().area(kShad);
        for (const ShadowMatch &m : aShadow) {
            shad.appendBlank();
            shad.replace("SPECIESNAM", xbase::Value::character(m.sought.substr(0, 56)));
            shad.replace("SPECIES_NR", xbase::Value::number(double(m.number), 5));
            shad.replace("LAYER", xbase::Value::number(double(m.layer), 1));
        }
        closeSpecShadow();
    };
    if (!locks->take(*abu)) {
        // Released first, so the header table is not kept locked while the message waits for the
        // user.
        locks.reset();
        saveShadow();
        core::prompt().alert(refused);
        return -1;
    }
    core::TCOVER cover;
    cover.Set(cScale);
    const bool numeric = isNumericScale(cScale);
    const bool withAdd = !cAddField.empty();
    const int addField = withAdd ? abu->fieldIndex(cAddField) : -1;
    species::FLORA *flora = species::flora();
    const int layerField = flora && flora->lIsLayer() ? abu->fieldIndex("LAYER") : -1;
    const int coverField = abu->fieldIndex("COVER_CODE");
    struct Row {
        long nr;
        int layer;
        std::string code;
        std::string additional;
    };
    struct Releve {
        std::vector<Row> rows;
    };
    std::vector<Releve> releves;
    std::vector<std::string> clipped;
    // This pass converts all marked columns in memory and writes nothing, so the number of relevés
    // is known before the first number is given out.
    for (size_t c = 0; c < aHeaders2.size(); ++c) {
        if (!aHeaders2[c]) continue;
        Releve rel;
        for (size_t r = 0; r < table.rowCount(); ++r) {
            if (speciesNr[r] <= 0) continue;
            const CellValue v = splitCell(table.cell(r, c), withAdd, cSeparator);
            std::optional<std::string> code;
            if (numeric) {
                const NumericCode n = numericCoverCode(v.value, cScale, cover);
                code = n.code;
                if (n.clipped) clipped.push_back(v.value);
            } else {
                const std::string key = coverKey(v.value);
                const auto it = std::find_if(aCover.begin(), aCover.end(),
                                             [&](const CoverMap &m) { return m.value == key; });
                if (it != aCover.end() && !xbase::AllTrim(it->code).empty()) code = cover.SaveCode(it->code);
            }
            // A cell without a code makes no species row: a value that the numeric conversion
            // gives no code for, or one whose entry in aCover is missing or blank.
            if (code) rel.rows.push_back({speciesNr[r], layer[r], *code, v.additional});
        }
        // A marked column that yields no rows makes no relevé and uses up no number.
        if (!rel.rows.empty()) releves.push_back(std::move(rel));
    }
    const database::NewNumber first =
        database::newReleveNumber(database::allowedReleveRange(*hab), database::highestReleveNumber(*hab));
    // Numbers run on from the first without gaps. Starting at 999998, two relevés end at 999999
    // and pass; three would end at 1000000, and the table is refused as a whole.
    if (!releves.empty() && first.number + long(releves.size()) - 1 > kHighestReleve) {
        core::prompt().alert("The releves of this table would be numbered past " + std::to_string(kHighestReleve) +
                             "; nothing has been imported");
        return -1;
    }
    core::ERRORS *log = core::OERRORS();
    if (log && !clipped.empty()) log->Open();
    const double numberMax = double(cScale == "98" ? core::kMaxNumber98 : core::kMaxNumber99);
    long nr = first.number;
    long written = 0;
    const auto error = core::MYHANDLER([&] {
        xbase::KeepPlace keep(*hab);
        size_t clip = 0;
        for (const Releve &rel : releves) {
            hab->appendBlank(false);
            hab->replace("RELEVE_NR", xbase::Value::number(double(nr), 6));
            if (database::TADMIN *admin = database::oAdmin(); admin && admin->lOpen) admin->Append(nr);
            hab->replace("COVERSCALE", xbase::Value::character(cScale));
            for (const Row &row : rel.rows) {
                abu->appendBlank(false);
                abu->replace("RELEVE_NR", xbase::Value::number(double(nr), 6));
                abu->replace("SPECIES_NR", xbase::Value::number(double(row.nr), 5));
                abu->replaceRaw(coverField, row.code);
                if (layerField >= 0) abu->replace(layerField, xbase::Value::number(double(row.layer), 1));
                if (addField >= 0 && !row.additional.empty()) {
                    // The type of the chosen field decides whether the additional text is stored
                    // as a number or as characters. An empty text leaves the field as appended.
                    const auto &f = abu->table().field(addField);
                    abu->replace(addField, f.type == 'N' || f.type == 'F'
                                               ? xbase::Value::number(xbase::Val(row.additional).value, f.width,
                                                                      f.decimals)
                                               : xbase::Value::character(row.additional));
                }
            }
            // Values clipped to the scale's maximum are told per relevé.
            for (; clip < clipped.size() && log; ++clip)
                log->Write(nr, "Cover value " + clipped[clip] + " stored as " +
                                   xbase::AllTrim(xbase::Str(numberMax, 10, 0)));
            ++nr;
            ++written;
        }
        hab->commit();
        abu->commit();
    });
    if (error)
        core::prompt().alert("Something went wrong while importing the species table\n" + std::string(error->what()));
    if (log && !clipped.empty()) log->Close();
    // From here on success and failure go the same way: the locks are released, the browse is
    // refreshed and the picked names are stored even if the writing broke off.
    locks.reset();
    if (const ImportHooks &hooks = importHooks(); hooks.refreshBrowse) hooks.refreshBrowse();
    saveShadow();
    return written;
}

void IMP_SPECTABLE()
{
    const std::string file = core::prompt().openFile("Select a file", "All files (*.*) |*.*|", "");
    if (file.empty()) return;
    SPECTABLE t;
    t.cFile = file;
    bool ok = false;
    if (isWorkbook(file))
        ok = t.Excel();
    else if (isDbfTable(file))
        ok = t.Dbase();
    else
        ok = t.Load1();
    if (!ok) return;
    t.nWizard = firstStep(t.lDbase);
    // Ready cells skip the marking step, so the Load2 that Next runs on leaving step 1 has to be
    // done here; without it the result lists would have no entries for the table.
    if (t.lDbase) t.Load2();
    try {
        if (installed()) installed()->wizard(t);
    } catch (const std::exception &e) {
        core::prompt().alert("Something went wrong while importing the species table\n" + std::string(e.what()));
    }
    // Closes the shadow table in case an exception left the wizard while it was still open.
    closeSpecShadow();
}

} // namespace importing
