// The device as a folder: device paths mapped without regard to case, the breadth-first
// search, the copies both ways, and the refusal of links, ".." and paths leaving the device.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/device_folder.h"
#include "platform/scratch.h"

namespace fs = std::filesystem;

namespace
{

// A device with the field edition's folders, in mixed case as a desktop mount shows them.
struct Device {
    ScratchDir host; // the desktop's side
    ScratchDir dev;  // the mounted device
    platform::DeviceFolder folder{dev.path()};

    Device()
    {
        fs::create_directories(dev / "My Documents/PlotwiseCE/Export/Day2");
        fs::create_directories(dev / "My Documents/PlotwiseCE/Import");
        fs::create_directories(dev / "Storage Card/Deep/Deeper");
        dev.write("My Documents/PlotwiseCE/Export/RELEVES_0002.XML", "two");
        dev.write("My Documents/PlotwiseCE/Export/releves_0001.xml", "one");
        dev.write("My Documents/PlotwiseCE/Export/notes.txt", "no");
        dev.write("My Documents/PlotwiseCE/Export/Day2/releves_0003.xml", "three");
        dev.write("Storage Card/Deep/Deeper/PlotwiseCE.xml", "deep");
        dev.write("_PlotwiseCE.xml", "shallow");
    }
};

std::vector<std::string> devicePaths(const std::vector<platform::DeviceFolder::Hit> &hits)
{
    std::vector<std::string> out;
    for (const auto &h : hits)
        out.push_back(h.devicePath);
    return out;
}

} // namespace

TEST(DeviceFolder, MapsDevicePathsWithoutRegardToCase)
{
    Device d;
    struct Case {
        const char *device;
        std::string host; // "" when refused
    } cases[] = {
        {"\\my documents\\plotwisece\\export\\", d.dev / "My Documents/PlotwiseCE/Export/"},
        {"\\MY DOCUMENTS\\PlotwiseCE\\Export\\releves_0002.xml",
         d.dev / "My Documents/PlotwiseCE/Export/RELEVES_0002.XML"},
        {"My Documents/./PlotwiseCE/New\\pwexportce.xml",
         d.dev / "My Documents/PlotwiseCE/New/pwexportce.xml"},
        {"\\", d.dev.path()},
        {"\\My Documents\\..\\..\\etc\\passwd", ""},
        {"..\\x", ""},
    };
    for (const auto &c : cases) {
        auto mapped = d.folder.hostPath(c.device);
        EXPECT_EQ(mapped.value_or(""), c.host) << c.device;
    }
}

TEST(DeviceFolder, SearchesBreadthFirstAndLeavesOtherFiles)
{
    Device d;
    auto hits = d.folder.search("\\My Documents\\PlotwiseCE\\Export", "releves_*.xml", true);
    ASSERT_TRUE(hits);
    EXPECT_EQ(devicePaths(*hits),
              (std::vector<std::string>{"\\My Documents\\PlotwiseCE\\Export\\RELEVES_0002.XML",
                                        "\\My Documents\\PlotwiseCE\\Export\\releves_0001.xml",
                                        "\\My Documents\\PlotwiseCE\\Export\\Day2\\releves_0003.xml"}));
    auto flat = d.folder.search("\\My Documents\\PlotwiseCE\\Export", "releves_*.xml", false);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->size(), 2u);

    // The whole device: the shallow file comes before the deep one.
    auto all = d.folder.search("\\", "*plotwisece.xml", true);
    ASSERT_TRUE(all);
    EXPECT_EQ(devicePaths(*all), (std::vector<std::string>{"\\_PlotwiseCE.xml",
                                                           "\\Storage Card\\Deep\\Deeper\\PlotwiseCE.xml"}));

    // A missing folder gives no hits; no device gives no search.
    auto none = d.folder.search("\\My Documents\\Nowhere", "*", true);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(platform::DeviceFolder("").search("\\", "*", true));
    EXPECT_FALSE(platform::DeviceFolder(d.dev / "gone").search("\\", "*", true));
    EXPECT_FALSE(platform::DeviceFolder(d.dev / "gone").connected());
    EXPECT_TRUE(d.folder.connected());
}

TEST(DeviceFolder, NeverFollowsALinkOutOfTheDevice)
{
    Device d;
    d.host.write("secret.xml", "secret");
    fs::create_directory_symlink(d.host.path(), d.dev / "My Documents/PlotwiseCE/Export/Outside");
    fs::create_symlink(d.host / "secret.xml", d.dev / "My Documents/PlotwiseCE/Export/releves_9999.xml");

    auto hits = d.folder.search("\\My Documents\\PlotwiseCE\\Export", "*.xml", true);
    ASSERT_TRUE(hits);
    for (const auto &h : *hits)
        EXPECT_EQ(h.hostPath.find(d.host.path()), std::string::npos) << h.hostPath;
    EXPECT_EQ(hits->size(), 3u);

    EXPECT_FALSE(d.folder.hostPath("\\My Documents\\PlotwiseCE\\Export\\outside\\secret.xml"));
    EXPECT_FALSE(
        d.folder.copyFromDevice("\\My Documents\\PlotwiseCE\\Export\\releves_9999.xml", d.host / "got"));
    EXPECT_FALSE(fs::exists(d.host / "got"));
    // Nothing is written through a link either.
    d.host.write("pwexportce.xml", "envelope");
    EXPECT_FALSE(d.folder.moveToDevice(d.host / "pwexportce.xml",
                                       "\\My Documents\\PlotwiseCE\\Export\\Outside\\x.xml"));
    EXPECT_FALSE(d.folder.makeFolder("\\My Documents\\PlotwiseCE\\Export\\Outside\\Sub"));
    EXPECT_FALSE(fs::exists(d.host / "x.xml"));
    EXPECT_FALSE(fs::exists(d.host / "Sub"));
    EXPECT_EQ(d.host.read("pwexportce.xml"), "envelope");
}

TEST(DeviceFolder, CopiesBothWaysAndMakesFolders)
{
    Device d;
    const std::string recorded = "\\My Documents\\PlotwiseCE\\Export\\releves_0001.xml";
    // A read-only device file: its mode does not travel, so a second copy replaces the first.
    ::chmod((d.dev / "My Documents/PlotwiseCE/Export/releves_0001.xml").c_str(), 0444);
    ASSERT_TRUE(d.folder.copyFromDevice(recorded, d.host / "releves_0001.xml"));
    EXPECT_EQ(d.host.read("releves_0001.xml"), "one");
    EXPECT_NE(fs::status(d.host / "releves_0001.xml").permissions() & fs::perms::owner_write,
              fs::perms::none);
    const std::string deviceFile = d.dev / "My Documents/PlotwiseCE/Export/releves_0001.xml";
    ::chmod(deviceFile.c_str(), 0644);
    d.dev.write("My Documents/PlotwiseCE/Export/releves_0001.xml", "one, again");
    ::chmod(deviceFile.c_str(), 0444);
    ASSERT_TRUE(d.folder.copyFromDevice(recorded, d.host / "releves_0001.xml"));
    EXPECT_EQ(d.host.read("releves_0001.xml"), "one, again");
    EXPECT_EQ(d.dev.read("My Documents/PlotwiseCE/Export/releves_0001.xml"), "one, again")
        << "device file stays";

    // Folder creation goes through existing folders whatever their case.
    ASSERT_TRUE(d.folder.makeFolder("\\MY DOCUMENTS\\plotwisece\\Import\\Field\\"));
    EXPECT_TRUE(fs::is_directory(d.dev / "My Documents/PlotwiseCE/Import/Field"));
    EXPECT_FALSE(fs::exists(d.dev / "MY DOCUMENTS"));

    d.host.write("pwexportce.xml", "envelope");
    ASSERT_TRUE(d.folder.moveToDevice(d.host / "pwexportce.xml",
                                      "\\my documents\\PlotwiseCE\\IMPORT\\pwexportce.xml"));
    EXPECT_EQ(d.dev.read("My Documents/PlotwiseCE/Import/pwexportce.xml"), "envelope");
    EXPECT_FALSE(fs::exists(d.host / "pwexportce.xml"));

    // A missing source fails, names the file, and leaves the target as it was.
    EXPECT_FALSE(d.folder.moveToDevice(d.host / "pwexportce.xml", "\\pwexportce.xml"));
    EXPECT_NE(d.folder.lastError().find("pwexportce.xml"), std::string::npos);
    EXPECT_FALSE(fs::exists(d.dev / "pwexportce.xml"));
    // A file in the way of a folder.
    EXPECT_FALSE(d.folder.makeFolder("\\_PlotwiseCE.xml\\Sub"));
}

TEST(DeviceFolder, SettingNamesTheFolder)
{
    ScratchDir dir;
    dir.write("pwdesk.ini", "[PDA]\r\nDeviceFolder=/media/user/PocketPC\r\n");
    EXPECT_EQ(platform::deviceFolderSetting(dir / "pwdesk.ini"), "/media/user/PocketPC/");
    dir.write("pwdesk.ini", "[Preferences]\r\nx=1\r\n");
    EXPECT_EQ(platform::deviceFolderSetting(dir / "pwdesk.ini"), "");
}

TEST(DeviceFolder, WildcardsIgnoreCase)
{
    struct Case {
        const char *pattern, *name;
        bool match;
    } cases[] = {
        {"releves_*.xml", "RELEVES_0001.XML", true},
        {"releves_*.xml", "releves_.xml", true},
        {"releves_*.xml", "releves_1.xml.bak", false},
        {"PlotwiseCE.xml", "_PlotwiseCE.xml", false},
        {"?a*b", "xaYYb", true},
        {"*", "", true},
        {"a*b*c", "abXbc", true},
        {"a*b*c", "abXbd", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::deviceNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}
