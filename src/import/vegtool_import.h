// Two importers no menu item offers, which put an outside program's results into header
// fields: VEGTOOL's result table (type 10) and the saline-marsh classification (type 7).
#pragma once

#include <string>
#include <vector>

#include "import/header_values.h"

namespace importing
{

// VEGTOOL's fields: {name, type, width, decimals} with their place in a line.
struct VegtoolField {
    xbase::FieldDef field;
    size_t start; // 1-based
    size_t length;
};
const std::vector<VegtoolField> &vegtoolFields();
// The lines of a ".tbv" file: the relevé in characters 1 to 6, the fields at their places.
std::vector<HeaderValues> readVegtool(const std::vector<std::string> &lines);
// The counting lines of the saline-marsh output: at least three words, the first two numbers
// above 0; word 2 the relevé, word 3 the OSTRAK97 code.
std::vector<HeaderValues> readOstrakMarsh(const std::vector<std::string> &lines);

void IMP_VEGTOOL();
void IMP_OSTRAKMARSH();

} // namespace importing
