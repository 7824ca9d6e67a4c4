// The shared frame of the export dialogs and its run step.
#include "export/ui/export_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"
#include "export/driver/export.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

ExportDialog::ExportDialog(EXPORT &owner, const char *resource, const QString &caption, int helpTopic,
                           const QString &runCaption, const char *progressId)
    : owner_(owner)
{
    setObjectName(resource);
    setWindowTitle(caption);
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Directory"), this));
    folder_ = new QLineEdit(fromAnsi(xbase::RTrim(owner_.cTarget)), this);
    folder_->setObjectName("101");
    row->addWidget(folder_, 1);
    auto *pick = new QToolButton(this);
    pick->setObjectName("112");
    pick->setToolTip(tr("Select a directory"));
    pick->setIcon(QIcon::fromTheme("folder-open"));
    pick->setProperty("bitmap", "_tree");
    row->addWidget(pick);
    layout->addLayout(row);
    connect(pick, &QToolButton::clicked, this, [this] { pickFolder(); });
    connect(folder_, &QLineEdit::editingFinished, this, [this] { folderEdited(); });

    body_ = new QVBoxLayout;
    layout->addLayout(body_);

    status_ = new QLabel(this);
    status_->setObjectName("1010");
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(progressId);
    progress_->setTextVisible(true);
    progress_->setValue(0);
    layout->addWidget(progress_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(runCaption, this);
    ok->setObjectName("1001");
    ok->setDefault(true);
    cancel_ = new QPushButton(tr("&Cancel"), this);
    cancel_->setObjectName("1002");
    auto *help = new QPushButton(tr("&Help"), this);
    help->setObjectName("998");
    for (QPushButton *b : {ok, cancel_, help}) buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { runExport(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_)
            lCancel = true;
        else
            reject();
    });
    connect(help, &QPushButton::clicked, this, [helpTopic] { core::ui::MYHELPTOPIC(helpTopic); });
    gate = [this] { return fileGate(); };
}

QLineEdit *ExportDialog::addFileEdit(const std::string &file)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("File name"), this));
    file_ = new QLineEdit(fromAnsi(xbase::RTrim(file)), this);
    file_->setObjectName("102");
    row->addWidget(file_, 1);
    body_->addLayout(row);
    connect(file_, &QLineEdit::editingFinished, this, [this] {
        if (!running_ && isVisible()) fileGate();
    });
    return file_;
}

std::string ExportDialog::folder() const
{
    return core::PROPERDIR(core::ui::toAnsi(folder_->text()).value_or(std::string()));
}

std::string ExportDialog::fileName() const
{
    return file_ ? xbase::RTrim(core::ui::toAnsi(file_->text()).value_or(std::string())) : std::string();
}

bool ExportDialog::fileGate()
{
    const std::string name = fileName();
    if (name.empty()) {
        core::prompt().alert("Empty file name");
        return false;
    }
    const std::string path = folder() + name;
    if (path != agreed_ && std::filesystem::exists(path)) {
        if (!core::overwriteAgreed(path)) return false;
        agreed_ = path;
    }
    // The folder must take a new file; a probe of our own name, created only when absent, so
    // no file of the user's is touched here.
    const std::string probe = folder() + ".plotdesk-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
    core::prompt().alert("Unable to create file '" + path + " (Error code: " + std::to_string(errno) + ")");
    return false;
}

void ExportDialog::folderEdited()
{
    const std::string text = core::ui::toAnsi(folder_->text()).value_or(std::string());
    if (core::GLOBAL *g = core::OGLOBAL()) g->cExportDir = core::PROPERDIR(text);
    owner_.cTarget = xbase::PadR(text, 255);
    core::VALIDDIR(core::PROPERDIR(text));
}

void ExportDialog::pickFolder()
{
    const std::string chosen = core::GETDIR();
    if (chosen.empty()) return;
    folder_->setText(fromAnsi(chosen));
    owner_.cTarget = xbase::PadR(chosen, 255);
    if (core::GLOBAL *g = core::OGLOBAL()) g->cExportDir = core::PROPERDIR(chosen);
}

void ExportDialog::runExport()
{
    if (running_ || (gate && !gate())) return;
    running_ = true;
    for (QWidget *w : findChildren<QWidget *>()) w->setEnabled(false);
    status_->setEnabled(true);
    progress_->setEnabled(true);
    cancel_->setEnabled(true);
    owner_.cTarget = xbase::PadR(core::ui::toAnsi(folder_->text()).value_or(std::string()), 255);
    struct Done {
        ExportDialog &d;
        ~Done() { d.running_ = false; }
    } done{*this};
    if (run) run(*this);
    accept();
}

void ExportDialog::setTotal(long long total)
{
    progress_->setRange(0, int(std::min<long long>(total, 1 << 30)));
}

void ExportDialog::set(long long position)
{
    progress_->setValue(int(std::min<long long>(position, progress_->maximum())));
}

void ExportDialog::setText(const std::string &text)
{
    status_->setText(fromAnsi(text));
}

bool ExportDialog::cancelled()
{
    QApplication::processEvents();
    return lCancel;
}

} // namespace exporting::ui
