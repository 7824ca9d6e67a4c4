// The settings dialog " Settings for PlotwiseCE": the device-related keys of the field
// edition's settings file, loaded from the device and saved back to it.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "pdalink/device_settings.h"
#include "platform/device_folder.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace pdalink
{

// The login name of the user (at most 256 characters), "" when it cannot be told.
std::string GetWindowsUserName();

// Creates or replaces `file` with `text`'s bytes; false when that fails.
bool SaveStringToFile(const std::string &file, const std::string &text);

class FormSettings : public QDialog
{
    Q_OBJECT
  public:
    FormSettings(const platform::DeviceFolder &device, std::string tempDir, QWidget *parent = nullptr);

    // Where the dialog's messages go: a message box unless replaced (tests record them).
    std::function<void(const std::string &)> showMessage;

    // Reads the settings file at `devicePath` and fills the controls; false (after a
    // message) when it cannot be read.
    bool LoadSettings(const std::string &devicePath);
    void btnSaveSettingsClick();
    void btnCloseApplicationClick() { close(); }

    const DeviceSettings &settings() const { return settings_; }

  private:
    void fillCombo(QComboBox *combo, const char *key);
    void setFromCombo(QComboBox *combo, const char *key);

    const platform::DeviceFolder &device_;
    std::string tempDir_;
    std::string located_;
    DeviceSettings settings_;

    QLineEdit *edtUserName_;
    QLineEdit *edtMemoryCardFolderName_;
    QCheckBox *chkBackup_;
    QComboBox *cmbBackupInterval_;
    QComboBox *cmbGisSystem_;
    QComboBox *cmbBaudRate_;
    QComboBox *cmbComPort_;
    QRadioButton *rbtPocketPC_;
    QRadioButton *rbtWindowsCE_;
};

} // namespace pdalink
