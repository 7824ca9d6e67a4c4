// The shared frame of the export dialogs and its run step.
#include "export/ui/export_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/access.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/ui/ansi_text.h"
#include "core/ui/help_topic.h"
#include "export/driver/export.h"
#include "platform/profile_file.h"
#include "species/flora.h"
#include "xbase/runtime.h"

namespace exporting::ui
{

using core::ui::fromAnsi;

// Builds the window that the export dialogs fill in, and drives one export from the run button to
// the closing or reuse of the dialog. A concrete dialog adds its controls to the body and sets
// run, and perhaps gate and afterRun. The button then asks the gate, locks the controls, stores
// the folder in the owner and calls run. The writer reports back through setTotal, set and
// setText, and polls cancelled, which is also where clicks get through. The saved item choice
// passes through the ini file, and EcoAttached pairs connecting and disconnecting the ecological
// data with its own lifetime.
EcoAttached::EcoAttached()
{
    if (species::FLORA *list = species::flora()) {
        list->EcoConnect();
        attached_ = true;
    }
}

// Disconnects only what the constructor connected, as attached_ records. The list is looked up
// again instead of being kept as a pointer, so a list that has gone by now is simply skipped.
EcoAttached::~EcoAttached()
{
    if (!attached_) return;
    if (species::FLORA *list = species::flora()) list->EcoDisConnect();
}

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
    // cTarget is kept blank-padded to 255 characters, so the padding is trimmed here; left in, it
    // would count in the width computed below.
    folder_ = new QLineEdit(fromAnsi(xbase::RTrim(owner_.cTarget)), this);
    folder_->setObjectName("101");
    // A dialog of few controls is narrow; the folder must still show whole (up to a width
    // that fits the screen), or the user exports into a folder they cannot read.
    const QFontMetrics metrics = folder_->fontMetrics();
    // The two extra M widths leave room for the frame and cursor. A text of 400 pixels gives a
    // minimum width of 400, one of 900 gives 640, and a short one gets the width of 30 x
    // characters.
    const int textWidth = metrics.horizontalAdvance(folder_->text()) + metrics.horizontalAdvance("MM");
    folder_->setMinimumWidth(std::clamp(textWidth, metrics.horizontalAdvance(QString(30, 'x')), 640));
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

    // The body is laid out empty at this point, so whatever addFileEdit, addItemList or a caller
    // appends later still lands above the status line.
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
    for (QPushButton *b : {ok, cancel_, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { runExport(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_)
            lCancel = true;
        else
            reject();
    });
    connect(help, &QPushButton::clicked, this, [helpTopic] { core::ui::MYHELPTOPIC(helpTopic); });
    // The default gate refuses an empty file name, and fileName() is empty when addFileEdit was
    // never called. A dialog without that edit must therefore set a gate of its own before it can
    // run.
    gate = [this] { return fileGate(); };
}

QLineEdit *ExportDialog::addFileEdit(const std::string &file, const QString &label)
{
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    file_ = new QLineEdit(fromAnsi(xbase::RTrim(file)), this);
    file_->setObjectName("102");
    row->addWidget(file_, 1);
    body_->addLayout(row);
    // editingFinished also fires when the edit loses focus because the controls are disabled or
    // the dialog closes. The two tests keep questions from popping up then. The result is ignored,
    // since this early check only warns and the run button asks the gate again.
    connect(file_, &QLineEdit::editingFinished, this, [this] {
        if (!running_ && isVisible()) fileGate();
    });
    return file_;
}

std::string ExportDialog::folder() const
{
    // Text that cannot be converted to the ANSI code page counts as empty.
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
    // Only the latest agreed path is remembered, so agreement given on leaving the edit is not
    // asked for again by the run button. Going from existing file A to existing file B and back to
    // A asks three times.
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

// Keeps three holders of the folder in step: the edit, the session's export directory in PROPERDIR
// form, and the owner's padded cTarget.
void ExportDialog::folderEdited()
{
    const std::string text = core::ui::toAnsi(folder_->text()).value_or(std::string());
    if (core::GLOBAL *g = core::OGLOBAL()) g->cExportDir = core::PROPERDIR(text);
    owner_.cTarget = xbase::PadR(text, 255);
    core::VALIDDIR(core::PROPERDIR(text));
}

void ExportDialog::pickFolder()
{
    // An empty result means no directory was chosen, and everything stays as it was. Setting the
    // edit's text from code does not emit editingFinished, so folderEdited does not run and the
    // owner and the global are updated here.
    const std::string chosen = core::GETDIR();
    if (chosen.empty()) return;
    folder_->setText(fromAnsi(chosen));
    owner_.cTarget = xbase::PadR(chosen, 255);
    if (core::GLOBAL *g = core::OGLOBAL()) g->cExportDir = core::PROPERDIR(chosen);
}

void ExportDialog::runExport()
{
    if (running_ || (gate && !gate())) return;
    // Set before the controls are disabled, because disabling a focused file edit can emit
    // editingFinished and its handler looks at this flag.
    running_ = true;
    // findChildren descends into group boxes, so controls added by the concrete dialog are locked
    // too. The three that stay usable are direct children of the dialog and can be enabled again
    // without a disabled parent holding them back.
    for (QWidget *w : findChildren<QWidget *>())
        w->setEnabled(false);
    status_->setEnabled(true);
    progress_->setEnabled(true);
    cancel_->setEnabled(true);
    // Takes the text as it stands now, so the owner's target does not depend on editingFinished
    // having fired first.
    owner_.cTarget = xbase::PadR(core::ui::toAnsi(folder_->text()).value_or(std::string()), 255);
    // Clears running_ on every way out, also when run throws. It does so only as the function
    // ends, so running() is still true inside accept() and afterRun.
    struct Done {
        ExportDialog &d;
        ~Done() { d.running_ = false; }
    } done{*this};
    if (run) run(*this);
    // The dialog closes whatever the writer returned, even after a cancelled run. Callers
    // therefore keep the writer's result in a variable of their own and do not rely on exec().
    if (!staysOpen) {
        accept();
        return;
    }
    for (QWidget *w : findChildren<QWidget *>())
        w->setEnabled(true);
    // A stop requested in this run would otherwise end the next one at its first check. afterRun
    // comes last because the loop above has enabled everything, including controls that should be
    // off.
    lCancel = false;
    if (afterRun) afterRun();
}

QListWidget *ExportDialog::addItemList(const std::vector<std::string> &labels, const std::string &key,
                                       std::function<void()> changed, const char *listId)
{
    choiceKey_ = key;
    body_->addWidget(new QLabel(tr("Select items"), this));
    items_ = new QListWidget(this);
    items_->setObjectName(listId);
    items_->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const auto &label : labels)
        items_->addItem(fromAnsi(label));
    body_->addWidget(items_);
    auto *row = new QHBoxLayout;
    load_ = new QPushButton(tr("&Load"), this);
    load_->setObjectName("107");
    load_->setToolTip(tr("Load preferences"));
    save_ = new QPushButton(tr("&Save"), this);
    save_->setObjectName("108");
    save_->setToolTip(tr("Save preferences"));
    row->addWidget(load_);
    row->addWidget(save_);
    body_->addLayout(row);
    // The buttons are brought up to date before changed runs, so the callback sees the enabling
    // that belongs to the new selection. An empty changed is allowed.
    const auto update = [this, changed] {
        updateItemButtons();
        if (changed) changed();
    };
    connect(items_, &QListWidget::itemSelectionChanged, this, update);
    // Adds the saved items to the present selection without clearing it: with item 2 selected and
    // "1,3" saved, items 1, 2 and 3 end up selected. Item numbers start at 1 and list rows at 0,
    // hence n - 1.
    connect(load_, &QPushButton::clicked, this, [this] {
        for (int n : savedChoice())
            items_->item(n - 1)->setSelected(true);
    });
    connect(save_, &QPushButton::clicked, this, [this, update] {
        std::string text;
        for (int n : chosenItems())
            text += (text.empty() ? "" : ",") + std::to_string(n);
        if (const core::ACCESS *access = core::OACCESS(); access && !access->cIniFile.empty())
            platform::writeProfileString(access->cIniFile, "Preferences", choiceKey_, text);
        // Saving leaves the selection alone, so no signal would refresh the buttons; Load may have
        // just become available.
        update();
    });
    updateItemButtons();
    return items_;
}

std::vector<int> ExportDialog::savedChoice() const
{
    std::vector<int> out;
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cIniFile.empty() || !items_) return out;
    for (const auto &part :
         core::CDADELIMIT(platform::getProfileString(access->cIniFile, "Preferences", choiceKey_), ",")) {
        // Val gives 0 for text that is no number, and the range test drops it. With five items,
        // "2,9,abc,5" yields 2 and 5. Load indexes the list with these numbers unchecked, so the
        // test must stay.
        const int n = int(xbase::Val(part).value);
        if (n >= 1 && n <= items_->count()) out.push_back(n);
    }
    return out;
}

std::vector<int> ExportDialog::chosenItems() const
{
    std::vector<int> out;
    if (items_)
        for (int i = 0; i < items_->count(); ++i)
            if (items_->item(i)->isSelected()) out.push_back(i + 1);
    return out;
}

void ExportDialog::enableItemList(bool on)
{
    itemsOn_ = on;
    updateItemButtons();
}

// Load needs a usable saved choice and Save a selection. The ini file is read again at each call
// while the list is on, so Load follows what is stored now.
void ExportDialog::updateItemButtons()
{
    if (!items_) return;
    items_->setEnabled(itemsOn_);
    load_->setEnabled(itemsOn_ && !savedChoice().empty());
    save_->setEnabled(itemsOn_ && !chosenItems().empty());
}

void ExportDialog::setTotal(long long total)
{
    // QProgressBar counts in int, so a total of 3,000,000,000 is cut to 1,073,741,824. A total of
    // 0 makes the range 0 to 0, which Qt shows as a busy bar.
    progress_->setRange(0, int(std::min<long long>(total, 1 << 30)));
}

void ExportDialog::set(long long position)
{
    // QProgressBar ignores values outside its range, so a position past the maximum is lowered to
    // it and the bar still fills up.
    progress_->setValue(int(std::min<long long>(position, progress_->maximum())));
}

void ExportDialog::setText(const std::string &text)
{
    status_->setText(fromAnsi(text));
}

bool ExportDialog::cancelled()
{
    // The writer runs in the GUI thread, so a Cancel click and the repainting of the bar are only
    // handled here. A writer that seldom calls this looks frozen and stops late.
    QApplication::processEvents();
    return lCancel;
}

QButtonGroup *radios(QWidget *parent, QVBoxLayout *into, const QString &title,
                     std::initializer_list<std::pair<const char *, const char *>> buttons, int checked)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QHBoxLayout(box);
    auto *group = new QButtonGroup(parent);
    // Values start at 1, so three buttons get 1, 2 and 3, and a checked value of 0 leaves them all
    // off. The group is owned by parent and needs no deleting.
    int value = 0;
    for (const auto &[id, caption] : buttons) {
        auto *b = new QRadioButton(QString::fromUtf8(caption), box);
        b->setObjectName(id);
        group->addButton(b, ++value);
        l->addWidget(b);
        if (value == checked) b->setChecked(true);
    }
    into->addWidget(box);
    return group;
}

} // namespace exporting::ui
