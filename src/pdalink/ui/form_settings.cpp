// The settings dialog of pdalink: its controls, loading from the device and saving back.
#include "pdalink/ui/form_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "platform/ascii.h"

namespace pdalink
{

namespace
{

// Edits a settings file that lives on a device by way of a short-lived local copy. The constructor
// builds the controls and fills their lists; LoadSettings fetches the file into the temporary
// folder, parses it into settings_ and sets the controls from it. Saving goes the other way: the
// controls are put into the same settings_, whose text is written locally and copied to the
// device. located_ links the two, since the save target is derived from the path last given to
// LoadSettings, so loading has to come before saving. The local copy is deleted after each
// transfer, whether it worked or not.
const char *const kSettingsName = "PlotwiseCE.xml";

// Takes the bytes as UTF-8, matching the toStdString calls that read the controls back.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A group of labelled rows in the scroll box.
QGroupBox *group(QWidget *parent, const char *title,
                 std::initializer_list<std::pair<const char *, QWidget *>> rows)
{
    auto *box = new QGroupBox(title, parent);
    auto *grid = new QGridLayout(box);
    int row = 0;
    for (const auto &[label, control] : rows) {
        // A null label lets the control start in column 0 and span both columns, as the backup
        // check box does. Adding a control to the grid also makes it a child of the box, whatever
        // parent it was created with.
        if (label) grid->addWidget(new QLabel(label, box), row, 0);
        grid->addWidget(control, row, label ? 1 : 0, 1, label ? 1 : 2);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    return box;
}

// Hands back the widget with its own type, so creating, naming and storing a control fit in one
// expression. The object name is what findChild looks for.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(name);
    return w;
}

} // namespace

std::string GetWindowsUserName()
{
    std::string name;
    // getpwuid may reuse its storage on a later call, so the name is copied at once. USER is asked
    // only when the account record gives no name.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name) name = pw->pw_name;
    if (name.empty())
        if (const char *user = std::getenv("USER")) name = user;
    // The limit counts bytes; substr returns a shorter name whole and an empty one as empty.
    return name.substr(0, 256);
}

bool SaveStringToFile(const std::string &file, const std::string &text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so a full disk may show up only here. Testing the
    // stream before this line could report success for a file that was cut short.
    out.close();
    return bool(out);
}

// `device` is kept by reference, so the caller's DeviceFolder must outlive the dialog.
FormSettings::FormSettings(const platform::DeviceFolder &device, std::string tempDir, QWidget *parent)
    : QDialog(parent, Qt::Tool), device_(device), tempDir_(std::move(tempDir))
{
    setObjectName("FormSettings");
    setWindowTitle(" Settings for PlotwiseCE");
    resize(502, 400);
    // Loading and saving call this without checking that it is set, so a replacement must be
    // callable.
    showMessage = [this](const std::string &text) { QMessageBox::information(this, "pdalink", q(text)); };

    auto *top = new QHBoxLayout;
    auto *save = named(new QPushButton("Save settings", this), "btnSaveSettings");
    auto *closeButton = named(new QPushButton("Close settings", this), "btnCloseApplication");
    top->addWidget(save);
    top->addStretch();
    top->addWidget(closeButton);
    connect(save, &QPushButton::clicked, this, &FormSettings::btnSaveSettingsClick);
    connect(closeButton, &QPushButton::clicked, this, &FormSettings::btnCloseApplicationClick);

    // Created without a parent; the scroll area takes ownership in setWidget below.
    auto *inner = new QWidget;
    edtUserName_ = named(new QLineEdit(inner), "edtUserName");
    edtMemoryCardFolderName_ = named(new QLineEdit(inner), "edtMemoryCardFolderName");
    edtMemoryCardFolderName_->setToolTip("For example 'CF Card' or 'SDMMC'");
    chkBackup_ = named(new QCheckBox("Create backup", inner), "chkBackup");
    cmbBackupInterval_ = named(new QComboBox(inner), "cmbBackupInterval");
    cmbGisSystem_ = named(new QComboBox(inner), "cmbGisSystem");
    cmbGisSystem_->setToolTip("Select 'NO GRID' if your area of interest is not included");
    cmbBaudRate_ = named(new QComboBox(inner), "cmbBaudRate");
    cmbComPort_ = named(new QComboBox(inner), "cmbComPort");
    rbtPocketPC_ = named(new QRadioButton("PocketPC", inner), "rbtPocketPC");
    rbtWindowsCE_ = named(new QRadioButton("WindowsCE", inner), "rbtWindowsCE");
    // The starting choice matters: a file without an isCEversion value leaves it standing, and
    // saving then writes "False".
    rbtPocketPC_->setChecked(true);
    // Both radio buttons become children of this widget through its grid, and radio buttons that
    // share a parent exclude each other.
    auto *os = new QWidget(inner);
    auto *osGrid = new QGridLayout(os);
    osGrid->setContentsMargins(0, 0, 0, 0);
    osGrid->addWidget(rbtPocketPC_, 0, 0);
    osGrid->addWidget(new QLabel("(most PDA's)", os), 0, 1);
    osGrid->addWidget(rbtWindowsCE_, 1, 0);
    osGrid->addWidget(new QLabel("(e.g. MobileMapper)", os), 1, 1);
    osGrid->setColumnStretch(1, 1);

    auto *groups = new QVBoxLayout(inner);
    groups->addWidget(group(inner, "User", {{"User name", edtUserName_}}));
    groups->addWidget(group(inner, "Memory card", {{"Folder name memory card", edtMemoryCardFolderName_}}));
    groups->addWidget(
        group(inner, "Backup", {{nullptr, chkBackup_}, {"Backup interval (minutes)", cmbBackupInterval_}}));
    groups->addWidget(group(inner, "GIS", {{"Grid system", cmbGisSystem_}}));
    groups->addWidget(group(inner, "GPS", {{"Baud rate", cmbBaudRate_}, {"COM port", cmbComPort_}}));
    groups->addWidget(group(inner, "Operating System", {{nullptr, os}}));
    groups->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(scroll);

    // The lists are there before anything is loaded, each on its first item.
    for (auto [combo, items] :
         {std::pair{cmbBackupInterval_, backupIntervals()}, std::pair{cmbGisSystem_, gridSystems()},
          std::pair{cmbBaudRate_, baudRates()}, std::pair{cmbComPort_, comPorts()}})
        for (const auto &item : items)
            combo->addItem(q(item));
}

void FormSettings::fillCombo(QComboBox *combo, const char *key)
{
    // The first item unless a stored value is found; a stored value the list lacks selects
    // nothing (and stays when saved).
    combo->setCurrentIndex(0);
    // findText matches the whole text, case included, and returns -1 when the list lacks it. Index
    // -1 clears the selection, which setFromCombo later takes as "leave the stored value alone".
    if (auto stored = settings_.value(key); stored && !stored->empty())
        combo->setCurrentIndex(combo->findText(q(*stored)));
}

bool FormSettings::LoadSettings(const std::string &devicePath)
{
    located_ = devicePath;
    // The name is joined on without a separator, so tempDir_ must end in one: "/tmp/x/" gives
    // "/tmp/x/PlotwiseCE.xml".
    std::string copy = tempDir_ + kSettingsName;
    // Stays false when the copy fails as well as when the text cannot be loaded; one message
    // serves both.
    bool read = false;
    if (device_.copyFromDevice(devicePath, copy)) {
        std::ifstream in(copy, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        read = settings_.load(bytes.str());
        ::unlink(copy.c_str());
    }
    if (!read) {
        showMessage("Unable to read the PlotwiseCE settings file");
        return false;
    }
    // A missing key and an empty value count the same here: both fall back to the login name.
    std::string user = settings_.value("userName").value_or("");
    edtUserName_->setText(q(user.empty() ? GetWindowsUserName() : user));
    // cardName() is used only when a backup directory is stored. The fallback text is an ordinary
    // folder name to the save step, which creates folders under it if the user leaves it.
    std::string backup = settings_.value("dbBackupDirectory").value_or("");
    edtMemoryCardFolderName_->setText(q(backup.empty() ? std::string("My documents") : settings_.cardName()));
    // Case is folded, so the "True" that saving writes and a "true" both tick the box; other text
    // or no value clears it.
    chkBackup_->setChecked(platform::asciiLower(settings_.value("backup").value_or("")) == "true");
    fillCombo(cmbBackupInterval_, "backupInterval");
    fillCombo(cmbGisSystem_, "gisGridSystem");
    fillCombo(cmbBaudRate_, "gpsBaudRate");
    fillCombo(cmbComPort_, "gpsCOMPort");
    if (auto ce = settings_.value("isCEversion"); ce && !ce->empty()) {
        bool windowsCE = platform::asciiLower(*ce) == "true";
        // Unchecking the checked button of an exclusive pair has no effect; checking its partner
        // is what clears it. With both calls made, one of them checks the right button in either
        // case.
        rbtWindowsCE_->setChecked(windowsCE);
        rbtPocketPC_->setChecked(!windowsCE);
    }
    // Comes after the controls are filled, so they show what the file stored and not the added
    // defaults. The name passed is the one on display, login name fallback included.
    settings_.addDefaultLines(edtUserName_->text().toStdString());
    return true;
}

void FormSettings::setFromCombo(QComboBox *combo, const char *key)
{
    // No choice keeps a stored value the list does not hold.
    if (combo->currentIndex() >= 0) settings_.set(key, combo->currentText().toStdString());
}

void FormSettings::btnSaveSettingsClick()
{
    std::string card = edtMemoryCardFolderName_->text().toStdString();
    // The device path uses backslashes: "CF Card" gives "CF Card\PlotwiseCE".
    device_.makeFolder(card + "\\PlotwiseCE");
    // An empty name leaves the stored directories as they are. Otherwise they are moved to the
    // card, and the folders returned are created before the settings that refer to them are sent.
    if (!card.empty())
        for (const auto &folder : settings_.moveDirectoriesTo(card))
            device_.makeFolder(folder);
    settings_.set("userName", edtUserName_->text().toStdString());
    settings_.set("backup", chkBackup_->isChecked() ? "True" : "False");
    setFromCombo(cmbBackupInterval_, "backupInterval");
    setFromCombo(cmbGisSystem_, "gisGridSystem");
    setFromCombo(cmbBaudRate_, "gpsBaudRate");
    setFromCombo(cmbComPort_, "gpsCOMPort");
    settings_.set("isCEversion", rbtPocketPC_->isChecked() ? "False" : "True");

    std::string copy = tempDir_ + kSettingsName;
    std::string target = settingsTarget(located_);
    // The device is not touched unless the local file was written completely.
    bool saved = SaveStringToFile(copy, settings_.written()) && device_.copyToDevice(copy, target);
    ::unlink(copy.c_str());
    // The message names the target, which is where the file went, and not the path it was loaded
    // from. The dialog stays open either way, so a failed save can be tried again.
    if (saved)
        showMessage("Settings saved to '" + target + "' on the PDA");
    else
        showMessage("Unable to save the settings to '" + target + "' on the PDA: " + device_.lastError());
}

} // namespace pdalink
