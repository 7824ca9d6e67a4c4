// The dialogs of the backup commands: "Backup32" (destination archive, the save dialog behind
// the "_tree" button, the mail check box) and the list dialogs that choose the species list or
// dictionary to back up.
#pragma once

#include <QPointer>
#include <QWidget>

#include "database/backup.h"

namespace database::ui
{

class QtBackupWindows : public BackupWindows
{
  public:
    explicit QtBackupWindows(QWidget *parent = nullptr) : parent_(parent) {}
    bool backup(BackupForm &form) override;
    std::string chooseItem(const std::string &title, const std::vector<std::string> &items) override;

  private:
    QPointer<QWidget> parent_;
};

// Installs one QtBackupWindows over `parent` for the commands (start-up calls it once).
void installBackupWindows(QWidget *parent = nullptr);

} // namespace database::ui
