// The envelope writer: the relevés of the one open database from the selection walk, the
// cover-scale data, the lookup tables, the species list and the dictionary, then the
// hand-over to pdalink or the copy instruction.
#include "export/xml_ce.h"

#include <filesystem>
#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/pdalink_command.h"
#include "core/process_string.h"
#include "core/prompt.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "export/driver/walk.h"
#include "export/xml.h"
#include "export/xml_parts.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "species/species.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Header fields left out of the envelope, looked up by lower-case name. openDatabase applies it to
// the dictionary's field list and makePlan to the records, so both parts leave out the same
// fields.
constexpr std::string_view kExcluded = " utm reference table_nr nr_in_tab";
// Zero-based. makePlan recognises the remarks by this position, before it looks at names or types.
constexpr size_t kRemarksIndex = 35; // the 36th header field

// `oem` is true for text from the tables and false for text that needs no conversion from the OEM
// page.
std::string esc(std::string_view text, bool oem = true)
{
    return core::PROCESSSTRINGEXPORT(text, oem);
}

// Printable ASCII without the escaped characters reads the same in every code page the
// tables use: most values are such and go into the line as they are.
bool plainText(std::string_view text)
{
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b > 0x7E || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'') return false;
    }
    return true;
}

// The attribute ends with a blank, so lines built this way start with "<record " and need no
// separator before the next attribute. xml::attribute is used on lines that start without that
// blank; do not mix the two on one line.
void escapedAttr(std::string &line, std::string_view name, std::string_view text)
{
    line += name;
    line += "=\"";
    if (plainText(text))
        line += text;
    else
        line += esc(text);
    line += "\" ";
}

// Writes the value as it stands, so the caller must have escaped it or know that it needs no
// escaping.
void attr(std::string &line, std::string_view name, std::string_view value)
{
    line += name;
    line += "=\"";
    line += value;
    line += "\" ";
}

// For header fields that are not read from their bytes. A zero counts as not filled in and gives
// an empty text, unlike in cellNumber.
std::string numberOf(const xbase::Value &v)
{
    if (v.isNumber()) return v.num() == 0 ? std::string() : xbase::AllTrim(xbase::cValToChar(v));
    if (xbase::Empty(v)) return {};
    if (v.type() == xbase::Type::Date) return xbase::DToC(v.dateValue());
    return xbase::AllTrim(xbase::cValToChar(v));
}

std::string_view trimmedView(std::string_view s)
{
    const size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// Keeps a zero as "0", since a bound or mean of 0 is a real value in a cover scale. A cell that is
// neither number nor string gives an empty text.
std::string cellNumber(const xbase::Value &v)
{
    if (v.isNumber()) return xbase::AllTrim(xbase::cValToChar(v));
    return xbase::AllTrim(v.isString() ? v.str() : std::string());
}

// How one header field is written.
struct HeaderField {
    enum Kind { Remarks, Date, Coordinate, Flag, Text, Other };
    int index;
    std::string name; // the attribute
    Kind kind;
    int source = -1;      // Coordinate: the field read
    double factor = 1;    // Coordinate: 1000 for the grid value
    bool number = false;  // Other: an N or F field, read from its bytes
};

// Writes the envelope in one pass through write(). openDatabase() takes the field structure and
// definitions, releves() writes the records of that one database, and the table writers follow.
// While lookupTables() and speciesList() write their data, they also append the matching
// descriptions to dictionary_, which write() puts out at the end. Several parts open an element
// that the next part closes, so their order is fixed.
class EnvelopeWriter
{
  public:
    EnvelopeWriter(ExportRun &run, const XmlCeInfo &info, TextOut &out, core::DbfEntryPtr db)
        : run_(run), info_(info), out_(out), db_(std::move(db))
    {
    }
    // False when the cancel flag stopped the walk.
    bool write();

  private:
    ExportRun &run_;
    const XmlCeInfo &info_;
    TextOut &out_;
    core::DbfEntryPtr db_;
    std::vector<xbase::FieldDef> structure_; // the header table's
    std::vector<core::DictRow> dictHab_;     // the field definitions of the open database
    std::vector<xbase::FieldDef> fields_;    // header fields the dictionary text describes
    std::vector<HeaderField> plan_;
    std::string dictionary_; // the dictionary text after its header part
    std::string line_;
    // Cleared for each relevé. It holds accepted species numbers, so synonyms of one species are
    // recognised as the same.
    std::vector<std::pair<int, int>> written_; // species and layer written in the relevé
    // The shown form of each scale's stored codes: relevés use few.
    std::unordered_map<std::string, std::string> covers_;
    std::string coverKey_;
    const std::string &coverOf(const ReleveView &r, const std::string &stored)
    {
        coverKey_ = r.coverKnown ? r.coverScale : std::string("??");
        coverKey_ += '|';
        coverKey_ += stored;
        const auto known = covers_.find(coverKey_);
        if (known != covers_.end()) return known->second;
        return covers_[coverKey_] = xbase::AllTrim(r.coverKnown ? r.cover.Code2Code(stored) : stored);
    }

    void prologue();
    void openDatabase();
    void makePlan(const xbase::WorkArea &hab);
    bool releves();
    void writeReleve(ReleveView &r, const xbase::WorkArea &hab, SpeciesLookup &lookup);
    void coverScaleData();
    void lookupTables();
    void speciesList();
};

void EnvelopeWriter::prologue()
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *global = core::OGLOBAL();
    const species::FLORA *flora = species::flora();
    std::string user = database::networkUserName();
    user = user.substr(0, user.find('\0'));
    if (user.empty() && access) user = access->cOwner;
    std::string dictionary = global ? xbase::Lower(global->cDefDict) : std::string();
    if (dictionary.empty()) dictionary = "default";
    const bool network = access && access->lIsNetwork;
    out_.ansiLine(xml_ce::XMLHEADER(info_.e5Encoding));
    out_.ansiLine(xml_ce::TABS(0) + "<envelop>");
    // The releves element opened here is closed at the start of coverScaleData.
    std::string line = "<releves";
    xml::attribute(line, "username", esc(user));
    xml::attribute(line, "plotwiseversion",
                   network ? "2.91c (International network version)" : "2.91c (International single user version)");
    xml::attribute(line, "dictionary", esc(dictionary));
    xml::attribute(line, "specieslist", esc(flora ? xbase::Lower(flora->cAlias) : std::string()));
    xml::attribute(line, "description", esc(xbase::RTrim(info_.e8Description)));
    xml::attribute(line, "creationdate", esc(xbase::DToC(xbase::Today())));
    out_.ansiLine(line + ">");
}

void EnvelopeWriter::openDatabase()
{
    // On failure structure_ stays empty. write() takes that as the sign to leave out the relevés
    // and still produces the tables.
    if (!db_ || !database::_OPENDATABASE(db_, false, true)) return;
    const xbase::WorkArea *hab = core::workspace().find(database::kHabAlias);
    if (!hab) return;
    structure_ = hab->table().dbStruct();
    // A copy, because lookupTables reads the definitions after the walk, which may have opened
    // other databases in the meantime.
    if (const core::GLOBAL *global = core::OGLOBAL()) dictHab_ = global->aDictHab;
    std::set<std::string> seen;
    for (const xbase::FieldDef &f : structure_) {
        const std::string name = xbase::Lower(f.name);
        // A name that occurs twice is described once in the dictionary.
        if (kExcluded.find(name) != std::string_view::npos || !seen.insert(name).second) continue;
        fields_.push_back(f);
    }
}

// Decides once per opened database how each header field is written, so that writeReleve need not
// compare names for each record. The plan holds field indexes and is valid only for this table
// layout.
void EnvelopeWriter::makePlan(const xbase::WorkArea &hab)
{
    plan_.clear();
    const xbase::DbfTable &table = hab.table();
    const auto has = [&](const char *name) { return hab.fieldIndex(name); };
    // A negative index means that the table lacks the field.
    const bool gridX = has("KM_HOK_X") >= 0, gridY = has("KM_HOK_Y") >= 0;
    for (int i = 0; i < table.fieldCount(); ++i) {
        const xbase::FieldInfo &f = table.field(i);
        const std::string name = xbase::Lower(f.name);
        if (kExcluded.find(name) != std::string_view::npos) continue;
        // The coordinate stands once, at the grid value's place.
        if ((name == "x_coord" && gridX) || (name == "y_coord" && gridY)) continue;
        HeaderField h{i, name, HeaderField::Other};
        if (size_t(i) == kRemarksIndex) {
            h.kind = HeaderField::Remarks;
        } else if (name == "date") {
            h.kind = HeaderField::Date;
        } else if (name == "km_hok_x" || name == "km_hok_y") {
            const bool x = name == "km_hok_x";
            h.name = x ? "x_coord" : "y_coord";
            h.kind = HeaderField::Coordinate;
            h.source = has(x ? "X_COORD" : "Y_COORD");
            // The grid field gives its place to the full coordinate: X_COORD or Y_COORD if
            // present, else R_WERT or H_WERT. If neither exists, the grid value itself is
            // multiplied by 1000, so 155.2 with one decimal is written as 155200.0.
            if (h.source < 0) h.source = has(x ? "R_WERT" : "H_WERT");
            if (h.source < 0) h.source = i, h.factor = 1000;
        } else if (name == "pq" || name == "moss_ident" || name == "lich_ident") {
            h.kind = HeaderField::Flag;
        } else if (f.type == 'C') {
            h.kind = HeaderField::Text;
        } else {
            // Numbers of type N and F are read straight from the record bytes; other remaining
            // types go through fieldValue and numberOf.
            h.number = f.type == 'N' || f.type == 'F';
        }
        plan_.push_back(h);
    }
}

void EnvelopeWriter::writeReleve(ReleveView &r, const xbase::WorkArea &hab, SpeciesLookup &lookup)
{
    // db_ is set here, since write() starts the walk only with a database.
    out_.ansiLine("<releve database=\"" + esc(xbase::RTrim(db_->name)) + "\">");
    out_.ansiLine("<header>");
    const xbase::DbfTable &table = hab.table();
    line_ = "<record ";
    for (const HeaderField &h : plan_) {
        std::string value;
        switch (h.kind) {
        case HeaderField::Remarks:
            // Escaped before the transformation, so that what TRANSFORMREMARKS inserts is left
            // alone.
            value = core::TRANSFORMREMARKS(esc(r.remarks()));
            break;
        case HeaderField::Date: {
            const xbase::Value v = hab.fieldValue(h.index);
            // A date field is brought into DToS form, such as 20240131, and a field of another
            // type passes its raw text, so envelopeDate receives a string in both cases.
            value = esc(xml_ce::envelopeDate(v.type() == xbase::Type::Date ? xbase::DToS(v.dateValue())
                                                                           : std::string(table.raw(h.index))));
            break;
        }
        case HeaderField::Coordinate: {
            const xbase::FieldInfo &f = table.field(h.source);
            const double n = hab.fieldValue(h.source).num() * h.factor;
            // Decimals come from the field actually read, not from the grid field. Width 20 leaves
            // room for a value multiplied by 1000, which might not fit the field's own width.
            value = xbase::AllTrim(xbase::Str(n, 20, f.decimals));
            break;
        }
        case HeaderField::Flag:
            // "J" becomes "true", "N" becomes "false" and a blank stays empty. The second
            // replacement cannot touch the result of the first, because "false" has no "j".
            value = esc(xbase::StrTran(xbase::StrTran(xbase::Lower(xbase::AllTrim(table.raw(h.index))), "n", "false"),
                                       "j", "true"),
                        false);
            break;
        case HeaderField::Text:
            // Text goes into the line directly, without a string of its own, and skips the common
            // attr call below the switch.
            escapedAttr(line_, h.name, trimmedView(table.raw(h.index)));
            continue;
        case HeaderField::Other:
            if (h.number) {
                const double n = table.number(h.index);
                if (n == 0) {
                    // A zero is written as an empty attribute, so a number that is not filled in
                    // still has its place in the record.
                    attr(line_, h.name, {});
                    continue;
                }
                const xbase::FieldInfo &f = table.field(h.index);
                value = xbase::AllTrim(xbase::Str(n, f.width, f.decimals));
            } else {
                value = numberOf(hab.fieldValue(h.index));
            }
            break;
        }
        attr(line_, h.name, value);
    }
    out_.ansiLine(line_ + "/></header>");
    out_.ansiLine("<species>");
    // With headers only, the species element is still written, but empty.
    if (!info_.e10HeaderOnly) {
        written_.clear();
        for (const SpeciesRow &row : r.species()) {
            const SpeciesLookup::Info &found = lookup.byNumber(row.species);
            // A species number missing from the list has no accepted number to write, so the row
            // is left out.
            if (!found.found) continue;
            const std::pair<int, int> key{found.accepted, row.layer};
            // The first row wins: if stored numbers 120 and 450 both have 120 as accepted number,
            // the second one in the same layer is dropped together with its cover. In another
            // layer it is written.
            if (std::find(written_.begin(), written_.end(), key) != written_.end()) continue;
            written_.push_back(key);
            const std::string &cover = coverOf(r, row.coverCode);
            line_ = "<record ";
            attr(line_, "species_nr", std::to_string(found.accepted));
            attr(line_, "cover", cover);
            attr(line_, "layer", std::to_string(row.layer));
            out_.ansiLine(line_ + "/>");
        }
    }
    out_.ansiLine("</species>");
    out_.ansiLine("</releve>");
}

bool EnvelopeWriter::releves()
{
    auto *flora = species::flora();
    SpeciesLookup lookup(flora);
    SelectionWalk walk(run_, {.progress = true, .openLog = true});
    // Database names are compared without case and trailing blanks.
    const std::string wanted = xbase::Lower(xbase::RTrim(db_ ? db_->name : std::string()));
    int opens = 0;
    const xbase::WorkArea *hab = nullptr;
    return walk.run([&](ReleveView &r) {
        // The selection may span several databases, but the envelope describes one, so relevés of
        // the others are passed over. This test precedes the open check, so a plan is made only
        // from the wanted table.
        if (!r.database || xbase::Lower(xbase::RTrim(r.database->name)) != wanted) return;
        if (walk.opens() != opens) {
            opens = walk.opens();
            // The work area is fetched again after each opening, as the pointer and the plan
            // belong to the table opened before.
            hab = core::workspace().find(database::kHabAlias);
            if (hab) makePlan(*hab);
        }
        if (!hab || (info_.e3SkipEmpty && r.species().empty())) return;
        writeReleve(r, *hab, lookup);
    });
}

void EnvelopeWriter::coverScaleData()
{
    // Closes the element that prologue opened. The block is collected in one string, so its inner
    // line ends are written out here.
    std::string text = "</releves>\r\n<coverscaledata>\r\n";
    const core::GLOBAL *global = core::OGLOBAL();
    const auto record = [&](const std::string &method, const std::string &code, const std::string &perc,
                            const std::string &min, const std::string &max) {
        std::string line = "<record";
        xml::attribute(line, "methodid", method);
        xml::attribute(line, "covercode", code);
        xml::attribute(line, "perc", perc);
        xml::attribute(line, "min", min);
        xml::attribute(line, "max", max);
        text += line + "/>\r\n";
    };
    if (global && !global->aHelpLst.empty())
        for (const core::DictRow &row : global->aHelpLst.front()) {
            const std::string method = core::dictText(row, 0);
            const std::string code = xbase::AllTrim(method);
            // Left out here and in the coverscale table of lookupTables, so that the data names no
            // scale missing there.
            if (code == "99") continue;
            // The scale "00" has no classes to read, so its values are generated: .01 to .09, .1
            // to .9 and 1 to 100, 118 records in all. Perc, min and max are equal; the code .03
            // gets 0.03 three times.
            if (code == "00") {
                for (int v = 1; v <= 9; ++v)
                    record(method, ".0" + std::to_string(v), "0.0" + std::to_string(v), "0.0" + std::to_string(v),
                           "0.0" + std::to_string(v));
                for (int v = 1; v <= 9; ++v)
                    record(method, "." + std::to_string(v), "0." + std::to_string(v), "0." + std::to_string(v),
                           "0." + std::to_string(v));
                for (int v = 1; v <= 100; ++v)
                    record(method, std::to_string(v), std::to_string(v), std::to_string(v), std::to_string(v));
                continue;
            }
            // Classes of {code, mean, minimum, maximum} give their bounds; pairs have none.
            const bool bounds = row.size() >= 6 && row[5].isNumber();
            // Classes start at cell 3. In r, 1, 0, 2, + the cell at index 5 is the number 0, so
            // the step is 4 with bounds; in r, 1, +, 2 that cell is text, so the step is 2.
            const size_t step = bounds ? 4 : 2;
            // A last code without its mean is dropped. A class cut off before its maximum keeps
            // its mean and gets "0" for both bounds.
            for (size_t i = 3; i + 1 < row.size(); i += step) {
                const std::string perc = cellNumber(row[i + 1]);
                record(method, esc(xbase::AllTrim(core::dictText(row, i))), perc,
                       bounds && i + 3 < row.size() ? cellNumber(row[i + 2]) : "0",
                       bounds && i + 3 < row.size() ? cellNumber(row[i + 3]) : "0");
            }
        }
    // Opens lookup_tables, which lookupTables closes.
    out_.ansiLine(text + "</coverscaledata>\r\n<lookup_tables>");
}

void EnvelopeWriter::lookupTables()
{
    const core::GLOBAL *global = core::OGLOBAL();
    // Both arguments must arrive escaped; the lambda adds nothing but the element.
    const auto pair = [](const std::string &id, const std::string &desc) {
        std::string line = "<record";
        xml::attribute(line, "id", id);
        xml::attribute(line, "desc", desc);
        return line + "/>";
    };
    const std::string idDesc = "<record name=\"id\" type=\"nvarchar\" length=\"2\"/>\r\n"
                               "<record name=\"desc\" type=\"nvarchar\" length=\"255\"/>\r\n";
    out_.ansiLine("<coverscale>");
    if (global && !global->aHelpLst.empty())
        for (const core::DictRow &row : global->aHelpLst.front()) {
            const std::string code = core::dictText(row, 0);
            if (xbase::AllTrim(code) == "99") continue;
            out_.ansiLine(pair(code, esc(xbase::AllTrim(core::dictText(row, 1)))));
        }
    out_.ansiLine("</coverscale>");
    // Each table written gets its structure added to dictionary_, so a new table of this kind
    // needs both halves.
    dictionary_ += "<coverscale>\r\n" + idDesc + "</coverscale>";

    const size_t lists = global ? global->aHelpLst.size() : 0;
    // List 1, the cover scales, is already written above. The numbers are 1-based, so list n
    // stands at index n - 1.
    for (size_t n = 2; n <= lists; ++n)
        for (const core::DictRow &field : dictHab_) {
            // A table is named after the field that uses the list. Two fields sharing list 4
            // therefore yield two tables with the same rows under different tags.
            if (int(core::dictNumber(field, core::kDicList)) != int(n)) continue;
            const std::string tag = xbase::Lower(xbase::AllTrim(core::dictText(field, core::kDicName)));
            if (tag.empty()) continue;
            out_.ansiLine("<" + tag + ">");
            const auto &rows = global->aHelpLst[n - 1];
            for (const core::DictRow &row : rows)
                out_.ansiLine(pair(esc(xbase::RTrim(core::dictText(row, 0)), false),
                                   esc(xbase::RTrim(core::dictText(row, 1)), false)));
            // An empty list still gets one record, with an empty id and "--" as its description.
            if (rows.empty()) out_.ansiLine(pair("", "--"));
            out_.ansiLine("</" + tag + ">");
            dictionary_ += "<" + tag + ">\r\n" + idDesc + "</" + tag + ">";
        }

    out_.ansiLine("<layers>");
    // Created just to read its layer names. The id of a layer is its index, counted from 0.
    const species::SPECIES entry;
    const auto &layers = entry.aLayer;
    for (size_t i = 0; i < layers.size(); ++i)
        out_.ansiLine(pair(std::to_string(i), esc(xml_ce::layerDescription(layers[i]))));
    out_.ansiLine("</layers>");
    out_.ansiLine("<sociability>");
    // The list type is spelled out because a range-for cannot deduce one from nested braces.
    for (const auto &[id, desc] : std::initializer_list<std::pair<const char *, const char *>>{
             {"1", "Singly"},
             {"2", "Grouped, tufted"},
             {"3", "Small patches, cushions"},
             {"4", "Extensive patches"},
             {"5", "Great crowds"},
             {"15", "Open patches"}})
        out_.ansiLine(pair(id, desc));
    out_.ansiLine("</sociability>");
    out_.ansiLine("<vitality>");
    out_.ansiLine(pair("\xB0", "Reduced vitality"));
    out_.ansiLine("</vitality>");
    out_.ansiLine("<phenology>");
    for (const auto &[id, desc] : std::initializer_list<std::pair<const char *, const char *>>{{"v", "In foliage"},
                                                                                              {"kn", "Buds"},
                                                                                              {"sp", "Sporulating"},
                                                                                              {"fl", "Flowering"},
                                                                                              {"fr", "Fruiting"},
                                                                                              {"dis", "Dissiminated"},
                                                                                              {"\x86", "Dead"},
                                                                                              {"k", "Siedling"}})
        out_.ansiLine(pair(id, desc));
    out_.ansiLine("</phenology>");

    species::FLORA *flora = species::flora();
    if (info_.e13Eco && flora && flora->EcoConnect()) {
        out_.ansiLine("<ecodbase>");
        // Counts only the columns marked for calculation, giving ids 01, 02 and so on. speciesList
        // filters and counts the same way, so its eco02 attribute belongs to the entry 02 here;
        // change both together.
        int number = 0;
        for (const xbase::Value &value : flora->aEco) {
            const species::EcoRow row = species::ecoRow(value);
            if (!row.calculate) continue;
            ++number;
            out_.ansiLine(pair(xbase::StrZero(number, 2), esc(xbase::AllTrim(row.shortAlias), false)));
        }
        out_.ansiLine("</ecodbase>");
        // Reached only after a successful EcoConnect, which it undoes. speciesList makes its own
        // connection.
        flora->EcoDisConnect();
    }
    out_.ansiLine("</lookup_tables>");
}

void EnvelopeWriter::speciesList()
{
    species::FLORA *flora = species::flora();
    // Without a species list the element below is still written, empty, and its structure still
    // goes into the dictionary.
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    out_.ansiLine("<species>");
    if (list) {
        const bool eco = info_.e13Eco && flora->EcoConnect();
        std::vector<species::EcoRow> columns;
        if (eco)
            for (const xbase::Value &value : flora->aEco)
                if (species::EcoRow row = species::ecoRow(value); row.calculate) columns.push_back(row);
        // The relation may have replaced the list's work area: it is asked for again.
        list = flora->area();
        species::SPECIES picker;
        picker.GroupFilter();
        const int nrField = list->fieldIndex("SPECIES_NR");
        const int codeField = list->fieldIndex("LETTERCODE");
        const int synonymField = list->fieldIndex("SYNONYM");
        const int groupField = list->fieldIndex("GROUP");
        const int nameField = list->fieldIndex("ABBREVIAT");
        const int nativeField = list->fieldIndex("NATIVENAME");
        std::set<int> seen;
        run_.progress.setTotal(list->recCount());
        long long at = 0;
        // Walks the shared list area itself and leaves it at the end; the filter is cleared after
        // the loop.
        for (list->goTop(); !list->eof(); list->skip(1)) {
            run_.progress.set(++at);
            if (nrField < 0) break;
            const int nr = int(list->fieldValue(nrField).num());
            const bool synonym = synonymField >= 0 && list->fieldValue(synonymField).logical();
            if (!info_.e14Synonyms && synonym) continue;
            // Entries without a letter code are left out, and so is the whole list if that field
            // is missing.
            if (codeField < 0 || xbase::AllTrim(list->table().raw(codeField)).empty()) continue;
            // Placed after the synonym and letter code tests, so a rejected row does not block a
            // later row with the same number.
            if (!seen.insert(nr).second) continue;
            std::string genus, species;
            if (info_.e12Names == 2) {
                const std::string native =
                    nativeField >= 0 ? esc(xbase::RTrim(list->table().raw(nativeField))) : std::string();
                if (native.empty()) continue;
                // The native name is escaped before it is split, whereas the scientific name below
                // is split first and its parts are escaped.
                std::tie(genus, species) = xml_ce::nativeNameParts(native);
            } else {
                std::string name = nameField >= 0 ? flora->DeCode(list->table().raw(nameField)) : std::string();
                // The inner call turns a double quote into an apostrophe and the outer one doubles
                // apostrophes, so both kinds of quote end as two apostrophes.
                name = xbase::StrTran(xbase::StrTran(name, "\"", "'"), "'", "''");
                // Splits at the first blank: "Poa annua L." gives the genus "Poa" and the species
                // "annua L.". A single word goes into the species with an empty genus, because
                // records without a species are skipped.
                const size_t blank = name.find(' ');
                genus = esc(blank == std::string::npos ? std::string() : name.substr(0, blank));
                species = esc(xbase::RTrim(blank == std::string::npos ? name : name.substr(blank + 1)));
            }
            if (species.empty()) continue;
            line_ = "<record";
            xml::attribute(line_, "species_nr", std::to_string(nr));
            xml::attribute(line_, "genus", genus);
            xml::attribute(line_, "species", species);
            xml::attribute(line_, "group",
                           groupField >= 0 ? std::to_string(int(list->fieldValue(groupField).num())) : "0");
            const xbase::WorkArea *ecoArea = eco ? core::workspace().find(flora->cEcoAlias) : nullptr;
            // At end of file there is no eco record for this species, and the record goes out
            // without eco attributes.
            if (ecoArea && !ecoArea->eof()) {
                int number = 0;
                for (const species::EcoRow &column : columns) {
                    // Counted before the tests below, so a column skipped for this species does
                    // not shift the numbers of those after it.
                    ++number;
                    // Column positions are 1-based, field indexes 0-based.
                    const int f = column.position - 1;
                    if (f < 0 || f >= ecoArea->table().fieldCount()) continue;
                    const xbase::Value v = ecoArea->fieldValue(f);
                    if (!v.isNumber() && xbase::AllTrim(v.isString() ? v.str() : std::string()).empty()) continue;
                    xml::attribute(line_, "eco" + xbase::StrZero(number, 2), xml_ce::EXTRACTNUMBER(v));
                }
            }
            out_.ansiLine(line_ + "/>");
        }
        // Takes off the filter again, since the list area is shared with the rest of the program.
        list->clearFilter();
        if (eco) flora->EcoDisConnect();
    }
    out_.ansiLine("</species>");
    dictionary_ += "<specieslist>\r\n"
                   "<record name=\"species_nr\" type=\"int\" length=\"5\"/>\r\n"
                   "<record name=\"genus\" type=\"nvarchar\" length=\"50\"/>\r\n"
                   "<record name=\"species\" type=\"nvarchar\" length=\"50\"/>\r\n"
                   "<record name=\"group\" type=\"int\" length=\"1\"/>\r\n"
                   "</specieslist>";
}

bool EnvelopeWriter::write()
{
    prologue();
    openDatabase();
    xml::OPENREF();
    // No database, or one that did not open, counts as complete: the envelope then carries the
    // tables alone. Only a stopped walk gives false.
    const bool complete = !db_ || structure_.empty() || releves();
    // The remaining parts are written even after a cancelled walk; the false result makes the
    // caller abandon the output.
    coverScaleData();
    // Set before lookupTables, which appends to it. The leading closing tag ends the species part
    // that `text` opens below, so the two strings belong together in this order.
    dictionary_ = "</species>"
                  "<coverscaledata>\r\n"
                  "<record name=\"methodid\" type=\"nvarchar\" length=\"2\"/>\r\n"
                  "<record name=\"covercode\" type=\"nvarchar\" length=\"2\"/>\r\n"
                  "<record name=\"perc\" type=\"float\" length=\"4\"/>\r\n"
                  "<record name=\"min\" type=\"float\" length=\"4\"/>\r\n"
                  "<record name=\"max\" type=\"float\" length=\"4\"/>\r\n"
                  "</coverscaledata>";
    lookupTables();
    if (info_.e9SpeciesList) speciesList();
    std::string text = "<dictionary>\r\n<header>\r\n" + xml_ce::TEMPLATE(fields_) + "\r\n</header>\r\n";
    text += "<species>\r\n"
            "<record name=\"releve_nr\" type=\"int\" length=\"6\"/>\r\n"
            "<record name=\"species_nr\" type=\"int\" length=\"5\"/>\r\n"
            "<record name=\"cover\" type=\"nvarchar\" length=\"3\"/>\r\n"
            "<record name=\"layer\" type=\"int\" length=\"1\"/>\r\n"
            "<record name=\"sociability\" type=\"nvarchar\" length=\"3\"/>\r\n"
            "<record name=\"vitality\" type=\"nvarchar\" length=\"1\"/>\r\n"
            "<record name=\"phenology\" type=\"nvarchar\" length=\"3\"/>\r\n";
    out_.raw(text + dictionary_);
    out_.ansiLine("</dictionary>");
    out_.ansiLine("</envelop>");
    xml::CLOSEREF();
    return complete;
}

} // namespace

bool EXP_XML_CE(ExportRun &run, XmlCeInfo &aInfo)
{
    // Checked before a file is opened or an old envelope removed, so a refusal leaves the disk as
    // it was.
    if (const auto refusal = encodingRefusal(aInfo.e5Encoding)) {
        core::prompt().alert(*refusal);
        return false;
    }
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return false;
    // The database open when the export started.
    const auto &open = global->aStatus.aDbfSels.empty() ? global->aDbfSels : global->aStatus.aDbfSels;
    // The first entry is the database to export. With an empty list `db` is null, and the writer
    // produces an envelope without relevés.
    const core::DbfEntryPtr db = open.empty() ? nullptr : open.front();
    const std::string folder = aInfo.e11Device ? global->cTempDir : core::PROPERDIR(aInfo.e1Folder);
    aInfo.e1Folder = folder;
    const std::string path = folder + kEnvelopeFile;
    // Only the envelope leaves the hand-over folder: an earlier one must not pass for this one.
    if (aInfo.e11Device) {
        std::error_code ec;
        // symlink_status does not follow links, so only a regular file at this very path is
        // removed. Errors go into `ec` and do not stop the export.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) std::filesystem::remove(path, ec);
    }
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    EnvelopeWriter writer(run, aInfo, *out, db);
    if (!writer.write()) {
        run.outputs.abandon();
        return false;
    }
    // The envelope must be in place before pdalink is started or the user is told to copy it.
    if (!run.commitOutputs()) return false;
    if (aInfo.e11Device)
        core::RUNPDALINK("export");
    else
        core::prompt().alert("Copy the PwexportCE.XML file from the folder '" + folder +
                            "' on the desktop computer\r\nto the '..\\PlotwiseCE\\Import' folder on the PocketPC");
    return true;
}

} // namespace exporting
