// Code pages: the OEM text of the tables (a setting, default 850), the ANSI text of
// exports and display, and Unicode for the GUI. The ANSI code page follows the OEM one as
// Windows pairs them (437/850 -> 1252, 737 -> 1253, 852 -> 1250, 855/866 -> 1251, 857 ->
// 1254, ...), so ANSI bytes are always written in the page their label names. The byte
// tables are built once through iconv, so a conversion is a table look-up per byte.
//
// ANSI bytes without a character (0x81, 0x8D, 0x8F, 0x90 and 0x9D in Windows-1252) stand,
// as Windows has them, for the C1 controls U+0080 ... U+009F, and outside that range for
// the private-use characters U+F700 + byte, so every ANSI byte decodes.
//
// Bytes with no counterpart. Both code pages hold 256 distinct characters, so the OEM bytes
// whose character ANSI lacks are exactly as many as the ANSI bytes whose character OEM
// lacks (31 each for 850/1252: the box-drawing and block characters, dotless i and double
// low line of 850; the typographic characters of 0x80-0x9F and the five C1 bytes of
// 1252). OemToAnsi pairs them in ascending byte order (850 0xB0 <-> 1252 0x80, 0xB1 <->
// 0x81, ... 0xFE <-> 0x9F), and AnsiToOem is its exact inverse. So the two functions never
// lose a byte: text read from a table, shown, and saved back is unchanged, whatever it
// holds. The price is that such a byte shows up as a different character on the other
// side; callers that must not let that happen use the checked forms, which report the
// first byte without a counterpart instead.
#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform
{

// Sets the OEM code page (done once at start-up from the settings, before any
// conversion). Throws xbase::Error(Argument) for a code page iconv does not know or that
// is not a single-byte code page.
void setOemCodePage(int codePage);
int oemCodePage();
// The ANSI code page of the current OEM one, and the pairing itself.
int ansiCodePage();
int ansiCodePageOf(int oemPage);

// The design's conversions, byte for byte through the paired tables described above.
std::string OemToAnsi(std::string_view oem);
std::string AnsiToOem(std::string_view ansi);

// A conversion that refuses what the target cannot hold.
struct Converted {
    std::string text; // the converted text; complete only when ok
    bool ok = true;
    size_t badOffset = 0; // when !ok: offset in the input of the first byte without counterpart
};
Converted oemToAnsiChecked(std::string_view oem);
Converted ansiToOemChecked(std::string_view ansi);

// GUI helpers. Decoding always succeeds. Encoding refuses a character the code page cannot
// hold, reporting it, and never substitutes one. Text bound for a table goes through
// utf8ToOem, so the user cannot type a character the table cannot store.
struct Encoded {
    std::string bytes; // complete only when ok
    bool ok = true;
    qsizetype badIndex = -1; // when !ok: index in the QString of the refused character
    QString refused;         // when !ok: that character, for the message
};
QString ansiToUtf8(std::string_view ansi);
Encoded utf8ToAnsi(const QString &text);
QString oemToUtf8(std::string_view oem);
Encoded utf8ToOem(const QString &text);

} // namespace platform
