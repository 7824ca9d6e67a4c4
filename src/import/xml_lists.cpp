// The lookup tables of the XML interchange file: the cover scales and the popup lists mapped
// onto the target dictionary's tables (and added to them when the user asked for it), and
// the translation of imported values through that map.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "import/xml_parser.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Both list readers open their table under this one alias, so just one popup table is open here at
// a time; openList and closeList find it by this name.
constexpr const char *kListAlias = "_xmllist";

std::string rtrim(std::string_view s)
{
    return std::string(platform::rtrimBlanks(s));
}

// A popup table opened exclusively with its index file, so added rows keep its tags; null
// when it will not open.
xbase::WorkArea *openList(const std::string &path)
{
    // The alias has to be free before the open, or a table left under it would stand in the way.
    core::workspace().close(kListAlias);
    if (!core::_OPENDBASE(path, kListAlias, true, false)) return nullptr;
    xbase::WorkArea &area = core::workspace().area(kListAlias);
    // The handler's result is dropped: a table whose index will not attach is still returned and
    // can be read and matched.
    if (const std::string index = xbase::findSibling(area.table().path(), ".cdx"); !index.empty())
        core::MYHANDLER([&] { area.addIndex(index); });
    // Order 0 is the record order. The scans below rely on it to meet the rows as they stand in
    // the table, so "first match" means the lowest record.
    area.setOrder(size_t(0));
    return &area;
}

void closeList()
{
    // Committing and closing run under separate handlers, so an error while writing does not keep
    // the alias occupied.
    core::MYHANDLER([] {
        if (xbase::WorkArea *area = core::workspace().find(kListAlias)) area->commit();
    });
    core::MYHANDLER([] { core::workspace().close(kListAlias); });
}

// Gives the blank-padded column as trimmed text. A column the table does not have reads as empty,
// so callers may ask for a description column without checking the structure first.
std::string fieldText(const xbase::WorkArea &area, int field)
{
    return field < area.table().fieldCount() ? rtrim(area.table().raw(field)) : std::string();
}

// The value a column takes for a text of the file: numbers, "true" for logicals, text.
xbase::Value columnValue(const xbase::FieldInfo &field, const std::string &text)
{
    // The column type decides, not the look of the text. A text without a number becomes 0 in a
    // numeric column, and a logical is true for the exact lower-case word only.
    switch (field.type) {
    case 'N':
    case 'F':
        return xbase::Value::number(xbase::Val(text).value);
    case 'L':
        return xbase::Value::logical(text == "true");
    case 'D':
        return xbase::Value::date(xbase::CToD(text));
    case 'M':
        return xbase::Value::memo(text);
    default:
        return xbase::Value::character(text);
    }
}

// The highest numeric value of column 0 over the table, plus one.
long nextNumber(xbase::WorkArea &area)
{
    // Starting at 0 means an empty table, or one with purely textual codes, yields 1. The scan
    // moves the record pointer, so a caller cannot count on its position afterwards.
    double highest = 0;
    for (area.goTop(); !area.eof(); area.skip())
        highest = std::max(highest, xbase::Val(fieldText(area, 0)).value);
    return long(std::min(highest, 1e15)) + 1;
}

// Compares trimmed code text, not numbers, so "1" and "01" are different codes. It moves the
// record pointer as nextNumber does.
bool codeUsed(xbase::WorkArea &area, const std::string &code)
{
    for (area.goTop(); !area.eof(); area.skip())
        if (fieldText(area, 0) == rtrim(code)) return true;
    return false;
}

// The codes and descriptions of a popup table, read once, so a long list of the file is
// merged without reading the table again for every row.
struct ListIndex {
    // Codes as trimmed text, used to see whether a new row's code is already taken.
    std::unordered_set<std::string> codes;
    // Code and description joined by a NUL, so that "1" with "2x" and "12" with "x" give different
    // keys. A lookup has to build its key the same way.
    std::unordered_set<std::string> codeAndDescription;
    // Leads from a description to the code of the first row that has it; emplace leaves an earlier
    // entry alone when the description comes again.
    std::unordered_map<std::string, std::string> firstByDescription;
    // Highest numeric code so far, from which a replacement code is made. Textual codes count as
    // 0.
    double highest = 0;

    ListIndex(xbase::WorkArea &area, int descColumn)
    {
        for (area.goTop(); !area.eof(); area.skip())
            add(fieldText(area, 0), fieldText(area, descColumn));
    }
    // Has to be called for each appended row as well, or later rows of the same file would not see
    // its code and description and would be added twice.
    void add(const std::string &code, const std::string &description)
    {
        codes.insert(code);
        codeAndDescription.insert(code + '\0' + description);
        firstByDescription.emplace(description, code);
        highest = std::max(highest, std::min(xbase::Val(code).value, 1e15));
    }
};

} // namespace

// Goes from the field name to the list number in the dictionary rows, then from that number to the
// table name in aFiles. "___" means no list: the field is unknown, its number is not above 0, or
// no entry of aFiles carries the number. The first dictionary row with the name decides, and
// ReadOtherLists tests for exactly this result.
std::string FLD2FILENAME(const std::string &cField)
{
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global) return "___";
    for (const core::DictRow &row : global->aDictHab) {
        if (row.size() <= core::kDicList || !row[core::kDicName].isString()) continue;
        if (!platform::equalsNoCase(rtrim(row[core::kDicName].str()), cField)) continue;
        const double list = row[core::kDicList].isNumber() ? row[core::kDicList].num() : 0;
        for (const core::DictRow &file : global->aFiles)
            if (file.size() > core::kFilesArrayPos && file[core::kFilesArrayPos].isNumber() &&
                file[core::kFilesArrayPos].num() == list && list > 0 && file[core::kFilesName].isString())
                return rtrim(file[core::kFilesName].str());
        break;
    }
    return "___";
}

// Walks the section once and hands over to a reader at each list's start tag; that reader consumes
// the lines of its list. Returns false when the section is absent, which makes Read stop the
// import. Either way the file is rewound for the next pass.
bool TXmlParser::ReadLookupTables(const std::string &cFolder)
{
    if (!locate("<Lookup_tables>")) {
        top();
        return false;
    }
    readLine();
    while (!atEnd()) {
        // The line is upper-cased for the tag tests, so ReadOtherLists receives the list name in
        // capitals too.
        const std::string line = xbase::Upper(readLine());
        if (line.find("</LOOKUP_TABLES>") != std::string::npos) break;
        if (line.find("<COVERSCALE_LIST>") != std::string::npos)
            ReadCoverList(cFolder);
        else if (line.find("<SPECIES_LIST>") != std::string::npos)
            ReadSpecList();
        else if (line.find("_LIST>") != std::string::npos && line.find("</") == std::string::npos)
            ReadOtherLists(cFolder, line);
    }
    top();
    return true;
}

// First reads the whole list into memory, then matches each method by description against pwscale.
// A method found there lends its code; one not found may be appended under its own code or a new
// one. The code chosen goes to row.target, which TranslateValue later hands out.
void TXmlParser::ReadCoverList(const std::string &cFolder)
{
    LookupTable &table = aLookupTables.emplace_back(LookupTable{"coverscale", {}});
    while (!atEnd()) {
        const std::string line = readLine();
        if (line == "</Coverscale_list>") break;
        if (!line.starts_with("<coverscale_record")) continue;
        LookupRow row;
        // The two lines after the record's start tag are taken by position: the code, then the
        // description.
        row.code = GetElemData(readLine());
        // The code stands for itself until a match or a new number replaces it, so skipped rows
        // and a table that will not open leave the imported value as it is.
        row.target = row.code;
        row.values.push_back(GetElemData(readLine()));
        while (!atEnd()) {
            const std::string data = readLine();
            if (data == "</coverscale_record>") break;
            if (!data.starts_with("<data_record")) continue;
            const auto v = GetAttrData(data);
            // Two attributes are needed: the cover code and its percentage.
            if (v.size() >= 2) row.classes.emplace_back(v[0], xbase::Val(v[1]).value);
        }
        table.rows.push_back(std::move(row));
    }

    const std::string path = cFolder + "pwscale.dbf";
    xbase::WorkArea *area = platform::findFile(cFolder, "pwscale.dbf")
                                ? openList(*platform::findFile(cFolder, "pwscale.dbf"))
                                : nullptr;
    if (!area) {
        log("Unable to open popup list 'pwscale' for updating");
        return;
    }
    const int fields = area->table().fieldCount();
    for (LookupRow &row : table.rows) {
        // These codes are neither looked up nor added and keep their own value as target. The test
        // is a substring search, so an empty code is passed over as well.
        if (std::string_view("$ 00 98 99").find(row.code) != std::string_view::npos) continue;
        const std::string &description = row.values.front();
        bool found = false;
        const auto error = core::MYHANDLER([&] {
            // An empty description matches nothing, since it says nothing about which method is
            // meant.
            for (area->goTop(); !area->eof() && !description.empty(); area->skip()) {
                if (fieldText(*area, 1) != description) continue;
                found = true;
                row.target = fieldText(*area, 0);
                const std::string name(area->table().raw(1));
                // A method that exists is not altered, even when updating is on; a class it lacks
                // is only reported.
                for (const auto &[code, percentage] : row.classes) {
                    bool known = false;
                    // Classes lie in pairs from column 3: code in 3 and percentage in 4, the next
                    // in 5 and 6. The first empty code ends them.
                    for (int f = 3; f < fields; f += 2) {
                        const std::string stored = fieldText(*area, f);
                        if (stored.empty()) break;
                        if (stored == rtrim(code)) {
                            known = true;
                            break;
                        }
                    }
                    if (!known)
                        log(lUpdatePopupLists
                                ? "New cover code (" + code + ") should be added to method '" + name + "'"
                                : "Cover code (" + code + ") not found for method '" + name + "'");
                }
                break;
            }
            if (found) return;
            if (codeUsed(*area, row.code)) {
                // A scale code has two digits; "00", "98" and "99" are the system's own.
                std::set<long> used;
                for (area->goTop(); !area->eof(); area->skip())
                    used.insert(long(xbase::Val(fieldText(*area, 0)).value));
                long next = nextNumber(*area);
                while (next == 98 || next == 99 || used.contains(next))
                    ++next;
                if (next > 99) {
                    log("No free code for cover abundance method (" + description + ")");
                    // TranslateValue then gives "?" for this code instead of a code that belongs
                    // to another method.
                    row.target = "?";
                    return;
                }
                row.target = xbase::StrZero(double(next), 2);
            }
            if (!lUpdatePopupLists) {
                log("Cover abundance method (" + description + ") not found");
                return;
            }
            area->appendBlank();
            area->replace(0, xbase::Value::character(row.target));
            area->replace(1, xbase::Value::character(description));
            if (fields > 2) area->replace(2, xbase::Value::character(description));
            int f = 3;
            for (const auto &[code, percentage] : row.classes) {
                // Both columns of the pair must exist. With 9 columns the pairs start at 3, 5 and
                // 7; a fourth class would need column 10, so it is reported and the rest are left
                // out.
                if (f + 1 >= fields) {
                    log("Cover abundance method (" + description + ") has more classes than the list holds");
                    break;
                }
                area->replace(f, xbase::Value::character(code));
                // Caught here and not by the outer handler, so one percentage that does not fit
                // costs neither the method nor its remaining classes.
                try {
                    area->replace(f + 1, xbase::Value::number(percentage));
                } catch (const xbase::Error &) {
                    log("Percentage of cover code (" + code + ") of method '" + description + "' out of range");
                }
                f += 2;
            }
            area->commit();
            // Tells Read to have the popups loaded again once the import is done.
            lReLoad = true;
            log("New cover abundance method (" + std::string(area->table().raw(1)) + ") added");
        });
        if (error) log("Cover abundance method (" + description + ") not added (" + error->what() + ")");
    }
    closeList();
}

// Handles any list whose field the dictionary ties to a table, plus the references. On an early
// return no LookupTable exists, so TranslateValue passes this field's values through unchanged.
void TXmlParser::ReadOtherLists(const std::string &cFolder, const std::string &cLine)
{
    const size_t open = cLine.find('<');
    const size_t end = cLine.find("_LIST>");
    if (open == std::string::npos || end == std::string::npos || end < open) return;
    const std::string name = cLine.substr(open + 1, end - open - 1);
    const bool reference = name == "REFERENCE";
    std::string file = reference ? "pwrefenc" : FLD2FILENAME(name);
    if (!reference && file == "___") return;
    // A list of the dictionary folder by its base name; a stored path as it stands.
    if (file.find('/') == std::string::npos) file = cFolder + file;
    const std::filesystem::path stored(file);
    const std::string base = stored.filename().string();
    const auto found = platform::findFile(platform::withSlash(stored.parent_path().string()), base + ".dbf");
    if (!found) return;

    LookupTable &table = aLookupTables.emplace_back(LookupTable{xbase::Lower(name), {}});
    // Has to match the file's spelling exactly, as this line alone ends the loop before the end of
    // the file.
    const std::string endTag = "</" + core::STRCAPFIRST(name) + "_list>";
    while (!atEnd()) {
        const std::string line = readLine();
        if (line == endTag) break;
        if (!line.starts_with("<")) continue;
        LookupRow row;
        auto values = GetAttrData(line);
        if (values.empty()) continue;
        row.code = values.front();
        row.values.assign(values.begin() + 1, values.end());
        table.rows.push_back(std::move(row));
    }

    // Value i is stored in column i + 1 because the code takes column 0. So value 2 of a reference
    // sits in column 3, and value 0 of another list in column 1.
    const size_t descValue = reference ? 2 : 0; // of the further values: the title, or the description
    const int descColumn = reference ? 3 : 1;
    xbase::WorkArea *area = openList(*found);
    if (!area) {
        // The codes stay as the file has them.
        log("Unable to open popup list '" + base + "' for updating");
        for (LookupRow &row : table.rows)
            row.target = row.code;
        return;
    }
    const std::string upperName = xbase::Upper(name);
    // Optional so that it can be built inside the handler: reading the table may fail, and then
    // the codes are kept as they are.
    std::optional<ListIndex> index;
    if (const auto error = core::MYHANDLER([&] { index.emplace(*area, descColumn); })) {
        log("Unable to read popup list '" + base + "' (" + error->what() + ")");
        closeList();
        for (LookupRow &row : table.rows)
            row.target = row.code;
        return;
    }
    for (LookupRow &row : table.rows) {
        const std::string description = descValue < row.values.size() ? row.values[descValue] : std::string();
        const auto error = core::MYHANDLER([&] {
            const std::string code = rtrim(row.code);
            // The code first: a row with the same code and description keeps the code. An
            // empty description tells nothing: it never maps one code onto another.
            if (index->codeAndDescription.contains(code + '\0' + description)) {
                row.target = code;
                return;
            }
            if (const auto found = index->firstByDescription.find(description);
                !description.empty() && found != index->firstByDescription.end()) {
                row.target = found->second;
                return;
            }
            row.target = row.code;
            // The code is taken by a row with another description, so a new one is made: one above
            // the highest number, zero-filled to the column's width. With a highest of 41 and a
            // width of 3 it is "042".
            if (index->codes.contains(code)) {
                const int width = area->table().field(0).width;
                row.target = xbase::PadL(std::to_string(long(index->highest) + 1), int64_t(width), '0');
            }
            if (!lUpdatePopupLists) {
                log("Code (" + row.target + ") not found in popup list (" + upperName + ")");
                return;
            }
            area->appendBlank();
            area->replace(0, xbase::Value::character(row.target));
            const int columns = area->table().fieldCount();
            // Values beyond the table's last column are dropped.
            for (size_t i = 0; i < row.values.size() && int(i) + 1 < columns; ++i) {
                const xbase::FieldInfo &field = area->table().field(int(i) + 1);
                try {
                    area->replace(int(i) + 1, columnValue(field, row.values[i]));
                } catch (const xbase::Error &) {
                    log("Value (" + row.values[i] + ") of popup list (" + upperName + ") not stored in " +
                        field.name);
                }
            }
            // Read back from the record, so the index holds what the table really stored.
            index->add(fieldText(*area, 0), fieldText(*area, descColumn));
            lReLoad = true;
            log("New record (" + row.target + "=" + rtrim(platform::trimBlanks(description)) +
                ") added to popup list (" + upperName + ")");
        });
        if (error) log("Code (" + row.code + ") not added to popup list (" + upperName + "): " + error->what());
    }
    closeList();
}

// Three outcomes: a field without a table in aLookupTables keeps its value, a listed code gives
// its target, and a code the file's list lacks is logged and becomes "?". ReadLookupTables must
// have run before.
std::string TXmlParser::TranslateValue(const std::string &cName, const std::string &cValue)
{
    for (LookupTable &table : aLookupTables) {
        if (!platform::equalsNoCase(table.name, cName)) continue;
        // The map is built at the first use of a table. For a code listed twice the first row
        // counts, and the descriptions are released since they are no longer needed.
        if (!table.indexed) {
            for (LookupRow &row : table.rows) {
                table.targets.emplace(row.code, row.target);
                row.values.clear();
            }
            table.indexed = true;
        }
        if (const auto found = table.targets.find(cValue); found != table.targets.end()) return found->second;
        log("Value (" + cValue + ") of field (" + xbase::Upper(cName) + ") not in its list of the file: imported as '?'",
            nReleve_nr.value_or(0));
        return "?";
    }
    return cValue;
}

} // namespace importing
