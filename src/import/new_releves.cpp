// The checks before an importer's first write; see new_releves.h.
#include "import/new_releves.h"

#include <cmath>
#include <cstdio>

#include "core/names.h"
#include "xbase/dbf_format.h"

namespace importing
{

bool newReleveNumberFits(double number)
{
    // NaN fails the first comparison and so is refused; 1000000 fails the second and 12.5 the
    // last.
    return number >= 1 && number <= double(kHighestReleve) && number == std::floor(number);
}

std::string releveOutOfRange(double number)
{
    char text[64];
    // Fifteen digits show 1000000 in full, where a plain %g would print 1e+06.
    std::snprintf(text, sizeof text, "%.15g", number);
    return "Releve number " + std::string(text) + " is not a number from 1 to 999999; nothing has been imported";
}

std::optional<std::string> newFieldFault(const xbase::FieldDef &field, const xbase::DbStruct &structure)
{
    if (core::fieldNameFault(field.name)) return "is not a valid field name";
    if (field.type == 'C' && (field.width < 1 || field.width > 254)) return "has a width out of range (1-254)";
    if (field.type == 'N') {
        if (field.width < 1 || field.width > 20) return "has a width out of range (1-20)";
        // Room is kept for a digit and the point: width 5 takes up to 3 decimals (1.234), and 4
        // are refused.
        if (field.decimals < 0 || (field.decimals > 0 && field.decimals >= field.width - 1))
            return "has decimals out of range";
    }
    // Starts at 1 for the deletion mark that precedes the fields of every dbf record.
    long long length = 1;
    for (const xbase::FieldDef &f : structure)
        length += f.width;
    if (int(structure.size()) + 1 > xbase::dbf::kMaxFields || length + field.width >= xbase::dbf::kMaxRecordLen)
        return "does not fit into the header table";
    return std::nullopt;
}

} // namespace importing
