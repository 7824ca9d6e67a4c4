// The one job of a pdalink run, free of windows: the connection test, the device settings
// it needs, then the hand-over of the field edition's files between the private temporary
// folder and the device. The caller supplies where messages go, so the same job runs under
// the small connecting box and in tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_folder.h"

namespace pdalink
{

// Exit codes: plotdesk treats anything but Done as "no files were handed over".
enum ExitCode : int {
    Done = 0,        // the job ran (also when there was nothing to copy)
    NoDevice = 1,    // no device folder set, or it cannot be read
    NoSettings = 2,  // no settings file, or no export folder in it
    BadSettings = 3, // the settings file could not be read
    CopyFailed = 4,  // a search, copy or move failed
};

// Where the job reports. `show` is a message the user must see; `status` the caption of
// the connecting box; `copying` the file being copied ("" when copying ends).
struct JobSink {
    std::function<void(const std::string &)> show;
    std::function<void(const std::string &)> status = [](const std::string &) {};
    std::function<void(const std::string &)> copying = [](const std::string &) {};
};

// The settings file on the device, located once per run and read key by key.
class DeviceSession
{
  public:
    DeviceSession(const platform::DeviceFolder &device, std::string tempDir, JobSink &sink);

    // The device path of PlotwiseCE.xml, found breadth-first from the root, else of
    // _PlotwiseCE.xml; "" when there is neither. Searched only while nothing is known.
    const std::string &LocateSettingsFile();
    // The value of `key` (compared exactly) in the settings file, "" when the file or the
    // key is missing. False when the file exists but cannot be read.
    bool ReadSetting(const std::string &key, std::string &value);

  private:
    const platform::DeviceFolder &device_;
    std::string tempDir_;
    JobSink &sink_;
    std::string located_;
};

// The "key"/"value" pairs of the children of a settings document, in order. Without an XML
// declaration, bytes that are not UTF-8 are read as Windows-1252. Nothing when the text is
// not well-formed.
std::optional<std::vector<std::pair<std::string, std::string>>> parseSettings(const std::string &bytes);

// Runs the job of `mode` ("export", "import", "" for the settings dialog, which
// `openSettings` shows for the located settings file). Returns the exit code.
int runJob(const std::string &mode, const platform::DeviceFolder &device, const std::string &tempDir,
           JobSink &sink, const std::function<int(const std::string &settingsPath)> &openSettings = {});

} // namespace pdalink
