// The .xlsx reader; see xlsx_reader.h. The parts are SpreadsheetML (ECMA-376): a sheet is
// <sheetData><row r="n"><c r="B3" t="type" s="style"><v>value</v>|<is><t>..</t></is></c>;
// types "s" (index into the shared strings), "inlineStr", "str" (a formula's text),
// "b" (0/1), "e" (an error text), "d" (an ISO date), else a number.
#include "platform/xlsx_reader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "platform/zip_archive.h"
#include "xbase/error.h"

namespace platform
{

using xbase::Error;
using xbase::ErrorKind;

namespace
{

// One entry of the archive as a stream of XML nodes.
class XmlPull
{
  public:
    // The entry is opened before the reader that pulls from it. If the reader cannot be made, the
    // destructor does not run, but stream_ is already complete and releases itself.
    XmlPull(ZipReader &zip, int index, const std::string &archive, const std::string &part)
        : stream_(zip.open(index)), archive_(archive), part_(part)
    {
        reader_ =
            xmlReaderForIO(&XmlPull::readCallback, nullptr, this, nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
        if (!reader_) throw Error(ErrorKind::CorruptFile, "cannot read " + part_, archive_);
        // The handler discards libxml2's messages; errors reach the caller through the return code
        // that next() tests.
        xmlTextReaderSetErrorHandler(reader_, &XmlPull::quiet, nullptr);
    }
    ~XmlPull()
    {
        // The reader must go first: stream_ is a member and is destroyed after this body, so the
        // reader's source outlives it.
        if (reader_) xmlFreeTextReader(reader_);
    }
    // libxml2 holds this object's address as the context of readCallback, so the object must stay
    // where it is.
    XmlPull(const XmlPull &) = delete;
    XmlPull &operator=(const XmlPull &) = delete;

    // The next node; false at the end of the part.
    bool next()
    {
        const int rc = xmlTextReaderRead(reader_);
        // An error kept by readCallback is tested before the return code; otherwise a failure of
        // the archive would be reported as bad XML.
        if (failure_) std::rethrow_exception(failure_);
        if (rc < 0) throw Error(ErrorKind::CorruptFile, "not well-formed XML in " + part_, archive_);
        if (rc == 0) return false;
        const int type = xmlTextReaderNodeType(reader_);
        // The document type comes before the root element, so such a part is refused before its
        // elements reach the caller, and entities declared there are not used.
        if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
            type == XML_READER_TYPE_ENTITY)
            throw Error(ErrorKind::CorruptFile, "a document type declaration in " + part_, archive_);
        return true;
    }
    // Prefixes are ignored: "x:row" and "row" both match "row".
    bool startOf(std::string_view name) const
    {
        return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT && localName() == name;
    }
    bool endOf(std::string_view name) const
    {
        return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT && localName() == name;
    }
    // An element written as <v/> has no end node. Loops that run up to an end tag must test this
    // first, or they would read on into the following elements.
    bool empty() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
    // The view points to memory of the reader, so text() copies the name before it moves on.
    std::string_view localName() const
    {
        const xmlChar *n = xmlTextReaderConstLocalName(reader_);
        return n ? std::string_view(reinterpret_cast<const char *>(n)) : std::string_view();
    }
    // The attribute of the current element with this local name (any namespace).
    std::string attribute(std::string_view name)
    {
        // A missing attribute and an empty one both give an empty string; callers treat the two
        // alike.
        std::string value;
        if (xmlTextReaderMoveToFirstAttribute(reader_) == 1) {
            do {
                if (localName() == name) {
                    const xmlChar *v = xmlTextReaderConstValue(reader_);
                    if (v) value = reinterpret_cast<const char *>(v);
                    break;
                }
            } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
            // Searching moves the reader onto the attributes. Without going back, startOf and
            // empty would be asked about an attribute instead of the element.
            xmlTextReaderMoveToElement(reader_);
        }
        return value;
    }
    // The text of the current element up to its end (nested runs included, phonetic runs
    // left out); the reader then stands on its end tag.
    std::string text()
    {
        std::string out;
        if (empty()) return out;
        const std::string name(localName());
        // Counts the open phonetic runs. In
        // <si><r><t>ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r></si> the "x" is passed over and
        // the result is "abc".
        int skip = 0;
        while (next()) {
            const int type = xmlTextReaderNodeType(reader_);
            if (type == XML_READER_TYPE_END_ELEMENT && skip == 0 && localName() == name) break;
            // An empty rPh has no end tag to lower the count again, so counting it would drop the
            // rest of the text.
            if (startOf("rPh") && !empty())
                ++skip;
            else if (endOf("rPh"))
                --skip;
            else if (skip == 0 &&
                     (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                      type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)) {
                const xmlChar *v = xmlTextReaderConstValue(reader_);
                if (v) out += reinterpret_cast<const char *>(v);
            }
        }
        return out;
    }
    // For errors in content that is well-formed XML; readSheet uses it for bad numbers, references
    // and string indexes.
    [[noreturn]] void bad(const std::string &what) const
    {
        throw Error(ErrorKind::CorruptFile, what + " in " + part_, archive_);
    }

  private:
    static int readCallback(void *context, char *buffer, int length)
    {
        auto *self = static_cast<XmlPull *>(context);
        // A C++ exception must not pass through libxml2's C code. It is kept here, -1 tells the
        // library that reading failed, and next() throws it again.
        try {
            return static_cast<int>(self->stream_->read(buffer, static_cast<size_t>(std::max(length, 0))));
        } catch (...) {
            self->failure_ = std::current_exception();
            return -1;
        }
    }
    static void quiet(void *, const char *, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

    std::unique_ptr<ZipEntryStream> stream_;
    std::string archive_, part_;
    xmlTextReaderPtr reader_ = nullptr;
    std::exception_ptr failure_;
};

// "dir/sub/x" relative to the folder of `from`, with "." and ".." resolved; a leading "/"
// starts from the archive's root.
std::string resolvePart(const std::string &from, const std::string &target)
{
    // From "xl/workbook.xml" the base is "xl/", so "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml". Without a slash rfind gives npos, which plus 1 is 0, and the
    // base is empty.
    std::string base = target.starts_with('/') ? std::string() : from.substr(0, from.rfind('/') + 1);
    std::vector<std::string> parts;
    const std::string all = base + (target.starts_with('/') ? target.substr(1) : target);
    size_t start = 0;
    while (start <= all.size()) {
        size_t slash = all.find('/', start);
        if (slash == std::string::npos) slash = all.size();
        const std::string piece = all.substr(start, slash - start);
        // From "xl/workbook.xml", "../media/a" gives "media/a"; a ".." at the root has nothing to
        // remove and is ignored.
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// XML booleans have both spellings; a missing attribute arrives as empty text and counts as false.
bool truth(const std::string &v)
{
    return v == "1" || v == "true";
}

// Built-in number formats that show dates (ECMA-376 18.8.30, with the East Asian ones).
bool builtInDate(int id)
{
    // The formats with a time alone, 18 to 21 and 45 to 47, are not in the list, so those cells
    // stay numbers.
    return (id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58);
}

// A format code shows a date when it has a day or year part outside quoted text, escapes
// and brackets ("[Red]", "[$-409]").
bool dateFormatCode(std::string_view code)
{
    // "dd/mm/yyyy" is a date at its first letter. In "[Red]0.00" the d is inside brackets and does
    // not count, and "h:mm" has no day or year part, so both stay numbers.
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // These marks take the next character as a literal, a width or a fill, so the d in
            // "\d" is no day part.
            ++i;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            // A stray "]" must not take the count below zero, or the day parts after it would be
            // missed.
            bracket = std::max(0, bracket - 1);
        } else if (bracket == 0 && (c == 'd' || c == 'D' || c == 'y' || c == 'Y')) {
            return true;
        }
    }
    return false;
}

// "B3" to 0-based row and column; false for anything else.
bool parseReference(std::string_view ref, uint32_t &row, uint32_t &column)
{
    size_t i = 0;
    uint64_t col = 0;
    // Letters count in base 26 with A as 1: "AB" is 1 * 26 + 2 = 28, column 27 from 0. At most
    // seven are taken, which cannot overflow 64 bits; an eighth is then refused as a non-digit.
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 7)
        col = col * 26 + static_cast<uint64_t>(ref[i++] - 'A' + 1);
    // Letters alone or digits alone are no reference.
    if (i == 0 || i == ref.size()) return false;
    uint64_t r = 0;
    for (size_t j = i; j < ref.size(); ++j) {
        if (ref[j] < '0' || ref[j] > '9' || j - i > 9) return false;
        r = r * 10 + static_cast<uint64_t>(ref[j] - '0');
    }
    // Row 0 is refused because r - 1 would wrap round. The results are written only after all
    // tests, so a failure leaves the caller's position as it was.
    if (r == 0 || r > UINT32_MAX || col > UINT32_MAX) return false;
    row = static_cast<uint32_t>(r - 1);
    column = static_cast<uint32_t>(col - 1);
    return true;
}

// Ten digits fit easily in 64 bits but can exceed 32, so callers compare the result with their own
// limit. out is meaningful only when true is returned.
bool parseIndex(const std::string &text, uint64_t &out)
{
    if (text.empty() || text.size() > 10) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool parseNumber(const std::string &text, double &out)
{
    if (text.empty()) return false;
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be used up: "5e3" is 5000, "12abc" is refused.
    return end && *end == '\0';
}

} // namespace

// Every shared string in one buffer.
struct XlsxReader::SharedStrings {
    std::string bytes;
    // Holds one entry more than there are strings, the last being the end of the buffer. After
    // "ab" and "c" it is 0, 2, 3, so string 1 is the one byte from 2 to 3.
    std::vector<size_t> starts{0};
    size_t count() const { return starts.size() - 1; }
    // i must be below count(). The view stays valid because the buffer is filled during
    // construction and not changed by readSheet.
    std::string_view at(size_t i) const
    {
        return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

XlsxReader::XlsxReader(const std::string &path)
    : path_(path), zip_(std::make_unique<ZipReader>(path)), strings_(std::make_unique<SharedStrings>())
{
    // The workbook part is named by the package relationships; the usual name otherwise.
    std::string workbook;
    if (const int rels = zip_->find("_rels/.rels"); rels >= 0) {
        XmlPull x(*zip_, rels, path_, "_rels/.rels");
        // Targets here are relative to the archive's root, hence the empty starting part. If
        // several relationships match, the last one counts.
        while (x.next())
            if (x.startOf("Relationship") && x.attribute("Type").ends_with("/officeDocument"))
                workbook = resolvePart("", x.attribute("Target"));
    }
    // The usual name also serves when the relationship points to an entry that is not in the
    // archive.
    if (workbook.empty() || zip_->find(workbook) < 0) workbook = "xl/workbook.xml";
    if (zip_->find(workbook) < 0) throw Error(ErrorKind::CorruptFile, "no workbook in the archive", path_);
    // The relations go first: they give readWorkbook the part of each sheet id, and name the
    // shared strings and styles read below.
    readRelations(workbook);
    readWorkbook(workbook);
    // Both parts are optional. Without shared strings a cell of type "s" is refused as a bad
    // index; without styles a serial number is shown as a number.
    if (!sharedPart_.empty() && zip_->find(sharedPart_) >= 0) readSharedStrings(sharedPart_);
    if (!stylesPart_.empty() && zip_->find(stylesPart_) >= 0) readStyles(stylesPart_);
}

// Defined here because the unique_ptr needs the full type of SharedStrings to delete it, and that
// is known only in this file.
XlsxReader::~XlsxReader() = default;

void XlsxReader::readRelations(const std::string &workbookPart)
{
    const size_t slash = workbookPart.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : workbookPart.substr(0, slash + 1);
    // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
    const std::string part = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";
    const int index = zip_->find(part);
    if (index < 0) {
        // The usual names beside the workbook are assumed. relations_ stays empty, so readWorkbook
        // falls back on numbered sheet names.
        sharedPart_ = folder + "sharedStrings.xml";
        stylesPart_ = folder + "styles.xml";
        return;
    }
    XmlPull x(*zip_, index, path_, part);
    while (x.next()) {
        if (!x.startOf("Relationship")) continue;
        const std::string type = x.attribute("Type");
        const std::string target = resolvePart(workbookPart, x.attribute("Target"));
        if (type.ends_with("/sharedStrings"))
            sharedPart_ = target;
        else if (type.ends_with("/styles"))
            stylesPart_ = target;
        // Every relationship is kept whatever its type; readWorkbook picks out the sheets by id.
        relations_.emplace_back(x.attribute("Id"), target);
    }
}

// The part must be in the archive, which the constructor has tested, and readRelations must have
// run.
void XlsxReader::readWorkbook(const std::string &part)
{
    XmlPull x(*zip_, zip_->find(part), path_, part);
    const std::string folder = part.substr(0, part.rfind('/') + 1);
    while (x.next()) {
        if (x.startOf("workbookPr")) {
            date1904_ = truth(x.attribute("date1904"));
        } else if (x.startOf("sheet")) {
            // Matched by local name, so this is the relationship id of r:id; sheetId is a
            // different name.
            const std::string id = x.attribute("id");
            std::string target;
            for (const auto &[rid, p] : relations_)
                if (rid == id) target = p;
            if (target.empty())
                target = folder + "worksheets/sheet" + std::to_string(names_.size() + 1) + ".xml";
            names_.push_back(x.attribute("name"));
            // names_ and sheetParts_ grow together, so one index serves both. Whether the part
            // exists is tested by readSheet, so one missing sheet does not keep the others from
            // being read.
            sheetParts_.push_back(target);
        }
    }
    if (names_.empty()) throw Error(ErrorKind::CorruptFile, "the workbook has no sheets", path_);
}

void XlsxReader::readSharedStrings(const std::string &part)
{
    XmlPull x(*zip_, zip_->find(part), path_, part);
    while (x.next()) {
        if (!x.startOf("si")) continue;
        strings_->bytes += x.text();
        // An empty <si> adds an entry too, since cells refer to the strings by position.
        strings_->starts.push_back(strings_->bytes.size());
    }
}

void XlsxReader::readStyles(const std::string &part)
{
    XmlPull x(*zip_, zip_->find(part), path_, part);
    // Filled before the cell formats are reached, as numFmts precedes cellXfs in the styles part.
    std::vector<std::pair<int, bool>> custom; // id, shows a date
    bool inCellXfs = false;
    while (x.next()) {
        if (x.startOf("numFmt")) {
            uint64_t id = 0;
            if (parseIndex(x.attribute("numFmtId"), id))
                custom.emplace_back(static_cast<int>(id), dateFormatCode(x.attribute("formatCode")));
        } else if (x.startOf("cellXfs")) {
            // An empty <cellXfs/> has no end tag to clear the flag. The flag is needed because
            // cellStyleXfs holds xf elements as well, and those would shift the style numbers.
            inCellXfs = !x.empty();
        } else if (x.endOf("cellXfs")) {
            inCellXfs = false;
        } else if (inCellXfs && x.startOf("xf")) {
            uint64_t id = 0;
            bool date = false;
            if (parseIndex(x.attribute("numFmtId"), id)) {
                // The built-in meaning is taken first; a format code the workbook gives for the
                // same number overrides it.
                date = builtInDate(static_cast<int>(id));
                for (const auto &[cid, isDate] : custom)
                    if (cid == static_cast<int>(id)) date = isDate;
            }
            // One entry per xf, even with an unreadable format number, because a cell's style is
            // the position in this list.
            dateStyle_.push_back(date);
        }
    }
}

void XlsxReader::readSheet(size_t index, SheetSink &sink)
{
    if (index >= sheetParts_.size())
        throw Error(ErrorKind::Argument, "no sheet " + std::to_string(index + 1) + " in the workbook", path_);
    const std::string &part = sheetParts_[index];
    const int entry = zip_->find(part);
    if (entry < 0) throw Error(ErrorKind::CorruptFile, "sheet \"" + names_[index] + "\" is missing", path_);
    XmlPull x(*zip_, entry, path_, part);
    // The current position, counted from 0, is kept between elements because rows and cells may
    // leave out their reference.
    uint32_t row = 0, column = 0;
    bool anyRow = false;
    while (x.next()) {
        if (x.startOf("dimension")) {
            const std::string ref = x.attribute("ref");
            // The size comes from the lower right corner: "A1:F20" gives "F20", row 19 and column
            // 5, so 20 rows and 6 columns. A single "A1" is used whole, and an unreadable
            // reference sends no size.
            const std::string last = ref.substr(ref.find(':') == std::string::npos ? 0 : ref.find(':') + 1);
            uint32_t r = 0, c = 0;
            if (parseReference(last, r, c)) sink.size(r + 1, c + 1);
        } else if (x.startOf("row")) {
            uint64_t r = 0;
            const std::string given = x.attribute("r");
            if (!given.empty()) {
                if (!parseIndex(given, r) || r == 0 || r > UINT32_MAX)
                    x.bad("a bad row number \"" + given + "\"");
                // Files count rows from 1, the sink from 0. A row without a number follows the one
                // before it, and the first such row stays at 0.
                row = static_cast<uint32_t>(r - 1);
            } else if (anyRow) {
                ++row;
            }
            anyRow = true;
            column = 0;
        } else if (x.startOf("c")) {
            const std::string ref = x.attribute("r");
            // A reference sets both row and column, overriding the row element. Without one, the
            // cell takes the place after the previous cell: after B3 comes C3.
            if (!ref.empty() && !parseReference(ref, row, column))
                x.bad("a bad cell reference \"" + ref + "\"");
            const std::string type = x.attribute("t");
            uint64_t style = 0;
            // A style that is missing, unreadable or beyond the list means no date.
            const bool date =
                parseIndex(x.attribute("s"), style) && style < dateStyle_.size() && dateStyle_[style];
            std::string value;
            bool inlineText = false;
            // A cell with only a style, <c r="B3" s="1"/>, has no end tag; the loop would swallow
            // the cells after it.
            if (!x.empty()) {
                // text() stops on the end tag of the value, so the loop goes on from there. A
                // formula's own text is passed over and its cached value used.
                while (x.next() && !x.endOf("c")) {
                    if (x.startOf("v"))
                        value = x.text();
                    else if (x.startOf("is"))
                        inlineText = true, value = x.text();
                }
            }
            std::string cell;
            if (type == "s") {
                uint64_t i = 0;
                // The index is tested before at(), which does no range check itself. Missing text
                // fails here too.
                if (!parseIndex(value, i) || i >= strings_->count())
                    x.bad("a bad shared string index \"" + value + "\" in cell " + ref);
                cell = strings_->at(i);
            } else if (type == "inlineStr" || type == "str" || type == "e" || inlineText) {
                cell = value;
            } else if (type == "b") {
                // A boolean without a value gives no cell; any value but "0" is TRUE.
                cell = value.empty() ? "" : (value == "0" ? "FALSE" : "TRUE");
            } else if (type == "d") {
                cell = isoToWorkbookDate(value);
            } else if (!value.empty()) {
                double number = 0;
                if (!parseNumber(value, number)) x.bad("a bad number \"" + value + "\" in cell " + ref);
                // With a date style and the 1900 system, 45360 becomes "09/03/2024"; without the
                // style it stays "45360".
                cell = date ? workbookDate(number, date1904_) : workbookNumber(number);
            }
            if (!cell.empty()) sink.cell(row, column, cell);
            // Moves on for an empty cell too, so a following cell without a reference keeps its
            // column.
            ++column;
        }
    }
}

} // namespace platform
