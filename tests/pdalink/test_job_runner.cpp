// The pdalink job over a temporary device: messages, exit code and both folders afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utime.h>

#include "pdalink/field_device.h"
#include "pdalink/job_runner.h"

namespace fs = std::filesystem;

namespace
{

// The two constants use different forms: this one is relative with forward slashes, for writing
// into the scratch folder, while the export folder is a device path with backslashes, as the
// settings file holds it.
const std::string kSettings = "My Documents/PlotwiseCE.xml";
const std::string kExport = "\\My Documents\\PlotwiseCE\\Export\\";

// The device set lists additions to what the setup left, so an empty set means that the job
// changed nothing there. The temp set is the whole expected content of the hand-over folder.
struct JobCase {
    const char *name;
    std::function<void(FieldDevice &)> setup;
    std::string mode;
    std::vector<std::string> messages;
    int code;
    std::set<std::string> device; // files the device holds afterwards besides its own
    std::set<std::string> temp;
    bool noDevice = false;
};

// Two record files at different depths and one file of another kind, so that an import shows both
// that it descends into subfolders and that it leaves notes.txt behind.
void recorded(FieldDevice &d)
{
    d.settings(kSettings, kExport, "\\My Documents\\PlotwiseCE\\Import\\");
    d.dev.write("My Documents/PlotwiseCE/Export/releves_0001.xml", "r1");
    fs::create_directories(d.dev / "My Documents/PlotwiseCE/Export/Old");
    d.dev.write("My Documents/PlotwiseCE/Export/Old/releves_0002.xml", "r2");
    d.dev.write("My Documents/PlotwiseCE/Export/notes.txt", "n");
}

// Has to match byte for byte what FieldDevice::settings writes, in the path=contents form of its
// listing. It is built from the two constants above, which must stay defined before it.
const std::string kSettingsLine =
    kSettings + "=<settings>\r\n<add key=\"exportDirectory\" value=\"" + kExport +
    "\" />\r\n<add key=\"importDirectory\" value=\"\\My Documents\\PlotwiseCE\\Import\\\" />\r\n</settings>";

// The same files that recorded() creates. They are in the listing taken before the job as well,
// and merging them into that set adds nothing.
std::set<std::string> recordedFiles()
{
    return {kSettingsLine, "My Documents/PlotwiseCE/Export/releves_0001.xml=r1",
            "My Documents/PlotwiseCE/Export/Old/releves_0002.xml=r2",
            "My Documents/PlotwiseCE/Export/notes.txt=n"};
}

// Sets both access and modification time, in seconds since 1970.
void setAge(const std::string &path, time_t when)
{
    struct utimbuf t {
        when, when
    };
    ::utime(path.c_str(), &t);
}

std::vector<JobCase> cases()
{
    return {
        {"NoDeviceFolder",
         recorded,
         "import",
         {"No connected PocketPC found!"},
         pdalink::NoDevice,
         recordedFiles(),
         {},
         true},
        {"NoSettingsFile",
         [](FieldDevice &) {},
         "import",
         {"Unable to locate the proper folder on the PocketPC"},
         pdalink::NoSettings,
         {},
         {}},
        {"UnreadableSettings",
         [](FieldDevice &d) { d.dev.write(kSettings, "<settings><add key=\"x\"></settings>"); },
         "import",
         {"Unable to read the PlotwiseCE settings file"},
         pdalink::BadSettings,
         {kSettings + "=<settings><add key=\"x\"></settings>"},
         {}},
        {"CapitalModeWordOnlyChecks", recorded, "Import", {}, pdalink::Done, recordedFiles(), {}},
        {"ImportsRecursivelyAndLeavesTheDevice",
         recorded,
         "import",
         {},
         pdalink::Done,
         recordedFiles(),
         {"releves_0001.xml=r1", "releves_0002.xml=r2"}},
        {"FirstPlotwiseBreadthFirstWins",
         [](FieldDevice &d) {
             recorded(d);
             // With the usual file gone, two settings files remain. The expected releves_0002.xml
             // lies in the folder named by the deeper PlotwiseCE.xml, so that file is used
             // although _PlotwiseCE.xml lies at the top. Its export folder also lacks a trailing
             // backslash and is still read.
             fs::remove(d.dev / kSettings);
             d.settings("Deep/Deeper/PlotwiseCE.xml", "\\My Documents\\PlotwiseCE\\Export\\Old", "\\x\\");
             d.settings("_PlotwiseCE.xml", "\\Nowhere", "\\x\\");
         },
         "import",
         {},
         pdalink::Done,
         {},
         {"releves_0002.xml=r2"}},
        {"NewerOfOneNameWins",
         [](FieldDevice &d) {
             recorded(d);
             d.dev.write("My Documents/PlotwiseCE/Export/Old/releves_0001.xml", "old r1");
             // 1000000 seconds is a day in January 1970, so the copy in Old is older than the one
             // just written, whatever the clock's resolution. The skipped file is reported, but
             // the job still ends with Done.
             setAge(d.dev / "My Documents/PlotwiseCE/Export/Old/releves_0001.xml", 1000000);
         },
         "import",
         {"Skipped '\\My Documents\\PlotwiseCE\\Export\\Old\\releves_0001.xml': a newer file of that name "
          "was copied"},
         pdalink::Done,
         {},
         {"releves_0001.xml=r1", "releves_0002.xml=r2"}},
        {"OneFailedCopyOthersCopied",
         [](FieldDevice &d) {
             recorded(d);
             // A folder cannot be overwritten by a file, so this one copy fails while the other
             // goes on. The folder does not appear in the expected set because the listing takes
             // regular files alone.
             fs::create_directory(d.temp / "releves_0001.xml"); // in the way of the copy
         },
         "import",
         {"Unable to copy '\\My Documents\\PlotwiseCE\\Export\\releves_0001.xml'"},
         pdalink::CopyFailed,
         {},
         {"releves_0002.xml=r2"}},
        {"ExportMovesTheEnvelope",
         [](FieldDevice &d) {
             // The Import folder is not created by the setup, so the job has to make it. The empty
             // hand-over set shows that the envelope is moved, not copied.
             d.settings(kSettings, kExport, "\\My Documents\\PlotwiseCE\\Import\\");
             d.temp.write("pwexportce.xml", "envelope");
         },
         "export",
         {},
         pdalink::Done,
         {"My Documents/PlotwiseCE/Import/pwexportce.xml=envelope"},
         {}},
        {"ExportFolderWithoutTrailingBackslash",
         [](FieldDevice &d) {
             // The separator has to be added when the file name is joined on; without it the
             // result would be "Inpwexportce.xml" beside the folder.
             d.settings(kSettings, kExport, "\\My Documents\\PlotwiseCE\\In");
             d.temp.write("pwexportce.xml", "envelope");
         },
         "export",
         {},
         pdalink::Done,
         {"My Documents/PlotwiseCE/In/pwexportce.xml=envelope"},
         {}},
        {"ExportWithoutEnvelope",
         [](FieldDevice &d) { d.settings(kSettings, kExport, "\\Import\\"); },
         "export",
         {"Unable to copy 'pwexportce.xml'"},
         pdalink::CopyFailed,
         {},
         {}},
    };
}

class JobRunner : public testing::TestWithParam<JobCase>
{
};

} // namespace

TEST_P(JobRunner, MessagesCodeAndFolders)
{
    const JobCase &c = GetParam();
    FieldDevice d;
    c.setup(d);
    // Taken after the setup and before the job, so that a file the job deletes or alters on the
    // device shows up as a difference.
    auto deviceBefore = FieldDevice::listing(d.dev);
    std::vector<std::string> messages;
    pdalink::JobSink sink;
    sink.show = [&](const std::string &m) { messages.push_back(m); };
    // A case without a device passes an empty path, while the scratch folder stays filled and can
    // still be checked for changes.
    platform::DeviceFolder device(c.noDevice ? std::string() : d.dev.path());
    int code = pdalink::runJob(c.mode, device, d.temp.path(), sink);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(code, c.code);
    // The device keeps what it had and gains only the files named.
    auto expected = deviceBefore;
    // Entries include the contents, so a file overwritten with other text fails here even if its
    // name is expected.
    expected.insert(c.device.begin(), c.device.end());
    EXPECT_EQ(FieldDevice::listing(d.dev), expected);
    EXPECT_EQ(FieldDevice::listing(d.temp), c.temp);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobRunner, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<JobCase> &i) { return std::string(i.param.name); });

TEST(JobRunnerSettings, NoWordOpensTheDialogForTheLocatedFile)
{
    FieldDevice d;
    d.settings("Storage/_PlotwiseCE.xml", kExport, "\\Import\\");
    std::vector<std::string> messages, opened;
    pdalink::JobSink sink;
    sink.show = [&](const std::string &m) { messages.push_back(m); };
    auto open = [&](const std::string &path) {
        opened.push_back(path);
        // The dialog's result has to come back from runJob unchanged.
        return 7;
    };
    platform::DeviceFolder device(d.dev.path());
    EXPECT_EQ(pdalink::runJob("", device, d.temp.path(), sink, open), 7);
    // The path is handed over as a device path and with the underscore still in the name; dropping
    // it is left to the save.
    EXPECT_EQ(opened, std::vector<std::string>{"\\Storage\\_PlotwiseCE.xml"});
    EXPECT_TRUE(messages.empty());

    // Without an export folder the dialog does not open.
    opened.clear();
    // Overwrites the same file, so it is still found, yet the outcome is the same code and message
    // as when there is no settings file.
    d.settings("Storage/_PlotwiseCE.xml", "", "\\Import\\");
    EXPECT_EQ(pdalink::runJob("", device, d.temp.path(), sink, open), pdalink::NoSettings);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to locate the proper folder on the PocketPC"});
}
