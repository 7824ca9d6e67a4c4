// The lookup tables and the dictionary template of the XML interchange file.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/process_string.h"
#include "export/driver/output_set.h"
#include "export/xml.h"
#include "export/xml_parts.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting::xml
{

namespace
{

constexpr const char *kRefAlias = "ref";
constexpr const char *kTemplateAlias = "xmltemplate";

std::string escaped(std::string_view text, bool oem = true)
{
    return core::PROCESSSTRINGEXPORT(text, oem);
}

// A cell as text: text as it is, numbers without leading blanks, other values as CVALTOCHAR.
std::string cellText(const xbase::Value &v)
{
    if (v.isString()) return v.str();
    if (v.isNumber()) return xbase::LTrim(xbase::cValToChar(v));
    if (v.type() == xbase::Type::Nil) return {};
    return xbase::cValToChar(v);
}

// The references table's rows by code, read once, when the first code is looked up.
struct References {
    // Set from the result of OPENREF's open attempt. While it is false, GETREF does not look for
    // the work area and answers from its fallback.
    bool open = false;
    // Set before the scan starts, so a table without usable rows is still scanned once and not
    // again for the next code.
    bool read = false;
    // Keyed by the trimmed, unescaped code. The five texts of a row are already escaped, its code
    // included, so the key and the first column can differ.
    std::unordered_map<std::string, std::array<std::string, 5>> rows;
};
References &references()
{
    static References refs;
    return refs;
}

std::string line(int tabs, std::string_view text)
{
    return TABS(tabs) + std::string(text);
}

// Scales come out in the order of the first help list, not in the order the relevés met them. A
// row holds its code at 0, its description at 1 and its classes from index 3 on. The enclosing
// element is written even when nothing matches.
void coverScales(TextOut &out, const UsedCodes &used)
{
    out.ansiLine(line(2, "<Coverscale_list>"));
    const core::GLOBAL *global = core::OGLOBAL();
    const OrderedSet &scales = used.lists[kCoverList];
    if (global && !global->aHelpLst.empty() && !scales.empty()) {
        for (const core::DictRow &row : global->aHelpLst.front()) {
            const std::string code = core::dictText(row, 0);
            // The used codes are stored trimmed, so the row's code has to be trimmed for the
            // comparison. The written code keeps its blanks.
            if (!scales.contains(xbase::AllTrim(code))) continue;
            out.ansiLine(line(3, "<coverscale_record>"));
            out.ansiLine(line(4, "<code>" + escaped(code) + "</code>"));
            out.ansiLine(line(4, "<description>" + escaped(xbase::AllTrim(core::dictText(row, 1))) +
                                     "</description>"));
            // Classes of {code, mean, minimum, maximum} are written as their code and mean.
            const size_t step = row.size() >= 6 && row[5].isNumber() ? 4 : 2;
            // Class codes are kept in ANSI because the percentage codes they are compared with
            // further down are held as written, not in the OEM form of the table.
            std::set<std::string> own;
            // In a row of pairs, index 5 is the second class's code, a text; in a row of fours it
            // is the first class's minimum, a number, which is how the step is told. A row of 7
            // entries with step 2 gives classes at 3 and 5. With step 4, a row of 11 entries gives
            // classes at 3 and 7. The bound keeps row[i + 1] inside the row.
            for (size_t i = 3; i + 1 < row.size(); i += step) {
                const std::string classCode = xbase::AllTrim(core::dictText(row, i));
                own.insert(platform::OemToAnsi(classCode));
                std::string record = line(4, "<data_record");
                attribute(record, "code", escaped(classCode));
                attribute(record, "percentage", cellText(row[i + 1]));
                out.ansiLine(record + "/>");
            }
            // Scales other than "00" end here. Scale "00" goes on to take in the percentages the
            // relevés used, so that those codes can be found in the list too.
            if (xbase::AllTrim(code) != "00") {
                out.ansiLine(line(3, "</coverscale_record>"));
                continue;
            }
            // Percentages met in the relevés that the scale does not list.
            for (const std::string *code : used.percentCodes.items()) {
                const std::string &met = *code;
                if (own.count(met)) continue;
                std::string record = line(4, "<data_record");
                // The code is already in its written form, so the OEM conversion is switched off.
                // The code itself serves as the percentage.
                attribute(record, "code", escaped(met, false));
                attribute(record, "percentage", escaped(met, false));
                out.ansiLine(record + "/>");
            }
            out.ansiLine(line(3, "</coverscale_record>"));
        }
    }
    out.ansiLine(line(2, "</Coverscale_list>"));
}

void referenceList(TextOut &out, const UsedCodes &used)
{
    // Without references the whole element is left out, unlike the cover scales and the species,
    // whose tags are written even when empty.
    if (used.references.empty()) return;
    out.ansiLine(line(2, "<Reference_list>"));
    for (const std::string *code : used.references.items()) {
        // GETREF returns escaped columns, so they go into the attributes as they are. Escaping
        // them here would process them twice. A code the table does not hold still yields a
        // record, with the code and four empty texts.
        const auto columns = GETREF(*code);
        std::string record = line(3, "<reference_record");
        attribute(record, "code", columns[0]);
        attribute(record, "author", columns[1]);
        attribute(record, "year", columns[2]);
        attribute(record, "title", columns[3]);
        attribute(record, "published", columns[4]);
        out.ansiLine(record + "/>");
    }
    out.ansiLine(line(2, "</Reference_list>"));
}

// The description of `code` in list n: only the row whose code is the code itself.
std::string descriptionOf(int n, const std::string &code)
{
    const core::GLOBAL *global = core::OGLOBAL();
    // Lists are numbered from 1 but stored from 0: list 2 is aHelpLst[1]. A number beyond the last
    // list gives an empty description; n must be at least 1.
    if (!global || size_t(n) > global->aHelpLst.size()) return {};
    for (const core::DictRow &row : global->aHelpLst[size_t(n - 1)])
        if (!row.empty() && xbase::AllTrim(cellText(row[0])) == code)
            return xbase::RTrim(core::dictText(row, 1));
    return {};
}

void nameLists(TextOut &out, const UsedCodes &used)
{
    // Starts at 2 because list 1 holds the cover scales, which coverScales writes in a layout of
    // their own.
    for (int n = 2; n <= kLists; ++n) {
        const OrderedSet &codes = used.lists[size_t(n)];
        if (n == kSkippedList || codes.empty()) continue;
        std::string record = used.recordNames[size_t(n)];
        // A list that no header field is bound to still needs an element name: list 7 becomes
        // "list7", and its rows "list7_record".
        if (record.empty()) record = "list" + std::to_string(n);
        const std::string element = core::STRCAPFIRST(record) + "_list";
        out.ansiLine(line(2, "<" + element + ">"));
        for (const std::string *code : codes.items()) {
            std::string text = line(3, "<" + record + "_record");
            attribute(text, "code", escaped(xbase::RTrim(*code)));
            // Popup descriptions are held in ANSI already.
            attribute(text, "description", escaped(descriptionOf(n, *code), false));
            out.ansiLine(text + "/>");
        }
        out.ansiLine(line(2, "</" + element + ">"));
    }
}

// A column the table lacks reads as empty text, so a species list without it can still be
// exported.
std::string fieldText(const xbase::WorkArea &area, const char *field)
{
    return area.fieldIndex(field) >= 0 ? cellText(area.get(field)) : std::string();
}

// Works on the flora's own work area, moving its order and record, and puts both back at the end.
// Without a flora or its table each seek fails, and the numbers are written as unknown species.
void speciesList(TextOut &out, const UsedCodes &used)
{
    out.ansiLine(line(2, "<Species_list>"));
    auto *flora = dynamic_cast<species::FLORA *>(core::OFLORA());
    xbase::WorkArea *list = flora ? flora->area() : nullptr;
    const size_t order = list ? list->order() : 0;
    const uint32_t at = list ? list->recNo() : 0;
    // Order 1 is searched with the number right-aligned in five characters, so 12 is sought as
    // three blanks and "12". On success the area stands on the species, and the field reads that
    // follow depend on that position.
    const auto seek = [&](int nr) {
        if (!list || list->orderCount() == 0) return false;
        list->setOrder(size_t(1));
        return list->seek(xbase::Value::character(xbase::Str(nr, 5)));
    };
    // The accepted names of listed synonyms join the list, and theirs in turn; a set, so a
    // cycle of accepted numbers ends.
    std::set<int> numbers(used.species.begin(), used.species.end());
    // A number goes on the work list when it is first inserted into the set. If 12 is a synonym of
    // 40 and 40 of 12, then 40 is added and followed, but 12 is already present and the loop ends.
    for (std::vector<int> todo(used.species.begin(), used.species.end()); !todo.empty();) {
        const int nr = todo.back();
        todo.pop_back();
        if (!seek(nr) || !list->get("SYNONYM").logical()) continue;
        const int valid = int(list->get("VALID_NR").num());
        if (valid > 0 && numbers.insert(valid).second) todo.push_back(valid);
    }
    // The set yields the species in ascending number, not in the order the relevés met them.
    for (const int nr : numbers) {
        std::string record = line(3, "<species_record");
        attribute(record, "nr", std::to_string(nr));
        // A number missing from the species list still gets a record with the same attributes in
        // the same order, so a relevé that refers to it finds an entry.
        if (!seek(nr)) {
            for (const char *name : {"code", "name", "author"})
                attribute(record, name, "?");
            for (const char *name : {"valid_nr", "valid_name", "valid_author"})
                attribute(record, name, "");
            attribute(record, "synonym", "no");
            attribute(record, "nativename", "?");
            out.ansiLine(record + "/>");
            continue;
        }
        const bool synonym = list->fieldIndex("SYNONYM") >= 0 && list->get("SYNONYM").logical();
        // Stays empty for an accepted name, as do the accepted name and author below, since the
        // pair is then left unfilled.
        const std::string valid = synonym ? std::to_string(int(list->get("VALID_NR").num())) : std::string();
        const std::string code = escaped(fieldText(*list, "LETTERCODE"));
        const std::string author = xbase::RTrim(fieldText(*list, "AUTHOR"));
        const std::string native =
            flora->lNative() ? escaped(xbase::RTrim(fieldText(*list, "NATIVENAME"))) : "";
        const std::string name = escaped(xbase::RTrim(flora->Abbreviat(0, false)));
        std::pair<std::string, std::string> accepted;
        if (synonym) accepted = flora->ValidNameAuthor(0, false);
        attribute(record, "code", code);
        attribute(record, "name", name);
        // A question mark stands both for an author the table leaves blank and for a flora whose
        // lAuthor is off.
        attribute(record, "author", flora->lAuthor() && !author.empty() ? escaped(author) : "?");
        attribute(record, "valid_nr", valid);
        attribute(record, "valid_name", escaped(xbase::RTrim(accepted.first)));
        attribute(record, "valid_author", escaped(xbase::RTrim(accepted.second)));
        attribute(record, "synonym", synonym ? "yes" : "no");
        attribute(record, "nativename", native);
        out.ansiLine(record + "/>");
    }
    // Puts back the order and the record found on entry, because other code shares this work area.
    if (list) {
        list->setOrder(order);
        list->goTo(at);
    }
    out.ansiLine(line(2, "</Species_list>"));
}

// One template table, row by row in physical order; an empty element when it will not open.
void templateTable(TextOut &out, const std::string &folder, const char *file, const char *element)
{
    out.ansiLine(line(2, std::string("<") + element + ">"));
    const auto path = platform::findFile(folder, file);
    // Both steps must succeed: the file has to be found and then opened under the template alias.
    // The area is closed inside this branch, so the alias is free again for the next template
    // table.
    if (path && core::_OPENDBASE(*path, kTemplateAlias, true, true, true)) {
        xbase::WorkArea &area = core::workspace().area(kTemplateAlias);
        const xbase::DbfTable &table = area.table();
        for (area.goTop(); !area.eof(); area.skip(1)) {
            if (area.deleted()) continue;
            std::string record = line(3, "<record");
            // Fields are taken in table order, with their lower-case names as attribute names, so
            // a new column in the table appears in the output without a change here.
            for (int i = 0; i < table.fieldCount(); ++i) {
                const xbase::Value v = area.fieldValue(i);
                std::string value;
                if (v.type() == xbase::Type::Logical)
                    value = v.logical() ? "true" : "false";
                else if (v.isString())
                    value = xbase::AllTrim(escaped(v.str()));
                else
                    value = cellText(v);
                attribute(record, xbase::Lower(table.field(i).name), value);
            }
            out.ansiLine(record + "/>");
        }
        core::closeAreaQuietly(kTemplateAlias);
    }
    out.ansiLine(line(2, std::string("</") + element + ">"));
}

} // namespace

void OPENREF()
{
    References &refs = references();
    // Forgets the rows of an earlier run first; otherwise GETREF would keep answering from them.
    refs = {};
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return;
    for (const core::DictRow &row : global->aFiles) {
        // Case and surrounding blanks do not matter. The first matching row ends the search, even
        // when its table does not open.
        if (xbase::Upper(xbase::AllTrim(core::dictText(row, core::kFilesDesc))) != "REFERENCES") continue;
        refs.open = core::_OPENDBASE(core::dictText(row, core::kFilesName), kRefAlias, true, true, true);
        return;
    }
}

void CLOSEREF()
{
    // Must come before the reset below, which clears the flag that tells whether there is an area
    // to close.
    if (references().open) core::closeAreaQuietly(kRefAlias);
    references() = {};
}

std::array<std::string, 5> GETREF(const std::string &code)
{
    References &refs = references();
    // The area is looked up by alias at each call, so no pointer to it is kept between calls. When
    // it is not found, the rows read so far still answer.
    xbase::WorkArea *ref = refs.open ? core::workspace().find(kRefAlias) : nullptr;
    if (ref && !refs.read) {
        refs.read = true;
        // A table with three fields fills code, author and year; title and published stay empty.
        const int columns = std::min(5, ref->table().fieldCount());
        for (ref->goTop(); !ref->eof(); ref->skip(1)) {
            if (ref->deleted()) continue;
            std::array<std::string, 5> row;
            for (int i = 0; i < columns; ++i)
                row[size_t(i)] = escaped(xbase::RTrim(cellText(ref->fieldValue(i))));
            // emplace keeps the first row when two rows share a code; later ones are dropped.
            refs.rows.emplace(xbase::AllTrim(cellText(ref->fieldValue(0))), std::move(row));
        }
    }
    const auto found = refs.rows.find(xbase::AllTrim(code));
    if (found != refs.rows.end()) return found->second;
    // An unknown code is returned as its own first column, so the caller can write a record for it
    // without a special case.
    return {escaped(xbase::RTrim(code)), "", "", "", ""};
}

void writeLookupTables(TextOut &out, const UsedCodes &used)
{
    out.ansiLine(line(1, "<Lookup_tables>"));
    coverScales(out, used);
    referenceList(out, used);
    nameLists(out, used);
    speciesList(out, used);
    out.ansiLine(line(1, "</Lookup_tables>"));
}

void TEMPLATE(TextOut &out)
{
    const core::GLOBAL *global = core::OGLOBAL();
    const std::string folder = global ? global->DictDir() : std::string();
    out.ansiLine(line(1, "<Template>"));
    templateTable(out, folder, "files.dbf", "Files");
    templateTable(out, folder, "dbasedic.dbf", "Dbasedic");
    out.ansiLine(line(1, "</Template>"));
}

} // namespace exporting::xml
