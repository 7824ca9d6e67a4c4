// The settings dialog over a temporary device: what it shows, and what a load followed by a
// save leaves in the device's settings file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdlib>
#include <filesystem>

#include "pdalink/device_settings.h"
#include "pdalink/field_device.h"
#include "pdalink/job_runner.h"
#include "pdalink/ui/form_settings.h"

namespace fs = std::filesystem;

namespace
{

using Lines = std::vector<std::pair<std::string, std::string>>;

// Whether xmllint takes the file as well-formed.
bool wellFormed(const std::string &path)
{
    // A non-zero exit counts as malformed, and so does an xmllint that cannot be run, because the
    // shell's own error code is non-zero too.
    return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The members are built in the order they are declared, and that order matters: the device takes
// its path from d, and the form takes both the device and the hand-over folder. Reordering them
// would use members before they exist.
struct Session {
    FieldDevice d;
    platform::DeviceFolder device{d.dev.path()};
    pdalink::FormSettings form{device, d.temp.path()};
    std::vector<std::string> messages;

    Session()
    {
        // Messages are collected here instead of being shown, so no box waits for a click. The
        // callback holds this session's address, so a session has to stay where it was built.
        form.showMessage = [this](const std::string &m) { messages.push_back(m); };
    }
    // Finds a child by both object name and type; the result is null when either does not match,
    // so a renamed control shows up as a null pointer.
    template <typename W> W *control(const char *name) { return form.findChild<W *>(name); }
};

const std::string kUser = pdalink::GetWindowsUserName();

// The lines a file with only its export folder gets, in order, after a load and a save.
Lines defaultsAfter(Lines lines)
{
    // These go after the lines the file already had, in this fixed sequence. The order is part of
    // what is tested, because the test compares the written lines as a vector. There is no
    // exportDirectory here: a file without one does not gain one.
    Lines defaults = {{"userName", kUser},      {"dbBackupDirectory", "My documents"},
                      {"backupInterval", "10"}, {"gisGridSystem", "NO_GRID/WGS84"},
                      {"gpsBaudRate", "4800"},  {"gpsCOMPort", "1"},
                      {"isCEversion", "False"}, {"backup", "False"}};
    lines.insert(lines.end(), defaults.begin(), defaults.end());
    return lines;
}

// One load and save. The located and target paths differ where the save renames the file, and a
// null card leaves the memory-card edit as the load left it.
struct SaveCase {
    const char *name;
    std::string located; // where the file lies on the device
    std::string file;    // its contents
    const char *card;    // typed into the memory-card edit before saving, or null
    Lines expected;
    std::string target; // where the saved file lies
};

std::vector<SaveCase> saveCases()
{
    // Holds each key that has a default, so the save has nothing to append and the result shows
    // changed values alone. The port 11 is deliberately outside the port list, which ends at 10,
    // and the two flags are spelled in cases the save does not write.
    const std::string full =
        "<settings>\r\n<add key=\"userName\" value=\"Ann\" />\r\n"
        "<add key=\"dbBackupDirectory\" value=\"My documents\\Backup\" />\r\n"
        "<add key=\"exportDirectory\" value=\"My documents\\PlotwiseCE\\Export\\\" />\r\n"
        "<add key=\"backup\" value=\"true\" />\r\n<add key=\"backupInterval\" value=\"30\" />\r\n"
        "<add key=\"gisGridSystem\" value=\"BRITAIN\" />\r\n<add key=\"gpsBaudRate\" value=\"9600\" />\r\n"
        "<add key=\"gpsCOMPort\" value=\"11\" />\r\n<add key=\"isCEversion\" value=\"TRUE\" />\r\n"
        "</settings>";
    // The first part of each directory gives way to the card's name and the rest stays: "My
    // documents\Backup" with the card "SDMMC" becomes "SDMMC\Backup", and a trailing backslash is
    // kept. "true" and "TRUE" both come back as "True", while port 11 survives although the list
    // does not offer it.
    const Lines fullAfter = {{"userName", "Ann"},
                             {"dbBackupDirectory", "SDMMC\\Backup"},
                             {"exportDirectory", "SDMMC\\PlotwiseCE\\Export\\"},
                             {"backup", "True"},
                             {"backupInterval", "30"},
                             {"gisGridSystem", "BRITAIN"},
                             {"gpsBaudRate", "9600"},
                             {"gpsCOMPort", "11"},
                             {"isCEversion", "True"}};
    // Known keys are matched without regard to case and rewritten in their usual spelling where
    // they stood, so "username" between zeta and alpha becomes "userName" there, and the two
    // unknown keys stay put. In the last case no card is typed and the first part of the export
    // folder, My_Data, becomes "My documents", while the file itself stays in My_Data and loses
    // the underscore of its name.
    return {
        {"MissingKeysGetDefaultLines", "My Documents/PlotwiseCE.xml",
         "<settings><add key=\"exportDirectory\" value=\"My documents\\Export\\\"/></settings>", nullptr,
         defaultsAfter({{"exportDirectory", "My documents\\Export\\"}}), "My Documents/PlotwiseCE.xml"},
        {"LowerCaseUserNameWrittenInItsPlace",
         "PlotwiseCE.xml",
         "<x><add key=\"zeta\" value=\"1\"/><add key=\"username\" value=\"Bo\"/><add key=\"alpha\" "
         "value=\"2\"/></x>",
         nullptr,
         {{"zeta", "1"},
          {"userName", "Bo"},
          {"alpha", "2"},
          {"dbBackupDirectory", "My documents"},
          {"backupInterval", "10"},
          {"gisGridSystem", "NO_GRID/WGS84"},
          {"gpsBaudRate", "4800"},
          {"gpsCOMPort", "1"},
          {"isCEversion", "False"},
          {"backup", "False"}},
         "PlotwiseCE.xml"},
        {"DirectoriesMoveOntoTheCardAndUnlistedValuesStay", "PlotwiseCE.xml", full, "SDMMC", fullAfter,
         "PlotwiseCE.xml"},
        {"EscapedValuesReadBack", "PlotwiseCE.xml",
         "<settings><add key=\"userName\" value=\"A &amp; &quot;B&quot; &lt;c&gt;\"/></settings>", nullptr,
         [] {
             // The value is given here unescaped, as parseSettings returns it, so the case passes
             // only if the save escapes the characters again and they read back the same.
             Lines l = defaultsAfter({{"userName", "A & \"B\" <c>"}});
             // The given userName is at index 0, so index 1 is the one that defaultsAfter put at
             // the head of its defaults.
             l.erase(l.begin() + 1); // userName is not added again
             return l;
         }(),
         "PlotwiseCE.xml"},
        {"UnderscoreDroppedFromTheFileNameOnly", "My_Data/_PlotwiseCE.xml",
         "<settings><add key=\"exportDirectory\" value=\"My_Data\\Export\\\"/></settings>", nullptr,
         defaultsAfter({{"exportDirectory", "My documents\\Export\\"}}), "My_Data/PlotwiseCE.xml"},
    };
}

class SettingsSave : public testing::TestWithParam<SaveCase>
{
};

} // namespace

TEST_P(SettingsSave, LoadThenSave)
{
    const SaveCase &c = GetParam();
    Session s;
    // For a file at the top of the device the parent is the scratch folder itself, which exists
    // already, and the call changes nothing.
    fs::create_directories(fs::path(s.d.dev / c.located).parent_path());
    s.d.dev.write(c.located, c.file);
    // The form takes device paths: "My Documents/PlotwiseCE.xml" becomes "\My
    // Documents\PlotwiseCE.xml".
    std::string devicePath = "\\" + c.located;
    std::replace(devicePath.begin(), devicePath.end(), '/', '\\');
    ASSERT_TRUE(s.form.LoadSettings(devicePath));
    // Typed after the load and before the click, so that the load cannot overwrite it and the save
    // sees it.
    if (c.card) s.control<QLineEdit>("edtMemoryCardFolderName")->setText(c.card);
    // The checks below follow at once, so they depend on the save being complete when click()
    // returns.
    s.control<QAbstractButton>("btnSaveSettings")->click();

    std::string targetDevice = "\\" + c.target;
    std::replace(targetDevice.begin(), targetDevice.end(), '/', '\\');
    // Exactly one message is expected, and it names the path written, not the path loaded: loading
    // "\My_Data\_PlotwiseCE.xml" reports "\My_Data\PlotwiseCE.xml".
    EXPECT_EQ(s.messages, std::vector<std::string>{"Settings saved to '" + targetDevice + "' on the PDA"});
    ASSERT_TRUE(fs::exists(s.d.dev / c.target));
    EXPECT_TRUE(wellFormed(s.d.dev / c.target));
    auto written = pdalink::parseSettings(s.d.dev.read(c.target));
    ASSERT_TRUE(written);
    // Compares keys, values and order together, so a line that moves fails just as a wrong value
    // does.
    EXPECT_EQ(*written, c.expected);
    EXPECT_FALSE(fs::exists(s.d.temp / "PlotwiseCE.xml")) << "the hand-over copy is gone";
    // The setup makes no folders on the card, so finding both here shows that the save created the
    // directories it had just written into the settings.
    if (c.card) {
        EXPECT_TRUE(fs::is_directory(s.d.dev / (std::string(c.card) + "/PlotwiseCE/Export")));
        EXPECT_TRUE(fs::is_directory(s.d.dev / (std::string(c.card) + "/Backup")));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsSave, testing::ValuesIn(saveCases()),
                         [](const testing::TestParamInfo<SaveCase> &i) { return std::string(i.param.name); });

TEST(DeviceSettings, WrittenForm)
{
    pdalink::DeviceSettings s;
    // The second value is in single quotes and contains a double quote. The written form uses
    // double quotes throughout, so that character has to come out as &quot;.
    ASSERT_TRUE(s.load(
        "<settings><add key=\"userName\" value=\"Ann &amp; Bo\"/><add key=\"k\" value='a\"b'/></settings>"));
    EXPECT_EQ(s.written(), "<settings>\r\n"
                           "<add key=\"userName\" value=\"Ann &amp; Bo\" />\r\n"
                           "<add key=\"k\" value=\"a&quot;b\" />\r\n"
                           "</settings>");
    // Without a declaration, bytes that are not UTF-8 are Windows-1252.
    ASSERT_TRUE(s.load("<settings><add key=\"userName\" value=\"Jos\xE9\"/></settings>"));
    // The lookup ignores case, and the single byte E9 is returned as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(s.value("USERNAME").value_or(""), "Jos\xC3\xA9");
    // The add element is never closed, so the text is not well-formed and the load is refused.
    EXPECT_FALSE(s.load("<settings><add key=\"a\"></settings>"));
    EXPECT_EQ(s.value("userName").value_or(""), "Jos\xC3\xA9") << "a failed load changes nothing";
}

TEST(FormSettings, ControlsCaptionsAndLists)
{
    Session s;
    EXPECT_EQ(s.form.objectName(), "FormSettings");
    EXPECT_EQ(s.form.windowTitle(), " Settings for PlotwiseCE");
    EXPECT_EQ(s.control<QAbstractButton>("btnSaveSettings")->text(), "Save settings");
    EXPECT_EQ(s.control<QAbstractButton>("btnCloseApplication")->text(), "Close settings");
    EXPECT_EQ(s.control<QCheckBox>("chkBackup")->text(), "Create backup");
    // This is the state before any file is loaded; the load further down, with isCEversion True,
    // has to switch the choice to the other button.
    EXPECT_TRUE(s.control<QRadioButton>("rbtPocketPC")->isChecked());
    EXPECT_FALSE(s.control<QRadioButton>("rbtWindowsCE")->isChecked());
    EXPECT_EQ(s.control<QLineEdit>("edtMemoryCardFolderName")->toolTip(), "For example 'CF Card' or 'SDMMC'");
    EXPECT_EQ(s.control<QComboBox>("cmbGisSystem")->toolTip(),
              "Select 'NO GRID' if your area of interest is not included");
    ASSERT_TRUE(s.control<QLineEdit>("edtUserName"));
    // The items are compared in order as well as by content, so sorting or regrouping a list fails
    // the test.
    struct List {
        const char *name;
        std::vector<std::string> items;
    } lists[] = {
        {"cmbBackupInterval", {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110", "120"}},
        {"cmbGisSystem", {"NO_GRID/WGS84", "BELGIUM", "BRITAIN", "GERMANY", "IRELAND", "NETHERLANDS"}},
        {"cmbBaudRate", {"4800", "9600", "14400", "19200", "38400", "57600"}},
        {"cmbComPort", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const auto &l : lists) {
        auto *combo = s.control<QComboBox>(l.name);
        // Stops here on a missing control, since the lines below dereference the pointer.
        ASSERT_TRUE(combo) << l.name;
        EXPECT_FALSE(combo->isEditable());
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i)
            items.push_back(combo->itemText(i).toStdString());
        EXPECT_EQ(items, l.items) << l.name;
    }
    std::vector<std::string> groups;
    // findChildren follows the order of the object tree, so the expected titles also depend on the
    // order in which the form creates its groups.
    for (auto *g : s.form.findChildren<QGroupBox *>())
        groups.push_back(g->title().toStdString());
    EXPECT_EQ(groups,
              (std::vector<std::string>{"User", "Memory card", "Backup", "GIS", "GPS", "Operating System"}));

    s.d.dev.write("PlotwiseCE.xml", "<settings><add key=\"isCEversion\" value=\"True\"/></settings>");
    ASSERT_TRUE(s.form.LoadSettings("\\PlotwiseCE.xml"));
    EXPECT_TRUE(s.control<QRadioButton>("rbtWindowsCE")->isChecked());
    s.form.show();
    if (const char *folder = std::getenv("PLOTDESK_SCREENSHOT_DIR")) {
        QApplication::processEvents();
        s.form.grab().save(QString::fromLocal8Bit(folder) + "/FormSettings.png");
    }
    s.control<QAbstractButton>("btnCloseApplication")->click();
    EXPECT_FALSE(s.form.isVisible());
}

TEST(FormSettings, UnreadableFileSaysSo)
{
    Session s;
    // The text breaks off inside a tag, so the file is found but cannot be parsed. The load
    // reports this once and returns false.
    s.d.dev.write("PlotwiseCE.xml", "<settings><add");
    EXPECT_FALSE(s.form.LoadSettings("\\PlotwiseCE.xml"));
    EXPECT_EQ(s.messages, std::vector<std::string>{"Unable to read the PlotwiseCE settings file"});
}
