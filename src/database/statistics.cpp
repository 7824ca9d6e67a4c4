// _STATISTICS, FLDINFO's numbers and EXPORT_STATISTICS.
#include "database/statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/dbfaccess.h"
#include "core/dictionary.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/office.h"
#include "database/dbfolder.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

namespace database
{

namespace
{

// Distinct species numbers of a relevé (layers merged), through the species table's tag on
// the relevé number.
long speciesCount(xbase::WorkArea &abu, long releve)
{
    std::set<long> species;
    const int releveField = abu.fieldIndex("RELEVE_NR"), speciesField = abu.fieldIndex("SPECIES_NR");
    // The tag is searched by text: the number right-justified in six characters, so relevé 42 is
    // sought as "    42". No order is set here, so the area's current one must be keyed that way.
    // A relevé without species rows gives 0.
    if (!abu.seek(xbase::Value::character(xbase::Str(double(releve), 6)))) return 0;
    // Rows of one relevé stand together in the tag's order, so the walk stops at the first other
    // number. Rows with species 12, 12 and 30 count as 2, as the set drops the repeat. The area is
    // left where the walk ended.
    for (; !abu.eof() && long(abu.fieldValue(releveField).num()) == releve; abu.skip())
        species.insert(long(abu.fieldValue(speciesField).num()));
    return long(species.size());
}

double numberOf(const xbase::Value &value)
{
    // A value that is not a number becomes 0 and still counts: it raises the number of values and
    // can become the minimum.
    return value.isNumber() ? value.num() : 0;
}

std::string plain(double value, int decimals)
{
    return xbase::AllTrim(xbase::Str(value, 20, decimals));
}

// The order must match kHeadings, since both exports pair cells and headings by position.
std::vector<std::string> cells(const StatisticsRow &row)
{
    return {row.name,          plain(double(row.number), 0), plain(row.minimum, 2),  plain(row.maximum, 2),
            plain(row.sum, 2), plain(row.average, 2),        plain(row.deviation, 2)};
}

// Null until installStatisticsWindow is called, and STATISTICS does nothing while it is. The
// window is not owned here.
StatisticsWindow *&installedWindow()
{
    static StatisticsWindow *window = nullptr;
    return window;
}

const std::vector<std::string> kHeadings = {"Name", "Number",  "Minimum",      "Maximum",
                                            "Sum",  "Average", "Std_deviation"};

} // namespace

void StatisticsRow::add(double value)
{
    // The first value replaces the initial minimum and maximum, which would otherwise take part in
    // the comparison.
    minimum = number == 0 ? value : std::min(minimum, value);
    maximum = number == 0 ? value : std::max(maximum, value);
    ++number;
    sum += value;
    // Average and spread (the sum of squared deviations) are updated per value, so no values need
    // keeping. For 2, 4, 9 the average goes 2, 3, 5 and the spread 0, 2, 26, giving a deviation of
    // sqrt(26 / 2), about 3.61. The order matters: delta uses the average before this value, the
    // spread line also the one after it.
    const double delta = value - average;
    average += delta / double(number);
    spread += delta * (value - average);
    // Divides by one less than the number, so a single value has deviation 0. The max keeps a
    // rounding error below zero from turning the root into NaN.
    deviation = number > 1 ? std::sqrt(std::max(0.0, spread / double(number - 1))) : 0;
}

// Gives nothing only when cancelled. Without the header table the list is empty; without a group
// it holds one row, even if the table has no records. An empty request.field asks for the number
// of species per relevé instead of a field's values.
std::optional<std::vector<StatisticsRow>> _STATISTICS(const StatisticsRequest &request, core::Progress &meter)
{
    xbase::Workspace &ws = core::workspace();
    xbase::WorkArea *hab = ws.find(kHabAlias);
    if (!hab) return std::vector<StatisticsRow>{};
    xbase::WorkArea *abu = request.field.empty() ? ws.find(kAbuAlias) : nullptr;
    const int field = request.field.empty() ? -1 : hab->fieldIndex(request.field);
    const int group = request.group.empty() ? -1 : hab->fieldIndex(request.group);
    const int releveField = hab->fieldIndex("RELEVE_NR");
    // Grouped rows by their key's value, compared as the engine compares values.
    struct ValueLess {
        bool operator()(const xbase::Value &a, const xbase::Value &b) const
        {
            return xbase::compareValues(a, b, true, "statistics") < 0;
        }
    };
    std::map<xbase::Value, StatisticsRow, ValueLess> grouped;
    StatisticsRow single;
    single.name = request.field.empty() ? "Number of species" : request.field;
    // The loop moves the header table's record pointer, so the position is kept and restored
    // below, also after a cancel, which merely breaks out of the loop.
    const uint32_t back = hab->recNo();
    bool cancelled = false;
    core::MYHANDLER([&] {
        meter.setTotal(hab->recCount());
        long long seen = 0;
        for (hab->goTop(); !hab->eof(); hab->skip()) {
            // The meter is updated and asked for a cancel once per 256 records; a table of 600 is
            // checked at 256 and 512.
            if (++seen % 256 == 0) {
                meter.set(seen);
                if (meter.cancelled()) {
                    cancelled = true;
                    break;
                }
            }
            const double value = field >= 0 ? numberOf(hab->fieldValue(field))
                                 : abu ? double(speciesCount(*abu, long(hab->fieldValue(releveField).num())))
                                       : 0;
            if (group < 0) {
                single.add(value);
                continue;
            }
            xbase::Value key = hab->fieldValue(group);
            // Only character keys are shortened: with 2 characters, "Fagus" and "Fabaceae" fall
            // into the same group "Fa".
            if (request.characters > 0 && key.type() == xbase::Type::Character)
                key = xbase::Value::character(xbase::Left(key.str(), request.characters));
            // The first value of a key creates its row; the name is filled in after the loop, from
            // the key.
            grouped[key].add(value);
        }
        hab->goTo(back);
    });
    if (cancelled) return std::nullopt;
    if (group < 0) return std::vector<StatisticsRow>{single};
    std::vector<StatisticsRow> rows;
    // The map iterates in key order, so the rows come out sorted by the group's value and not by
    // its text.
    for (auto &[key, row] : grouped) {
        row.name = xbase::AllTrim(xbase::cValToChar(key));
        rows.push_back(row);
    }
    return rows;
}

std::string statisticsText(const std::vector<StatisticsRow> &rows)
{
    std::vector<size_t> widths;
    for (const std::string &heading : kHeadings)
        widths.push_back(heading.size());
    std::vector<std::vector<std::string>> lines;
    for (const StatisticsRow &row : rows) {
        lines.push_back(cells(row));
        for (size_t c = 0; c < widths.size(); ++c)
            widths[c] = std::max(widths[c], lines.back()[c].size());
    }
    size_t total = 0;
    // Each width grows by one, which leaves a blank between columns; total becomes the length of
    // the dashed line.
    for (size_t &width : widths)
        total += ++width;
    std::string out;
    for (size_t c = 0; c < kHeadings.size(); ++c)
        out += c == 0 ? xbase::PadR(kHeadings[c], int64_t(widths[c]))
                      : xbase::PadL(kHeadings[c], int64_t(widths[c]));
    out += "\r\n" + std::string(total, '-') + "\r\n";
    for (const auto &line : lines) {
        for (size_t c = 0; c < line.size(); ++c)
            out += xbase::PadL(line[c], int64_t(widths[c]));
        out += "\r\n";
    }
    return out;
}

void installStatisticsWindow(StatisticsWindow *window)
{
    installedWindow() = window;
}

std::vector<StatisticsForm::Field> headerFieldChoices()
{
    std::vector<StatisticsForm::Field> fields;
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    if (!global || !hab) return fields;
    const xbase::DbfTable &table = hab->table();
    // Field 0 is left out of the choices. A field beyond the end of the dictionary array gets its
    // own name, recapitalised, as label.
    for (int i = 1; i < table.fieldCount(); ++i) {
        const xbase::FieldInfo &f = table.field(i);
        const std::string label =
            size_t(i) < global->aDictHab.size()
                ? xbase::AllTrim(core::dictText(global->aDictHab[size_t(i)], core::kDicDesc))
                : core::STRCAPFIRST(platform::asciiLower(f.name));
        fields.push_back({label.empty() ? f.name : label, f.name, f.type == 'C'});
    }
    return fields;
}

void STATISTICS()
{
    core::GLOBAL *global = core::OGLOBAL();
    xbase::WorkArea *hab = core::workspace().find(kHabAlias);
    // Needs exactly one selected database, its open header table and an installed window;
    // otherwise it returns without a message.
    if (!global || global->aDbfSels.size() != 1 || !hab || !installedWindow()) return;
    StatisticsForm form;
    const xbase::DbfTable &table = hab->table();
    form.groups = headerFieldChoices();
    for (const StatisticsForm::Field &field : form.groups) {
        const char type = table.field(table.fieldIndex(field.name)).type;
        if (type == 'N' || type == 'F' || type == 'I' || type == 'B') form.items.push_back(field);
    }
    // The empty name is what _STATISTICS takes as a request for species counts.
    form.items.push_back({"Number of species", "", false});
    form.calculate = [](const StatisticsRequest &request, core::Progress &meter) {
        return _STATISTICS(request, meter);
    };
    form.exportRows = [global](const std::vector<StatisticsRow> &rows) {
        const std::string file = core::prompt().saveFile(
            "Save statistics as...", "Text files (*.txt) |*.txt|Excel file (*.xls) |*.xls|",
            global->cExportDir);
        // An empty name from the prompt means there is nothing to save to, so no export is made.
        if (!file.empty()) EXPORT_STATISTICS(rows, file);
    };
    // Figures show two decimals while the dialog is open.
    const int decimals = xbase::decimalsSetting();
    xbase::setDecimalsSetting(2);
    installedWindow()->show(form);
    xbase::setDecimalsSetting(decimals);
}

bool EXPORT_STATISTICS(const std::vector<StatisticsRow> &rows, const std::string &file)
{
    // The extension, in either case, picks the format: tab-separated cells for .xls, and aligned
    // text for any other name.
    if (platform::asciiLower(file).ends_with(".xls")) {
        std::string text;
        for (size_t c = 0; c < kHeadings.size(); ++c)
            text += (c ? "\t" : "") + kHeadings[c];
        for (const StatisticsRow &row : rows) {
            // The line break goes before each row, so the text does not end with an empty line.
            text += "\r\n";
            const auto line = cells(row);
            for (size_t c = 0; c < line.size(); ++c)
                text += (c ? "\t" : "") + line[c];
        }
        return core::WRITE2EXCEL(file, text, false).has_value();
    }
    try {
        platform::replaceFile(file, statisticsText(rows));
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to create " + file);
        return false;
    }
    return true;
}

} // namespace database
