// The dialogs of ACCESS on Qt: "Define_Directories", "CHANGE_TEMP_DIR" and the dialogs of
// the users table ("ChangePassword", "Management_users", "Edit_user_nonet"). Start-up
// installs one QtAccessWindows with core::setAccessWindows. Folder values are file-system
// bytes and are shown and kept as such; user names and passwords are ANSI texts.
#pragma once

#include "core/access.h"

#include <QPointer>
#include <QWidget>

namespace core::ui
{

class QtAccessWindows : public AccessWindows
{
  public:
    // `window` is the main window the dialogs are modal over; null until the frame exists.
    explicit QtAccessWindows(QWidget *window = nullptr) : window_(window) {}
    void setWindow(QWidget *window) { window_ = window; }

    bool defineDirectories(ACCESS &access, DirValues &values, bool lMenu) override;
    bool changeTempDir(ACCESS &access, std::string &folder) override;
    bool changePassword(ACCESS &access, const std::string &cName, std::string &cNew) override;
    void manageUsers(ACCESS &access) override;
    bool editUser(ACCESS &access, UserRecord &user, bool lNew, bool lHasEmbargo) override;

  private:
    QPointer<QWidget> window_;
};

} // namespace core::ui
