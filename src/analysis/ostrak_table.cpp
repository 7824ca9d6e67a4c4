// The saline-marsh type table: one column per selected relevé, ordered by main type and
// type code, header rows from the header table and the key's table of vegetation types, and
// species rows in the key's species order under their group headings, written as a
// spreadsheet. Its texts are Dutch, as the typology's users read them.
#include "analysis/ostrak_table.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/office.h"
#include "core/prompt.h"
#include "export/driver/export.h"
#include "export/driver/mode_table.h"
#include "export/driver/walk.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace analysis
{

namespace
{

// The header rows: label and the header field (or what else) that fills them.
struct HeaderRow {
    const char *label;
    const char *source; // a header field, "@type:<field>" from the type table, "" empty
    // Set where a numeric 0 is written as an empty cell; a row whose cells all end up empty then
    // drops out of the sheet.
    bool zeroEmpty = false;
};

// The position in this array is also the index in Column::header and the row number in the grid,
// so reordering here reorders the sheet. An empty source gives a row without values, which the
// last step of ostrakGrid leaves out. A field after "@type:" must be one that OPENVEGETATIONTYPES
// loads, because it is read with at(), which throws on an unknown name.
const HeaderRow kHeaderRows[] = {
    {"Opnamenummer", "RELEVE_NR"},
    {"Hoofdtype", "@type:HOOFDTYPE"},
    {"Ostrak-code", "OSTRAK2009"},
    {"Jaar", "@year"},
    {"Maand", "@month"},
    {"Lengte", "LENGTH"},
    {"Breedte", "WIDTH"},
    {"Bedekking totaal, excl. algen (%)", "COV_TOTAL", true},
    {"Bedekking kaal, incl. algen (%)", ""},
    {"Bedekking lage struiklaag (%)", ""},
    {"Hoogte lage struiklaag (m)", "SHRUB_LOW", true},
    {"Bedekking hoge kruidlaag (%)", ""},
    {"Gem. hoogte hoge kruidl (cm)", "HERB_HIGH", true},
    {"Bedekking lage kruidlaag (%)", ""},
    {"Gem. hoogte lage kruidl. (cm)", "HERB_LOW", true},
    {"Bedekking moslaag (%)", "COV_MOSSES", true},
    {"Bedekking algenlaag (%)", "COV_ALGAE", true},
    {"Bedekking strooisellaag (%)", "COV_LITTER", true},
    {"Dikte strooisellaag (cm)", ""},
    {"Aspect structuur(type)", ""},
    {"Aantal soorten", "@count"},
    {"QRN-type", "@type:QRN_TYPE"},
    {"Syntaxon VvN", "@type:SYNTAX_VVN"},
    {"Bedreigingscategorie", "@type:BEDR_VVN"},
    {"TMap-code", "@type:TMAP_CODE"},
    {"AnnexI", "@type:HABITATCOD"},
};

// Looked up by the group letter that stands in front of a species label. P also takes the species
// that the order table lacks.
const std::map<char, std::string> kHeadings = {
    {'A', "Zoute watervegetatie"},
    {'B', "Pioniersoorten van de kwelder"},
    {'C', "Soorten van de lage kwelder"},
    {'D', "Soorten van de middelhoge kwelder"},
    {'E', "Soorten van de hoge kwelder"},
    {'F', "Soorten van duinvoeten"},
    {'G', "Pioniersoorten van embryonale duintjes"},
    {'H', "Soorten van nitrofiele plaatsen"},
    {'I', "Brakke watervegetatie"},
    {'J', "Pioniersoorten van de brakke kwelde}"},
    {'K', "Soorten van de brakke kwelder"},
    {'L', "Zoete kwelsoorten"},
    {'M', "Restsoorten - vallei"},
    {'N', "Restsoorten - droge duinen"},
    {'O', "Overige mossen"},
    {'P', "Overige soorten"},
};

// A marker in the first cell of a header row: it is kept apart from species keys, which
// are digits and blanks, and taken out again before writing.
constexpr const char *kLabelled = "#";

// Numbers keep the width and decimals of their field, or width 10 if they carry none, and lose
// their blanks. Dates come out as YYYYMMDD, which the year and month rows cut up by position. Any
// other type gives an empty text.
std::string text(const xbase::Value &v)
{
    if (v.isNumber()) {
        const auto &n = v.numShape();
        return xbase::AllTrim(xbase::Str(v.num(), n.width > 0 ? n.width : 10, n.decimals));
    }
    if (v.isDate()) return xbase::DToS(v.dateValue());
    if (v.isString()) return xbase::RTrim(v.str());
    return "";
}

// The number is right-aligned in five places and the layer follows if it is above 0: species 123
// gives "  123" in layer 0 and "  1232" in layer 2. The fixed width keeps number and layer apart
// and lets substr(0, 5) get the number back.
std::string speciesKey(int accepted, int layer)
{
    return xbase::Str(double(accepted), 5) + (layer > 0 ? std::to_string(layer) : "");
}

std::string keyFolder()
{
    return platform::resolveFile(core::baseFolder(), "Ostrak") + "/";
}

// One relevé while the table is being built. The vectors species and names run parallel: index k
// in both is the same species row.
struct Column {
    long nr = 0;
    std::string code;
    std::vector<std::string> header;                          // one per header row
    std::vector<std::pair<std::string, std::string>> species; // key, cover code (and name below)
    // Needed where a species has no row in the order table and one must be made for it.
    std::vector<std::string> names;
};

} // namespace

// Reads the undeleted records into memory. `ok` becomes true after the last record, so an error
// halfway leaves it false with part of the types in the map; test `ok`, not whether the map is
// empty.
std::map<std::string, std::map<std::string, std::string>> OPENVEGETATIONTYPES(bool &ok)
{
    std::map<std::string, std::map<std::string, std::string>> types;
    const std::string path = platform::resolveFile(keyFolder(), "ostraktypen.dbf");
    ok = false;
    try {
        auto table = xbase::DbfTable::open(path, {true, true});
        // A table field name holds at most 10 characters: OSTRAK08DEF is stored as OSTRAK08DE.
        const int code = table->fieldIndex("OSTRAK08DE");
        // Caught below, so a table without the code field ends in the same message as one that
        // cannot be opened.
        if (code < 0) throw xbase::Error(xbase::ErrorKind::NotFound, path + ": no field OSTRAK08DEF");
        for (uint32_t r = 1; r <= table->recCount(); ++r) {
            table->go(r);
            if (table->deleted()) continue;
            // Lookups in ostrakGrid pad their code to the same 12 characters; change both together
            // or no type is found. If a code occurs twice, the later record overwrites the
            // earlier.
            auto &row = types[xbase::PadR(xbase::RTrim(table->get(code).str()), 12)];
            // A field the table lacks is stored as an empty text instead of being left out, since
            // ostrakGrid reads these names with at().
            for (const char *f :
                 {"HOOFDTYPE", "QRN_TYPE", "SYNTAX_VVN", "BEDR_VVN", "TMAP_CODE", "HABITATCOD"})
                row[f] = table->fieldIndex(f) >= 0 ? text(table->get(f)) : "";
        }
        ok = true;
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to open '" + path + "'");
    }
    return types;
}

// Record order is kept, as it becomes the order of the species rows in the sheet. A table without
// a LAYER field gives layer 0 throughout.
std::vector<SpeciesOrderRow> READSPECIESORDER(bool &ok)
{
    std::vector<SpeciesOrderRow> rows;
    const std::string path = platform::resolveFile(keyFolder(), "ostrakspeciesorder.dbf");
    ok = false;
    try {
        auto table = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= table->recCount(); ++r) {
            table->go(r);
            if (table->deleted()) continue;
            rows.push_back({int(table->get("SPECIES_NR").num()),
                            table->fieldIndex("LAYER") >= 0 ? int(table->get("LAYER").num()) : 0,
                            xbase::RTrim(table->get("SRTGROEP").str())});
        }
        ok = true;
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to open '" + path + "'");
    }
    return rows;
}

// A species present in several layers counts once: 12, 12, 40 gives 2.
int AANTALSOORTEN(const std::vector<int> &speciesNumbers)
{
    return int(std::set<int>(speciesNumbers.begin(), speciesNumbers.end()).size());
}

// Gathers the columns in one walk, sorts them by type, fills a full grid with header and species
// rows, then copies the rows that have values and inserts the group headings. Gives nullopt when
// there are too many relevés, when the type table cannot be read, when OSTRAK2009 is missing or
// when the run is cancelled.
std::optional<OstrakGrid> ostrakGrid(core::Progress &progress, bool &lCancel)
{
    xbase::WorkArea *sel = core::workspace().find("sel");
    const size_t s = sel ? size_t(sel->recCount()) : 0;
    if (s > kOstrakMaxColumns) {
        core::prompt().stop("Te veel opnamen geselecteerd (" + std::to_string(s) +
                            "): een werkblad biedt plaats aan " + std::to_string(kOstrakMaxColumns) +
                            " opnamen");
        return std::nullopt;
    }
    bool ok = false;
    // Read before the walk, so that a failure ends the export before any relevé is visited.
    const auto types = OPENVEGETATIONTYPES(ok);
    if (!ok) return std::nullopt;
    species::FLORA *flora = species::flora();
    const auto nameOf = [&](int nr) {
        return flora ? xbase::RTrim(flora->GetSpeciesName(nr)) : std::to_string(nr);
    };
    // Applied to the order table as well as to the relevés, so that both arrive at the same row
    // key. Without a flora the number stays as it is.
    const auto accepted = [&](int nr) { return flora ? flora->ValidNr(nr) : nr; };

    // One walk gathers every column; the columns are put in type order afterwards.
    std::vector<Column> columns;
    // The callback cannot return from ostrakGrid itself, so it leaves the reason here. It sets
    // lCancel too, which is why this flag must be tested before lCancel after the walk; otherwise
    // the message would not appear.
    bool missingField = false;
    exporting::ExportRun run(progress, lCancel);
    exporting::SelectionWalk walk(run);
    walk.run([&](exporting::ReleveView &view) {
        if (missingField) return;
        // Header fields are read from the current record of this work area, so it must stand at
        // the relevé of `view` while the callback runs.
        xbase::WorkArea *hab = core::workspace().find("hab");
        if (!hab || hab->fieldIndex("OSTRAK2009") < 0) {
            missingField = true;
            lCancel = true;
            return;
        }
        Column c;
        c.nr = view.nr;
        c.code = xbase::RTrim(view.field("OSTRAK2009").str());
        const auto type = types.find(xbase::PadR(c.code, 12));
        std::vector<int> numbers;
        for (const auto &row : view.species()) {
            numbers.push_back(row.species);
            const int a = accepted(row.species);
            c.species.push_back({speciesKey(a, row.layer), xbase::RTrim(row.coverCode)});
            c.names.push_back(nameOf(a));
        }
        for (const HeaderRow &h : kHeaderRows) {
            const std::string src = h.source;
            std::string value;
            if (src.starts_with("@type:")) {
                // A code that the type table lacks leaves the type rows of this column empty.
                if (type != types.end()) value = type->second.at(src.substr(6));
            } else if (src == "@year" || src == "@month") {
                // From "20090615" come "2009" and "06". The padding to 8 keeps substr within the
                // text when the date is empty, and RTrim then makes the cell empty again.
                const std::string date = xbase::PadR(text(view.field("DATE")), 8);
                value = xbase::RTrim(src == "@year" ? date.substr(0, 4) : date.substr(4, 2));
            } else if (src == "@count") {
                value = std::to_string(AANTALSOORTEN(numbers));
            } else if (!src.empty() && hab->fieldIndex(src) >= 0) {
                const xbase::Value v = hab->get(src);
                value = h.zeroEmpty && v.isNumber() && v.num() == 0 ? "" : text(v);
            }
            c.header.push_back(value);
        }
        columns.push_back(std::move(c));
    });
    if (missingField) {
        core::prompt().stop("Veld 'OSTRAK2009' ontbreekt in de database. Export wordt afgebroken");
        return std::nullopt;
    }
    if (lCancel) return std::nullopt;

    // Columns by main type and code; a code the type table lacks sorts by itself.
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto type = types.find(xbase::PadR(columns[i].code, 12));
        if (type == types.end()) {
            core::prompt().alert("Ostraktype '" + columns[i].code + "' niet gevonden in opzoektabel");
            // The column stays in the table. The alert comes once per relevé, so three relevés
            // with the same unknown code give three.
            order.push_back({columns[i].code, i});
        } else {
            // Sorted as text on main type followed by code, so "10" comes before "2". The second
            // member remembers the place in `columns`.
            order.push_back({type->second.at("HOOFDTYPE") + columns[i].code, i});
        }
    }
    // Stable, so relevés of the same type stay in the order of the walk.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    OstrakGrid grid;
    // Key and label, then one cell per selected relevé. The walk must not deliver more columns
    // than "sel" has records, as the cells are written by index.
    const size_t width = 2 + s;
    for (const HeaderRow &h : kHeaderRows) {
        std::vector<std::string> row(width);
        // Gives header rows a filled first cell, so that the last step tests them for values. Rows
        // with an empty first cell are kept there without a test.
        row[0] = kLabelled;
        row[1] = h.label;
        grid.push_back(std::move(row));
    }
    // The separator row. With 26 header rows it is row 26, and species start at row 27.
    grid.push_back(std::vector<std::string>(width));
    const size_t firstSpecies = grid.size();
    const auto orderRows = READSPECIESORDER(ok);
    std::map<std::string, size_t> rowOf;
    for (const auto &o : orderRows) {
        const int a = accepted(o.species);
        const std::string key = speciesKey(a, o.layer);
        std::vector<std::string> row(width);
        row[0] = key;
        // The group letter travels in front of the name until the headings are made, where it is
        // cut off again.
        row[1] = o.group + nameOf(a);
        // With a double key the first row is kept in the map. The second gets no covers and is
        // left out later.
        rowOf.emplace(key, grid.size());
        grid.push_back(std::move(row));
    }
    for (size_t place = 0; place < order.size(); ++place) {
        const Column &c = columns[order[place].second];
        const size_t col = 2 + place;
        for (size_t h = 0; h < c.header.size(); ++h)
            grid[h][col] = c.header[h];
        for (size_t k = 0; k < c.species.size(); ++k) {
            auto it = rowOf.find(c.species[k].first);
            if (it == rowOf.end()) {
                // A species outside the order table gets a row at the end, in group P. The first
                // cell shows the number without the layer, but the map holds the full key, so two
                // layers still get two rows.
                std::vector<std::string> row(width);
                row[0] = c.species[k].first.substr(0, 5);
                row[1] = "P" + c.names[k];
                it = rowOf.emplace(c.species[k].first, grid.size()).first;
                grid.push_back(std::move(row));
            }
            grid[it->second][col] = c.species[k].second;
        }
    }

    // Group headings before the first occurring species of each group.
    const auto hasValue = [](const std::vector<std::string> &row) {
        return std::any_of(row.begin() + 2, row.end(), [](const std::string &v) { return !v.empty(); });
    };
    OstrakGrid out(grid.begin(), grid.begin() + long(firstSpecies));
    // Matches no group letter, so the first species row shown always gets a heading.
    char last = 0;
    for (size_t r = firstSpecies; r < grid.size(); ++r) {
        std::vector<std::string> row = grid[r];
        const char letter = row[1].empty() ? ' ' : row[1][0];
        if (!row[1].empty()) row[1].erase(0, 1);
        // Must come before the heading is made, or groups without an occurring species would get
        // one. A heading appears whenever the letter changes, so the order table should keep the
        // rows of a group together.
        if (!hasValue(row)) continue;
        if (letter != last) {
            std::vector<std::string> heading(width);
            const auto h = kHeadings.find(letter);
            heading[1] = h == kHeadings.end() ? std::string() : h->second;
            out.push_back(std::move(heading));
            last = letter;
        }
        out.push_back(std::move(row));
    }
    // Only rows with a value, and the separator and headings.
    OstrakGrid shown;
    // The empty first cell of the separator and the headings lets them through; header rows
    // without a value drop out here.
    for (auto &row : out)
        if (row[0].empty() || hasValue(row)) {
            if (row[0] == kLabelled) row[0].clear();
            shown.push_back(std::move(row));
        }
    return shown;
}

std::string ostrakText(const OstrakGrid &grid)
{
    std::string text;
    for (const auto &row : grid) {
        for (const auto &cell : row)
            text += cell + "\t";
        text += "\r\n";
    }
    return text;
}

// False means that no grid was made, in which case nothing is written, or that the writing gave no
// result.
bool EXP_OSTRAKTABLE(const std::string &file, core::Progress &progress, bool &lCancel)
{
    const auto grid = ostrakGrid(progress, lCancel);
    if (!grid) return false;
    return core::WRITE2EXCEL(file, ostrakText(*grid)).has_value();
}

void registerOstrakTableMode()
{
    exporting::registerModeDialog(38, [](exporting::EXPORT &) {
        const std::string file =
            core::prompt().saveFile("Save as Excel file", "Excel file (*.xlsx)|*.xlsx", {});
        if (file.empty()) return false;
        bool done = false;
        // The callback fills `done` by reference, so the result counts on wait() running it before
        // it returns.
        core::prompt().wait("Wait...", {}, [&] {
            // Discards the progress reports and never asks for a cancel, so the user cannot break
            // off this export.
            struct Quiet : core::Progress {
                void setTotal(long long) override {}
                void set(long long) override {}
                void setText(const std::string &) override {}
                bool cancelled() override { return false; }
            } quiet;
            bool cancel = false;
            done = EXP_OSTRAKTABLE(file, quiet, cancel);
        });
        return done;
    });
}

} // namespace analysis
