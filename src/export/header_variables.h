// The Cornell condensed header-variable file: chosen header fields take the place of species.
// A numerical field gives one variable with its value; a nominal field gives one variable per
// class label, present (1) where the relevé's value falls in that class.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace exporting
{

class ExportRun;

struct VariableDef {
    enum class Kind { None, Numerical, Nominal };
    Kind kind = Kind::None;
    // Numerical: its label (up to 8 capitals), and the missing value when distinguished
    // (numbers compare as numbers, a text field's missing value is the empty text).
    std::string label;
    bool missing = false;
    double missingValue = 0;
    // Nominal: the distinct values as text and a label (8 characters) per value.
    std::vector<std::string> values;
    std::vector<std::string> labels;
};

// One collected relevé: its number and the value of each chosen field.
struct HeaderRecord {
    long releveNr = 0;
    std::vector<xbase::Value> values;
};
// A chosen field's shape in the working table.
struct VariableField {
    char type = 'C';
    int width = 0;
    int decimals = 0;
};

// Every empty label takes the nearest non-empty label above it.
void FILL(std::vector<std::string> &labels);
// The label list in field order; a nominal label equal to the nominal label looked at just
// before it is skipped. Nothing (after the alert "Label '...' exists more than once") when a
// label occurs twice otherwise.
std::optional<std::vector<std::string>> NODOUBLE(const std::vector<VariableDef> &aDefs);
// The text form of a value by which nominal classes are found.
std::string variableText(const xbase::Value &value, const VariableField &field);

// Writes the file at `path` from the collected records and the definitions. False when a
// label occurs twice or the file could not be written.
bool CORNELL(ExportRun &run, const std::string &path, const std::vector<VariableField> &fields,
             const std::vector<HeaderRecord> &records, const std::vector<VariableDef> &defs);

} // namespace exporting
