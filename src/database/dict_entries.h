// Dictionary entries for the fields of an open header or species table that the dictionary
// does not define (extra fields added by the structure editor, by appending another database,
// by computed columns, or kept from a foreign layout). The forms, browses and exports then
// treat such a field like a dictionary field: labelled with its name, edited with a picture
// made from its width, without a popup list or a rule.
#pragma once

#include "core/dictionary.h"
#include "xbase/dbf_table.h"

namespace database
{

// EXTENDHABDEF: the 16-element entry of a header-table field.
core::DictRow EXTENDHABDEF(const xbase::FieldDef &field);
// EXTENDABUDEF: the 15-element entry of a species-table field.
core::DictRow EXTENDABUDEF(const xbase::FieldDef &field);
// The edit picture of a made entry: "@Z 99.99" for a number of width 5 with 2 decimals,
// "@ XXX" for text of width 3, "@S<wideText>" for text wider than 37.
std::string extendedPicture(const xbase::FieldDef &field, int wideText);

// Hands both makers to GLOBAL's DefComFlds (start-up calls it once).
void installDictEntryMakers();

} // namespace database
