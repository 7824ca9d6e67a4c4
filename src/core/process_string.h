// The one escaping table of the system's XML exchange files, in both directions. Text values
// are written with "&" as "&amp;", ">" as "&gt;", "<" as "&lt;", the double quote as "&apos;"
// and the single quote as "&quot;". The two quote entities are the reverse of their standard
// XML meaning; files written by every earlier release carry that pairing, so the writers and
// readers keep it.
//
// The file's bytes are ANSI. A character the ANSI code page does not hold (an OEM
// box-drawing character, or an ANSI byte the code page leaves undefined, such as 0x81 in
// Windows-1252) is written as a decimal character reference ("&#9617;"), so every byte of the
// file is a character of the declared encoding and XML tools accept the file.
#pragma once

#include <string>
#include <string_view>

namespace core
{

// A stored text as an escaped value for the XML file: every CR LF pair becomes "; ", with
// `lOem` the text is converted from OEM to ANSI, then the characters above are replaced.
std::string PROCESSSTRINGEXPORT(std::string_view cText, bool lOem = true);

// A value read from an XML file back to stored text: with `lOem` the text is converted from
// ANSI to OEM first, every CR LF pair becomes "; ", then "&gt;", "&lt;", "&apos;", "&quot;",
// character references and "&amp;" are decoded in one pass, so a decoded character is never
// read again as part of an entity ("&amp;quot;" gives "&quot;"). A reference to a character
// the target code page cannot hold, or a malformed one, stays as it is written.
std::string PROCESSSTRINGIMPORT(std::string_view cText, bool lOem = true);

} // namespace core
