// The header-table wizard; see headtable.h.
#include "import/headtable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/geo.h"
#include "core/global.h"
#include "core/global_ports.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "core/remarks.h"
#include "database/rebuild.h"
#include "database/tadmin.h"
#include "database/validators.h"
#include "import/file_locks.h"
#include "import/import.h"
#include "import/message_log.h"
#include "import/new_releves.h"
#include "platform/ascii.h"
#include "xbase/dbf_format.h"
#include "xbase/error.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

namespace importing
{

namespace
{

// Widest fields CheckFields may add; a column whose values need more stops the import with a
// message.
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumericWidth = 20;

// Not owned. It may be null: Excel() then treats the sheet choice as cancelled, and IMP_HEADTABLE
// goes on without showing a wizard.
HeadTableWindows *installedWindows = nullptr;

// Every comma becomes a point, so "3,5" reads as 3.5. A comma is therefore a decimal sign here and
// cannot group thousands.
std::string withPoint(std::string_view text)
{
    std::string s(platform::trimBlanks(text));
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

double numberOf(std::string_view text)
{
    return xbase::Val(withPoint(text)).value;
}

// The value as stored text: `decimals` at most, trailing zeros after the point dropped.
std::string plainNumber(double value, int decimals)
{
    // Large enough for any finite double in fixed notation: up to 309 digits before the point, a
    // sign, the point and 15 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), value);
    std::string s = buf;
    // Zeros are stripped just when there is a point; otherwise "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // Rounding can leave a bare sign, as with -0.4 at 0 decimals, which prints as "-0".
    if (s == "-0") s = "0";
    return s;
}

// Looked up on each call instead of being kept, because EXTENDDBASE closes and reopens the tables
// and an older pointer may no longer hold.
xbase::WorkArea *headerArea()
{
    return core::workspace().find("hab");
}

bool southAfrica()
{
    const core::FloraPort *flora = core::OFLORA();
    return flora && platform::equalsNoCase(platform::trimBlanks(flora->currentSpeciesList()), "SOUTHAFR");
}

} // namespace

const std::vector<std::string> &dateLayouts()
{
    static const std::vector<std::string> layouts = {"yyyy/mm/dd", "yy/mm/dd",   "dd/mm/yyyy",
                                                     "dd/mm/yy",   "mm/dd/yyyy", "mm/dd/yy"};
    return layouts;
}

// Layout letters and value characters are paired by position after the separators are dropped from
// both. "31.12.1998" with "dd/mm/yyyy" becomes 31121998 against ddmmyyyy and gives "19981231".
// Since the separators play no part, day and month must be written with two digits each. The
// result is not checked here; Import passes it to VALIDDATE.
std::string FORMATDATE(std::string_view value, std::string_view layout, std::optional<int> currentYear)
{
    const std::string text = xbase::LTrim(value);
    if (platform::trimBlanks(layout).empty()) return text;
    std::string letters;
    for (const char c : layout)
        if (c != '/') letters += platform::asciiLower(c);
    std::string digits;
    for (const char c : text)
        if (c != '.' && c != '/' && c != '\\' && c != '-' && c != '_') digits += c;
    std::string year, month, day;
    // Stops at the shorter of the two, so characters beyond the layout are ignored and a short
    // value leaves later parts empty, to be filled with zeros below.
    for (size_t i = 0; i < digits.size() && i < letters.size(); ++i) {
        if (letters[i] == 'y') year += digits[i];
        else if (letters[i] == 'm') month += digits[i];
        else if (letters[i] == 'd') day += digits[i];
    }
    // Six letters mean a two-digit year. The comparison is on text of two digits each: with 2024
    // as the current year, "24" becomes 2024 and "25" becomes 1925.
    if (letters.size() == 6) {
        const int now = currentYear ? *currentYear : xbase::Year(xbase::Today());
        const std::string lastTwo = xbase::StrZero(double(now % 100), 2);
        year = (lastTwo >= year ? "20" : "19") + year;
    }
    return xbase::PadL(year, 4, '0') + xbase::PadL(month, 2, '0') + xbase::PadL(day, 2, '0');
}

// The value is formatted as it would be stored and the parts of that text are measured. "2,50"
// with factor 1 is stored as "2.5": length 1, decimals 1. When the result is false, `decimals` is
// left as the caller set it.
bool ISNUM(std::string_view text, int &decimals, int &length, double factor)
{
    const std::string_view trimmed = platform::trimBlanks(text);
    if (trimmed.empty() || trimmed.find_first_not_of("0123456789-+.,") != std::string_view::npos) {
        length = int(trimmed.size());
        return false;
    }
    const std::string s = withPoint(trimmed);
    const size_t point = s.find('.');
    const int textDecimals = point == std::string::npos ? 0 : int(s.size() - point - 1);
    const double value = xbase::Val(s).value * factor;
    // A multiplier can create decimals the text did not have, so six more are allowed and the
    // unused ones are trimmed again: "25" times 0.001 gives "0.025", that is length 1 and decimals
    // 3.
    const std::string stored = factor == 1 ? plainNumber(value, textDecimals) : plainNumber(value, textDecimals + 6);
    const size_t at = stored.find('.');
    length = int(at == std::string::npos ? stored.size() : at);
    decimals = at == std::string::npos ? 0 : int(stored.size() - at - 1);
    return true;
}

// The widest whole part and the most decimals are gathered separately, as they may come from
// different values: "12,5" and "100" give 3 + 1 + 1 = 5 characters with 1 decimal. Blank values
// are skipped, so a column of blanks becomes a numeric field of width 1.
xbase::FieldDef newFieldFor(const std::string &name, const std::vector<std::string_view> &values, double multiplier)
{
    bool numeric = true;
    int longestNumber = 0, longestText = 0, maxDecimals = 0;
    for (const std::string_view v : values) {
        const std::string_view t = platform::trimBlanks(v);
        if (t.empty()) continue;
        int decimals = 0, length = 0;
        if (ISNUM(t, decimals, length, multiplier)) {
            longestNumber = std::max(longestNumber, length);
            maxDecimals = std::max(maxDecimals, decimals);
        } else {
            // One such value makes the whole field a character field. The loop still goes on,
            // because the longest text must then be known over all values.
            numeric = false;
        }
        longestText = std::max(longestText, int(t.size()));
    }
    // The width comes from the trimmed texts as they stand; the multiplier has no effect on
    // character fields.
    if (!numeric) return {name, 'C', std::max(1, longestText), 0};
    const int width = std::max(1, longestNumber) + (maxDecimals > 0 ? 1 + maxDecimals : 0);
    return {name, 'N', width, maxDecimals};
}

// Table input starts at step 2 and has no text lines to mark, so the way back and the field-name
// row are closed to it.
HeadStepControls headStepControls(int nWizard, bool lDbase)
{
    HeadStepControls c;
    c.format103 = nWizard == 1;
    c.fieldRow104 = nWizard == 1 && !lDbase;
    c.previous1001 = nWizard == 2 && !lDbase;
    c.next1002 = nWizard == 1;
    c.complete1003 = nWizard == 2;
    return c;
}

std::string headWizardTitle(int nWizard)
{
    return "Import Ascii header data table - Step " + std::to_string(nWizard) + "/2";
}

std::vector<DictField> headerDictionary()
{
    std::vector<DictField> out;
    if (const core::GLOBAL *global = core::OGLOBAL())
        for (const core::DictRow &row : global->aDictHab)
            if (row.size() > core::kDicDesc)
                out.push_back({xbase::Upper(xbase::AllTrim(row[core::kDicName].str())),
                               xbase::AllTrim(row[core::kDicDesc].str())});
    return out;
}

bool isDictionaryField(std::string_view name)
{
    const std::string wanted = xbase::Upper(platform::trimBlanks(name));
    const auto dict = headerDictionary();
    // An empty name is refused first, so that a dictionary row with a blank name cannot match it.
    return !wanted.empty() &&
           std::any_of(dict.begin(), dict.end(), [&](const DictField &f) { return f.name == wanted; });
}

// A second key cannot be ticked while another column holds it, but the key column itself keeps its
// tick enabled so that it can be taken off. The key has no multiplier because Import looks up its
// value unmultiplied.
MarkControls markControls(const MarkForm &form, bool otherKey)
{
    MarkControls c;
    c.key104 = !otherKey || form.key;
    c.multiplier105 = !form.key;
    c.date106 = xbase::Upper(xbase::AllTrim(form.name)) == "DATE";
    return c;
}

std::optional<std::string> markNameFault(const MarkForm &form)
{
    const std::string name = xbase::Upper(xbase::AllTrim(form.name));
    // An empty name is allowed: the column is simply not imported.
    if (name.empty()) return std::nullopt;
    if (const auto fault = core::fieldNameFault(name)) return fault->text;
    if (name.find('^') != std::string::npos) return "'" + name + "' is not a valid field name";
    // Rows are matched to relevés already in the header table, so a key cannot be a field that is
    // yet to be invented. Ordinary columns skip this test and may bring new names.
    if (form.key && !isDictionaryField(name))
        return name + " is NOT a valid key field\r\nSelect one from the list of 'existing fields'";
    return std::nullopt;
}

void installHeadTableWindows(HeadTableWindows *windows)
{
    installedWindows = windows;
}

HeadTableWindows *headTableWindows()
{
    return installedWindows;
}

// ---- reading the input -------------------------------------------------------------------

bool HEADTABLE::New(const std::string &file)
{
    file_ = cFile = file;
    nWizard = 1;
    lDbase = false;
    try {
        const std::string lower = platform::asciiLower(file);
        // The extension is enough to choose the workbook reader, even when isWorkbook does not
        // recognise the file.
        if (isWorkbook(file) || lower.ends_with(".xls") || lower.ends_with(".xlsx")) {
            bool ok = false;
            core::MSGRUN("Reading data from Excel sheet...", {}, [&] { ok = Excel(); });
            if (!ok) return false;
            lDbase = true;
        } else if (isDbfTable(file)) {
            table = readDbfTable(file);
            lDbase = true;
        } else if (!Load1()) {
            return false;
        }
    } catch (const TableInputError &e) {
        core::prompt().stop(e.what());
        return false;
    }
    // A workbook or dBASE table already has its columns, so step 1 is skipped and Load2 prepares
    // the column settings at once. Text waits for next().
    nWizard = lDbase ? 2 : 1;
    if (lDbase) return Load2();
    return true;
}

bool HEADTABLE::Excel()
{
    const std::vector<std::string> sheets = sheetNames(file_);
    size_t sheet = 0;
    if (sheets.size() > 1) {
        // Without installed windows nobody can choose between several sheets, which counts as a
        // cancel, as does an index outside the list.
        const auto chosen = installedWindows ? installedWindows->chooseSheet(sheets) : std::nullopt;
        if (!chosen || *chosen >= sheets.size()) return false;
        sheet = *chosen;
    }
    table = readSheet(file_, sheet);
    return true;
}

bool HEADTABLE::Load1()
{
    try {
        lines = readTextLines(cFile);
    } catch (const TableInputError &e) {
        core::prompt().stop(e.what());
        return false;
    }
    marks = {0};
    // Widths left by a conversion are used for one load and then cleared, so the next load starts
    // again with the single mark at 0.
    if (!aColSizes.empty()) {
        marks = columnStarts(aColSizes);
        aColSizes.clear();
    }
    return true;
}

bool HEADTABLE::Load3(int format)
{
    nFormat = format;
    const char delimiter = formatDelimiter(format);
    // No delimiter belongs to this format: the text is read again as chosen, and the marks start
    // afresh.
    if (delimiter == 0) {
        cFile = file_;
        return Load1();
    }
    try {
        const CellTable split = splitLines(readTextLines(file_), delimiter);
        // Refusing the question leaves the lines and marks as they were, though nFormat already
        // holds the new format.
        if (const std::string question = raggedRowsQuestion(split); !question.empty())
            if (!core::prompt().yesNo(question)) return false;
        // Padding turns delimited text into fixed columns, so that marking and cutting work as for
        // plain text. Lines and marks must come from the same split, or the cuts would fall inside
        // values.
        lines = padColumns(split);
        marks = columnStarts(split.widths());
    } catch (const TableInputError &e) {
        core::prompt().stop(e.what());
        return false;
    }
    return true;
}

void HEADTABLE::toggleMark(size_t column)
{
    if (column == 0) return; // the first character column is always a column start
    // The marks are kept ascending and without duplicates. The binary search relies on that order,
    // and inserting at the position found preserves it.
    const auto it = std::lower_bound(marks.begin(), marks.end(), column);
    if (it != marks.end() && *it == column) marks.erase(it);
    else marks.insert(it, column);
}

bool HEADTABLE::Load2()
{
    // Without marks the whole line becomes one column.
    if (!lDbase) table = cutLines(lines, marks.empty() ? std::vector<size_t>{0} : marks);
    // All settings start anew, so names, key and multipliers entered earlier are lost when the
    // user goes back to step 1 and forward again.
    columns.assign(table.columnCount(), HeadColumn{});
    for (size_t c = 0; c < columns.size(); ++c) {
        if (lDbase && c < table.names.size()) columns[c].name = xbase::Upper(xbase::AllTrim(table.names[c]));
        else if (!lDbase && nFieldRow > 0 && size_t(nFieldRow) <= table.rowCount())
            columns[c].name = xbase::Upper(xbase::AllTrim(table.cell(size_t(nFieldRow) - 1, c)));
    }
    return true;
}

bool HEADTABLE::next()
{
    if (nWizard != 1) return false;
    if (!Load2()) return false;
    nWizard = 2;
    return true;
}

void HEADTABLE::previous()
{
    if (nWizard == 2 && !lDbase) nWizard = 1;
}

int HEADTABLE::keyColumn() const
{
    // Should several columns be marked, the first one counts; -1 means that none is.
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].key) return int(c);
    return -1;
}

// ---- checking and writing ----------------------------------------------------------------

bool HEADTABLE::CheckFields()
{
    // Every column is checked and the new fields are gathered before the single EXTENDDBASE call
    // at the end, so a refusal on the way leaves the table structure untouched. Names are
    // normalised in place, because Import looks the fields up by them afterwards.
    const int key = keyColumn();
    if (key < 0) {
        core::prompt().alert("None of the columns are marked as key field");
        return false;
    }
    xbase::WorkArea *hab = headerArea();
    if (!hab) return false;
    columns[size_t(key)].name = xbase::Upper(xbase::AllTrim(columns[size_t(key)].name));
    if (hab->fieldIndex(columns[size_t(key)].name) < 0) {
        MarkForm asKey;
        asKey.name = columns[size_t(key)].name;
        asKey.key = true;
        // A name can pass markNameFault and still be absent from the open table, for instance a
        // dictionary field this database lacks; the fallback text covers that case.
        core::prompt().alert(markNameFault(asKey).value_or(asKey.name + " is NOT a valid key field"));
        return false;
    }
    const bool numericKey = [&] {
        const int f = hab->fieldIndex(columns[size_t(key)].name);
        return f >= 0 && (hab->table().field(f).type == 'N' || hab->table().field(f).type == 'F');
    }();
    const bool skipNames = !lDbase && nFieldRow > 0;
    bool askedEmpty = false;
    std::vector<xbase::FieldDef> added;
    // Running totals of the present table plus the fields planned so far, so that the limits are
    // tested against the final structure.
    int fieldCount = hab->table().fieldCount();
    long long recordLength = hab->table().recordLength();
    for (size_t c = 0; c < columns.size(); ++c) {
        HeadColumn &col = columns[c];
        col.name = xbase::Upper(xbase::AllTrim(col.name));
        if (col.name.empty()) {
            if (!askedEmpty) {
                askedEmpty = true;
                if (!core::prompt().yesNo("Empty column headers found. Continue ?")) return false;
            }
            continue;
        }
        // Known fields need no extension. Import later looks each name up in the open table and
        // leaves out those it does not find.
        if (isDictionaryField(col.name) || hab->fieldIndex(col.name) >= 0) continue;
        MarkForm asName;
        asName.name = col.name;
        if (const auto fault = markNameFault(asName)) {
            core::prompt().alert(*fault);
            return false;
        }
        // Two columns with the same new name share one field, measured on the first of them.
        if (std::any_of(added.begin(), added.end(), [&](const xbase::FieldDef &f) { return f.name == col.name; }))
            continue;
        if (!lAutomatic && !core::prompt().yesNo("Add '" + col.name + "' as a new field")) {
            // Clearing the name is what keeps a declined column out of the import.
            col.name.clear();
            continue;
        }
        std::vector<std::string_view> values;
        for (size_t r = 0; r < table.rowCount(); ++r) {
            if (skipNames && r + 1 == size_t(nFieldRow)) continue;
            const std::string_view k = platform::trimBlanks(table.cell(r, size_t(key)));
            // The field is measured just on rows whose key can identify a relevé, so titles or
            // notes in rows without a key do not turn a numeric column into text.
            if (numericKey ? numberOf(k) > 0 : !k.empty()) values.push_back(table.cell(r, c));
        }
        const xbase::FieldDef f = newFieldFor(col.name, values, col.multiplier);
        const int limit = f.type == 'N' ? kMaxNumericWidth : kMaxCharWidth;
        if (f.width > limit) {
            core::prompt().alert("The values of column '" + col.name + "' need a field of " +
                                 std::to_string(f.width) + " characters; at most " + std::to_string(limit) +
                                 " can be added");
            return false;
        }
        if (fieldCount + 1 > xbase::dbf::kMaxFields || recordLength + f.width >= xbase::dbf::kMaxRecordLen) {
            core::prompt().alert("Field '" + col.name + "' does not fit into the header table");
            return false;
        }
        ++fieldCount, recordLength += f.width;
        added.push_back(f);
    }
    if (added.empty()) return true;
    const core::GLOBAL *global = core::OGLOBAL();
    // The extension works on a single database, so the selection must hold exactly one.
    if (!global || global->aDbfSels.size() != 1) return false;
    xbase::DbStruct structure = hab->table().dbStruct();
    structure.insert(structure.end(), added.begin(), added.end());
    const core::DbfEntryPtr entry = global->aDbfSels.front();
    // The tables are open again afterwards: the header area is fetched anew by its users.
    return database::EXTENDDBASE(entry, structure, 1);
}

bool HEADTABLE::Complete()
{
    // This must come before the areas are fetched and locked: it may rebuild the table, after
    // which earlier area pointers and locks would no longer apply.
    if (!CheckFields()) return false;
    xbase::WorkArea *hab = headerArea();
    xbase::WorkArea *rem = core::workspace().find("rem");
    if (!hab) return false;
    FileLocks locks;
    // The remarks table is locked too because Import stores remarks through SAVEREMARKS; a
    // database without it goes on with the header lock alone. If the second lock is refused, the
    // first is released when `locks` goes out of scope.
    if (!locks.take(*hab) || (rem && !locks.take(*rem))) {
        core::prompt().alert("Unable to lock the database\r\nThe data can NOT be written to the database");
        return false;
    }
    bool done = true;
    core::MSGRUN("Importing data...", {}, [&] {
        const auto error = core::MYHANDLER([&] { done = Import(); });
        // An error that breaks off Import skips the assignment to `done`, which would still be
        // true. Rows written before the error are not taken back here.
        if (error) done = false;
    });
    return done;
}

bool HEADTABLE::Import()
{
    xbase::WorkArea *habArea = headerArea();
    if (!habArea) return false;
    xbase::WorkArea &hab = *habArea;
    const int key = keyColumn();
    if (key < 0) return false;
    const std::string keyName = columns[size_t(key)].name;
    const int keyField = hab.fieldIndex(keyName);
    if (keyField < 0) return false;
    const xbase::FieldInfo &kf = hab.table().field(keyField);
    const bool numericKey = kf.type == 'N' || kf.type == 'F';
    const bool byNumber = keyName == "RELEVE_NR";
    const bool skipNames = !lDbase && nFieldRow > 0;

    // The key is built in the form in which the records are indexed below. Numeric keys are laid
    // out to the field's width and decimals, so "12" and "12,0" both become "    12" in a field of
    // width 6 without decimals. An empty result means that the row is skipped.
    const auto keyOf = [&](size_t row) -> std::string {
        const std::string_view cell = platform::trimBlanks(table.cell(row, size_t(key)));
        if (cell.empty()) return {};
        if (numericKey) return xbase::Str(numberOf(cell), kf.width, kf.decimals);
        return std::string(cell);
    };

    // Where each key value lives: the first record holding it.
    std::unordered_map<std::string, uint32_t> records;
    const auto remember = [&](std::string k, uint32_t recno) {
        if (!k.empty()) records.emplace(std::move(k), recno);
    };
    // Relevé numbers and character keys are indexed by their stored text, other numeric keys by
    // their number formatted anew. Either way the text must equal what keyOf builds, or rows would
    // not find their relevé.
    if (byNumber || !numericKey) {
        hab.scanRecords([&](const xbase::RecordView &r) {
            if (r.deleted()) return;
            const std::string_view raw = r.raw(keyField);
            if (platform::trimBlanks(raw).empty()) return;
            remember(numericKey ? std::string(raw) : xbase::RTrim(raw), r.recNo());
        });
    } else {
        hab.scanRecords([&](const xbase::RecordView &r) {
            if (r.deleted() || platform::trimBlanks(r.raw(keyField)).empty()) return;
            remember(xbase::Str(r.number(keyField), kf.width, kf.decimals), r.recNo());
        });
    }

    // New relevés: asked once, and every number checked before anything is written.
    bool addNew = false;
    if (byNumber) {
        std::vector<double> unknown;
        for (size_t r = 0; r < table.rowCount(); ++r) {
            if (skipNames && r + 1 == size_t(nFieldRow)) continue;
            const std::string k = keyOf(r);
            if (k.empty() || records.contains(k)) continue;
            // Zero, negative and unreadable numbers cannot become relevés and do not raise the
            // question.
            if (const double n = numberOf(table.cell(r, size_t(key))); n > 0) unknown.push_back(n);
        }
        if (!unknown.empty() &&
            core::prompt().yesNo("Unknow releve numbers are found!\r\nWould you like to add these as new releves?")) {
            // One number out of range refuses the whole import while the table is still unchanged.
            // If the user declines the question instead, the import goes on and the unknown
            // numbers are logged.
            for (const double n : unknown)
                if (!newReleveNumberFits(n)) {
                    core::prompt().alert(releveOutOfRange(n));
                    return false;
                }
            addNew = true;
        }
    }

    struct Target {
        int column;
        int field;
        char type;
    };
    std::vector<Target> targets;
    for (size_t c = 0; c < columns.size(); ++c) {
        // The key identifies the row and is not rewritten. RELEVE_NR is left out under any other
        // key as well, so an import cannot renumber existing relevés.
        if (int(c) == key || columns[c].name.empty() || columns[c].name == "RELEVE_NR") continue;
        const int f = hab.fieldIndex(columns[c].name);
        if (f >= 0) targets.push_back({int(c), f, hab.table().field(f).type});
    }
    // The constant counts fields from 1, the field indexes here from 0.
    const int remarksField = core::kRemarksField - 1;
    const bool southAfr = southAfrica();
    database::TADMIN *admin = database::oAdmin();

    OpenedLog log;
    const auto logLine = [&log](const std::string &key, const std::string &message) { log.write(key, message); };

    for (size_t r = 0; r < table.rowCount(); ++r) {
        if (skipNames && r + 1 == size_t(nFieldRow)) continue;
        const std::string k = keyOf(r);
        if (k.empty()) continue;
        const double number = numberOf(table.cell(r, size_t(key)));
        auto it = records.find(k);
        if (it == records.end() && addNew && number > 0) {
            hab.appendBlank(false);
            hab.replace(keyField, xbase::Value::number(number, kf.width, kf.decimals));
            if (admin && admin->lOpen) admin->Append(long(number));
            // Remembering the new record makes a later row with the same number update it instead
            // of appending a second relevé.
            it = records.emplace(k, hab.recNo()).first;
        }
        if (it == records.end()) {
            // Keys that do not read as a positive number are passed over without a log line.
            if (number > 0) logLine(xbase::AllTrim(k), "Releve not found");
            continue;
        }
        hab.goTo(it->second);
        // Empty cells are written too: they blank a character field and set a numeric one to 0,
        // replacing what the relevé held.
        for (const Target &t : targets) {
            const HeadColumn &col = columns[size_t(t.column)];
            const std::string value(platform::trimBlanks(table.cell(r, size_t(t.column))));
            const bool numeric = t.type == 'N' || t.type == 'F';
            try {
                if (t.field == remarksField) {
                    hab.replace(t.field, xbase::Value::character(value));
                    // The relevé number is read from the record, since the key of this import may
                    // be another field.
                    core::SAVEREMARKS(long(hab.get("RELEVE_NR").num()), value);
                } else if (col.name == "DATE") {
                    const std::string date = value.empty() ? value : FORMATDATE(value, cDateFormat, currentYear);
                    // An empty date is let through and clears the field; an invalid one is logged,
                    // and just this column is skipped for the row.
                    if (!date.empty() && !database::VALIDDATE(date)) {
                        logLine(xbase::AllTrim(k), "Input error field 'DATE' (" + value + ")");
                        continue;
                    }
                    if (t.type == 'D') hab.replace(t.field, xbase::Value::date(xbase::SToD(date)));
                    else hab.replace(t.field, xbase::Value::character(date));
                } else if (southAfr && (col.name == "LONGITUDE" || col.name == "LATITUDE") &&
                           value.find('.') != std::string::npos && !numeric) {
                    const double degrees = numberOf(value);
                    const std::string text = col.name == "LONGITUDE" ? core::DEC2LONG(degrees)
                                                                     : core::DEC2LAT(std::fabs(degrees));
                    hab.replace(t.field, xbase::Value::character(xbase::StrTran(text, "-", "")));
                } else if (numeric) {
                    // The multiplier takes effect here: "2,5" with multiplier 10 is stored as 25.
                    hab.replace(t.field, xbase::Value::number(numberOf(value) * col.multiplier));
                } else {
                    hab.replace(t.field, xbase::Value::character(value));
                }
            } catch (const xbase::Error &e) {
                logLine(xbase::AllTrim(k), "Input error field '" + col.name + "' (" + e.what() + ")");
            }
        }
    }
    hab.goTop();
    return true;
}

void HEADTABLE::Clean()
{
    lines = {};
    table = {};
    marks.clear();
    columns.clear();
}

void IMP_HEADTABLE()
{
    const std::string file = core::prompt().openFile("Select a file", "All files (*.*) |*.*|", {});
    if (file.empty()) return;
    HEADTABLE wizard;
    // New has already shown its message where one was due, so the action just ends.
    if (!wizard.New(file)) return;
    if (installedWindows) installedWindows->wizard(wizard);
    wizard.Clean();
    // Fetched only now, as completing the wizard may have reopened the tables. This and the
    // refresh also run after a cancel.
    if (xbase::WorkArea *hab = headerArea()) hab->goTop();
    if (importHooks().refreshBrowse) importHooks().refreshBrowse();
}

} // namespace importing
