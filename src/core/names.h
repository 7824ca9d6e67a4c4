// Checks of names that become database, file or field names, and small text and value
// helpers used throughout the program. Refusals are shown through the prompt port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr.h"
#include "xbase/value.h"

namespace core
{

// A database (or species-list) name: not empty, none of . * / | \ [ ] % @ ^ + ( ) = nor the
// characters Windows refuses in names (: ? " < > and control characters), and not a
// device name Windows reserves (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9), so databases
// stay portable.
bool VALIDDBFNAME(std::string_view name, bool speciesList = false);
// A file name: not empty, none of * / | \ [ ] % @ ^ + ( ) = (a point is allowed).
bool VALIDFILENAME(std::string_view name);
// A field name: not empty, not starting with a digit, letters, digits and "_" only.
bool CHKFIELD(std::string_view name);
// What CHKFIELD tells of a name it refuses (message and title; the title "" for the default);
// nothing for a good name.
struct NameFault {
    std::string text;
    std::string title;
};
std::optional<NameFault> fieldNameFault(std::string_view name);

// First character upper case, the rest lower case (ASCII letters).
std::string STRCAPFIRST(std::string_view text);
// `value`, or `def` when no value was given (nil).
xbase::Value DEFAULTVALUE(const xbase::Value &value, const xbase::Value &def);
// True when the first character is a digit or ".".
bool ISNUMBER(std::string_view c);
// The pieces between delimiters; at least one (the text after the last delimiter).
std::vector<std::string> CDADELIMIT(std::string_view text, std::string_view delimiter = ";");
// Remarks on one line: every CR LF as " / ", runs of blanks as one blank.
std::string TRANSFORMREMARKS(std::string_view text);
// Lets a browse start editing with the typed key: when `value` is an empty (all blank)
// text and `key` is a character code (31 to 255), `value` becomes that character padded
// with blanks to its length and the result is 2; otherwise 1.
int PUSHCHAR(xbase::Value &value, int key);
// Position (1-based) of `value` in the ascending `list` between `low` and `high` by halving
// search, 0 when absent. Texts match by prefix (a longer element matches a shorter value),
// numbers and dates by equality. Positions outside the list are never read.
int BINSCAN(const xbase::Array &list, const xbase::Value &value, int low, int high);
// The callable block of "{|| " + text + "}": evaluates the expression against the record it
// is given, with field names resolved against `layout` (none: the text names no field).
// Throws xbase::Error(Expression) for text that does not compile.
xbase::BlockRef COMPILE(std::string_view text, const xbase::RecordSource *layout = nullptr);

} // namespace core
