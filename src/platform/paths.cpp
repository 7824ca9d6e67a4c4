// Path conventions and the case-insensitive look-up of known file names.
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/ascii.h"

namespace platform
{

namespace
{

// The entry of `folder` ("" is the current folder) spelled like `name` but for case.
std::optional<std::string> matchEntry(const std::string &folder, const std::string &name)
{
    struct stat st;
    // An entry that exists under this exact spelling is taken without reading the folder. lstat
    // does not follow links, so a symbolic link counts even when its target is gone.
    if (lstat((folder + name).c_str(), &st) == 0) return name; // the exact spelling wins
    DIR *d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent *e = readdir(d)) {
        std::string_view entry = e->d_name;
        // readdir promises no order, so keeping the smallest match makes the result the same on
        // each run. The name is copied because the next readdir may overwrite the entry.
        if (equalsNoCase(entry, name) && (!best || entry < *best)) best = std::string(entry);
    }
    closedir(d);
    return best;
}

// Walks the components of `name` below `folder`; `allExist` tells whether every one did.
std::string resolve(std::string_view folder, std::string_view name, bool &allExist)
{
    std::string path = withSlash(folder);
    std::string rest = fromStored(name);
    allExist = true;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t slash = rest.find('/', pos);
        std::string part = rest.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty() && part != "." && part != "..") {
            // After the first missing component nothing below it can exist, so later ones are not
            // looked up and keep the given spelling. With "Data" on disk and no "new" in it,
            // "DATA/new/X.dbf" becomes "Data/new/X.dbf".
            std::optional<std::string> real = allExist ? matchEntry(path, part) : std::nullopt;
            if (!real) allExist = false;
            path += real ? *real : part;
        } else if (!part.empty()) {
            path += part;
        }
        if (slash == std::string::npos) break;
        // An empty component adds neither text nor a slash, so "a//b" comes out as "a/b".
        if (!part.empty()) path += '/';
        pos = slash + 1;
    }
    return path;
}

} // namespace

std::string fromStored(std::string_view stored)
{
    std::string out(stored);
    for (auto &c : out)
        if (c == '\\') c = '/';
    return out;
}

bool isDriveLetterPath(std::string_view path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string withSlash(std::string_view path)
{
    std::string out(path);
    if (out.empty()) return out;
    // The loop stops at one character so that the root "/" stays "/"; "data//" is cut to "data"
    // and then gets its single slash back.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    if (out.back() != '/') out += '/';
    return out;
}

std::string folderValue(std::string_view stored)
{
    std::string_view t = trimBlanks(stored);
    // The test needs the trimmed text, since a leading blank would hide the drive letter. "
    // data\sub " passes it and becomes "data/sub/".
    if (isDriveLetterPath(t)) return {};
    return withSlash(fromStored(t));
}

std::string resolveFile(std::string_view folder, std::string_view name)
{
    bool allExist = false;
    return resolve(folder, name, allExist);
}

std::optional<std::string> findFile(std::string_view folder, std::string_view name)
{
    bool allExist = false;
    std::string path = resolve(folder, name, allExist);
    if (!allExist) return std::nullopt;
    return path;
}

} // namespace platform
