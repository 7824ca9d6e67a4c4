// Shared pieces of the template download tests: archives made by python3's zipfile with set
// entry times (and checked by `unzip -t`), file times, and the program state with a popup
// folder and a scripted prompt.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "core/test_dict_env.h"
#include "platform/keyring.h"
#include "platform/tool_output.h"

namespace templates_test
{

// No desktop keyring: passwords are asked and kept for the run.
struct NoKeyring : platform::Keyring {
    Entry read(const std::string &) override { return {}; }
    bool write(const std::string &, const std::string &) override { return false; }
    bool remove(const std::string &) override { return false; }
};

// One archive entry: its name, its bytes and the year of its stored time (1 March, noon);
// `link` stores it as a Unix symbolic link whose target is the bytes.
struct Item {
    std::string name;
    std::string bytes;
    int year = 2020;
    bool link = false;
};

// The time of 1 March of `year` at noon, local time, as a ZIP entry stores it.
inline time_t localNoon(int year)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

inline void writeFile(const std::string &path, const std::string &bytes, int year = 0)
{
    std::ofstream(path, std::ios::binary) << bytes;
    if (year) {
        const timespec times[2] = {{localNoon(year), 0}, {localNoon(year), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline time_t mtimeOf(const std::string &path)
{
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

// The names in a folder, sorted; none for a missing folder.
inline std::vector<std::string> listing(const std::string &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the archive `path` with python3's zipfile (deflated, each entry's time set) and
// checks it with `unzip -t`; the entry bytes travel through files beside the archive.
inline void makeZip(const std::string &path, const std::vector<Item> &items)
{
    const std::string spec = path + ".spec";
    std::ofstream list(spec, std::ios::binary);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string bytes = path + ".item" + std::to_string(i);
        writeFile(bytes, items[i].bytes);
        list << items[i].name << '\t' << bytes << '\t' << items[i].year << '\t' << items[i].link << '\n';
    }
    list.close();
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for line in open(sys.argv[1], encoding='latin-1'):\n"
        "        name, data, year, link = line.rstrip('\\n').split('\\t')\n"
        "        info = zipfile.ZipInfo(name, date_time=(int(year), 3, 1, 12, 0, 0))\n"
        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
        "        if link == '1':\n"
        "            info.create_system = 3\n"
        "            info.external_attr = 0o120777 << 16\n"
        "        z.writestr(info, open(data, 'rb').read())\n";
    writeFile(path + ".py", script);
    toolOutput("/usr/bin/python3 '" + path + ".py' '" + spec + "' '" + path + "'");
    for (size_t i = 0; i < items.size(); ++i)
        std::filesystem::remove(path + ".item" + std::to_string(i));
    std::filesystem::remove(spec);
    std::filesystem::remove(path + ".py");
    ASSERT_NE(toolOutput("unzip -t '" + path + "'").find("No errors detected"), std::string::npos)
        << "python3 did not make a sound archive " << path;
}

} // namespace templates_test
