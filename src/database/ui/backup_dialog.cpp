// "Backup32" and the list dialogs of the backup commands.
#include "database/ui/backup_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/shared_dialogs.h"

namespace database::ui
{

// Fills a modal backup dialog from a BackupForm, runs it, and copies the file name and mail choice
// back when OK is accepted. Strings are converted from ANSI when a widget is filled and back to
// ANSI when it is read. The last function registers one object of this class as the windows the
// backup commands use.
bool QtBackupWindows::backup(BackupForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Backup32");
    dialog.setWindowTitle(core::ui::fromAnsi(form.caption));
    auto *grid = new QGridLayout(&dialog);
    auto *file = new QLineEdit(core::ui::fromAnsi(form.file), &dialog);
    file->setObjectName("1003");
    file->setMinimumWidth(360);
    auto *label = new QLabel("Backup file", &dialog);
    label->setBuddy(file);
    auto *browse = new QToolButton(&dialog);
    browse->setObjectName("110");
    browse->setProperty("bitmap", "_tree");
    browse->setText("...");
    browse->setToolTip("Define backup file name");
    auto *mail = new QCheckBox("Send backup as e-mail attachement", &dialog);
    mail->setObjectName("105");
    mail->setChecked(form.email);
    grid->addWidget(label, 0, 0);
    grid->addWidget(file, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(mail, 1, 0, 1, 3);
    QPushButton *ok = nullptr;
    grid->addLayout(core::ui::closingButtons(dialog, "&OK", ok), 2, 0, 1, 3);
    QObject::connect(browse, &QToolButton::clicked, &dialog, [&] {
        if (!form.browse) return;
        // This conversion only supplies a starting point, so a name that has no ANSI form becomes
        // an empty string here; OK below reads the same edit through acceptAnsi instead.
        const auto current = core::ui::toAnsi(file->text());
        const std::string chosen = form.browse(current.value_or(std::string()));
        // An empty result counts as no choice and keeps the name already typed.
        if (!chosen.empty()) file->setText(core::ui::fromAnsi(chosen));
    });
    // The handlers capture locals by reference; that holds because exec() blocks until the dialog
    // closes, while those locals still exist.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto text = core::ui::acceptAnsi(file->text());
        // Leaves the dialog open and the form unwritten, so the user can correct the name.
        if (!text) return;
        form.file = *text;
        form.email = mail->isChecked();
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

std::string QtBackupWindows::chooseItem(const std::string &title, const std::vector<std::string> &items)
{
    // A list closed without a choice comes back as an empty string, which callers must treat as
    // "nothing selected".
    return core::ui::MSGLIST(items, title, 9, 9, 22, 50, "&Select", parent_).value_or(std::string());
}

void installBackupWindows(QWidget *parent)
{
    // The static pointer owns the installed object, so a further call replaces the earlier one; on
    // the first call the delete acts on null and does nothing.
    static QtBackupWindows *windows = nullptr;
    delete windows;
    windows = new QtBackupWindows(parent);
    setBackupWindows(windows);
}

} // namespace database::ui
