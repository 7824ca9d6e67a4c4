// The settings of a species list's ecological database (ecodbase.set, FLORA::aEco): the
// nine-element rows, their defaults, the merge with the table's structure, the check that
// they still fit the table, the tags of ecodbase.cdx, and the cell rules of the
// configuration dialog. FLORA's ecological-database methods are built on these.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/dbfaccess.h"
#include "xbase/dbf_table.h"
#include "xbase/value.h"

namespace species
{

inline constexpr const char *kEcoAlias = "__eco";
inline constexpr int kEcoLongAlias = 25;  // the long alias is kept padded to this width
inline constexpr int kEcoShortAlias = 4;  // the short alias holds at most this many characters
inline constexpr int kEcoColumnWidth = 20; // the widest column the editor adds

// One row of aEco: one field of the table.
struct EcoRow {
    std::string name;       // 1 field name
    std::string type;       // 2 type letter
    int width = 0;          // 3
    int decimals = 0;       // 4
    int position = 0;       // 5 position of the field in the table
    std::string longAlias;  // 6 the name shown for the column, padded to 25
    std::string shortAlias; // 7 at most 4 characters (column headings, derived names)
    bool key = false;       // 8 this field holds the species number
    bool calculate = false; // 9 an indicator value to be averaged
};

// The row of an aEco element; elements of the wrong type or missing ones (a settings file
// written elsewhere) read as the empty value.
EcoRow ecoRow(const xbase::Value &row);
xbase::Value ecoRowValue(const EcoRow &row);
// The defaults of a field at a position (1-based): long alias the name with its first
// letter in capitals and the rest lower case, padded to 25; short alias 4 blanks.
EcoRow defaultEcoRow(const xbase::FieldDef &field, int position);

// The table's structure as a structure array.
xbase::DbStruct tableStructure(const xbase::DbfTable &table);

// The settings merged with the table's structure: without settings (not an array) every
// field gets the defaults; otherwise the fields are walked by position, a field beyond the
// settings is appended with defaults, a field whose name differs from the row at its
// position is inserted there with defaults, and the rows are cut to the number of fields.
xbase::Array mergeEcoSettings(const xbase::Value &saved, const xbase::DbStruct &table);

// True when the settings still describe the table: the table has at least as many fields
// as rows, and every field has a row of the same name at its position.
bool ecoSettingsFit(const xbase::Array &rows, const xbase::DbStruct &table);

// The name of the first key row; nullopt when no row is the key or the name is not a
// field name of the table.
std::optional<std::string> ecoKeyField(const xbase::Array &rows, const xbase::DbStruct &table);

// The tags of ecodbase.cdx: "species_nr", then "key" on the key field when there is one.
std::vector<core::IndexDefinition> ecoTags(const std::optional<std::string> &keyField);

// The check of a column to add: the field-name rule, a width above 0 and below 21, and a
// name no field has. False after the message.
bool ValidEcoColumn(const xbase::DbStruct &structure, const std::string &name, int width);

// The columns of the configuration browse.
enum class EcoConfigColumn { Number, FieldName, LongAlias, ShortAlias, Key, Calculate };
// The text a cell of the configuration browse shows (0-based row).
std::string ecoCellText(const xbase::Array &rows, size_t row, EcoConfigColumn column);
// Toggles the key flag of a row, refused with "You have already defined a key field" when
// another row is the key. True when the row changed.
bool toggleEcoKey(xbase::Array &rows, size_t row);
// Toggles the calculate flag, refused with "This fields is already used as key field" for
// the key row. True when the row changed.
bool toggleEcoCalculate(xbase::Array &rows, size_t row);
// Stores an edited alias: the long one padded (and cut) to 25, the short one cut to 4.
void setEcoAlias(xbase::Array &rows, size_t row, EcoConfigColumn column, const std::string &text);
// Element 5 of every row becomes its place (1-based).
void renumberEcoRows(xbase::Array &rows);

} // namespace species
