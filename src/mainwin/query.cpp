// The query builder's criteria (query.h): the defaults, the condition texts built from
// ranges and lists, Undo, the embargo pieces, and the criteria files.
#include "mainwin/query.h"
#include "mainwin/query_dialogs_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/access.h"
#include "core/arrayfile.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/popup.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/regular_file.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"
#include "xbase/runtime.h"

namespace mainwin
{

namespace
{

using xbase::Array;
using xbase::Value;

constexpr size_t kElements = 14; // of a criteria file
constexpr int kWideField = 50;   // a list on a field this wide matches anywhere in it
constexpr const char *kSelFilter = "Selection criteria file (*.sel) |*.sel|";

// A number as the condition texts write it: no leading blanks, its decimals kept.
std::string numberLiteral(const Value &v)
{
    // A string is read through Val and a value that is neither number nor string counts as 0, so a
    // limit of the wrong type still yields a number.
    const double n = v.isNumber() ? v.num() : v.isString() ? xbase::Val(v.str()).value : 0.0;
    // Infinity and NaN have no spelling as a number in an expression, so they become 0.
    if (!std::isfinite(n)) return "0";
    // The shape's decimals win over the value: 2.5 held with two decimals is written "2.50".
    if (v.isNumber() && v.numShape().decimals > 0)
        return xbase::AllTrim(xbase::Str(n, 30, v.numShape().decimals));
    // A double holds whole numbers below 1e15 exactly, so they are printed in full, as in "1200".
    // Larger ones, and fractions whose shape has no decimals, get up to 15 significant digits
    // below.
    if (n == std::trunc(n) && std::fabs(n) < 1e15) return xbase::AllTrim(xbase::Str(n, 20, 0));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", n);
    return buf;
}

std::string textOf(const Value &v)
{
    // Strings come back as they stand, trailing blanks included; callers that need them trimmed do
    // it themselves. Nil becomes an empty text.
    if (v.isString()) return v.str();
    if (v.isNil()) return {};
    if (v.isNumber()) return numberLiteral(v);
    return xbase::cValToChar(v);
}

// A character limit in the first delimiter it does not contain; nothing when it holds all three.
std::optional<std::string> quoted(const std::string &text)
{
    // Each delimiter is tried against the whole text: O'Brien goes into double quotes, and a text
    // with both quote characters into brackets. An opening bracket inside does no harm, since only
    // the closing one would end the literal.
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    if (text.find('"') == std::string::npos) return "\"" + text + "\"";
    if (text.find(']') == std::string::npos) return "[" + text + "]";
    return std::nullopt;
}

// A range limit of the field's type as expression text.
std::optional<std::string> limitLiteral(const query_ui::QueryField &field, const Value &v)
{
    switch (field.type) {
    case 'N':
    case 'F':
        return numberLiteral(v);
    case 'D':
        // The DToS form has a fixed year, month, day order, so the condition text does not depend
        // on the date format in use.
        if (v.isDate()) return "SToD('" + xbase::DToS(v.dateValue()) + "')";
        break;
    case 'L':
        if (v.isLogical()) return std::string(v.logical() ? ".T." : ".F.");
        break;
    default:
        break;
    }
    // Character limits end here, and so do date and logical fields whose value has another type.
    // The result is empty when no delimiter fits, which Condition turns into a refusal.
    return quoted(xbase::RTrim(textOf(v)));
}

std::string arrayRef(const char *array, size_t position)
{
    // Positions count from 1 in the expression language. Callers pass the array's size just after
    // a push_back, which is the position of the element they added.
    return std::string(array) + "[" + std::to_string(position) + "]";
}

std::string ascanText(const char *lists, size_t n, const char *blocks, size_t m)
{
    // The list and the block have separate positions because a numeric list adds no block: the
    // second list with the first block gives "Ascan(aHabCondition[2],aHabBlock[1])>0".
    return "Ascan(" + arrayRef(lists, n) + "," + arrayRef(blocks, m) + ")>0";
}

// ---- criteria file checks ------------------------------------------------------------------

bool wholeIn(const Value &v, double low, double high)
{
    // Both bounds are inclusive, and NaN fails the comparisons. A value that passes can be
    // converted to int without overflow for the ranges used here.
    return v.isNumber() && v.num() == std::trunc(v.num()) && v.num() >= low && v.num() <= high;
}

bool allOf(const Value &v, bool (*test)(const Value &))
{
    // An empty array passes, so criteria without lists, history or species are accepted.
    return v.isArray() && std::all_of(v.arr().begin(), v.arr().end(), test);
}

bool isText(const Value &v)
{
    return v.isString();
}

bool isListValue(const Value &v)
{
    return v.isString() || v.isNumber();
}

bool isValueList(const Value &v)
{
    return allOf(v, isListValue);
}

// A row of the species picker's multi-species form: {number, layer 0-9, minimum cover text,
// maximum cover text, name, layer suffix, obligatory flag [, VALID_NR, related flag]}.
bool isSpeciesRow(const Value &v)
{
    if (!v.isArray()) return false;
    const Array &r = v.arr();
    // The size is settled before any element is read; the indexes below rely on it.
    if (r.size() != 7 && r.size() != 9) return false;
    if (!wholeIn(r[0], 1, 99999) || !wholeIn(r[1], 0, 9)) return false;
    for (size_t i = 2; i <= 5; ++i)
        if (!r[i].isString()) return false;
    if (!r[6].isLogical()) return false;
    return r.size() == 7 || (r[7].isNumber() && r[8].isLogical());
}

} // namespace

// ---- the criteria as a file array ----------------------------------------------------------

Array QueryCriteria::toArray() const
{
    // The order is the file format: fromArray reads the same positions. A new element means
    // changing both methods and kElements, and files of the old length are then refused.
    return {Value::number(nOldSel),
            Value::array(aHabHistory),
            Value::character(cHabCondition),
            Value::array(aHabCondition),
            Value::array(aHabBlock),
            Value::array(aAbuHistory),
            Value::character(cAbuCondition),
            Value::array(aAbuCondition),
            Value::array(aAbuBlock),
            Value::number(nMatch),
            Value::number(nFixed),
            Value::logical(lEmbargo),
            Value::array(aAndOr),
            Value::array(aAndNot)};
}

std::optional<QueryCriteria> QueryCriteria::fromArray(const Value &value)
{
    // This test comes first because the checks below index up to a[13].
    if (!value.isArray() || value.arr().size() != kElements) return std::nullopt;
    const Array &a = value.arr();
    const bool typesRight = wholeIn(a[0], 1, 3) && allOf(a[1], isText) && a[2].isString() &&
                            allOf(a[3], isValueList) && allOf(a[4], isText) && allOf(a[5], isText) &&
                            a[6].isString() && allOf(a[7], isValueList) && allOf(a[8], isText) &&
                            wholeIn(a[9], 0, 32767) && wholeIn(a[10], 0, 32767) && a[11].isLogical() &&
                            allOf(a[12], isSpeciesRow) && allOf(a[13], isSpeciesRow);
    if (!typesRight) return std::nullopt;
    // Filled only after every check has passed, so a caller gets complete criteria or nothing.
    QueryCriteria c;
    c.nOldSel = int(a[0].num());
    c.aHabHistory = a[1].arr();
    c.cHabCondition = a[2].str();
    c.aHabCondition = a[3].arr();
    c.aHabBlock = a[4].arr();
    c.aAbuHistory = a[5].arr();
    c.cAbuCondition = a[6].str();
    c.aAbuCondition = a[7].arr();
    c.aAbuBlock = a[8].arr();
    c.nMatch = int(a[9].num());
    c.nFixed = int(a[10].num());
    c.lEmbargo = a[11].logical();
    c.aAndOr = a[12].arr();
    c.aAndNot = a[13].arr();
    return c;
}

// ---- QUERY ---------------------------------------------------------------------------------

bool embargoImposed()
{
    const core::ACCESS *access = core::OACCESS();
    // Without an access object no embargo is imposed.
    return access && !access->lEmbargo && access->nLevel > 0;
}

bool listFlagsEmbargo(size_t nList)
{
    const core::GLOBAL *g = core::OGLOBAL();
    // nList counts from 1; rejecting 0 here keeps the unsigned nList - 1 below from wrapping
    // round.
    if (!g || nList < 1 || nList > g->aHelpLst.size()) return false;
    const std::vector<core::DictRow> &rows = g->aHelpLst[nList - 1];
    // The first row speaks for the whole list. An empty list, or an empty first row, counts as not
    // flagging.
    return !rows.empty() && !rows.front().empty() && rows.front().back().isLogical();
}

QUERY::QUERY()
{
    lEmbargo = embargoImposed();
}

QUERY::~QUERY() = default;

bool QUERY::Condition(int nField, int nCombine, const std::optional<std::pair<Value, Value>> &aRange,
                      const Array &aList, int nPage)
{
    // An unknown field number adds nothing and still returns true; false is kept for a limit that
    // cannot be quoted.
    const std::optional<query_ui::QueryField> field = query_ui::queryField(nField, nPage);
    if (!field) return true;
    const bool header = nPage == Header;
    const std::string prefix = header ? "hab->" : "abu->";
    const std::string name = xbase::Upper(field->name);
    std::string text;

    if (aRange) {
        // Both limits are turned into text before any member changes, so a refusal leaves the
        // condition, lists and history as they were.
        const std::optional<std::string> lower = limitLiteral(*field, aRange->first);
        const std::optional<std::string> upper = limitLiteral(*field, aRange->second);
        if (!lower || !upper) {
            const std::string bad = xbase::RTrim(textOf(lower ? aRange->second : aRange->first));
            core::prompt().alert("The limit " + bad +
                                 " cannot be used: it holds all three quote characters ', \" and ]");
            return false;
        }
        // Altitudes are compared through Val, as numbers: compared as texts, "900" would sort
        // after "1200".
        if (header && name == "ALTITUDE")
            text = "Val(hab->ALTITUDE)>=Val(" + *lower + ").and.Val(hab->ALTITUDE)<=Val(" + *upper + ")";
        else
            text = prefix + name + ">=" + *lower + ".and. " + prefix + name + "<=" + *upper;
    } else if (!aList.empty()) {
        // The array and its name in the text must stay paired: the expression finds the list by
        // that name and position.
        Array &lists = header ? aHabCondition : aAbuCondition;
        Array &blocks = header ? aHabBlock : aAbuBlock;
        const char *listsName = header ? "aHabCondition" : "aAbuCondition";
        const char *blocksName = header ? "aHabBlock" : "aAbuBlock";
        const bool numeric = field->type == 'N' || field->type == 'F';
        if (field->width >= kWideField || (header && nField == core::kRemarksField)) {
            if (!header) return true; // a species field this wide takes no list
            Array items;
            for (const Value &v : aList) {
                // Stars are added only where absent: "wood" and "*wood" both become "*wood*". An
                // empty item or a single star becomes "**", as the size test keeps one star from
                // serving as both ends.
                std::string item = textOf(v);
                if (item.empty() || item.front() != '*') item.insert(item.begin(), '*');
                if (item.size() < 2 || item.back() != '*') item.push_back('*');
                items.push_back(Value::character(std::move(item)));
            }
            lists.push_back(Value::array(std::move(items)));
            const std::string of =
                nField == core::kRemarksField && header ? "GetRemarks(.t.)" : prefix + name;
            blocks.push_back(Value::character("{|a| WildMatch(Upper(a), Upper(" + of + ")) }"));
            text = ascanText(listsName, lists.size(), blocksName, blocks.size());
        } else {
            // Dates travel as DToS texts (a criteria file keeps no dates) and logicals as "T" or
            // "F"; the block turns them back, so such a field is compared with its own type,
            // never with the typed text.
            const bool date = field->type == 'D';
            const bool logical = field->type == 'L';
            // Brings every item to one type, which the sort and the comparison below rely on. For
            // a logical field the first letter of the trimmed text decides: "yes" gives "T", while
            // "no" or an empty text gives "F".
            const auto item = [&](const Value &v) {
                if (logical) {
                    const std::string typed = xbase::AllTrim(textOf(v));
                    const bool yes = v.isLogical() ? v.logical() : typed.find_first_of("TtYy") == 0;
                    return Value::character(yes ? "T" : "F");
                }
                if (numeric)
                    return Value::number(v.isNumber() ? v.num()
                                                      : xbase::Val(xbase::AllTrim(textOf(v))).value);
                if (date)
                    return Value::character(xbase::DToS(v.isDate() ? v.dateValue() : xbase::CToD(textOf(v))));
                return Value::character(textOf(v));
            };
            Array items;
            for (const Value &v : aList)
                items.push_back(item(v));
            // Numbers are ordered by value and the rest by their characters; for dates in DToS
            // form that is also the order in time. Duplicates stay in the list.
            std::stable_sort(items.begin(), items.end(), [numeric](const Value &l, const Value &r) {
                return numeric ? l.num() < r.num() : l.str() < r.str();
            });
            // Taken before the move below, after which items can no longer be relied on for its
            // size.
            const size_t count = items.size();
            lists.push_back(Value::array(std::move(items)));
            if (numeric) {
                // The last two arguments are the first and last position of the list, so three
                // values give "1,3". No block is stored, so from here on list and block positions
                // may differ.
                text = "BinScan(" + arrayRef(listsName, lists.size()) + ", " + prefix + name + ", 1," +
                       std::to_string(count) + ")>0";
            } else {
                blocks.push_back(Value::character("{|a| " + prefix + name +
                                                  (date      ? "=SToD(a)}"
                                                   : logical ? "=(a=='T')}"
                                                             : "=a}")));
                text = ascanText(listsName, lists.size(), blocksName, blocks.size());
            }
        }
    }
    // With neither range nor list there is nothing to add, and leaving before the history is
    // touched spares Undo a step that changes nothing.
    if (text.empty()) return true;

    // The history takes the condition as it was before this criterion; for the first criterion
    // that is an empty text, so Undo can go back to no condition at all.
    std::string &condition = header ? cHabCondition : cAbuCondition;
    (header ? aHabHistory : aAbuHistory).push_back(Value::character(condition));
    static const char *const kCombine[] = {".and.", ".or.", ".and..not."};
    // A combine value outside 1 to 3 counts as And. Terms group in the order they were added: A,
    // then Or B, then AndNot C gives "(((A).or.(B)).and..not.(C))", whatever the precedence of the
    // operators.
    const char *combine = kCombine[nCombine >= And && nCombine <= AndNot ? nCombine - 1 : 0];
    // Each criterion is one bracketed term: ".not." before a range would negate its lower
    // limit only.
    condition = condition.empty() ? "(" + text + ")" : "(" + condition + combine + "(" + text + "))";
    return true;
}

void QUERY::Undo(int nPage)
{
    // Only the text goes back. The lists and blocks of the undone criterion stay in their arrays,
    // so the positions named in the remaining text still hold and the next list simply takes the
    // next position.
    Array &history = nPage == Header ? aHabHistory : aAbuHistory;
    if (history.empty()) return;
    const Value last = history.back();
    history.pop_back();
    (nPage == Header ? cHabCondition : cAbuCondition) = last.isString() ? last.str() : std::string();
}

void QUERY::Embargo()
{
    // Each call appends its lists and its term again, and no history entry is made for it.
    const core::GLOBAL *g = core::OGLOBAL();
    if (!g) return;
    std::vector<std::string> pieces;
    // Popup list 2 holds the authors, list 3 the projects; a logical last column marks the
    // codes under embargo.
    const std::pair<size_t, const char *> lists[] = {{2, "AUTHOR"}, {3, "PROJECT"}};
    for (const auto &[nList, field] : lists) {
        // Passing this test also proves that the list exists and has rows, so the index below is
        // in range.
        if (!listFlagsEmbargo(nList)) continue;
        const std::vector<core::DictRow> &rows = g->aHelpLst[nList - 1];
        Array codes;
        // Only rows whose last column is true give a code. With no such row an empty list is
        // stored, in which nothing is found, so its piece excludes no relevé.
        for (const core::DictRow &row : rows)
            if (!row.empty() && row.back().isLogical() && row.back().logical())
                codes.push_back(row.front().isString() ? row.front() : Value::character(core::listCode(row)));
        aHabCondition.push_back(Value::array(std::move(codes)));
        aHabBlock.push_back(Value::character(std::string("{|a|hab->") + platform::asciiLower(field) + "=a}"));
        pieces.push_back(ascanText("aHabCondition", aHabCondition.size(), "aHabBlock", aHabBlock.size()));
    }
    if (pieces.empty()) return;
    // The pieces are joined with .or. inside one negation, so an embargoed author or an embargoed
    // project is each enough to exclude a relevé.
    std::string joined = pieces[0];
    for (size_t i = 1; i < pieces.size(); ++i)
        joined += ".or." + pieces[i];
    // Condition leaves its text in brackets, so the added .AND. applies to the whole of it, even
    // where it contains .or. terms.
    cHabCondition = cHabCondition.empty() ? "!(" + joined + ")" : cHabCondition + ".AND.!(" + joined + ")";
}

// ---- criteria files ------------------------------------------------------------------------

void QUERY::Save(const std::string &cFile)
{
    std::string file = cFile;
    // The extension is added only to a name picked in the dialog; a name passed by the caller is
    // used as given. Cancelling the dialog saves nothing.
    if (file.empty()) {
        const core::ACCESS *access = core::OACCESS();
        file = core::prompt().saveFile("Save criteria as...", kSelFilter,
                                       access ? access->cOldSelDir : std::string());
        if (file.empty()) return;
        if (std::filesystem::path(file).extension().empty()) file += ".sel";
    }
    if (!core::CDASAVE(file, Value::array(toArray()))) core::prompt().alert("Unable to write " + file);
}

bool QUERY::RestoreFile(const std::string &cFile)
{
    std::optional<QueryCriteria> criteria = fromArray(core::CDARESTORE(cFile));
    // Anything fromArray rejects ends here, before the object is touched.
    if (!criteria) {
        core::prompt().alert("This is not a correct file");
        return false;
    }
    // Assigns the base part alone, so the dialog pointer, the cover tests and the results of a run
    // keep their values.
    static_cast<QueryCriteria &>(*this) = std::move(*criteria);
    return true;
}

// ---- value-list files ----------------------------------------------------------------------

std::optional<std::vector<std::string>> readValueListFile(const std::string &path)
{
    // A picked FIFO or device would hold the open; only a regular file is read.
    if (!platform::isRegularFile(path)) return std::nullopt;
    std::vector<std::string> values;
    // The extension is compared in lower case, so "LIST.DBF" is also read as a table.
    if (platform::asciiLower(std::filesystem::path(path).extension().string()) == ".dbf") {
        std::unique_ptr<xbase::DbfTable> table;
        try {
            table = xbase::DbfTable::open(path, {true, true});
            // A table without fields is a readable file with no values: an empty list, not a
            // failure.
            if (table->fieldCount() == 0) return values;
            // Record numbers start at 1, so the last one equals recCount().
            for (uint32_t recno = 1; recno <= table->recCount(); ++recno) {
                table->go(recno);
                if (table->deleted()) continue;
                const Value first = table->get(0);
                // A character field keeps its leading blanks and loses the trailing ones; other
                // types are trimmed on both sides.
                values.push_back(first.isString() ? xbase::RTrim(first.str())
                                                  : xbase::AllTrim(textOf(first)));
            }
        } catch (const xbase::Error &) {
            // An error part way through discards the values already read, so a caller does not
            // take a partial list for the whole.
            return std::nullopt;
        }
        return values;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    while (std::getline(in, line)) {
        // The binary stream keeps the CR of a CR LF ending. It is removed before the test for an
        // empty line, which would otherwise let blank lines through.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // Without a tab, find gives npos and the whole line is taken. "Q12", a tab and a name give
        // "Q12"; a line that begins with a tab gives an empty value.
        values.push_back(line.substr(0, line.find('\t')));
    }
    return values;
}

} // namespace mainwin
