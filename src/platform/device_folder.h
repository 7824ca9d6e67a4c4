// The handheld device of the field edition, seen as a folder: its storage as the desktop
// mounts it (USB mass storage, or MTP through gvfs or jmtpfs). The device names its files
// Windows-fashion ("\My documents\PlotwiseCE\Export\") and ignores case, so device paths
// are mapped onto the folder one component at a time, matching names without regard to
// case. Everything the device holds arrives from outside: a symbolic link, a ".." or a
// path that would leave the folder is refused, so no device file can make us read or write
// anything but the device itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{

// [PDA] "DeviceFolder" of the settings file `iniFile`, "/"-terminated; "" means no device.
std::string deviceFolderSetting(const std::string &iniFile);

class DeviceFolder
{
  public:
    // `root` is the mounted device ("" for none).
    explicit DeviceFolder(std::string root);

    // The connection test: a device is named and its folder can be read.
    bool connected() const;

    // The host path of `devicePath` ("\" or "/" separated, leading separator optional).
    // Existing components take their real spelling; missing ones keep the given one. A
    // trailing separator is kept. Nothing when the path is refused: a ".." component, a
    // component that is a symbolic link, or no device.
    std::optional<std::string> hostPath(std::string_view devicePath) const;

    struct Hit {
        std::string devicePath; // "\"-separated, from the device root
        std::string hostPath;
    };
    // The regular files under `deviceFolder` whose names match the wildcard `pattern`
    // ("*" and "?", case ignored), in the device search's order: breadth-first from a
    // queue of folders, each folder's subfolders queued (in name order) before its files
    // (in name order) are collected. Links are never followed. A missing folder gives no
    // hits; nothing when the search cannot run (no device, a refused folder).
    std::optional<std::vector<Hit>> search(std::string_view deviceFolder, std::string_view pattern,
                                           bool recursive) const;

    // Device file to host file, the host file replaced whole (written beside, renamed).
    bool copyFromDevice(std::string_view devicePath, const std::string &hostFile) const;
    // Host file to device file, likewise replaced whole on the device.
    bool copyToDevice(const std::string &hostFile, std::string_view devicePath) const;
    // copyToDevice, then the host file is deleted.
    bool moveToDevice(const std::string &hostFile, std::string_view devicePath) const;
    // Creates the device folder and every missing folder above it.
    bool makeFolder(std::string_view devicePath) const;

    // Why the last failed operation failed, for a log line.
    const std::string &lastError() const { return error_; }

  private:
    bool fail(std::string why) const;

    std::string root_; // "/"-terminated, or ""
    mutable std::string error_;
};

// A file name matched against a device wildcard ("*", "?"), ASCII case ignored.
bool deviceNameMatches(std::string_view pattern, std::string_view name);

} // namespace platform
