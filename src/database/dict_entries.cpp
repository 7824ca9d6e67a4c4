// EXTENDHABDEF and EXTENDABUDEF: dictionary entries made from a table field's structure.
#include "database/dict_entries.h"

#include "core/names.h"

#include <algorithm>

namespace database
{

namespace
{

// Turns the structure of a table field into a dictionary row. Both makers share one row builder
// and differ in the file number, in the text width passed to the picture and in the extra element
// a header row carries. Once installed, they are called by the core rather than from here.
constexpr int kHeaderFile = 2;
constexpr int kSpeciesFile = 3;

core::DictRow entry(int fileNr, const xbase::FieldDef &field, int wideText)
{
    using xbase::Value;
    const std::string label = core::STRCAPFIRST(field.name);
    // The elements are positional, so their order and number must stay as they are.
    return {Value::number(fileNr),
            Value::character(field.name),
            Value::character(std::string(1, field.type)),
            Value::number(field.width),
            Value::number(field.decimals),
            Value::character(extendedPicture(field, wideText)),
            Value::character(""),
            Value::character(""),
            Value::character(""),
            Value::character(""),
            Value::character(""),
            Value::character(label),
            Value::character(label),
            Value::number(field.type == 'C' ? 2 : 3),
            Value::number(0)};
}

} // namespace

std::string extendedPicture(const xbase::FieldDef &field, int wideText)
{
    if (field.type == 'N') {
        // A negative width is raised to 0, since the cast to size_t would otherwise ask for a huge
        // string.
        std::string picture = "@Z " + std::string(size_t(std::max(field.width, 0)), '9');
        // The nine at position 3 + width - decimals (from 1) becomes the point.
        const int point = 3 + field.width - field.decimals;
        // Width 5 with 2 decimals: point is 6, so index 5 of "@Z 99999" changes and gives "@Z
        // 99.99". The test on 3 keeps the "@Z " prefix intact when decimals reach the width.
        if (field.decimals > 0 && point > 3) picture[size_t(point - 1)] = '.';
        return picture;
    }
    // Width 37 still gets 37 X's; width 38 gives "@S56" in a header row and "@S37" in a species
    // row.
    if (field.width > 37) return "@S" + std::to_string(wideText);
    return "@ " + std::string(size_t(std::max(field.width, 0)), 'X');
}

core::DictRow EXTENDHABDEF(const xbase::FieldDef &field)
{
    core::DictRow row = entry(kHeaderFile, field, 56);
    // The sixteenth element, which species rows do not have.
    row.push_back(xbase::Value::logical(false));
    return row;
}

core::DictRow EXTENDABUDEF(const xbase::FieldDef &field)
{
    return entry(kSpeciesFile, field, 37);
}

void installDictEntryMakers()
{
    core::installFieldEntryMakers({EXTENDHABDEF, EXTENDABUDEF});
}

} // namespace database
