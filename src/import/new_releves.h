// What every importer checks before its first write: that the relevé numbers it would
// create are valid, and that a field it would add is one the header table can take.
#pragma once

#include <optional>
#include <string>

#include "xbase/dbf_table.h"

namespace importing
{

inline constexpr long kHighestReleve = 999999;

// A whole number from 1 to 999,999.
bool newReleveNumberFits(double number);
// The refusal of a number that does not fit; nothing has been written by then.
std::string releveOutOfRange(double number);

// Why `field` cannot be added to a table of `structure` (name, width, decimals, the
// table's field and record limits); none when it can. The text follows "Field '<name>' ".
std::optional<std::string> newFieldFault(const xbase::FieldDef &field, const xbase::DbStruct &structure);

} // namespace importing
