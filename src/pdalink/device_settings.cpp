// The settings lines of PlotwiseCE.xml and their written form.
#include "pdalink/device_settings.h"

#include <algorithm>

#include "pdalink/job_runner.h"
#include "platform/ascii.h"

namespace pdalink
{

namespace
{

// Covers what would break a value in double quotes; ">" and "'" may stand there as they are. One
// pass over the input means an added "&" is not escaped again: a<b&c becomes a&lt;b&amp;c.
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool sameName(const std::string &a, const std::string &b)
{
    return platform::asciiLower(a) == platform::asciiLower(b);
}

} // namespace

bool DeviceSettings::load(const std::string &bytes)
{
    // Parsed into a separate list first, so a failure leaves the current lines untouched.
    auto pairs = parseSettings(bytes);
    if (!pairs) return false;
    lines_ = std::move(*pairs);
    return true;
}

std::vector<DeviceSettings::Line>::iterator DeviceSettings::find(const std::string &name)
{
    return std::find_if(lines_.begin(), lines_.end(), [&](const Line &l) { return sameName(l.first, name); });
}

std::optional<std::string> DeviceSettings::value(const std::string &name) const
{
    for (const auto &[n, v] : lines_)
        if (sameName(n, name)) return v;
    return std::nullopt;
}

void DeviceSettings::set(const std::string &name, const std::string &value)
{
    auto it = find(name);
    if (value.empty()) {
        // Removing a name that has no line does nothing.
        if (it != lines_.end()) lines_.erase(it);
    } else if (it == lines_.end()) {
        lines_.emplace_back(name, value);
    } else {
        *it = {name, value};
    }
}

void DeviceSettings::addDefaultLines(const std::string &userName)
{
    // Missing names are appended in this order, and lines with a value are kept. Unlike set, an
    // empty user name still leaves a "username" line.
    const Line defaults[] = {{"username", userName},   {"dbBackupDirectory", "My documents"},
                             {"backupInterval", "10"}, {"gisGridSystem", "NO GRID"},
                             {"gpsBaudRate", "4800"},  {"gpsCOMPort", "1"},
                             {"isCEversion", "False"}};
    for (const auto &[name, value] : defaults) {
        auto it = find(name);
        // An empty line stays where it is and takes the default, so no second line of the
        // same name follows it.
        if (it == lines_.end())
            lines_.emplace_back(name, value);
        else if (it->second.empty())
            it->second = value;
    }
}

std::string DeviceSettings::cardName() const
{
    std::string backup = value("dbBackupDirectory").value_or("");
    // Without a "\" find returns npos, and substr then takes the whole text. "SD Card\PW\Backup"
    // gives "SD Card"; a leading "\" gives an empty name.
    return backup.substr(0, backup.find('\\'));
}

std::vector<std::string> DeviceSettings::moveDirectoriesTo(const std::string &card)
{
    std::vector<std::string> folders;
    for (auto &[name, value] : lines_) {
        // This test is case-sensitive, unlike the name lookups: "dbBackupDirectory" matches,
        // "dbbackupdirectory" does not.
        if (name.find("Directory") == std::string::npos) continue;
        size_t cut = value.find('\\');
        // Changes the line in place. With card "CF Card", "SD Card\PW\Backup" becomes "CF
        // Card\PW\Backup", and "My documents" or an empty value becomes "CF Card".
        value = card + (cut == std::string::npos ? std::string() : value.substr(cut));
        folders.push_back(value);
    }
    return folders;
}

std::string DeviceSettings::written() const
{
    std::string out = "<settings>\r\n";
    for (const auto &[name, value] : lines_)
        out += "<add key=\"" + escaped(name) + "\" value=\"" + escaped(value) + "\" />\r\n";
    return out + "</settings>";
}

std::string settingsTarget(const std::string &located)
{
    // Only the file name is looked at, and one "_" goes: "\_PW\_PlotwiseCE.xml" gives start 5 and
    // "\_PW\PlotwiseCE.xml". A path ending in a separator gives start equal to the size, hence the
    // bounds test.
    size_t start = located.find_last_of("\\/");
    start = start == std::string::npos ? 0 : start + 1;
    std::string target = located;
    if (start < target.size() && target[start] == '_') target.erase(start, 1);
    return target;
}

namespace
{

// Includes `to` when the steps land on it: 10, 120, 10 gives twelve entries. `step` must be
// positive or the loop does not end.
std::vector<std::string> numbers(int from, int to, int step)
{
    std::vector<std::string> out;
    for (int n = from; n <= to; n += step)
        out.push_back(std::to_string(n));
    return out;
}

} // namespace

std::vector<std::string> backupIntervals()
{
    return numbers(10, 120, 10);
}
std::vector<std::string> gridSystems()
{
    return {"NO_GRID/WGS84", "BELGIUM", "BRITAIN", "GERMANY", "IRELAND", "NETHERLANDS"};
}
std::vector<std::string> baudRates()
{
    return {"4800", "9600", "14400", "19200", "38400", "57600"};
}
std::vector<std::string> comPorts()
{
    return numbers(1, 10, 1);
}

} // namespace pdalink
