// The species-by-relevé table in its text forms.
#include "export/table.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/cover.h"
#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "platform/codepage.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "species/species_releve.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Builds a text table from the selected relevés, with one line per species and layer and one
// column per relevé. EXP_TABLE first walks the selection and holds the whole table in memory,
// because a species may turn up first in a late relevé and its row still needs a cell for each
// earlier one. Only then are the lines written: relevé numbers, header items, an optional heading
// line and the species rows. Column positions are fixed by the selection's key count, taken before
// the walk. The output is committed at the very end, and a cancelled run abandons it.
constexpr int kCoverCellWidth = 5;

// Formats other than 3 and 4 fall back to TAB.
std::string separatorOf(int format)
{
    return format == 3 ? ";" : format == 4 ? "," : "\t";
}

// The separator inside a value would shift every later column.
std::string clean(std::string value, const std::string &s)
{
    return xbase::StrTran(value, s, "/");
}

// Stored text is OEM and is converted just before it is written, so clean() and the name handling
// work on the ANSI form.
std::string ansi(std::string_view oem)
{
    return platform::OemToAnsi(oem);
}

// One output line in the making. The cells are indexed by relevé column, and an empty string means
// that the species is absent from that relevé; a filled cell is padded and so is never empty.
struct TableRow {
    int species = 0;
    int layer = 0;
    std::vector<std::string> cells;
};

// A header item's text for a relevé.
std::string headerText(const ReleveView &r, const core::DictRow &entry, int orientation)
{
    // The order of the tests matters, because the special names must be caught before the general
    // formatting by type. Remarks are transformed only for horizontal output; in vertical output
    // they go through the general path like other fields.
    const std::string name = xbase::Upper(entryName(entry));
    const int width = entryWidth(entry);
    if (name == "REMARKS" && orientation == 2) return core::TRANSFORMREMARKS(r.remarks());
    if (name == "_YEAR_" || name == "_MONTH_" || name == "_DAY_") return r.field(name).str();
    if (name == "NR_OF_SPEC") return xbase::Str(double(species::NR_OF_SPEC(r.key)), 3);
    const xbase::Value v = r.field(name, entryType(entry), width, entryDecimals(entry));
    // These two are written multiplied by 1000 in a width of 10 with 3 decimals, so 1.5 becomes
    // "1500.000" with two leading blanks. The test stands before the isNumber() line, which would
    // use the dictionary's width.
    if (name == "KM_HOK_X" || name == "KM_HOK_Y") return xbase::Str(v.num() * 1000, 10, 3);
    if (v.isNumber()) return xbase::Str(v.num(), width, entryDecimals(entry));
    return v.isString() ? v.str() : xbase::cValToChar(v);
}

} // namespace

// Takes the first bound that is not below the percentage, so the bounds must ascend. With bounds
// beginning 1, 5, 25, a percentage of 5 gives class 1 and 5.1 gives class 2.
int ordinalClass(double percentage, const std::array<double, 10> &bounds)
{
    // Values above the last bound are lowered to it, so they end in the last class.
    const double p = std::min(percentage, bounds.back());
    for (size_t i = 0; i < bounds.size(); ++i)
        if (bounds[i] >= p) return int(i);
    return int(bounds.size()) - 1;
}

bool EXP_TABLE(ExportRun &run, TableInfo &aInfo, const std::vector<core::DictRow> &aComHabFlds,
               const std::vector<int> &headerItems, const std::vector<int> &ecoItems, bool lSyntaxon)
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    // This count sizes every row and header vector below. Without a "sel" area it is 0 and the
    // table has no relevé columns.
    const size_t columns = sel ? size_t(sel->keyCount()) : 0;
    const bool spreadsheet = aInfo.e14Format == 1;
    if (spreadsheet && columns > kMaxSpreadsheetReleves) {
        core::prompt().alert("For export to a MS Excel file the number of releves may not exceed " +
                             std::to_string(kMaxSpreadsheetReleves));
        return false;
    }
    // The limit is tested before any output is opened, so a refusal has nothing to undo.
    if (!spreadsheet && columns > kMaxTextTableReleves) {
        core::prompt().alert("Sorry, the maximum number of releves to be exported is 2000");
        return false;
    }
    if (spreadsheet) {
        // The workbook form is written by the spreadsheet writer, not through this text path.
        core::prompt().alert("Unable to create Excel file");
        return false;
    }
    const std::string s = separatorOf(aInfo.e14Format);
    const bool cover = aInfo.e11Field <= 1;
    const bool codes = aInfo.e5Values == 1;
    species::FLORA *flora = species::flora();
    // Without a species list, layers are taken to be in use.
    const bool layers = !flora || flora->lIsLayer();
    // The cell width of the work table: the cut a cell keeps.
    int width = kCoverCellWidth;
    std::string valueField, secondField;
    int secondWidth = 0;
    // Turns an option number into a dictionary row. Option n means field n + 3 counted from 1,
    // which is index n + 2: option 2 reads index 4 and needs at least five entries. Option 1
    // stands for cover or none and gives nothing here.
    const auto speciesField = [&](int n) -> std::optional<core::DictRow> {
        const core::GLOBAL *global = core::OGLOBAL();
        if (!global || n + 3 > int(global->aDictAbu.size()) || n < 2) return std::nullopt;
        return global->aDictAbu[size_t(n + 2)];
    };
    if (!cover)
        if (const auto f = speciesField(aInfo.e11Field)) {
            valueField = xbase::Upper(entryName(*f));
            // A species field takes its own width plus one instead of the cover width.
            width = entryWidth(*f) + 1;
        }
    if (aInfo.e15Second > 1)
        if (const auto f = speciesField(aInfo.e15Second)) {
            secondField = xbase::Upper(entryName(*f));
            // Three extra characters hold the dot and two characters of the second value, so a
            // cover cell grows from 5 to 8.
            secondWidth = 3;
        }
    width += secondWidth;

    const std::string folder = core::PROPERDIR(aInfo.e1Folder);
    const std::string path = folder + xbase::RTrim(aInfo.e2File);
    TextOut *out = run.outputs.text(path);
    if (!out) {
        core::prompt().alert("Unable to create output file");
        return false;
    }
    run.progress.setText("Collecting data...");
    std::vector<TableRow> rows;
    std::map<std::string, size_t> byKey;
    std::vector<std::vector<std::string>> headerValues(headerItems.size(), std::vector<std::string>(columns));
    size_t column = 0;
    // The species fields are requested only when a value or second field will be read from
    // row.fields.
    SelectionWalk walk(run, {.progress = true, .openLog = true, .speciesFields = !cover || !secondField.empty(),
                             .provenance = false});
    const bool complete = walk.run([&](ReleveView &r) {
        // The column number advances once per visited relevé, so cells and header values of one
        // relevé share the same index. A relevé beyond the counted columns is ignored, since the
        // vectors have no place for it.
        const size_t at = column++;
        if (at >= columns) return;
        std::vector<core::SpeciesEntry> entries;
        std::vector<std::string> seconds;
        const xbase::WorkArea *abu = core::workspace().find("abu");
        // The positions index row.fields below; -1 marks a field that is not used or not present,
        // and leaves the value empty.
        const int valueAt = abu && !valueField.empty() ? abu->fieldIndex(valueField) : -1;
        const int secondAt = abu && !secondField.empty() ? abu->fieldIndex(secondField) : -1;
        for (const SpeciesRow &row : r.species()) {
            core::SpeciesEntry e;
            e.number = row.species;
            // When the list has no layers, the layer is forced to 0 so that all records of a
            // species share one key and one row.
            e.layer = layers ? row.layer : 0;
            e.key = core::speciesKey(e.number, e.layer);
            if (cover)
                e.code = r.cover.Code2Code(row.coverCode);
            else if (valueAt >= 0 && size_t(valueAt) < row.fields.size())
                e.code = xbase::cValToChar(row.fields[size_t(valueAt)]);
            entries.push_back(std::move(e));
            seconds.push_back(secondAt >= 0 && size_t(secondAt) < row.fields.size()
                                  ? xbase::AllTrim(xbase::cValToChar(row.fields[size_t(secondAt)]))
                                  : std::string());
        }
        // The second values are tied to their keys before layers are combined, because afterwards
        // the entries no longer match the seconds by index. When a key occurs twice, emplace keeps
        // the first value.
        std::map<std::string, std::string> secondOf;
        for (size_t i = 0; i < entries.size(); ++i)
            secondOf.emplace(entries[i].key, seconds[i]);
        if (cover) entries = core::COMBINELAYERS(std::move(entries), r.cover, aInfo.e10Layers, codes, 1, r.nr);
        for (const core::SpeciesEntry &e : entries) {
            std::string cell;
            if (cover) {
                // A code that is still present is used as it is; an entry without one has its code
                // worked out from its numeric value.
                if (codes)
                    cell = e.code.empty() ? r.cover.Num2Code(e.value) : e.code;
                else if (aInfo.e5Values == 2)
                    cell = xbase::AllTrim(xbase::Str(e.value, 10, 2));
                else
                    cell = std::to_string(ordinalClass(e.value, aInfo.e8Perc2Ord));
            } else {
                cell = e.code;
            }
            const std::string second = secondOf.count(e.key) ? secondOf[e.key] : std::string();
            // An empty or "0" second value adds nothing. Code "2a" with second value "3" gives
            // "2a.3".
            if (!second.empty() && second != "0") cell += "." + second;
            // PadR cuts as well as pads: at width 5 the percentage text "100.00" is kept as
            // "100.0".
            cell = xbase::PadR(cell, width);
            // The map holds positions in rows, not pointers, because rows may move as it grows.
            // emplace stores rows.size() only for a new key, which is the index the push_back on
            // the next line fills. Rows therefore stand in order of first appearance.
            auto [found, added] = byKey.emplace(e.key, rows.size());
            if (added) rows.push_back({e.number, e.layer, std::vector<std::string>(columns)});
            rows[found->second].cells[at] = cell;
        }
        for (size_t h = 0; h < headerItems.size(); ++h) {
            // Item positions count from 1.
            const size_t item = size_t(headerItems[h]);
            if (item >= 1 && item <= aComHabFlds.size())
                headerValues[h][at] = headerText(r, aComHabFlds[item - 1], aInfo.e4Orientation);
        }
    });
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    run.progress.setText("Writing data to file...");
    run.progress.setTotal(static_cast<long long>(headerItems.size() + rows.size()));
    long long done = 0;
    // Two columns precede the relevés in every line, one for the name or label and one for the
    // layer suffix, hence the two separators. Each value is followed by a separator, including the
    // last.
    std::string line = "Table number" + s + s;
    for (size_t i = 1; i <= columns; ++i)
        line += std::to_string(i) + s;
    out->ansiLine(line);
    for (size_t h = 0; h < headerItems.size(); ++h) {
        run.progress.set(++done);
        const core::DictRow &entry = aComHabFlds[size_t(headerItems[h]) - 1];
        const std::string label = ansi(xbase::RTrim(core::dictText(entry, core::kDicDesc)));
        // Vertical form: each item takes as many lines as its dictionary width, and line c holds
        // character c of every relevé's value. With width 3 the value "12" is spread as "1", "2"
        // and a blank. The label stands on the first line only.
        if (aInfo.e4Orientation == 1) {
            const int itemWidth = entryWidth(entry);
            for (int c = 0; c < itemWidth; ++c) {
                line = (c == 0 ? clean(label, s) : std::string()) + s + s;
                for (size_t k = 0; k < columns; ++k) {
                    const std::string value = clean(ansi(headerValues[h][k]), s);
                    line += (size_t(c) < value.size() ? value.substr(size_t(c), 1) : std::string(" ")) + s;
                }
                out->ansiLine(line);
            }
        } else {
            line = clean(label, s) + s + s;
            for (size_t k = 0; k < columns; ++k)
                line += clean(ansi(headerValues[h][k]), s) + s;
            out->ansiLine(line);
        }
    }
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    const bool idTaxon = list && list->fieldIndex("ID_TAXON") >= 0;
    if (!lSyntaxon) {
        // The leading separators skip the name, the suffix and the relevé columns. With 3 relevés
        // there are 5, so the heading of the number column lands in column six, where the species
        // rows write their number.
        line = std::string();
        for (size_t i = 0; i < columns + 2; ++i)
            line += s;
        line += std::string(idTaxon ? "ID_TAXON" : "Species no.") + s + "Species name" + s;
        for (int item : ecoItems)
            if (flora && item >= 1 && size_t(item) <= flora->aEco.size())
                line += clean(ansi(xbase::RTrim(species::ecoRow(flora->aEco[size_t(item - 1)]).longAlias)), s) + s;
        out->ansiLine(line);
    }
    const xbase::WorkArea *eco = core::workspace().find(species::kEcoAlias);
    for (const TableRow &row : rows) {
        if (run.cancelled()) break;
        run.progress.set(++done);
        // The seek key is the species number right-aligned in 5 characters, looked up in the first
        // order. A hit also leaves the list on that species, which the list->get() calls further
        // down depend on.
        const bool found = list && list->orderCount() > 0 &&
                           (list->setOrder(size_t(1)), list->seek(xbase::Value::character(xbase::Str(row.species, 5))));
        if (found) {
            std::string name = xbase::RTrim(ansi(aInfo.e13Original ? flora->Abbreviat(row.layer, false)
                                                                   : flora->ValidName(row.layer, false)));
            // Commas in names become semicolons in every format, and clean() then handles the
            // separator itself. In the semicolon format "a,b" therefore ends as "a/b".
            name = xbase::StrTran(name, ",", ";");
            // A dash before the last two characters marks a layer suffix, which moves to the
            // second column: "Quercus robur-t1" becomes "Quercus robur" and "t1". Other names
            // leave that column empty.
            if (name.size() >= 3 && name[name.size() - 3] == '-')
                line = clean(name.substr(0, name.size() - 3), s) + s + name.substr(name.size() - 2);
            else
                line = clean(name, s) + s;
        } else {
            line = std::to_string(row.species) + s;
        }
        line += s;
        // The dot for an absent species is written only in tables of cover codes; in other tables
        // the cell stays empty. The padding added while collecting is trimmed off again here.
        for (const std::string &cell : row.cells)
            line += (codes && cover && cell.empty() ? std::string(".") : clean(ansi(xbase::RTrim(cell)), s)) + s;
        line += (found && idTaxon ? xbase::AllTrim(xbase::cValToChar(list->get("ID_TAXON")))
                                  : std::to_string(row.species)) +
                s;
        if (!lSyntaxon && found) {
            // This goes in the "Species name" column: the native name if that option is on and
            // filled, otherwise the author.
            std::string extra;
            if (flora->lNative() && list->fieldIndex("NATIVENAME") >= 0)
                extra = xbase::RTrim(ansi(list->get("NATIVENAME").str()));
            if (extra.empty() && flora->lAuthor() && list->fieldIndex("AUTHOR") >= 0) {
                extra = xbase::RTrim(ansi(list->get("AUTHOR").str()));
                // Only the part from the equals sign on is kept, so "L. = Mill." becomes "=
                // Mill.".
                if (const size_t eq = extra.find(" = "); eq != std::string::npos) extra = extra.substr(eq + 1);
            }
            line += clean(extra, s);
        }
        if (!ecoItems.empty()) {
            // Closes the column before the ecological values, also when nothing was written in it,
            // so that they stay under their headings.
            line += s;
            for (int item : ecoItems) {
                std::string value;
                // No seek is done on the ecological area here; the values come from its current
                // record, and are left empty when it is at its end.
                if (found && eco && !eco->eof() && flora && item >= 1 && size_t(item) <= flora->aEco.size()) {
                    const int position = species::ecoRow(flora->aEco[size_t(item - 1)]).position;
                    if (position >= 1) value = xbase::LTrim(xbase::cValToChar(eco->fieldValue(position - 1)));
                }
                line += clean(ansi(value), s) + s;
            }
        }
        out->ansiLine(line);
    }
    // A cancel during writing only breaks the loop, so the half-written table has to be dropped
    // here before the commit.
    if (run.lCancel) {
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

} // namespace exporting
