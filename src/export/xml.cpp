// The XML interchange writer: the root, the relevés of the selection walk, and the run's
// targets (the file and its archive) with the mail hand-over.
#include "export/xml.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "core/access.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/office_glue.h"
#include "core/process_string.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "export/xml_parts.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

using xml::attribute;

namespace
{

// The first 36 fields of the cumulative header structure become attributes of a plot's
// standard_record; those from index 36 on become separate udf_record elements. The constructor,
// enterDatabase and basicFields all rest on this split.
constexpr int kBasicHeader = 36;
// The same split for species rows. With four cumulative fields or fewer there are no extra species
// fields, and plots() then does not ask the walk for the row values.
constexpr int kBasicSpecies = 4;

// `oem` says that the text is still in the tables' OEM code page. Text already converted to ANSI,
// such as the cover codes in cover(), must pass false or it would be converted twice.
std::string escaped(std::string_view text, bool oem = true)
{
    return core::PROCESSSTRINGEXPORT(text, oem);
}

// CVALTOCHAR with numbers without their leading blanks.
std::string valueText(const xbase::Value &v)
{
    if (v.isNumber()) return xbase::LTrim(xbase::cValToChar(v));
    // An empty date gives an empty string instead of DToC's blank date picture, so callers can
    // simply test the result for emptiness.
    if (v.type() == xbase::Type::Date)
        return v.dateValue().empty() ? std::string() : xbase::DToC(v.dateValue());
    return xbase::cValToChar(v);
}

// The dictionary row defining `field` by name, type, width and decimals; null when none does.
const core::DictRow *definedAlike(const std::vector<core::DictRow> &rows, const xbase::FieldDef &field)
{
    for (const auto &row : rows)
        if (xbase::Upper(entryName(row)) == field.name) {
            if (entryType(row) == field.type && entryWidth(row) == field.width &&
                entryDecimals(row) == field.decimals)
                return &row;
            // The first row with the name decides. If its type, width or decimals differ, later
            // rows are not tried: a field N 5,1 against a row N 6,1 yields null.
            return nullptr;
        }
    return nullptr;
}

// The list number cut to an integer. Values from 1 to xml::kLists select a popup list, and
// basicFields treats -1 as a reference code; other values collect nothing.
int listOf(const core::DictRow &row)
{
    return int(core::dictNumber(row, core::kDicList));
}

// An extra field of the open table as the cumulative structure names it.
struct ExtraField {
    // Position in the table open now, so it goes stale when the walk opens another database. For
    // species rows it also indexes SpeciesRow::fields.
    int index;
    int list;               // the popup list of its dictionary definition when predefined, else 0
    std::string attributes; // the element and its attributes up to the value
};

// Builds the element up to, but not including, its value and leaves it open. The text depends only
// on the field definition, so it is made once per database and extraFields adds the value and the
// closing for each record.
std::string udfStart(const xbase::FieldDef &def, bool predefined)
{
    std::string text = "<udf_record";
    attribute(text, "ispredefined", predefined ? "true" : "false");
    attribute(text, "name", xbase::Lower(def.name));
    attribute(text, "type", std::string(1, def.type));
    attribute(text, "len", std::to_string(def.width));
    attribute(text, "dec", std::to_string(def.decimals));
    return text;
}

// Returns a view into the caller's bytes without copying. Only blanks are cut: for "  ab " the
// start is 2 and the last non-blank 3, giving 2 characters; an all-blank field gives an empty
// view.
std::string_view trimmed(std::string_view s)
{
    const size_t start = s.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return s.substr(start, s.find_last_not_of(' ') - start + 1);
}

// A field of the current record as the file writes it, read from the record's bytes where
// it can be (this runs for every field of every relevé): text trimmed; numbers in their
// width and decimals without leading blanks, 0 only with `zeroWritten`; other values by
// CVALTOCHAR. Empty when there is nothing to write.
std::string_view recordText(const xbase::WorkArea &area, int f, bool zeroWritten, std::string &scratch)
{
    const xbase::DbfTable &table = area.table();
    const xbase::FieldInfo &field = table.field(f);
    // The view points into the table's record bytes, and the other branches point into `scratch`.
    // Use the result before the record moves or `scratch` is written again.
    if (field.type == 'C') return trimmed(table.raw(f));
    if (field.type == 'N' || field.type == 'F') {
        const double n = table.number(f);
        if (n == 0 && !zeroWritten) return {};
        // Str keeps the field's decimals and pads to its width: 12.5 in a field of width 6 with 2
        // decimals is " 12.50", written as "12.50".
        scratch = xbase::LTrim(xbase::Str(n, field.width, field.decimals));
        return scratch;
    }
    const xbase::Value v = area.fieldValue(f);
    if (xbase::Empty(v)) return {};
    scratch = xbase::AllTrim(valueText(v));
    return scratch;
}

// A whole number as text, without a string of its own.
struct NumberText {
    // Room for a 64-bit number, at most 19 digits and a sign. to_chars adds no terminating zero,
    // so `size` carries the length.
    char digits[24];
    size_t size;
    // The view points into this object. Passing a temporary straight into a call is fine because
    // it lives until the full expression ends, but the view must not be stored.
    operator std::string_view() const { return {digits, size}; }
};
NumberText numberText(long n)
{
    NumberText t{};
    t.size = size_t(std::to_chars(t.digits, t.digits + sizeof t.digits, n).ptr - t.digits);
    return t;
}

// Printable ASCII but the five escaped characters needs no escaping where the OEM page
// holds it as ASCII (every page but a few Arabic and Hebrew ones): most values are such,
// and go into the line as they are.
bool asciiPage()
{
    std::string printable;
    for (char ch = 0x20; ch < 0x7F; ++ch)
        printable += ch;
    // Both steps of the conversion have to leave the 95 characters unchanged, OEM to ANSI and ANSI
    // to UTF-8; otherwise skipping the escaping would change the output.
    return platform::OemToAnsi(printable) == printable &&
           platform::ansiToUtf8(printable).toStdString() == printable;
}

bool plain(std::string_view text)
{
    // The answer is kept for the code page it was worked out for and renewed when the page in use
    // changes, so the conversion test does not run for each value.
    static int page = 0;
    static bool ascii = false;
    if (page != platform::oemCodePage()) {
        page = platform::oemCodePage();
        ascii = asciiPage();
    }
    if (!ascii) return false;
    for (const char ch : text) {
        // Unsigned, so that bytes from 0x80 up compare as greater than 0x7E instead of as negative
        // numbers.
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b > 0x7E || b == '&' || b == '<' || b == '>' || b == '"' || b == '\'') return false;
    }
    return true;
}

// For text in the OEM page. "Poa annua" goes in as it stands, while "A & B" takes the slower way
// through PROCESSSTRINGEXPORT.
void escapedAttribute(std::string &line, std::string_view name, std::string_view text)
{
    if (plain(text))
        attribute(line, name, text);
    else
        attribute(line, name, escaped(text));
}

// Writes the plots and gathers what they use. prologue() comes first, then plots(), and `used` is
// complete only after that. During the walk enterDatabase() works out field positions and element
// starts once per opened database, and writePlot() reuses them for each relevé. The object keeps
// references to the run, the options, both structures and the output, so these must outlive it.
class XmlWriter
{
  public:
    XmlWriter(ExportRun &run, const XmlInfo &info, const xbase::DbStruct &cumHab,
              const xbase::DbStruct &cumAbu, TextOut &out)
        : run_(run), info_(info), cumHab_(cumHab), cumAbu_(cumAbu), out_(out)
    {
        // A cumulative structure shorter than 36 fields gives fewer names. basicFields loops over
        // the names, which keeps its indexes inside basicIndex_ and basicList_, both always 36
        // long.
        for (size_t i = 0; i < size_t(kBasicHeader) && i < cumHab_.size(); ++i)
            basicNames_.push_back(xbase::Lower(cumHab_[i].name));
    }

    void prologue();
    // The Plots element's content; false when cancelled.
    bool plots();

    // Lists, references, species and percentage codes met while the plots are written. EXP_XML
    // turns them into the lookup tables, which is why those follow the plots in the file.
    xml::UsedCodes used;

  private:
    ExportRun &run_;
    const XmlInfo &info_;
    const xbase::DbStruct &cumHab_;
    const xbase::DbStruct &cumAbu_;
    TextOut &out_;
    std::string line_;

    // The database open now.
    xbase::WorkArea *hab_ = nullptr;
    // Looked up once, before the walk starts. It may be null, and plotStart then takes the
    // database name from the relevé.
    xbase::WorkArea *sel_ = nullptr;
    std::vector<int> basicIndex_; // per basic cumulative field: its index in the header table, -1 none
    std::vector<int> basicList_;  // per basic field: the popup list of the open database's definition
    std::vector<ExtraField> habExtras_, abuExtras_;

    // The fixed lines of a Plot element.
    enum Fixed { kHeaderStart, kHeaderEnd, kSpeciesStart, kRowStart, kRowEnd, kSpeciesEnd, kPlotEnd };
    // Indexed by the Fixed enumerators, so the seven strings must stay in the order of the enum.
    std::array<std::string, 7> lines_ = {TABS(3) + "<header_data>",  TABS(3) + "</header_data>",
                                         TABS(3) + "<species_data>", TABS(4) + "<species>",
                                         TABS(4) + "</species>",     TABS(3) + "</species_data>",
                                         TABS(2) + "</Plot>"};
    std::vector<std::string> basicNames_;                 // the attribute names of the basic fields
    std::unordered_map<std::string, std::string> covers_; // written codes by scale and stored code
    // Kept as a member so that its buffer is reused for each species row.
    std::string coverKey_;

    void enterDatabase();
    void writePlot(ReleveView &r);
    void plotStart(ReleveView &r);
    void basicFields();
    void extraFields(const std::vector<ExtraField> &extras, const std::vector<xbase::Value> *row, int tabs,
                     bool zeroWritten);
    const std::string &cover(const ReleveView &r, const SpeciesRow &row);
    void startLine(int tabs, std::string_view tag);
    void endLine(std::string_view close);
};

void XmlWriter::prologue()
{
    const core::ACCESS *access = core::OACCESS();
    const core::GLOBAL *global = core::OGLOBAL();
    const auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    std::string user = database::networkUserName();
    // Keeps the part before the first NUL. Without one, find gives npos and substr returns the
    // whole name. If nothing is left, the owner from the access data stands in.
    user = user.substr(0, user.find('\0'));
    if (user.empty() && access) user = access->cOwner;
    std::string dictionary = global ? xbase::Lower(global->cDefDict) : std::string();
    if (dictionary.empty()) dictionary = "default";
    const bool network = access && access->lIsNetwork;

    out_.ansiLine("<?xml version=\"1.0\" encoding=\"" + encodingName(info_.e5Encoding) + "\"?>");
    std::string line = "<Plot_package";
    attribute(line, "UserName", escaped(user));
    attribute(line, "EmailAddress", escaped(xbase::AllTrim(info_.e9Email)));
    attribute(line, "PlotwiseVersion",
              network ? "2.91c (International network version)"
                      : "2.91c (International single user version)");
    attribute(line, "Dictionary", escaped(dictionary));
    attribute(line, "SpeciesList", escaped(flora ? xbase::Lower(flora->cAlias) : std::string()));
    attribute(line, "Description", escaped(xbase::RTrim(info_.e8Description)));
    attribute(line, "ShareWithMembersOnly", info_.e7MembersOnly ? "yes" : "no");
    attribute(line, "CreationDate", escaped(xbase::DToC(xbase::Today())));
    out_.ansiLine(line + ">");
    // Plot_package and Plots stay open here; EXP_XML closes them after a complete walk.
    out_.ansiLine(TABS(1) + "<Plots>");
}

// Must run after the walk has opened a database and before its first relevé is written, since the
// indexes and element starts describe one table layout. Without a "hab" area the indexes stay -1
// and there are no extra header fields, so later code never dereferences a null hab_.
void XmlWriter::enterDatabase()
{
    hab_ = core::workspace().find("hab");
    const xbase::WorkArea *abu = core::workspace().find("abu");
    const core::GLOBAL *global = core::OGLOBAL();
    const std::vector<core::DictRow> none;
    const auto &dictHab = global ? global->aDictHab : none;
    const auto &dicHeader = database::dictRows(2);
    const auto &dicSpecies = database::dictRows(3);

    basicIndex_.assign(size_t(kBasicHeader), -1);
    basicList_.assign(size_t(kBasicHeader), 0);
    for (size_t i = 0; i < size_t(kBasicHeader) && i < cumHab_.size(); ++i) {
        if (hab_) basicIndex_[i] = hab_->fieldIndex(cumHab_[i].name);
        // The dictionary rows are matched by position here, not by name: row i describes basic
        // field i.
        if (i < dictHab.size()) basicList_[i] = listOf(dictHab[i]);
    }
    // The record names of the lists, from the field definitions of this database.
    std::array<bool, xml::kLists + 1> named{};
    for (const auto &row : dictHab) {
        const int p = listOf(row);
        // List numbers are 1-based, hence the extra array slot. Within one database the first
        // field using a list names it; a database opened later overwrites the names of the lists
        // it defines itself.
        if (p < 1 || p > xml::kLists || named[size_t(p)]) continue;
        named[size_t(p)] = true;
        used.recordNames[size_t(p)] = xbase::Lower(entryName(row));
    }

    const auto extrasOf = [](const xbase::WorkArea *area, const xbase::DbStruct &cumulative, size_t basic,
                             int check, const std::vector<core::DictRow> &dic, bool moreIsAlike) {
        std::vector<ExtraField> extras;
        // A table with no fields beyond the basic ones cannot hold extra fields.
        if (!area || area->table().fieldCount() <= int(basic)) return extras;
        for (size_t i = basic; i < cumulative.size(); ++i) {
            const int index = area->fieldIndex(cumulative[i].name);
            // The cumulative structure spans several databases, so this one may lack the field.
            if (index < 0) continue;
            const xbase::FieldInfo &info = area->table().field(index);
            const xbase::FieldDef def{info.name, info.type, info.width, info.decimals};
            const core::DictRow *alike = definedAlike(dic, def);
            bool predefined = check == 1;
            // Result 1 marks the extra fields as predefined without a further test. Result 2, and
            // for header fields also 3, asks whether the dictionary defines this very field; other
            // results leave the flag false. With result 2, a matching row with list 7 gives
            // predefined and list 7, and no match gives false and list 0.
            if (check == 2 || (check == 3 && moreIsAlike)) predefined = alike != nullptr;
            extras.push_back({index, predefined && alike ? listOf(*alike) : 0, udfStart(def, predefined)});
        }
        return extras;
    };
    const int habCheck = hab_ ? database::CHECKSTRUCT("hab", dicHeader, kBasicHeader) : -1;
    const int abuCheck = abu ? database::CHECKSTRUCT("abu", dicSpecies, kBasicSpecies) : -1;
    habExtras_ = extrasOf(hab_, cumHab_, size_t(kBasicHeader), habCheck, dicHeader, true);
    abuExtras_ = extrasOf(abu, cumAbu_, size_t(kBasicSpecies), abuCheck, dicSpecies, false);
    // The predefined flag of an extra field holds its dictionary list only for header fields.
    for (auto &e : abuExtras_)
        e.list = 0;
}

// Overwrites line_, so the line in hand must have been sent with endLine before the next one
// starts.
void XmlWriter::startLine(int tabs, std::string_view tag)
{
    line_.assign(size_t(tabs), '\t');
    line_ += tag;
}

void XmlWriter::endLine(std::string_view close)
{
    line_ += close;
    out_.ansiLine(line_);
}

void XmlWriter::plotStart(ReleveView &r)
{
    database::TADMIN *admin = database::oAdmin();
    // Without open administration data the attributes are still written, empty or with "0" for
    // ndff_qual, so a Plot element has the same attributes either way.
    const bool hasAdmin = admin && admin->lOpen;
    const std::string database = sel_ ? xbase::RTrim(sel_->get("DATABASE").str()) : r.database->name;
    startLine(2, "<Plot");
    escapedAttribute(line_, "database", database);
    attribute(line_, "releve_nr", std::to_string(r.nr));
    attribute(line_, "guid", hasAdmin ? xbase::AllTrim(admin->cGuid()) : std::string());
    escapedAttribute(line_, "create_user", hasAdmin ? xbase::RTrim(admin->cCreate_user()) : std::string());
    attribute(line_, "create_date", hasAdmin ? admin->cCreate_date() : std::string());
    escapedAttribute(line_, "modify_user", hasAdmin ? xbase::RTrim(admin->cModify_user()) : std::string());
    attribute(line_, "modify_date", hasAdmin ? admin->cModify_date() : std::string());
    attribute(line_, "ndff_qual", std::to_string(hasAdmin ? admin->nNDFFQual() : 0));
    endLine(">");
}

void XmlWriter::basicFields()
{
    startLine(4, "<standard_record");
    std::string number;
    for (size_t i = 0; i < basicNames_.size(); ++i) {
        if (int(i) + 1 == core::kRemarksField) {
            // Escaping comes first, so that whatever TRANSFORMREMARKS puts into the text is not
            // escaped in turn. The remarks come from GETREMARKS, not from a field index, and are
            // written even where basicIndex_ holds -1.
            const std::string written = core::TRANSFORMREMARKS(escaped(core::GETREMARKS()));
            if (!written.empty()) attribute(line_, basicNames_[i], written);
            continue;
        }
        const int f = basicIndex_[i];
        if (f < 0) continue;
        const std::string_view text = recordText(*hab_, f, false, number);
        // Empty and zero values leave their attribute out altogether.
        if (text.empty()) continue;
        escapedAttribute(line_, basicNames_[i], text);
        const int p = basicList_[i];
        // Codes are collected as stored, trimmed but not escaped.
        if (p > 0 && p <= xml::kLists && p != xml::kSkippedList)
            used.lists[size_t(p)].add(text);
        else if (p == -1)
            used.references.add(text);
    }
    endLine("/>");
}

// A null `row` reads the current header record; otherwise the values of one species row are used.
// Header extras come with zeroWritten, so a 0 in a field N 5,1 is written as "0.0", whereas a
// species extra of 0 gets no element.
void XmlWriter::extraFields(const std::vector<ExtraField> &extras, const std::vector<xbase::Value> *row,
                            int tabs, bool zeroWritten)
{
    std::string scratch;
    for (const ExtraField &e : extras) {
        std::string_view text;
        if (!row) {
            text = recordText(*hab_, e.index, zeroWritten, scratch);
        } else if (size_t(e.index) < row->size()) {
            const xbase::Value &v = (*row)[size_t(e.index)];
            if (!xbase::Empty(v) || (zeroWritten && v.isNumber()))
                text = scratch = xbase::AllTrim(valueText(v));
        }
        if (text.empty()) continue;
        startLine(tabs, e.attributes);
        escapedAttribute(line_, "value", text);
        endLine("/>");
        if (e.list > 0 && e.list <= xml::kLists) used.lists[size_t(e.list)].add(text);
    }
}

const std::string &XmlWriter::cover(const ReleveView &r, const SpeciesRow &row)
{
    // Relevés use few codes: each scale's stored code is judged once.
    coverKey_ = r.coverScale;
    // The separator keeps pairs apart: scale "1" with code "23" and scale "12" with code "3" would
    // otherwise share a key.
    coverKey_ += '|';
    coverKey_ += row.coverCode;
    if (const auto known = covers_.find(coverKey_); known != covers_.end()) return known->second;
    std::string &written = covers_[coverKey_];
    // The code used when the scale is not known, or when a percentage or numeric scale rejects the
    // value. The reference stays good while the map grows, because unordered_map does not move its
    // elements.
    written = "1";
    const core::TCOVER &scale = r.cover;
    if (!r.coverKnown) return written;
    const std::string shown = xbase::AllTrim(scale.Code2Code(row.coverCode));
    // Ordinary codes are held in the table's code page; the scale knows them as shown.
    const std::string ansi = scale.lNumb || scale.lPerc ? shown : platform::OemToAnsi(shown);
    if (scale.Valid(ansi)) {
        written = escaped(ansi, false);
        // The percentage scale's codes are listed with it in the order first met.
        if (scale.lPerc) used.percentCodes.add(ansi);
    } else if (!scale.lPerc && !scale.lNumb && !scale.aCode.empty()) {
        // A code unknown to an ordinary scale is replaced by the first code of that scale.
        written = escaped(xbase::AllTrim(scale.aCode.front()), false);
    }
    return written;
}

void XmlWriter::writePlot(ReleveView &r)
{
    plotStart(r);
    out_.ansiLine(lines_[kHeaderStart]);
    basicFields();
    extraFields(habExtras_, nullptr, 4, true);
    out_.ansiLine(lines_[kHeaderEnd]);
    out_.ansiLine(lines_[kSpeciesStart]);
    for (const SpeciesRow &row : r.species()) {
        used.addSpecies(row.species);
        out_.ansiLine(lines_[kRowStart]);
        startLine(5, "<standard_record");
        attribute(line_, "nr", numberText(row.species));
        attribute(line_, "cover", cover(r, row));
        attribute(line_, "layer", numberText(row.layer));
        endLine("/>");
        // row.fields is read only when abuExtras_ has entries, which needs more than four
        // cumulative species fields, the same condition on which plots() requests the values.
        extraFields(abuExtras_, &row.fields, 5, false);
        out_.ansiLine(lines_[kRowEnd]);
    }
    out_.ansiLine(lines_[kSpeciesEnd]);
    out_.ansiLine(lines_[kPlotEnd]);
}

bool XmlWriter::plots()
{
    sel_ = core::workspace().find("sel");
    SelectionWalk walk(run_,
                       {.progress = true, .openLog = true, .speciesFields = cumAbu_.size() > kBasicSpecies});
    int opens = 0;
    return walk.run([&](ReleveView &r) {
        // The walk's open counter differs from the remembered one on the first relevé of a newly
        // opened database. The check stands before the skip of empty relevés, so the layout is
        // current whichever relevé is written first.
        if (walk.opens() != opens) {
            opens = walk.opens();
            enterDatabase();
        }
        if (info_.e3SkipEmpty && r.species().empty()) return;
        writePlot(r);
    });
}

} // namespace

std::string TABS(int n)
{
    return std::string(size_t(std::max(n, 0)), '\t');
}

std::string xmlFilePath(const XmlInfo &aInfo)
{
    return core::PROPERDIR(aInfo.e1Folder) + xbase::Lower(xbase::RTrim(aInfo.e2File));
}

// The folder keeps its case and only the name is lowered: folder "Data" with "Export.XML" gives
// "export.zip" in "Data".
std::string xmlZipPath(const std::string &xmlPath)
{
    const std::filesystem::path p(xmlPath);
    return (p.parent_path() / (xbase::Lower(p.stem().string()) + ".zip")).string();
}

std::string encodingName(const std::string &label)
{
    // A label without " (" makes find return npos, and the whole label is the name.
    return label.substr(0, label.find(" ("));
}

// With ANSI page 1252, "Windows-1252 (Latin 1)" is reduced to "windows-1252" and accepted, while
// "UTF-8" gets the refusal text.
std::optional<std::string> encodingRefusal(const std::string &label)
{
    const std::string wanted = "windows-" + std::to_string(platform::ansiCodePage());
    if (xbase::Lower(xbase::AllTrim(encodingName(label))) == wanted) return std::nullopt;
    return "The XML file is written in the character set " + core::DEFAULTENCODING() + ", not in " +
           xbase::AllTrim(label) + ".\r\nPlease choose " + core::DEFAULTENCODING() + ".";
}

bool EXP_XML(ExportRun &run, XmlInfo &aInfo, const xbase::DbStruct &aCumHabFlds,
             const xbase::DbStruct &aCumAbuFlds)
{
    if (const auto refusal = encodingRefusal(aInfo.e5Encoding)) {
        core::prompt().alert(*refusal);
        return false;
    }
    // Written back, so the caller's options hold the normalised folder afterwards.
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    const std::string path = xmlFilePath(aInfo);
    TextOut *out = run.outputs.text(path);
    if (!out) return false;
    XmlWriter writer(run, aInfo, aCumHabFlds, aCumAbuFlds, *out);
    writer.prologue();
    xml::OPENREF();
    const bool complete = writer.plots();
    // The tables depend on what the plots used, and the closing tags belong only to a full file.
    // CLOSEREF below runs in both cases to match OPENREF.
    if (complete) {
        out->ansiLine(TABS(1) + "</Plots>");
        xml::writeLookupTables(*out, writer.used);
        xml::TEMPLATE(*out);
        out->ansiLine("</Plot_package>");
    }
    xml::CLOSEREF();
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    std::string archive;
    if (aInfo.e10Mail) {
        // The archive is made from the complete file before either is put in place.
        if (!run.outputs.finish(path)) return false;
        archive = xmlZipPath(path);
        const std::string entry = std::filesystem::path(path).filename().string();
        // The archive is packed from the temporary file, since `path` itself is not in place yet,
        // and into a reserved output, so that both are committed together.
        if (!ZIPXMLFILE(run.outputs.temporaryOf(path), entry, run.outputs.reserve(archive), path)) {
            // A failed archive is given up alone; the XML file is still committed, and the empty
            // name prevents mailing.
            run.outputs.drop(archive);
            archive.clear();
        }
    }
    if (!run.commitOutputs()) return false;
    // Mailing waits for the commit, when the archive stands under its final name. Its result does
    // not affect the return value: the file has been written by then.
    if (!archive.empty()) SENDEMAIL(archive);
    return true;
}

} // namespace exporting
