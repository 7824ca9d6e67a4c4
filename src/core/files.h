// Files and folders: folder normalisation and creation, the overwrite check, the copy
// with progress, the recursive search, the file and folder pickers, and the small file
// functions with their DOS-style error texts. Paths use "/" and folder values end with
// "/"; backslashes given to these functions (from stored data) are read as "/".
// Messages go through the prompt port.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace core
{

// Normalised folder: right-trimmed, "^" read as "%", backslashes as "/", one "/" at the
// end, doubled "/" collapsed (but a leading "//"). A name between two "%" is replaced, where
// it stands, by that environment variable's value when it has one; TEMP and TMP name the
// private temporary folder. A drive-letter folder ("C:\DATA") names nothing here: "".
// An empty text stays "".
std::string PROPERDIR(std::string_view folder);

// True when the folder exists or was created, level by level. With `ask` the user is
// asked "Directory <DIR> does not exist. Create?" first and told "Can not create directory
// <DIR>" when that fails. A drive-letter folder cannot be created here: false (with the
// failure message when asking).
bool VALIDDIR(std::string_view folder, bool ask = true);

// True when `name` may be written into `folder`: an existing file is erased after the user
// agrees to overwrite it; a folder that refuses a new file is reported with its error code.
// The file pickers never ask about overwriting (GETFILE may still add an extension), so
// this is the one question, asked on the final name.
bool FILEEXISTS(std::string_view name, std::string_view folder, bool refuseEmpty = false);
// The overwrite question of FILEEXISTS alone: true when `path` is no existing file or the
// user agrees to overwrite it ("File '<path>' exists. Overwrite ?"). Erases nothing.
bool overwriteAgreed(const std::string &path);

// Copies `source` to `target` under the progress meter ("Copying..."). The copy is made
// under a temporary name in the target's folder and renamed over the target only when
// every byte arrived, so a failed or cancelled copy leaves an existing target as it was.
// Refuses to copy a file onto itself, and checks the free space before writing anything.
bool FCOPY(const std::string &source, const std::string &target);

// Full paths of the entries named `name` (case ignored) in `folder` and its subfolders, at
// most four levels deep, in name order per folder; appended to `list`, which is returned.
std::vector<std::string> &AFINDFILE(std::string_view name, std::string_view folder,
                                    std::vector<std::string> &list);
std::vector<std::string> AFINDFILE(std::string_view name, std::string_view folder);

// The file picker: filter "Description|pattern|...". Save mode when the title holds "as.."
// or "als.."; then a chosen name without "." gets the extension of the chosen pattern.
std::string GETFILE(std::string_view filter, std::string_view title = {}, std::string_view folder = {});
// The folder picker; "" when none was chosen. The title is accepted and not used.
std::string GETDIR(std::string_view title = {});

// Creates or truncates `file` and writes `text`; true only when all of it was written.
bool MEMOWRITE(const std::string &file, std::string_view text);
// 0 when renamed, -1 on failure (also when `newName` exists already), with a message.
int _FRENAME(const std::string &oldName, const std::string &newName);
// 0 when erased, -1 on failure, with a message.
int _FERASE(const std::string &file);
// The text of a DOS error code, "??" for a code without one.
std::string CDDOSMSG(int code);
// The DOS error code standing for a system error number; `path` tells a missing file (2)
// from a missing folder (3).
int dosErrorCode(int err, const std::string &path = {});
bool LRMDIR(const std::string &folder);
// Size of a file in bytes; 0 when there is no such file.
long long FILESIZE(const std::string &file);
// Date and time ("hh:mm:ss") of the last change of an existing file, local time; the
// empty date and "" when there is no such file.
xbase::Date FILEDATE(const std::string &file);
std::string FILETIME(const std::string &file);

} // namespace core
