// What the validator sources share: reading and writing field values through the installed
// edit context, field look-up by number and name, and the messages that honour the silent
// flag. Internal to the validators.
#pragma once

#include <string>
#include <string_view>

#include "database/validators.h"
#include "xbase/value.h"

namespace database::validators
{

// The field's layout; a blank one for a number outside the fields.
const FieldLayout &field(EditContext &ctx, int n);
// The number of a field by name (without regard to case); 0 when there is none.
int fieldNumber(EditContext &ctx, std::string_view name);
// The label a message shows: the long label, else the name.
std::string label(EditContext &ctx, int n);

// The value of field n as the editor holds it: form mode its control (else its element of
// the values); control mode its element of the values (nil without them).
xbase::Value fieldValue(const EditContext &ctx, int n);
// The value under test: form mode fieldValue, control mode the control's.
xbase::Value testedValue(const EditContext &ctx, int n);
// True when the value under test differs from the value as loaded (form mode; always true
// without loaded values). Texts compare without trailing blanks.
bool changed(const EditContext &ctx, int n);

// Puts a value into field n: form mode its control and its element of the values; control
// mode its element of the values only. False when neither was there to receive it.
bool putField(EditContext &ctx, int n, const xbase::Value &value);
// Puts a value where the value under test came from: form mode as putField, control mode the
// control (and the element of the values when there are any).
void putTested(EditContext &ctx, int n, const xbase::Value &value);

// The number a value stands for (texts read with Val, others 0).
double numberOf(const xbase::Value &value);
// The text of a value (numbers as Str, nil "").
std::string textOf(const xbase::Value &value);
// A number as field n takes it: numeric fields a number of the field's shape, character
// fields the number's text with six decimals, left-aligned to the field's width.
xbase::Value numberFor(const FieldLayout &layout, double number);
// A number in its shortest form for messages.
std::string shortNumber(double number);

// Shows an alert unless `quiet`.
void tell(bool quiet, const std::string &text, const std::string &title = {});

} // namespace database::validators
