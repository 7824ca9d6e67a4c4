// A device for pdalink's tests: a temporary folder playing the mounted handheld, a
// temporary hand-over folder, and pwdesk.ini naming the device.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "platform/scratch.h"

struct FieldDevice {
    ScratchDir dev;  // the device storage
    ScratchDir temp; // the hand-over folder
    ScratchDir ini;  // the folder of pwdesk.ini

    FieldDevice()
    {
        ini.write("pwdesk.ini", "[PDA]\r\nDeviceFolder=" + dev.path() + "\r\n");
        std::filesystem::create_directories(dev / "My Documents/PlotwiseCE/Export");
    }

    // A settings file at `where` on the device with the two folders the jobs use.
    void settings(const std::string &where, const std::string &exportDir, const std::string &importDir) const
    {
        std::filesystem::create_directories(std::filesystem::path(dev / where).parent_path());
        dev.write(where, "<settings>\r\n<add key=\"exportDirectory\" value=\"" + exportDir +
                             "\" />\r\n<add key=\"importDirectory\" value=\"" + importDir +
                             "\" />\r\n</settings>");
    }

    // Every file under `dir` as "relative/path=contents".
    static std::set<std::string> listing(const ScratchDir &dir)
    {
        std::set<std::string> out;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file()) {
                std::string rel = e.path().string().substr(dir.path().size());
                out.insert(rel + "=" + dir.read(rel));
            }
        return out;
    }
};
