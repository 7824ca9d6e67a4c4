// The pick list and the dialog "ProgressBar" of the template download (templates_dialog.h).
#include "mainwin/templates_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/shared_dialogs.h"
#include "platform/ftp_client.h"

#include <algorithm>
#include <optional>

namespace mainwin
{

namespace
{

// While the transfer runs, closing the dialog (Escape, the close box) asks it to stop; the
// dialog closes when the transfer has returned.
class TransferDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    // True only while PROGRESSBAR is inside the transfer call; it decides whether reject may
    // really close the dialog.
    bool running = false;
    bool cancel = false;
    void reject() override
    {
        // Set before the test, so a close request during a transfer is remembered and the next
        // progress step answers false. Closing at once would end exec while the transfer still
        // uses the bar.
        cancel = true;
        if (!running) QDialog::reject();
    }
};

} // namespace

std::string pickTemplate(const std::vector<std::string> &names)
{
    // A cancelled list becomes "", which fetchTemplate takes as nothing to do.
    return core::ui::MSGLIST(names, "Select a template", 9, 9, 22, 50, "&Select", QApplication::activeWindow())
        .value_or(std::string());
}

bool PROGRESSBAR(const std::string &text, const std::function<bool(const TransferStep &progress)> &transfer)
{
    TransferDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("ProgressBar");
    dialog.setWindowTitle("Downloading");
    dialog.setMinimumWidth(360);
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(core::ui::fromAnsi(text), &dialog);
    auto *bar = new QProgressBar(&dialog);
    bar->setObjectName("101");
    // Thousandths instead of bytes, because the bar takes int values and a file size is a long
    // long.
    bar->setRange(0, 1000);
    bar->setValue(0);
    layout->addWidget(label);
    layout->addWidget(bar);
    auto *buttons = new QHBoxLayout;
    QPushButton *cancel = core::ui::namedButton(&dialog, "2", "&Cancel");
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    // The button leaves the dialog open and greys itself out, as the transfer notices the flag
    // only at its next step.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog, cancel] {
        dialog.cancel = true;
        cancel->setEnabled(false);
    });

    bool result = false;
    const TransferStep step = [&](long long position, long long total) {
        // At least 1, so a total of 0 does not divide by zero. Position 512 of 2048 gives 250; a
        // position past the total stays at 1000.
        const long long whole = std::max<long long>(total, 1);
        bar->setValue(int(std::clamp<long long>(position, 0, whole) * 1000 / whole));
        // The transfer occupies this thread, so clicks and repaints get through only here, before
        // the flag is read.
        QApplication::processEvents();
        return !dialog.cancel;
    };
    // The zero timer fires once exec runs its event loop, so the transfer starts from inside it.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.running = true;
        // A cancel after the last block still turns a finished transfer into false.
        result = transfer(step) && !dialog.cancel;
        dialog.running = false;
        dialog.accept();
    });
    dialog.exec();
    return result;
}

void installFtpPasswordQuestion()
{
    platform::setFtpPasswordAsker([](const std::string &title, const std::string &text) -> std::optional<std::string> {
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setObjectName("FtpPassword");
        dialog.setWindowTitle(QString::fromStdString(title));
        dialog.setLabelText(QString::fromStdString(text));
        dialog.setTextEchoMode(QLineEdit::Password);
        // The program's input box captions (MSGGET), not Qt's.
        dialog.setOkButtonText("&Ok");
        dialog.setCancelButtonText("&Cancel");
        // Cancel gives no value, unlike an empty password confirmed with Ok.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue().toStdString();
    });
}

} // namespace mainwin
