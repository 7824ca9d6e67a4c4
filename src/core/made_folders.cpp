// The folders a command made, taken away on refusal (made_folders.h).
#include "core/made_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/paths.h"

namespace core
{

MadeFolders::MadeFolders(std::string_view folder)
{
    std::string dir = platform::fromStored(platform::rtrimBlanks(folder));
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty()) return;
    for (size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
        const std::string level = dir.substr(0, pos);
        struct stat st;
        if (!level.empty() && ::lstat(level.c_str(), &st) != 0) levels_.push_back(level);
        if (pos == std::string::npos) break;
    }
}

MadeFolders::~MadeFolders()
{
    // rmdir removes only an empty folder: whatever another command put there meanwhile stays.
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it)
        if (::rmdir(it->c_str()) != 0) break;
}

} // namespace core
