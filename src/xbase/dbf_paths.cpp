// Sibling file names of a table, spelled in the case the table's own name uses.
#include "xbase/dbf_paths.h"

#include "xbase/file.h"

namespace xbase
{

namespace
{

// Returns the path's length when there is no extension, so substr(0, ...) then yields the whole
// path.
std::string::size_type extensionStart(const std::string &path)
{
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: in "data.d/HABITA" the dot is at 4 and
    // the slash at 6.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path.size();
    return dot;
}

std::string withCase(const std::string &ext, bool upper)
{
    std::string r = ext;
    for (char &c : r) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return r;
}

// True only when the extension has a capital and no small letter: ".DBF" is upper, while ".Dbf",
// ".123" or no extension count as lower.
bool upperExtension(const std::string &path)
{
    const auto start = extensionStart(path);
    bool upper = false;
    for (auto i = start; i < path.size(); ++i) {
        if (path[i] >= 'a' && path[i] <= 'z') return false;
        if (path[i] >= 'A' && path[i] <= 'Z') upper = true;
    }
    return upper;
}

} // namespace

std::string siblingPath(const std::string &tablePath, const std::string &ext)
{
    return tablePath.substr(0, extensionStart(tablePath)) + withCase(ext, upperExtension(tablePath));
}

std::string findSibling(const std::string &tablePath, const std::string &ext)
{
    auto &fs = FileSystem::current();
    const std::string base = tablePath.substr(0, extensionStart(tablePath));
    const bool upper = upperExtension(tablePath);
    // Only the all-lower and all-upper spellings are tried, so ".Fpt" is not found.
    for (bool u : {upper, !upper}) {
        std::string candidate = base + withCase(ext, u);
        if (fs.exists(candidate)) return candidate;
    }
    return {};
}

std::vector<std::string> workFilesBeside(const std::string &tablePath)
{
    const std::string base = tablePath.substr(0, extensionStart(tablePath));
    const auto slash = base.rfind('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Directory names keep their case; only the file name is lowered.
    const std::string lowerBase = base.substr(0, nameStart) + withCase(base.substr(nameStart), false);
    std::vector<std::string> paths{tableWorkPath(tablePath)};
    for (bool u : {false, true}) {
        paths.push_back(base + withCase(".fpt", u) + ".$$$");
        paths.push_back(base + withCase(".cdx", u) + ".tmp");
    }
    // For a name already in lower case the loop above has added this path.
    if (lowerBase != base) paths.push_back(lowerBase + ".cdx.tmp");
    return paths;
}

std::string tableWorkPath(const std::string &tablePath)
{
    // The suffix follows the whole name, extension included: "A.DBF" gives "A.DBF.$$$".
    return tablePath + ".$$$";
}

std::string packedMemoPath(const std::string &memoPath)
{
    return memoPath + ".pak";
}

} // namespace xbase
