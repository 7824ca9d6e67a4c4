// The device folder: device paths mapped onto the mounted storage, the breadth-first search
// and the whole-file copies of the field-edition hand-over.
#include "platform/device_folder.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile_file.h"
#include "platform/regular_file.h"
#include "xbase/error.h"

namespace platform
{

namespace
{

// Translates device paths into host paths below a mounted root and searches, copies and creates
// folders there. The methods that touch the storage first test connected, then go through
// hostPath, which rejects ".." and links before a path is used. Failures are recorded by fail in
// the shared error_ text, which a later success does not clear. Copies in both directions run
// through copyFile, and moveToDevice builds on copyToDevice.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The components of a device path; "." and empty ones dropped. Nothing when one is "..".
std::optional<std::vector<std::string>> components(std::string_view path)
{
    // Cuts at either separator, so "\My documents\.\Export\" gives "My documents" and "Export".
    // The root, or an empty path, gives an empty list, which is not the same as the refusal for
    // "..".
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !isSeparator(path[j]))
            ++j;
        std::string_view part = path.substr(i, j - i);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        i = j + 1;
    }
    return parts;
}

bool isLink(const std::string &path)
{
    struct stat st {
    };
    // lstat looks at the entry itself, where stat would follow the link and report its target. A
    // name that does not exist yet counts as no link, so new files and folders can be mapped.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

bool deviceNameMatches(std::string_view pattern, std::string_view name)
{
    return wildcardMatch(pattern, name, true);
}

std::string deviceFolderSetting(const std::string &iniFile)
{
    return folderValue(getProfileString(iniFile, "PDA", "DeviceFolder"));
}

// root_ is either empty or ends with "/", so the other methods can append a name to it directly.
DeviceFolder::DeviceFolder(std::string root) : root_(root.empty() ? std::string() : withSlash(root)) {}

// Returns false so that bool methods can record the reason and leave in one statement. It is const
// because the const operations call it; error_ is mutable for that.
bool DeviceFolder::fail(std::string why) const
{
    error_ = std::move(why);
    return false;
}

bool DeviceFolder::connected() const
{
    if (root_.empty()) return fail("no device folder is set");
    std::error_code ec;
    if (!std::filesystem::is_directory(root_, ec)) return fail("'" + root_ + "' is not a folder");
    // Listing a folder needs read permission and reaching the entries inside needs execute
    // permission, so both are asked for.
    if (::access(root_.c_str(), R_OK | X_OK) != 0) return fail("'" + root_ + "' cannot be read");
    return true;
}

std::optional<std::string> DeviceFolder::hostPath(std::string_view devicePath) const
{
    if (root_.empty()) {
        fail("no device folder is set");
        return std::nullopt;
    }
    auto parts = components(devicePath);
    if (!parts) {
        fail("'..' in device path '" + std::string(devicePath) + "'");
        return std::nullopt;
    }
    std::string path = root_;
    for (size_t i = 0; i < parts->size(); ++i) {
        const std::string &part = (*parts)[i];
        // Each component is looked up in the folder resolved so far. With root "/mnt/dev/" holding
        // "My Documents", the path "\my documents\new.txt" becomes "/mnt/dev/My
        // Documents/new.txt": the first part takes its real spelling, the missing second part
        // keeps the given one.
        auto found = findFile(path, part);
        path = found ? *found : path + part;
        // Tested for each component, not just the last, because a link in the middle would carry
        // the rest of the path outside the root.
        if (isLink(path)) {
            fail("device path '" + std::string(devicePath) + "' passes the link '" + path + "'");
            return std::nullopt;
        }
        if (i + 1 < parts->size()) path += '/';
    }
    if (!parts->empty() && isSeparator(devicePath.back())) path += '/';
    return path;
}

std::optional<std::vector<DeviceFolder::Hit>>
DeviceFolder::search(std::string_view deviceFolder, std::string_view pattern, bool recursive) const
{
    if (!connected()) return std::nullopt;
    auto start = hostPath(deviceFolder);
    if (!start) return std::nullopt;
    // The result can be dereferenced below because hostPath has already refused a path with "..".
    auto parts = components(deviceFolder);
    std::string startDevice;
    for (const auto &p : *parts)
        startDevice += "\\" + p;

    std::vector<Hit> hits;
    // Each entry pairs a host folder ending in "/" with its device path without a trailing
    // separator. The device root is the empty string, so its hits start with a single "\".
    std::deque<std::pair<std::string, std::string>> queue{{withSlash(*start), startDevice}};
    while (!queue.empty()) {
        auto [host, device] = std::move(queue.front());
        queue.pop_front();
        std::error_code ec;
        std::vector<std::string> names;
        // An error ends the loop instead of throwing, so a folder that is missing or cannot be
        // listed adds no names.
        for (std::filesystem::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        // Directory order is unspecified; sorting makes the order of the hits repeatable.
        std::sort(names.begin(), names.end());
        std::vector<std::string> files;
        for (const auto &name : names) {
            struct stat st {
            };
            // With lstat a link is neither a directory nor a regular file, so both branches below
            // pass it over. A name that can no longer be examined is skipped.
            if (::lstat((host + name).c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (recursive) queue.emplace_back(host + name + "/", device + "\\" + name);
            } else if (S_ISREG(st.st_mode) && deviceNameMatches(pattern, name)) {
                files.push_back(name);
            }
        }
        for (const auto &name : files)
            hits.push_back({device + "\\" + name, host + name});
    }
    return hits;
}

namespace
{

// `from` copied whole over `to`; the reason of a failure in `why`.
bool copyFile(const std::string &from, const std::string &to, std::string &why)
{
    int fd = openRegularFile(from, O_RDONLY);
    if (fd < 0) {
        why = "cannot read '" + from + "': " + std::strerror(errno);
        return false;
    }
    try {
        AtomicFile out(to);
        char buf[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // Thrown rather than returned so that a read error takes the same path as a failure of
            // the output file: the catch closes fd and passes the text on.
            if (n < 0) throw xbase::Error(xbase::ErrorKind::Io, "cannot read '" + from + "'");
            if (n == 0) break;
            out.write(buf, size_t(n));
        }
        out.commit();
    } catch (const xbase::Error &e) {
        ::close(fd);
        why = e.what();
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

bool DeviceFolder::copyFromDevice(std::string_view devicePath, const std::string &hostFile) const
{
    if (!connected()) return false;
    auto from = hostPath(devicePath);
    if (!from) return false;
    std::string why;
    // fail runs only when the copy failed, and its false then becomes the result.
    return copyFile(*from, hostFile, why) || fail(why);
}

bool DeviceFolder::copyToDevice(const std::string &hostFile, std::string_view devicePath) const
{
    if (!connected()) return false;
    auto to = hostPath(devicePath);
    if (!to) return false;
    std::string why;
    return copyFile(hostFile, *to, why) || fail(why);
}

bool DeviceFolder::moveToDevice(const std::string &hostFile, std::string_view devicePath) const
{
    // The host file is deleted only after the copy succeeded. If the deletion fails the result is
    // false although the device already holds the copy.
    if (!copyToDevice(hostFile, devicePath)) return false;
    if (::unlink(hostFile.c_str()) != 0)
        return fail("cannot delete '" + hostFile + "': " + std::strerror(errno));
    return true;
}

bool DeviceFolder::makeFolder(std::string_view devicePath) const
{
    if (!connected()) return false;
    auto parts = components(devicePath);
    if (!parts) return fail("'..' in device path '" + std::string(devicePath) + "'");
    std::string device;
    // Works from the top down: "\a\b" handles "\a", then "\a\b". Each prefix goes through hostPath
    // again, so an existing folder is matched without regard to case and a link is refused at
    // every level.
    for (const auto &part : *parts) {
        device += "\\" + part;
        auto host = hostPath(device);
        if (!host) return false;
        struct stat st {
        };
        if (::lstat(host->c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return fail("'" + *host + "' is not a folder");
            continue;
        }
        // EEXIST is accepted because the folder may appear between the lstat and this call.
        if (::mkdir(host->c_str(), 0777) != 0 && errno != EEXIST)
            return fail("cannot make '" + *host + "': " + std::strerror(errno));
    }
    return true;
}

} // namespace platform
