// The field edition's settings file PlotwiseCE.xml as pdalink edits it: an ordered list of
// "name=value" lines (names compared without regard to case, the first match wins), read
// from the children of the document element and written back in the edition's own form:
// no declaration, one <add key="..." value="..." /> per line, CR LF between lines and none
// after the last. Keys pdalink does not know are carried over in their place.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pdalink
{

class DeviceSettings
{
  public:
    using Line = std::pair<std::string, std::string>;

    // The lines of a settings document; false (and nothing changed) when it is not
    // well-formed.
    bool load(const std::string &bytes);

    // The value of the first line named `name` (any case), nothing when there is none.
    std::optional<std::string> value(const std::string &name) const;
    // Sets the first line named `name`, which takes this spelling; appends one when there is
    // none; an empty value removes the line.
    void set(const std::string &name, const std::string &value);

    // The lines the edition needs, added at the end for every key missing or empty.
    void addDefaultLines(const std::string &userName);

    // The memory card: the part of dbBackupDirectory before its first "\", the whole value
    // when it holds none.
    std::string cardName() const;
    // Every folder setting (a name holding "Directory") moved onto `card`: the card name
    // followed by the old value from its first "\", or the card name alone. The new folder
    // values are returned, for creating them on the device.
    std::vector<std::string> moveDirectoriesTo(const std::string &card);

    // The written form, values (and names) escaped so the file stays well-formed.
    std::string written() const;

    const std::vector<Line> &lines() const { return lines_; }

  private:
    std::vector<Line>::iterator find(const std::string &name);

    std::vector<Line> lines_;
};

// The device path a saved settings file goes to: the located file, a leading "_" of its
// name dropped, so "_PlotwiseCE.xml" becomes "PlotwiseCE.xml" in the same folder.
std::string settingsTarget(const std::string &located);

// The drop-down lists of the settings dialog, in the edition's order.
std::vector<std::string> backupIntervals();
std::vector<std::string> gridSystems();
std::vector<std::string> baudRates();
std::vector<std::string> comPorts();

} // namespace pdalink
