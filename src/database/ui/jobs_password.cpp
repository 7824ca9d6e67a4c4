// A masked password entry for the jobs that reach a database server.
#include "database/ui/jobs_password.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

#include "core/ui/ansi_text.h"
#include "database/jobs.h"

namespace database::ui
{

void installJobsPasswordAsker(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    setPasswordAsker(
        [owner](const std::string &title, const std::string &text) -> std::optional<std::string> {
            bool ok = false;
            QString entered = QInputDialog::getText(owner, core::ui::fromAnsi(title),
                                                    core::ui::fromAnsi(text), QLineEdit::Password, {}, &ok);
            if (!ok) return std::nullopt;
            // Passed on as UTF-8, as the server expects it.
            std::string password = entered.toStdString();
            entered.fill(QChar(0));
            return password;
        });
}

} // namespace database::ui
