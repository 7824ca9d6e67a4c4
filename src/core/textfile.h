// Handle-based text-file line reader for imports and result files, and the plain file
// handles of _FCREATE: both live in one handle table, so _FCLOSE closes either.
//
// Lines end with CR LF, LF or a lone CR; a last line without an ending is a line too.
// Lines are returned whole up to 16 MiB; a longer line (a file without line endings, say)
// is refused with a stop message naming the file and the line number, FERROR becomes 8 and
// the reader stands past the end, so a `while !FEOF` loop stops and its caller can tell the
// file was not read to its end. No function of the reader throws. The reader works on the
// file through a window, so files larger than memory are read line by line. The file is taken to keep
// its size while it is open; bytes that vanish meanwhile read as the end of the file.
//
// A handle the table does not hold (never opened, or closed already) is refused: the
// readers report the end of the file, the movers false, _FCLOSE false.
#pragma once

#include <string>
#include <string_view>

namespace core
{

// A new reader on the first line of `file`; -1 when the file cannot be opened or is not a
// regular file (a folder, a FIFO or a device is refused without waiting on it). Mode: 0 read, 1 write, 2 read-write (the reader only reads; a write mode just
// asks for write access to the file, as the low-level open would).
int _FOPEN(const std::string &file, int mode = 0);
// Closes a reader or a file of _FCREATE and forgets its handle. False for an unknown handle.
bool _FCLOSE(int handle);

// The current line without its ending; then moves to the next line. "" past the end.
std::string FREADLINE(int handle);
// True past the last line (at once for an empty file).
bool FEOF(int handle);
// Back to the first line.
void FGOTOP(int handle);
// To the next line: true when there is one; false at the end (then FEOF is true).
bool FADVANCE(int handle);
// Back to the previous line: true when there is one; false at the first line.
bool FREWIND(int handle);
// To line `line` (1-based): true when the file has it, else past the end.
bool FSEEKLINE(int handle, long long line);
// Searches the lines from the current one on for `text` (ASCII case ignored unless
// `caseSensitive`). Found: moves to the line that holds it and returns that line's byte
// offset. Not found: -1, and the reader stays where it was.
long long FLOCATE(int handle, std::string_view text, bool caseSensitive = true);
// True on the first line.
bool FBOL(int handle);
// The number of lines FREADLINE returns from the top to the end.
long long FLINECOUNT(int handle);
// The line-buffer length of readers opened afterwards. Lines are never cut, so this only
// sizes the first buffer of a line.
void FLINELEN(int length);

// Creates (or truncates) `file` for writing; its handle, or -1. Closed with _FCLOSE.
int _FCREATE(const std::string &file);
// Writes `bytes` at the current position of a handle; the count written (short on an
// error such as a full disk, 0 for an unknown handle).
long long FWRITE(int handle, std::string_view bytes);

// The DOS-style error code of the last file function that failed (0 after a success):
// the code of the table of CDDOSMSG, mapped from the system's error.
int FERROR();
void setFerror(int dosCode);

} // namespace core
