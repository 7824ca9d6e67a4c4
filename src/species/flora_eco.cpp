// The settings rows of the ecological database: defaults, merge, fit check, tags and the
// cell rules of the configuration browse.
#include "species/flora_eco.h"

#include "core/names.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"

#include <algorithm>

namespace species
{

namespace
{

// Holds the rules for the ecological settings, which are kept as an array of nine-element rows.
// Functions read a row through ecoRow, which turns missing or mistyped elements into empty values,
// change the EcoRow, and write a whole new row back with ecoRowValue. Settings rows and table
// fields are matched by place and by sameName, which ignores ASCII case and surrounding blanks.
// ecoKeyField picks the field whose name ecoTags then builds into an index expression. The edit
// functions change the caller's array in place and save nothing themselves.
std::string textOf(const xbase::Array &row, size_t i)
{
    return i < row.size() && row[i].isString() ? row[i].str() : std::string();
}

int numberOf(const xbase::Array &row, size_t i)
{
    if (i >= row.size() || !row[i].isNumber()) return 0;
    const double n = row[i].num();
    // The range is tested before the cast, since converting a double that an int cannot hold is
    // undefined. NaN fails both comparisons and gives 0; a fraction is cut off, so 5.9 gives 5.
    return n > -1e9 && n < 1e9 ? static_cast<int>(n) : 0;
}

bool flagOf(const xbase::Array &row, size_t i)
{
    return i < row.size() && row[i].isLogical() && row[i].logical();
}

bool sameName(std::string_view a, std::string_view b)
{
    return platform::asciiUpper(platform::trimBlanks(a)) == platform::asciiUpper(platform::trimBlanks(b));
}

// A name that may stand in expression text: letters, digits and "_", not starting with a digit.
bool plainName(std::string_view name)
{
    // Empty names need their own test: all_of is true for an empty range, and front() must not be
    // called on an empty view.
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

EcoRow rowAt(const xbase::Array &rows, size_t row)
{
    return row < rows.size() ? ecoRow(rows[row]) : EcoRow{};
}

} // namespace

EcoRow ecoRow(const xbase::Value &value)
{
    // A value that is not an array is read through this empty one, so each lookup below fails its
    // bounds test and yields the empty value.
    static const xbase::Array none;
    const xbase::Array &row = value.isArray() ? value.arr() : none;
    EcoRow r;
    r.name = textOf(row, 0);
    r.type = textOf(row, 1);
    r.width = numberOf(row, 2);
    r.decimals = numberOf(row, 3);
    r.position = numberOf(row, 4);
    r.longAlias = textOf(row, 5);
    r.shortAlias = textOf(row, 6);
    r.key = flagOf(row, 7);
    r.calculate = flagOf(row, 8);
    return r;
}

xbase::Value ecoRowValue(const EcoRow &r)
{
    using xbase::Value;
    // The order must mirror the indexes 0 to 8 that ecoRow reads, or a row would change meaning on
    // its next round trip.
    return Value::array({Value::character(r.name), Value::character(r.type), Value::number(r.width),
                         Value::number(r.decimals), Value::number(r.position), Value::character(r.longAlias),
                         Value::character(r.shortAlias), Value::logical(r.key), Value::logical(r.calculate)});
}

EcoRow defaultEcoRow(const xbase::FieldDef &field, int position)
{
    EcoRow r;
    r.name = field.name;
    r.type = std::string(1, field.type);
    r.width = field.width;
    r.decimals = field.decimals;
    r.position = position;
    r.longAlias = xbase::PadR(core::STRCAPFIRST(field.name), kEcoLongAlias);
    r.shortAlias = std::string(kEcoShortAlias, ' ');
    return r;
}

xbase::DbStruct tableStructure(const xbase::DbfTable &table)
{
    xbase::DbStruct structure;
    for (int i = 0; i < table.fieldCount(); ++i) {
        const xbase::FieldInfo &f = table.field(i);
        structure.push_back({f.name, f.type, f.width, f.decimals});
    }
    return structure;
}

xbase::Array mergeEcoSettings(const xbase::Value &saved, const xbase::DbStruct &table)
{
    xbase::Array rows;
    if (saved.isArray()) rows = saved.arr(); // a copy: the saved value stays as it was
    // Inserting pushes the later rows down, so they can still match their own fields. With saved
    // rows A, C and table fields A, B, C, step 1 finds C instead of B and inserts a default B;
    // step 2 then finds C with its saved aliases intact.
    for (size_t i = 0; i < table.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        if (i >= rows.size())
            rows.push_back(ecoRowValue(defaultEcoRow(table[i], position)));
        else if (!sameName(ecoRow(rows[i]).name, table[i].name))
            rows.insert(rows.begin() + static_cast<long>(i), ecoRowValue(defaultEcoRow(table[i], position)));
    }
    // The loop leaves at least one row per field, so this only cuts surplus rows and never adds
    // empty ones.
    rows.resize(table.size());
    return rows;
}

// The two size tests together demand equal counts, so a true result means one row per field in the
// same order. Two empty arrays fit.
bool ecoSettingsFit(const xbase::Array &rows, const xbase::DbStruct &table)
{
    if (table.size() < rows.size()) return false;
    for (size_t i = 0; i < table.size(); ++i)
        if (i >= rows.size() || !sameName(ecoRow(rows[i]).name, table[i].name)) return false;
    return true;
}

std::optional<std::string> ecoKeyField(const xbase::Array &rows, const xbase::DbStruct &table)
{
    for (const xbase::Value &value : rows) {
        const EcoRow row = ecoRow(value);
        if (!row.key) continue;
        // Only a field of the table becomes part of the key expression, under its own name.
        for (const xbase::FieldDef &field : table)
            if (sameName(field.name, row.name) && plainName(field.name)) return field.name;
        // The first row flagged as key decides. If its name is unusable the search ends here, and
        // later flagged rows are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<core::IndexDefinition> ecoTags(const std::optional<std::string> &keyField)
{
    std::vector<core::IndexDefinition> tags;
    core::IndexDefinition number;
    number.tag = "species_nr";
    number.key = "str(species_nr, 5, 0)";
    tags.push_back(number);
    if (keyField) {
        core::IndexDefinition key;
        key.tag = "key";
        // Going through text lets the key field be character or numeric: "42" and 42 both become
        // 42 behind three blanks, the five-character form that the species_nr tag also uses.
        key.key = "Str(Val(Alltrim(cValToChar(" + *keyField + "))), 5)";
        tags.push_back(key);
    }
    return tags;
}

bool ValidEcoColumn(const xbase::DbStruct &structure, const std::string &name, int width)
{
    if (!core::CHKFIELD(name)) return false;
    if (width <= 0 || width > kEcoColumnWidth) {
        core::prompt().alert("Width must be > 0 and < 21 ");
        return false;
    }
    for (const xbase::FieldDef &field : structure)
        if (sameName(field.name, name)) {
            core::prompt().alert("Field name already in use");
            return false;
        }
    return true;
}

std::string ecoCellText(const xbase::Array &rows, size_t row, EcoConfigColumn column)
{
    // A row past the end reads as a blank EcoRow, so its alias cells are empty and its flag cells
    // show "No", while Number still gives row + 1.
    const EcoRow r = rowAt(rows, row);
    switch (column) {
    case EcoConfigColumn::Number:
        return std::to_string(row + 1);
    case EcoConfigColumn::FieldName:
        return r.name;
    case EcoConfigColumn::LongAlias:
        return r.longAlias;
    case EcoConfigColumn::ShortAlias:
        return r.shortAlias;
    case EcoConfigColumn::Key:
        return r.key ? "Yes" : "No";
    case EcoConfigColumn::Calculate:
        return r.calculate ? "Yes" : "No";
    }
    return {};
}

bool toggleEcoKey(xbase::Array &rows, size_t row)
{
    if (row >= rows.size()) return false;
    EcoRow r = ecoRow(rows[row]);
    // Only switching the flag on needs the search for another key row; switching it off is always
    // allowed.
    if (!r.key)
        for (size_t i = 0; i < rows.size(); ++i)
            if (i != row && ecoRow(rows[i]).key) {
                core::prompt().alert("You have already defined a key field");
                return false;
            }
    r.key = !r.key;
    rows[row] = ecoRowValue(r);
    return true;
}

bool toggleEcoCalculate(xbase::Array &rows, size_t row)
{
    if (row >= rows.size()) return false;
    EcoRow r = ecoRow(rows[row]);
    if (r.key) {
        core::prompt().alert("This fields is already used as key field");
        return false;
    }
    r.calculate = !r.calculate;
    rows[row] = ecoRowValue(r);
    return true;
}

void setEcoAlias(xbase::Array &rows, size_t row, EcoConfigColumn column, const std::string &text)
{
    if (row >= rows.size()) return;
    EcoRow r = ecoRow(rows[row]);
    if (column == EcoConfigColumn::LongAlias)
        r.longAlias = xbase::PadR(text, kEcoLongAlias);
    else if (column == EcoConfigColumn::ShortAlias)
        r.shortAlias = text.substr(0, kEcoShortAlias);
    else
        return;
    // Reached for the two alias columns only. The short alias is cut but not padded, so "ab" stays
    // two characters long.
    rows[row] = ecoRowValue(r);
}

void renumberEcoRows(xbase::Array &rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        EcoRow r = ecoRow(rows[i]);
        r.position = static_cast<int>(i) + 1;
        rows[i] = ecoRowValue(r);
    }
}

} // namespace species
