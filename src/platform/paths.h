// Paths as the program keeps them: "/" as separator, folder values ending with "/", and
// the known file names of the system (pwhabita.dbf, PwAdmin.dbf, files.dbf ...) found
// whatever case they were given on disk, because databases are carried over from Windows,
// where names ignore case. The spelling of an existing path is never changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform
{

// Backslashes of stored data (settings, selection tables, dictionary paths) as "/".
std::string fromStored(std::string_view stored);

// "C:", "c:\data", "D:/x": a drive-letter path, as settings written on Windows hold them.
bool isDriveLetterPath(std::string_view path);

// The folder `path` with exactly one "/" at its end ("" stays "").
std::string withSlash(std::string_view path);

// A folder value read from stored data: trimmed, backslashes converted, "/"-terminated.
// A drive-letter value names nothing on this system and counts as missing: "".
std::string folderValue(std::string_view stored);

// `name` inside `folder`, matched without regard to ASCII case, one path component at a
// time when `name` holds several ("Popup/VEGDICT/hlplists.dbf"). The result is folder +
// the real spelling of every existing component; components that do not exist (yet) keep
// the given spelling, so a new file gets the program's spelling. When several entries
// differ only in case, the exact spelling wins, else the first in byte order.
std::string resolveFile(std::string_view folder, std::string_view name);

// Like resolveFile, but only for an entry that exists: its real path, or nothing.
std::optional<std::string> findFile(std::string_view folder, std::string_view name);

} // namespace platform
