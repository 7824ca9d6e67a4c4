// The pdalink job: connection test, settings, and the copies of the hand-over.
#include "pdalink/job_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace pdalink
{

namespace
{

// Also the name of the local copy in the temporary folder, whichever of the two names was found on
// the device.
const char *const kSettingsName = "PlotwiseCE.xml";
const char *const kEnvelope = "pwexportce.xml";
const char *const kNoDevice = "No connected PocketPC found!";
const char *const kNoFolder = "Unable to locate the proper folder on the PocketPC";
const char *const kUnreadable = "Unable to read the PlotwiseCE settings file";

// A file that cannot be opened gives the same empty string as an empty file.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string baseName(const std::string &devicePath)
{
    auto cut = devicePath.find_last_of("\\/");
    return cut == std::string::npos ? devicePath : devicePath.substr(cut + 1);
}

bool hasDeclaration(const std::string &bytes)
{
    // A UTF-8 byte order mark may stand before the declaration and is stepped over.
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return bytes.compare(i, 5, "<?xml") == 0;
}

// Nanoseconds since the epoch, or 0 when the file cannot be examined, so such a file loses against
// one with a normal date.
int64_t modified(const std::string &hostPath)
{
    struct stat st {
    };
    if (::stat(hostPath.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> parseSettings(const std::string &bytes)
{
    QByteArray data = QByteArray::fromStdString(bytes);
    // With a declaration the XML reader settles the encoding. Otherwise the bytes are decoded once
    // just to see whether they are valid UTF-8, and converted if not.
    if (!hasDeclaration(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        [[maybe_unused]] const QString text = utf8(data); // decoding sets hasError
        if (utf8.hasError()) data = platform::ansiToUtf8(bytes).toUtf8();
    }
    QXmlStreamReader xml(data);
    std::vector<std::pair<std::string, std::string>> pairs;
    int depth = 0;
    while (!xml.atEnd()) {
        auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The document element is depth 1 and its children depth 2. Deeper elements are
            // counted but not collected, which keeps the count right for the next child. A child
            // without the attributes still gives a pair of empty strings.
            if (++depth == 2) {
                auto attrs = xml.attributes();
                pairs.emplace_back(attrs.value("key").toString().toStdString(),
                                   attrs.value("value").toString().toStdString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Pairs read before the error are thrown away. Empty input ends here too, as it has no
    // document element.
    if (xml.hasError()) return std::nullopt;
    return pairs;
}

// Device and sink are held by reference and must outlive the session. File names are appended
// straight to `tempDir`, so it must end in a slash.
DeviceSession::DeviceSession(const platform::DeviceFolder &device, std::string tempDir, JobSink &sink)
    : device_(device), tempDir_(std::move(tempDir)), sink_(sink)
{
}

const std::string &DeviceSession::LocateSettingsFile()
{
    // Only a hit is remembered; after a failure the next call searches the device again.
    if (!located_.empty()) return located_;
    sink_.status("Locating file with settings...");
    // The plain name wins wherever it lies; the "_" name is tried only when the first search fails
    // or finds nothing.
    for (const char *name : {"PlotwiseCE.xml", "_PlotwiseCE.xml"}) {
        auto hits = device_.search("\\", name, true);
        if (hits && !hits->empty()) {
            located_ = hits->front().devicePath;
            break;
        }
    }
    sink_.status("");
    return located_;
}

// The result tells whether reading worked, not whether the key exists: a missing file or key is
// true with an empty value. Each call fetches the file from the device afresh.
bool DeviceSession::ReadSetting(const std::string &key, std::string &value)
{
    value.clear();
    const std::string &path = LocateSettingsFile();
    if (path.empty()) return true;
    std::string copy = tempDir_ + kSettingsName;
    if (!device_.copyFromDevice(path, copy)) return false;
    // The copy is read fully before it is deleted, and deleted even when it does not parse.
    auto pairs = parseSettings(readAll(copy));
    ::unlink(copy.c_str());
    if (!pairs) return false;
    for (const auto &[k, v] : *pairs)
        if (k == key) {
            value = v;
            break;
        }
    return true;
}

namespace
{

// Every releves_*.xml of the export folder into the temporary folder, under its base name.
// Of two files with one name the newer is taken and the other named.
int importFiles(const platform::DeviceFolder &device, const std::string &exportDir,
                const std::string &tempDir, JobSink &sink)
{
    // A failed search is an error, but an empty result is not: the loops then do nothing and the
    // code is Done.
    auto hits = device.search(exportDir, "releves_*.xml", true);
    if (!hits) {
        sink.show("Unable to search for PlotwiseCE XML files!");
        return CopyFailed;
    }
    std::map<std::string, platform::DeviceFolder::Hit> chosen; // by lower-cased base name
    // The map sorts by name, so this list keeps the order of the search for copying.
    std::vector<std::string> order;
    for (const auto &hit : *hits) {
        std::string key = platform::asciiLower(baseName(hit.devicePath));
        auto it = chosen.find(key);
        if (it == chosen.end()) {
            chosen.emplace(key, hit);
            order.push_back(key);
            continue;
        }
        // On equal times the first one found stays. With times 10, 30 and 20, the second replaces
        // the first, which is named as skipped, and then the third is named.
        bool newer = modified(hit.hostPath) > modified(it->second.hostPath);
        // May refer to the entry in the map, so the message has to go out before that entry is
        // overwritten.
        const auto &older = newer ? it->second : hit;
        sink.show("Skipped '" + older.devicePath + "': a newer file of that name was copied");
        if (newer) it->second = hit;
    }
    int code = Done;
    for (const auto &key : order) {
        const auto &hit = chosen.at(key);
        std::string name = baseName(hit.devicePath);
        sink.copying(name);
        if (!device.copyFromDevice(hit.devicePath, tempDir + name)) {
            sink.show("Unable to copy '" + hit.devicePath + "'");
            // One failed copy does not stop the rest, but it decides the exit code.
            code = CopyFailed;
        }
    }
    sink.copying("");
    return code;
}

int exportFile(const platform::DeviceFolder &device, DeviceSession &session, const std::string &tempDir,
               JobSink &sink)
{
    std::string importDir;
    if (!session.ReadSetting("importDirectory", importDir)) {
        sink.show(kUnreadable);
        return BadSettings;
    }
    // The file name is appended directly, so "\PW\Import" needs its closing "\". An empty value
    // stays empty and is caught at the move.
    if (!importDir.empty() && importDir.back() != '\\' && importDir.back() != '/') importDir += '\\';
    device.makeFolder(importDir);
    sink.copying(kEnvelope);
    // Without an import folder nothing is moved, and the job reports the same failure as for a
    // move that went wrong.
    bool moved = !importDir.empty() && device.moveToDevice(tempDir + kEnvelope, importDir + kEnvelope);
    sink.copying("");
    if (!moved) {
        sink.show(std::string("Unable to copy '") + kEnvelope + "'");
        return CopyFailed;
    }
    return Done;
}

} // namespace

int runJob(const std::string &mode, const platform::DeviceFolder &device, const std::string &tempDir,
           JobSink &sink, const std::function<int(const std::string &settingsPath)> &openSettings)
{
    if (!device.connected()) {
        sink.show(kNoDevice);
        return NoDevice;
    }
    DeviceSession session(device, tempDir, sink);
    std::string exportDir;
    // Read for every mode, export included, so each job stops here when the settings are missing
    // or unreadable.
    if (!session.ReadSetting("exportDirectory", exportDir)) {
        sink.show(kUnreadable);
        return BadSettings;
    }
    if (exportDir.empty()) {
        sink.show(kNoFolder);
        return NoSettings;
    }
    if (mode == "import") return importFiles(device, exportDir, tempDir, sink);
    if (mode == "export") return exportFile(device, session, tempDir, sink);
    // An unknown word, "Import" with a capital included, matches no branch and ends as Done. The
    // settings path was cached by the ReadSetting above.
    if (mode.empty() && openSettings) return openSettings(session.LocateSettingsFile());
    return Done;
}

} // namespace pdalink
