// Names of the files that belong to a table: memo files and work files beside the .dbf.
#pragma once

#include <string>
#include <vector>

namespace xbase
{

// The path with its extension replaced by `ext` (".fpt"); the letter case follows the
// table's own extension, so "PWHABITA.DBF" gives "PWHABITA.FPT".
std::string siblingPath(const std::string &tablePath, const std::string &ext);
// The sibling as it exists on disk, trying the matching case first and then the other;
// "" when neither exists.
std::string findSibling(const std::string &tablePath, const std::string &ext);
// Work files a pack, zap or index rebuild writes beside a table before renaming them into
// place ("<table>.$$$", "<memo>.$$$", "<index>.tmp"), in the spellings they may have; a crash
// can leave them behind.
std::vector<std::string> workFilesBeside(const std::string &tablePath);
// The replacement a pack writes beside a table ("<table>.$$$"), and the name of a packed
// memo file once it is complete and committed ("<memo>.pak").
std::string tableWorkPath(const std::string &tablePath);
std::string packedMemoPath(const std::string &memoPath);

} // namespace xbase
