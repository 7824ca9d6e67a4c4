// The saved-array file: one value (usually an array nested to any depth) serialised in a
// compact typed binary form. pwdesk.set, cover.mem, ecodbase.set and the saved query
// criteria (.sel) are kept this way.
//
// Layout (no header, nothing after the value); counts and lengths are 16-bit signed
// little-endian, so at most 32,767 elements or bytes:
//   "A" count  element...      array, elements encoded the same way in order
//   "C" length bytes           character string, bytes as they are (no code-page change)
//   "M" length bytes           memo text; read back as a character string
//   "N" 8 bytes                IEEE 754 double, little-endian (every number)
//   "L" "1" | "0"              logical
//   "?"                        anything else (date, nil, code block): read back as nil
#pragma once

#include <string>

#include "xbase/value.h"

namespace core
{

// The deepest nesting of arrays written or read. Real settings nest a few levels; the
// limit keeps an array that contains itself, or a crafted file, from exhausting the stack.
inline constexpr int kSavedArrayMaxDepth = 32;

// Writes `value` to `fileName`: the file is written beside the target and renamed into
// place, so a failed write leaves the old file intact. False when a string or array is
// longer than 32,767, arrays nest deeper than kSavedArrayMaxDepth, or any write fails.
bool CDASAVE(const std::string &fileName, const xbase::Value &value);

// The value held in `fileName`; nil when the file cannot be opened or is corrupt (a
// negative count or length, nesting too deep). A truncated file yields what could be
// read, with nil for the missing parts.
xbase::Value CDARESTORE(const std::string &fileName);

// Writes one encoded value at the current position of the open file `handle`. False when
// the value cannot be encoded (as CDASAVE) or the write fails; nothing is written then
// unless the system failed part-way.
bool AXSAVE(int handle, const xbase::Value &value);

// Reads one value from the current position of `handle`, leaving the position just after
// it. Nil at the end of the file, on a read error or on corrupt bytes.
xbase::Value AXREST(int handle);

} // namespace core
