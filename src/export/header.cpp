// The header-data writer in its SDF and delimited forms.
#include "export/header.h"

#include <algorithm>
#include <filesystem>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/office.h"
#include "core/prompt.h"
#include "export/cornell.h"
#include "export/driver/export.h"
#include "export/driver/walk.h"
#include "platform/codepage.h"
#include "species/species_releve.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace exporting
{

namespace
{

// Writes the chosen header fields of the selected relevés in one of five forms: workbook,
// fixed-width text, delimited text, table or Cornell variables. EXP_HEADER turns the chosen
// positions into dictionary entries, hands forms 1, 4 and 5 to their own writers, and writes forms
// 2 and 3 itself together with a structure file of column starts. Forms 1 to 3 share one line
// builder, while 4 and 5 read the values directly. Each form can skip relevés without species, and
// a cancelled walk publishes nothing.
constexpr int kSdfRemarks = 500;

// Compares exactly, so callers pass the name in upper case.
bool isKmHok(const std::string &name)
{
    return name == "KM_HOK_X" || name == "KM_HOK_Y";
}

// The width a chosen entry takes in the files.
int columnWidth(const core::DictRow &entry)
{
    const std::string name = xbase::Upper(entryName(entry));
    if (name == "REMARKS") return kSdfRemarks;
    // Must agree with the Str call in sdfValue, which multiplies by 1000 and prints 10 wide with 3
    // decimals: 123.456 becomes "123456.000", exactly 10 characters.
    if (isKmHok(name)) return 10;
    return entryWidth(entry);
}

// A value holding the delimiter or a double quote is quoted, its quotes doubled.
std::string quoted(const std::string &value, const std::string &delimiter)
{
    // With delimiter "," the value a "b", c becomes "a ""b"", c", while plain text passes
    // unchanged.
    if (value.find(delimiter) == std::string::npos && value.find('"') == std::string::npos) return value;
    return "\"" + xbase::StrTran(value, "\"", "\"\"") + "\"";
}

} // namespace

// Only numbers are fitted to the width here; other types come back at their own length, and
// sdfValue cuts or pads them.
std::string fixedText(const xbase::Value &v, int width, int decimals)
{
    switch (v.type()) {
    case xbase::Type::Numeric:
        return xbase::Str(v.num(), width, decimals);
    case xbase::Type::Character:
    case xbase::Type::Memo:
        return v.str();
    case xbase::Type::Date:
        return xbase::DToS(v.dateValue());
    case xbase::Type::Logical:
        return v.logical() ? "T" : "F";
    default:
        return xbase::cValToChar(v);
    }
}

// Returns text of exactly `width` bytes. The fixed-width form depends on this, since the structure
// file's start columns are sums of these widths.
std::string sdfValue(const ReleveView &r, const core::DictRow &entry, int width)
{
    const std::string name = xbase::Upper(entryName(entry));
    const char type = entryType(entry);
    std::string text;
    if (name == "REMARKS") {
        // Remarks are filled on the right and so stay left-aligned; the fill on the left at the
        // end then adds nothing.
        text = xbase::PadR(core::TRANSFORMREMARKS(r.remarks()), width);
    } else if (isKmHok(name)) {
        text = xbase::Str(r.field(name, 'N', entryWidth(entry), entryDecimals(entry)).num() * 1000, 10, 3);
    } else {
        text = fixedText(r.field(name, type, entryWidth(entry), entryDecimals(entry)), entryWidth(entry),
                         entryDecimals(entry));
    }
    // A value wider than its entry (from another database) is cut, so the columns hold.
    if (int(text.size()) > width) text.resize(size_t(width));
    return xbase::PadL(text, width);
}

namespace
{

// One relevé's line: fixed width, or delimited (with `delimiter`) with the decimal sign in
// numbers and quoting.
std::string recordLine(const ReleveView &r, long seq, int numberWidth,
                       const std::vector<core::DictRow> &chosen, const std::vector<int> &widths,
                       const std::string *delimiter, const std::string &decimal)
{
    std::string line = xbase::Str(double(seq), numberWidth);
    // The running number is right-aligned in the fixed form and bare in the delimited one.
    if (delimiter) line = xbase::AllTrim(line);
    for (size_t i = 0; i < chosen.size(); ++i) {
        std::string text = sdfValue(r, chosen[i], widths[i]);
        if (!delimiter) {
            line += text;
            continue;
        }
        // The text has already passed through sdfValue, so delimited remarks are also cut to the
        // fixed column width before trimming.
        text = xbase::AllTrim(text);
        const char type = entryType(chosen[i]);
        if (type == 'N' || type == 'F' || isKmHok(xbase::Upper(entryName(chosen[i]))))
            text = xbase::StrTran(text, ".", decimal);
        // Quoting comes after the decimal sign is replaced. With "," as both decimal sign and
        // delimiter, 3.14 becomes 3,14 and then "3,14"; the other order would split it into two
        // columns.
        line += *delimiter + quoted(text, *delimiter);
    }
    return line;
}

// Form 1: the header line and the tab-delimited lines, OEM text, as a workbook (".xlsx").
bool headerSheet(ExportRun &run, HeaderInfo &aInfo, const std::vector<core::DictRow> &chosen,
                 const std::vector<int> &widths, const std::string &tab)
{
    std::string path = aInfo.e1Folder + xbase::RTrim(aInfo.e2File);
    // A dot before the last slash belongs to a folder: "/data/v1.2/plots" keeps its full name,
    // while "/data/plots.txt" becomes "/data/plots.xlsx".
    path = path.substr(0, path.rfind('.') == std::string::npos || path.rfind('.') < path.rfind('/')
                              ? path.size()
                              : path.rfind('.')) +
           ".xlsx";
    std::string text = "Table number";
    for (const auto &e : chosen)
        text +=
            tab + platform::AnsiToOem(xbase::RTrim(e.size() > core::kDicDesc ? e[core::kDicDesc].str() : ""));
    text += "\r\n";
    run.progress.setText("Writing header data...");
    long seq = 0;
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        if (aInfo.e4SkipEmpty && species::NR_OF_SPEC(r.key) == 0) return;
        // The number goes up after the skip test, so skipped relevés leave no gap in the
        // numbering.
        text += recordLine(r, ++seq, 5, chosen, widths, &tab, ".") + "\r\n";
    });
    if (!complete) return false;
    // Reserved after the walk has completed, so a cancelled walk has no output to abandon.
    const std::string temp = run.outputs.reserve(path);
    const auto written = core::WRITE2EXCEL(temp, text, false, '.');
    if (!written) {
        run.outputs.abandon();
        return false;
    }
    // The workbook writer reports the path it wrote. If that differs from the reserved one, the
    // file is moved there, where the commit expects it.
    if (*written != temp) std::filesystem::rename(*written, temp);
    return run.commitOutputs();
}

// Form 4: a table of the chosen entries, REMARKS as wide text, coordinates times 1000.
bool headerTable(ExportRun &run, HeaderInfo &aInfo, std::vector<core::DictRow> chosen)
{
    std::string path = aInfo.e1Folder + xbase::RTrim(aInfo.e2File);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > path.rfind('/')) path.resize(dot);
    path += ".dbf";
    // The entries are a copy, so the wider lengths set here don't reach the caller's field list.
    // They have to be set before MakeDbf, which creates the columns from them.
    for (auto &e : chosen) {
        const std::string name = xbase::Upper(entryName(e));
        if (name == "REMARKS") e[core::kDicLen] = xbase::Value::number(2000);
        if (isKmHok(name)) {
            e[core::kDicLen] = xbase::Value::number(10);
            e[core::kDicDec] = xbase::Value::number(3);
        }
    }
    const std::string temp = run.outputs.reserve(path);
    const core::GLOBAL *global = core::OGLOBAL();
    if (!global || !global->MakeDbf(temp, chosen)) {
        core::prompt().stop("Unable to open " + xbase::Upper(path));
        run.outputs.abandon();
        return false;
    }
    bool complete = false;
    {
        // The table lives in its own block so that it is closed and released before the commit or
        // abandon below handles its file.
        auto table = xbase::DbfTable::open(temp, {false, false});
        run.progress.setText("Writing header data...");
        SelectionWalk walk(run);
        complete = walk.run([&](ReleveView &r) {
            if (aInfo.e4SkipEmpty && species::NR_OF_SPEC(r.key) == 0) return;
            table->appendBlank();
            // Columns are addressed by position, relying on the table having been made from these
            // same entries in this order.
            for (size_t i = 0; i < chosen.size(); ++i) {
                const std::string name = xbase::Upper(entryName(chosen[i]));
                if (name == "REMARKS") {
                    table->put(int(i), xbase::Value::character(platform::OemToAnsi(r.remarks())));
                } else if (isKmHok(name)) {
                    table->put(int(i), xbase::Value::number(r.field(name, 'N').num() * 1000, 10, 3));
                } else {
                    const xbase::Value v =
                        r.field(name, entryType(chosen[i]), entryWidth(chosen[i]), entryDecimals(chosen[i]));
                    // The appended record is already blank, so blank text needs no write.
                    if (v.type() == xbase::Type::Character && xbase::RTrim(v.str()).empty()) continue;
                    table->put(int(i), v);
                }
            }
        });
        table->close();
    }
    if (!complete) {
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

// Form 5: the chosen fields of every relevé collected, their values defined as variables,
// then the header-variable Cornell file.
bool headerVariables(ExportRun &run, HeaderInfo &aInfo, std::vector<core::DictRow> chosen,
                     const DefineVariables &define)
{
    // fields, values, chosen and each record's values share one index, so an entry must keep its
    // position in all of them.
    std::vector<VariableField> fields;
    for (auto &e : chosen) {
        if (xbase::Upper(entryName(e)) == "REMARKS") e[core::kDicLen] = xbase::Value::number(2000);
        fields.push_back({entryType(e), entryWidth(e), entryDecimals(e)});
    }
    std::vector<HeaderRecord> records;
    std::vector<std::vector<std::string>> values(chosen.size());
    run.progress.setText("Collecting header data...");
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        if (aInfo.e4SkipEmpty && species::NR_OF_SPEC(r.key) == 0) return;
        HeaderRecord record{r.nr, {}};
        for (size_t i = 0; i < chosen.size(); ++i) {
            const std::string name = xbase::Upper(entryName(chosen[i]));
            xbase::Value v = name == "REMARKS"
                                 ? xbase::Value::character(r.remarks())
                                 : r.field(name, fields[i].type, fields[i].width, fields[i].decimals);
            const std::string text = variableText(v, fields[i]);
            // Keeps each distinct text once, in order of first appearance: "3", "1", "3" gives
            // "3", "1". Values are compared in their variableText form, so two values that print
            // alike share one variable.
            if (std::find(values[i].begin(), values[i].end(), text) == values[i].end())
                values[i].push_back(text);
            record.values.push_back(std::move(v));
        }
        records.push_back(std::move(record));
    });
    // Without a define function, or when it returns nothing, the export ends before any output is
    // requested.
    if (!complete || !define) return false;
    const auto defs = define(values, chosen);
    if (!defs) return false;
    return CORNELL(run, aInfo.e1Folder + xbase::RTrim(aInfo.e2File), fields, records, *defs);
}

} // namespace

bool EXP_HEADER(ExportRun &run, HeaderInfo &aInfo, std::vector<core::DictRow> &aFields,
                std::vector<int> aChosen, bool, bool lJuice, const DefineVariables &define)
{
    // The form and the normalised folder are written back into aInfo, so the caller sees them
    // after the call. aChosen is a copy and can be changed freely.
    if (lJuice) aInfo.e5Form = 2;
    if (aInfo.e5Form < 1 || aInfo.e5Form > 5) return false;
    // This mode needs field 1 in front: {3, 5} becomes {1, 3, 5}. The structure file then labels
    // that column "Releve number".
    if (lJuice && (aChosen.empty() || aChosen.front() != 1)) aChosen.insert(aChosen.begin(), 1);
    aInfo.e1Folder = core::PROPERDIR(aInfo.e1Folder);
    std::vector<core::DictRow> chosen;
    for (int n : aChosen)
        if (n >= 1 && size_t(n) <= aFields.size()) chosen.push_back(aFields[size_t(n - 1)]);
    std::vector<int> widths;
    for (const auto &e : chosen)
        widths.push_back(columnWidth(e));

    // The table and variable forms work from the entries themselves and need neither widths nor
    // delimiter.
    if (aInfo.e5Form == 4) return headerTable(run, aInfo, chosen);
    if (aInfo.e5Form == 5) return headerVariables(run, aInfo, chosen, define);
    // The spreadsheet takes the delimited text with a tab and "."; the settings stay as they are.
    const bool sheet = aInfo.e5Form == 1;
    const bool delimited = aInfo.e5Form != 2;
    const core::GLOBAL *global = core::OGLOBAL();
    // An empty or absent setting falls back to ",", and the decimal sign below to ".".
    const std::string delimiter = sheet                                   ? "\t"
                                  : global && !global->cDelimiter.empty() ? global->cDelimiter
                                                                          : ",";
    const std::string decimal = sheet ? "." : global && !global->cDecimal.empty() ? global->cDecimal : ".";
    xbase::WorkArea *sel = core::workspace().find("sel");
    // The running number is bounded by the selection: one digit wider past 99,999.
    const int numberWidth = CornellFormat::widthFor(sel ? long(sel->keyCount()) : 0);

    if (sheet) return headerSheet(run, aInfo, chosen, widths, delimiter);
    TextOut *data = run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e2File));
    // The second output is requested after the first has succeeded; if either fails, both are
    // abandoned.
    TextOut *structure = data ? run.outputs.text(aInfo.e1Folder + xbase::RTrim(aInfo.e3StructFile)) : nullptr;
    if (!data || !structure) {
        run.outputs.abandon();
        return false;
    }
    structure->line(xbase::Str(1, 4) + "  Table number");
    // Columns count from 1 and the running number comes first: with a number width of 5 the first
    // field starts at 6, and a field 10 wide puts the next one at 16.
    long start = numberWidth + 1;
    for (size_t i = 0; i < chosen.size(); ++i) {
        const std::string label =
            lJuice && i == 0
                ? "Releve number"
                : xbase::RTrim(chosen[i].size() > core::kDicDesc ? chosen[i][core::kDicDesc].str() : "");
        structure->line(xbase::Str(double(start), 4) + "  " + label);
        start += widths[i];
    }

    run.progress.setText("Writing header data...");
    long seq = 0;
    SelectionWalk walk(run);
    const bool complete = walk.run([&](ReleveView &r) {
        if (aInfo.e4SkipEmpty && species::NR_OF_SPEC(r.key) == 0) return;
        ++seq;
        data->line(
            recordLine(r, seq, numberWidth, chosen, widths, delimited ? &delimiter : nullptr, decimal));
    });
    if (!complete) {
        // Drops the structure file along with the data, so the two are published together or not
        // at all.
        run.outputs.abandon();
        return false;
    }
    return run.commitOutputs();
}

} // namespace exporting
