// The XML interchange export dialog offscreen, run through the export driver: its controls
// and start values, the run with the mail box ticked, the settings it writes, a refused
// character set that keeps it open, and Cancel.
#include "core_ui/drive.h"
#include "export/xml_env.h"

#include "core/office_glue.h"
#include "database/opendb.h"
#include "export/driver/export.h"
#include "export/ui/cornell_dialogs.h"
#include "export/ui/xml_dialog.h"
#include "platform/profile_file.h"
#include "platform/recording_launcher.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace xml_test;
using drive::child;
using drive::click;
using drive::whenShown;

namespace
{

// Runs export mode 25 over three releves from two databases, with a callback that fills in the
// dialog and presses a button while EXPORT is being constructed. Settings are put in the ini file
// before the run, as the dialog takes start values from them, and are read back from that file
// afterwards. Other results are checked in the XML file, the recorded launcher commands and the
// scripted alerts. The last test needs no dialog and calls the function that picks the starting
// character set.
class XmlDialog : public ::testing::Test
{
  protected:
    XmlEnv env;
    void SetUp() override
    {
        database::installDatabaseRoutines();
        exporting::ui::registerExportDialogs();
        env.releves();
        env.select({{1, "Alpha"}, {2, "Alpha"}, {3, "Beta"}});
    }
    void TearDown() override { core::installDatabasePort(nullptr); }
    std::string target() { return env.out() + "pwexport.xml"; }
    // Reads the ini file itself, so a value is seen only if the run really stored it.
    std::string setting(const char *key)
    {
        return platform::getProfileString(env.access().cIniFile, "Preferences", key);
    }
};

} // namespace

TEST_F(XmlDialog, ControlsAndTheRunWithTheMail)
{
    env.ini("Preferences", "Email_address", "me@example.org");
    // Merely constructing it makes the run's commands land in its list, so it has to exist before
    // EXPORT starts and stay alive until the list is read.
    RecordingLauncher launcher;
    bool looked = false;
    whenShown([&](QWidget *d) {
        looked = true;
        EXPECT_EQ(d->objectName(), "Dialog_Export_Xml32");
        EXPECT_EQ(d->windowTitle(), "Export to XML file");
        drive::snapshot(d, "Dialog_Export_Xml32");
        for (const char *id : {"101", "112", "1010", "114", "1002", "998"})
            child<QWidget>(d, id);
        const std::vector<std::pair<const char *, const char *>> captions = {
            {"103", "Exclude releves that have no species"},
            {"104", "Send file as e-mail attachment"},
            {"105", "Submit data to Veloxa "},
            {"1001", "&Export"}};
        for (const auto &[id, caption] : captions)
            if (auto *b = child<QAbstractButton>(d, id)) {
                EXPECT_EQ(b->text(), caption) << id;
                // The push button among these is not checkable, so one expression covers it
                // together with the boxes, which must start unticked.
                EXPECT_FALSE(b->isCheckable() && b->isChecked()) << id;
            }
        EXPECT_FALSE(child<QWidget>(d, "105")->isEnabled());
        EXPECT_EQ(child<QLineEdit>(d, "102")->text().trimmed(), "pwexport.xml");
        auto *encoding = child<QComboBox>(d, "106");
        EXPECT_EQ(encoding->count(), 21);
        EXPECT_EQ(encoding->currentText(), "Windows-1252 (Latin 1)");
        // The ampersand tests the escaping: the attribute in the file must read "Heath &amp;
        // dunes".
        child<QLineEdit>(d, "109")->setText("Heath & dunes");
        child<QCheckBox>(d, "104")->setChecked(true);
        click(d, "1001");
    });
    exporting::EXPORT run(25);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(run.dialogResult);
    const std::string file = ExportEnv::slurp(target());
    EXPECT_NE(file.find(R"( EmailAddress="me@example.org" )"), std::string::npos);
    EXPECT_NE(file.find(R"( Description="Heath &amp; dunes" )"), std::string::npos);
    EXPECT_NE(file.find(R"(<Plot database="Beta" releve_nr="3")"), std::string::npos);
    // Stops the test before the element access below when no command, or more than one, was
    // recorded.
    ASSERT_EQ(launcher.commands.size(), 1u);
    // The attachment is the zip file, not the XML file that was checked above.
    EXPECT_EQ(launcher.commands[0],
              (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Plotwise for Windows XML file",
                                        "--attach", env.out() + "pwexport.zip"}));
    EXPECT_EQ(setting("ISO_character_set"), "Windows-1252 (Latin 1)");
    EXPECT_EQ(setting("Email_address"), "me@example.org");
}

// Leaving out relevés without species rows (Beta's relevé 3 has none).
TEST_F(XmlDialog, ExcludedEmptyReleves)
{
    whenShown([](QWidget *d) {
        child<QCheckBox>(d, "103")->setChecked(true);
        click(d, "1001");
    });
    exporting::EXPORT run(25);
    const std::string file = ExportEnv::slurp(target());
    // Releve 2 must still be there, otherwise an empty file would also pass the check that releve
    // 3 is missing.
    EXPECT_NE(file.find(R"(releve_nr="2")"), std::string::npos);
    EXPECT_EQ(file.find(R"(releve_nr="3")"), std::string::npos);
}

// A character set that is not the one the bytes are written in is refused and the dialog
// stays; the right one runs. Cancel then writes nothing more.
TEST_F(XmlDialog, RefusedCharacterSetKeepsTheDialogOpen)
{
    // Written in lower case on purpose for this test: the dialog must still find the entry
    // "ISO-8859-1 (Western)".
    env.ini("Preferences", "ISO_character_set", "iso-8859-1 (western)");
    bool shown = false;
    whenShown([&](QWidget *d) {
        auto *encoding = child<QComboBox>(d, "106");
        EXPECT_EQ(encoding->currentText(), "ISO-8859-1 (Western)");
        // The refusal returns control to this callback with the dialog open, so the choice can be
        // corrected and Export clicked again.
        click(d, "1001");
        EXPECT_TRUE(d->isVisible());
        shown = true;
        encoding->setCurrentText("Windows-1252 (Latin 1)");
        click(d, "1001");
    });
    exporting::EXPORT run(25);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(run.dialogResult);
    const std::string right = core::DEFAULTENCODING();
    // The full list is compared, so the second click, with the right character set, must not raise
    // another alert.
    EXPECT_EQ(env.scripted().texts("alert"),
              std::vector<std::string>{"The XML file is written in the character set " + right +
                                       ", not in ISO-8859-1 (Western).\r\nPlease choose " + right + "."});
    EXPECT_TRUE(std::filesystem::exists(target()));

    // The successful run left this file behind; without removing it the last check could not tell
    // whether the cancelled run wrote one.
    std::filesystem::remove(target());
    // The earlier callback belonged to the first dialog, so the second run gets its own.
    whenShown([](QWidget *d) { click(d, "1002"); });
    exporting::EXPORT cancelled(25);
    EXPECT_FALSE(cancelled.dialogResult);
    EXPECT_FALSE(std::filesystem::exists(target()));
}

// The start value: a setting without "(" stands for the system's label.
TEST_F(XmlDialog, StartEncoding)
{
    const std::vector<std::string> labels = {"ISO-8859-1 (Western)", "Windows-1250 (Central Europe)",
                                             "Windows-1252 (Latin 1)"};
    const struct {
        const char *setting;
        int at;
    } cases[] = {
        {"", 2}, {"Windows-1250", 2}, {"windows-1250 (central europe)", 1}, {"ISO-8859-1 (Western)", 0}};
    // "Windows-1250" has no parenthesis and gives index 2, the system's label, although entry 1
    // begins with the same text. The full label in lower case is matched without regard to case
    // and gives 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        env.ini("Preferences", "ISO_character_set", c.setting);
        EXPECT_EQ(exporting::ui::startEncoding(labels), c.at);
    }
}
