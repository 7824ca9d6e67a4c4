// The popup lists: every table from row 5 of files.dbf is made when missing, given an index
// file with one tag per each of its first two fields, and, when it is a loaded list, read
// into aHelpLst in its controlling order (ReadHlpLists). MakeDbf creates tables from
// dictionary rows; CONVERTSCHALEN turns an old cover-scale table into the four-field layout.
#include "core/dictionary.h"
#include "core/global.h"

#include "core/access.h"
#include "core/dbfaccess.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <unistd.h>

namespace core
{

namespace
{

// Builds the in-memory popup lists from their tables and keeps the tables' index files usable.
// ReadHlpLists drives the work and needs aFiles and aDict filled first, since the two are matched
// by row position. For each table it may call MakeDbf, then runs eraseIndexIf, then opens the
// table twice under one shared alias, so each open must be closed before the next. readList and
// addPseudoScales shape the rows that go to aHelpLst. CONVERTSCHALEN stands apart and replaces a
// table on disk.
constexpr const char *kListAlias = "__tmp__";
constexpr int kCoverRow = 6;      // files.dbf row of the cover-scale list
constexpr int kScaleClasses = 40; // class columns of a cover-scale table

struct TablePath {
    std::string folder;
    std::string name; // with extension
};

// A table named as files.dbf names it: ".dbf" unless the name carries an extension.
TablePath splitTable(const std::string &table)
{
    const std::string path = platform::fromStored(table);
    const size_t slash = path.rfind('/');
    TablePath t{slash == std::string::npos ? std::string() : path.substr(0, slash + 1),
                slash == std::string::npos ? path : path.substr(slash + 1)};
    // The dot is looked for four characters from the end: "plants" becomes "plants.dbf" and
    // "plants.dbf" stays. The name therefore ends in a dot and three characters, which baseName
    // and eraseIndexIf rely on when they cut four.
    if (t.name.size() < 4 || t.name[t.name.size() - 4] != '.') t.name += ".dbf";
    return t;
}

std::optional<std::string> existingTable(const std::string &table)
{
    const TablePath t = splitTable(table);
    return platform::findFile(t.folder, t.name);
}

std::string baseName(const std::string &table)
{
    std::string name = splitTable(table).name;
    return name.substr(0, name.size() - 4);
}

// A number is never blank here, not even zero, so only an empty text field can end a cover-scale
// row.
bool blankText(const xbase::Value &v)
{
    return v.type() == xbase::Type::Character && platform::trimBlanks(v.str()).empty();
}

std::string codeKey(const xbase::Value &code)
{
    return code.isString() ? code.str() : xbase::cValToChar(code);
}

// One loaded list from the area's current order. The cover-scale list keeps its bytes as
// stored and ends each row at its first empty text field after the third.
std::vector<DictRow> readList(xbase::WorkArea &area, bool coverList, const std::string &displayPicture,
                              std::vector<std::string> *duplicates, const std::string &description)
{
    std::vector<DictRow> list;
    std::set<std::string> seen;
    const int count = area.table().fieldCount();
    for (area.goTop(); !area.eof(); area.skip()) {
        xbase::Value code = area.fieldValue(0);
        if (!displayPicture.empty())
            code = xbase::Value::character(xbase::Transform(code, displayPicture));
        else if (code.isString() && !coverList)
            code = xbase::Value::character(xbase::LTrim(code.str()));
        if (xbase::Empty(code)) continue;
        DictRow row{code};
        for (int i = 1; i < count; ++i) {
            xbase::Value v = area.fieldValue(i);
            if (coverList) {
                // Fields 0 to 2 are kept even when blank. With text in fields 3 and 4 and a blank
                // field 5, the row has five values, so rows can differ in length.
                if (i >= 3 && blankText(v)) break;
            } else if (v.isString()) {
                v = xbase::Value::character(platform::OemToAnsi(xbase::RTrim(v.str())));
            }
            row.push_back(std::move(v));
        }
        // insert reports false for a code already in the set. The row still joins the list, and a
        // code found three times gives two messages.
        if (duplicates && !seen.insert(codeKey(code)).second)
            duplicates->push_back("Duplicated code '" + codeKey(code) + "' in popup " + description);
        list.push_back(std::move(row));
    }
    return list;
}

// Expects the list in code order, because "99" is looked for only in the last row. Codes 00 and 01
// get 99 and then 98 appended, and the sort leaves 00, 01, 98, 99. An empty list ends with just
// the two added rows.
void addPseudoScales(std::vector<DictRow> &list)
{
    using xbase::Value;
    auto code = [](const DictRow &row) { return xbase::RTrim(dictText(row, 0)); };
    if (list.empty() || code(list.back()) != "99")
        list.push_back({Value::character("99"), Value::character("Numbers (< 24000)"),
                        Value::character("Numbers (< 24000)")});
    if (std::none_of(list.begin(), list.end(), [&](const DictRow &row) { return code(row) == "98"; }))
        list.push_back({Value::character("98"), Value::character("Numbers (< 65025)"),
                        Value::character("Numbers (< 65025)")});
    std::stable_sort(list.begin(), list.end(),
                     [](const DictRow &a, const DictRow &b) { return dictText(a, 0) < dictText(b, 0); });
}

xbase::DbStruct structureOf(const std::vector<DictRow> &rows, size_t count)
{
    xbase::DbStruct structure;
    for (size_t i = 0; i < count && i < rows.size(); ++i) {
        const std::string type = xbase::AllTrim(dictText(rows[i], kDicType));
        structure.push_back({xbase::AllTrim(dictText(rows[i], kDicName)),
                             type.empty() ? '?' : platform::asciiUpper(type[0]),
                             int(dictNumber(rows[i], kDicLen)), int(dictNumber(rows[i], kDicDec))});
    }
    return structure;
}

} // namespace

// The condition sees the table with its index attached. When attaching fails, the handler ends the
// block with erase still false and the file stays. The condition must not keep the area, which is
// closed before the return.
void eraseIndexIf(const std::string &table, const std::function<bool(const xbase::WorkArea &)> &condition)
{
    const TablePath t = splitTable(table);
    const auto index = platform::findFile(t.folder, t.name.substr(0, t.name.size() - 4) + ".cdx");
    if (!index) return;
    const std::string alias = "__idx__";
    // Held alone, so that no other open loses the file under it.
    if (!_OPENDBASE(table, alias, true, false, true)) return;
    xbase::WorkArea &area = workspace().area(alias);
    bool erase = false;
    MYHANDLER([&] {
        area.addIndex(*index);
        erase = condition(area);
        area.closeIndexes();
    });
    if (erase) ::unlink(index->c_str());
    closeAreaQuietly(alias);
}

bool GLOBAL::ReadHlpLists(Progress &meter, bool lCheckDuplicates)
{
    const ACCESS *access = OACCESS();
    std::vector<std::string> duplicates;
    // Stays null unless the check is asked for, an ACCESS object is installed and its nLevel is 0;
    // null switches off both the search and the report.
    std::vector<std::string> *check =
        lCheckDuplicates && access && access->nLevel == 0 ? &duplicates : nullptr;
    long long position = 1;

    for (size_t i = 4; i < aFiles.size(); ++i) {
        const DictRow &file = aFiles[i];
        const std::string table = dictText(file, kFilesName);
        const std::string failed = "File " + table + ".dbf could not be opened";
        const std::vector<DictRow> rows = i < aDict.size() ? aDict[i] : std::vector<DictRow>();

        if (!existingTable(table)) {
            std::vector<DictRow> fields = rows;
            if (fields.size() >= 2 && xbase::Upper(baseName(table)).ends_with("SYNTAXA") &&
                dictNumber(fields[1], kDicLen) < 56)
                fields[1][kDicLen] = xbase::Value::number(56);
            MakeDbf(table, fields);
        }
        // An index with fewer than two tags is removed here, so that the second open below can
        // make it again from the tag list.
        eraseIndexIf(table, [](const xbase::WorkArea &area) { return area.orderCount() < 2; });

        if (!_OPENDBASE(table, kListAlias, true, true, true)) return dictionaryLost(failed);
        std::vector<IndexDefinition> tags;
        const auto namesError = MYHANDLER([&] {
            const xbase::DbfTable &t = workspace().area(kListAlias).table();
            for (int f = 0; f < std::min(2, t.fieldCount()); ++f) {
                IndexDefinition tag;
                tag.tag = tag.key = t.field(f).name;
                tag.bag = table;
                tags.push_back(tag);
            }
        });
        // Closed before the error is looked at, so the alias is free for the next open and on the
        // way out.
        closeAreaQuietly(kListAlias);
        // A stale index file is rebuilt by the open itself, while it holds the table alone.
        if (namesError || !OPENDBASE(table, kListAlias, true, true, true, tags))
            return dictionaryLost(failed);

        const bool loaded = dictNumber(file, kFilesArrayPos) > 0;
        const bool coverList = i + 1 == kCoverRow;
        bool readFailed = false;
        if (loaded) {
            xbase::WorkArea &area = workspace().area(kListAlias);
            const std::string tag = xbase::AllTrim(dictText(file, kFilesTag));
            // An empty or unknown tag leaves the list in record order.
            if (tag.empty() || MYHANDLER([&] { area.setOrder(tag); }))
                MYHANDLER([&] { area.setOrder(size_t(0)); });
            meter.set(++position);
            std::string picture = rows.empty() ? std::string() : dictText(rows.front(), kDicDisp);
            if (picture.find('.') == std::string::npos) picture.clear();
            std::vector<DictRow> list;
            // A failure is only noted here, because the area must be closed before returning; the
            // list is then still empty.
            readFailed = MYHANDLER([&] {
                             list = readList(area, coverList, picture, check, dictText(file, kFilesDesc));
                         }).has_value();
            if (coverList) addPseudoScales(list);
            // Lists are appended in file order, so a list's place depends on the loaded rows
            // before it, not on the number in kFilesArrayPos.
            aHelpLst.push_back(std::move(list));
        }
        closeAreaQuietly(kListAlias);
        if (readFailed) return dictionaryLost(failed);
    }
    if (check) writeMessageLines(duplicates);
    return true;
}

// A negative nCount takes all rows and a large one is capped: with 10 rows, -1 gives 10 fields, 4
// gives 4 and 20 gives 10. An error while creating the file comes back as false.
bool GLOBAL::MakeDbf(const std::string &cFile, const std::vector<DictRow> &aRows, int nCount) const
{
    const size_t count = nCount < 0 ? aRows.size() : std::min(aRows.size(), size_t(nCount));
    const TablePath t = splitTable(cFile);
    return !MYHANDLER(
        [&] { xbase::DbfTable::create(platform::resolveFile(t.folder, t.name), structureOf(aRows, count)); });
}

bool CONVERTSCHALEN(const std::string &cTable)
{
    const auto path = existingTable(cTable);
    if (!path) return false;
    // Built next to the old table, so the final rename stays in one folder: "scale.dbf" is first
    // written as "scale__.dbf".
    const std::string target = path->substr(0, path->size() - 4) + "__.dbf";
    bool converted = false;
    const auto error = MYHANDLER([&] {
        auto old = xbase::DbfTable::open(*path, {false, false});
        // The sixth field tells the layouts apart. In the new one it is the numeric MIN1, after
        // three leading fields, SCH1 and MEAN1, so a table already converted is left alone and the
        // result is false.
        if (old->fieldCount() < 6 || old->field(5).type != 'C') return;
        const xbase::DbStruct oldStructure = old->dbStruct();
        xbase::DbStruct structure(oldStructure.begin(), oldStructure.begin() + 3);
        for (int n = 1; n <= kScaleClasses; ++n) {
            const std::string nr = std::to_string(n);
            structure.push_back({"SCH" + nr, 'C', 2, 0});
            for (const char *name : {"MEAN", "MIN", "MAX"})
                structure.push_back({name + nr, 'N', 5, 1});
        }
        xbase::DbfTable::create(target, structure);
        auto converted4 = xbase::DbfTable::open(target, {false, false});
        for (uint32_t r = 1; r <= old->recCount(); ++r) {
            old->go(r);
            // Deleted records are not carried over, so later ones move up: with record 2 deleted,
            // old record 3 becomes record 2.
            if (old->deleted()) continue;
            converted4->appendBlank();
            for (int f = 0; f < 3; ++f)
                converted4->put(f, old->get(f));
            for (int n = 1; n <= kScaleClasses; ++n) {
                const std::string nr = std::to_string(n);
                // A negative index means the old table has no such field, and the new one keeps
                // the blank from appendBlank. MIN and MAX fields are not filled here.
                const int code = old->fieldIndex("SCH" + nr), mean = old->fieldIndex("DEC" + nr);
                // Class codes may be packed bytes: copied as they are.
                if (code >= 0) converted4->putRaw(converted4->fieldIndex("SCH" + nr), old->raw(code));
                // The inner handler confines an error to this one mean; without it the outer
                // handler would end the whole conversion.
                if (mean >= 0) MYHANDLER([&] { converted4->put("MEAN" + nr, old->get(mean)); });
            }
        }
        converted4->close();
        // The old table goes while it is still held alone; its index describes it only.
        std::error_code ec;
        if (!std::filesystem::remove(*path, ec)) return;
        old->close();
        if (const auto index = xbase::findSibling(*path, ".cdx"); !index.empty())
            std::filesystem::remove(index, ec);
        std::filesystem::rename(target, *path, ec);
        converted = !ec;
    });
    return converted && !error;
}

} // namespace core
