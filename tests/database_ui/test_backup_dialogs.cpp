// The backup dialogs offscreen: "Backup32" (ids, captions, the save button, OK and Cancel),
// the list dialogs with "&Select", and "CopyFrom32" as the restore target dialog.
#include "core_ui/drive.h"

#include "database/ui/backup_dialog.h"
#include "database/ui/db_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace
{

std::string caption(QWidget *dialog, const char *id)
{
    auto *button = drive::child<QAbstractButton>(dialog, id);
    return button ? button->text().toStdString() : std::string("<none>");
}

// Both tests of the backup dialog start from this form and compare its file with the same path
// afterwards, so a change here has to be made in their expectations too.
database::BackupForm backupForm()
{
    database::BackupForm form;
    form.caption = "Backup database 'Heath'";
    form.file = "/home/u/PlotwiseDbBackup_Heath.zip";
    form.saveTitle = "Save database as pkzip file...";
    return form;
}

TEST(BackupDialog, ControlsAndTheSaveButtonThenOk)
{
    database::ui::QtBackupWindows windows;
    database::BackupForm form = backupForm();
    // The callback notes the path it is given, which lets the test check after closing that the
    // save button passed on the text then in the field, and did so once.
    std::vector<std::string> browsed;
    form.browse = [&](const std::string &current) {
        browsed.push_back(current);
        return std::string("/media/usb/heath.zip");
    };
    // The handler has to be set before backup() is called, because that call returns only when the
    // dialog closes, and the clicks that close it are made in here.
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "Backup32");
        EXPECT_EQ(d->windowTitle(), "Backup database 'Heath'");
        EXPECT_EQ(drive::child<QLineEdit>(d, "1003")->text(), "/home/u/PlotwiseDbBackup_Heath.zip");
        auto *tree = drive::child<QToolButton>(d, "110");
        EXPECT_EQ(tree->property("bitmap").toString(), "_tree");
        EXPECT_EQ(tree->toolTip(), "Define backup file name");
        EXPECT_EQ(caption(d, "105"), "Send backup as e-mail attachement");
        EXPECT_FALSE(drive::child<QCheckBox>(d, "105")->isChecked());
        EXPECT_EQ(caption(d, "1"), "&OK");
        EXPECT_EQ(caption(d, "2"), "&Cancel");
        drive::click(d, "110");
        EXPECT_EQ(drive::child<QLineEdit>(d, "1003")->text(), "/media/usb/heath.zip");
        drive::child<QCheckBox>(d, "105")->setChecked(true);
        drive::click(d, "1");
    });
    ASSERT_TRUE(windows.backup(form));
    EXPECT_EQ(browsed, std::vector<std::string>{"/home/u/PlotwiseDbBackup_Heath.zip"});
    // OK carries the edited path and the check box back into the caller's form.
    EXPECT_EQ(form.file, "/media/usb/heath.zip");
    EXPECT_TRUE(form.email);
}

TEST(BackupDialog, CancelChangesNothing)
{
    database::ui::QtBackupWindows windows;
    database::BackupForm form = backupForm();
    form.browse = [](const std::string &) { return std::string(); }; // the save dialog cancelled
    drive::whenShown([](QWidget *d) {
        drive::click(d, "110");
        // An empty answer from the callback leaves the path in the field alone.
        EXPECT_EQ(drive::child<QLineEdit>(d, "1003")->text(), "/home/u/PlotwiseDbBackup_Heath.zip");
        // The field and the check box are changed first so that Cancel has something to discard;
        // without these edits the checks on the form would prove nothing.
        drive::type(d, "1003", "/elsewhere.zip");
        drive::child<QCheckBox>(d, "105")->setChecked(true);
        drive::click(d, "2");
    });
    EXPECT_FALSE(windows.backup(form));
    EXPECT_EQ(form.file, "/home/u/PlotwiseDbBackup_Heath.zip");
    EXPECT_FALSE(form.email);
}

TEST(BackupDialog, TheListDialogsSelectOrCancel)
{
    database::ui::QtBackupWindows windows;
    const std::vector<std::string> lists = {"Floraned", "Heukels"};
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Select a species list to backup...");
        EXPECT_EQ(caption(d, "choose"), "&Select");
        // Rows count from 0, so row 1 is the second entry, "Heukels", and cannot be mistaken for a
        // default choice of the first.
        drive::child<QListWidget>(d, "list")->setCurrentRow(1);
        drive::click(d, "choose");
    });
    EXPECT_EQ(windows.chooseItem("Select a species list to backup...", lists), "Heukels");
    drive::whenShown([](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), "Select a dictionary to backup...");
        drive::click(d, "cancel");
    });
    // Cancelling is reported as an empty string, so a caller must test for that before using the
    // result as a name.
    EXPECT_EQ(windows.chooseItem("Select a dictionary to backup...", {"Default dictionary", "Vegdict"}), "");
}

TEST(RestoreTargetDialog, CopyFromAsRestoreAcceptsOnlyWhatTheCheckPasses)
{
    database::ui::QtCommandWindows windows;
    database::TargetForm form;
    form.caption = "Restore database";
    form.okCaption = "&Restore";
    form.name = "heath";
    // Area 2 appears in the dialog as the choice of "Private"; the radio button checks below
    // depend on it.
    form.area = 2;
    int checks = 0;
    drive::whenShown([&](QWidget *d) {
        EXPECT_EQ(d->objectName(), "CopyFrom32");
        EXPECT_EQ(d->windowTitle(), "Restore database");
        EXPECT_EQ(drive::child<QLineEdit>(d, "101")->text(), "heath");
        drive::child<QComboBox>(d, "105");
        EXPECT_EQ(caption(d, "102"), "Common");
        EXPECT_EQ(caption(d, "103"), "Private");
        EXPECT_TRUE(drive::child<QRadioButton>(d, "103")->isChecked());
        EXPECT_FALSE(drive::child<QRadioButton>(d, "102")->isEnabled());
        EXPECT_EQ(caption(d, "1"), "&Restore");
        EXPECT_EQ(caption(d, "2"), "&Cancel");
        drive::click(d, "1"); // refused by the check: stays open
        EXPECT_TRUE(d->isVisible());
        drive::type(d, "101", "moors");
        drive::click(d, "1");
    });
    // The check runs on each press of OK and sees the fields as they stand: "heath" is refused and
    // the dialog stays open, "moors" passes and closes it. That makes two calls, and the accepted
    // name ends up in the form.
    ASSERT_TRUE(windows.target(true, form, [&](const database::TargetForm &f) {
        ++checks;
        return f.name == "moors";
    }));
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(form.name, "moors");
    drive::whenShown([](QWidget *d) { drive::click(d, "2"); });
    // This check would accept any form, so the false result can come only from Cancel.
    EXPECT_FALSE(windows.target(true, form, [](const database::TargetForm &) { return true; }));
}

} // namespace
