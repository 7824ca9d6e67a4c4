// The species-list management dialogs on Qt widgets. Control names are the dialog's control
// numbers; the logic runs only after the dialog accepted its input.
#include "species/ui/list_dialogs.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "platform/ascii.h"
#include "species/list_common.h"
#include "species/list_manage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace species::ui
{

namespace
{

// Runs the commands that create, delete, re-index, rename, encrypt, decrypt, synchronise and
// export species lists. Each one builds a Frame on the stack, adds its controls, runs it modally
// and passes the input to the list functions. Apart from Export, the commands first require the
// manager. Create, delete and rename call Scan only after success. The dialogs share this parent,
// set through setListDialogParent; the QPointer turns null when that widget is destroyed, and
// later dialogs then open without a parent.
QPointer<QWidget> dialogParent;

// Latin-1 maps each byte to the character of the same number, so bytes() gets the original name
// back: 0xE9 becomes é and then 0xE9 again.
QString text(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

// Reverses text(). Only characters up to U+00FF have a byte here; others typed by the user can't
// be carried over.
std::string bytes(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The dialog must stay declared before layout, whose initialiser uses its address. The controls
// are children of the dialog, so they can still be read after run() returns and go when the Frame
// does.
struct Frame {
    QDialog dialog;
    QVBoxLayout *layout;
    Frame(const char *resource, const char *caption) : dialog(dialogParent), layout(new QVBoxLayout(&dialog))
    {
        dialog.setObjectName(resource);
        dialog.setWindowTitle(caption);
    }
    // The closing row: 1 (caption given), 2 "&Cancel", and 998 "&Help" when a topic is given.
    QPushButton *buttons(const char *accept, int helpTopic = 0)
    {
        QPushButton *ok = nullptr;
        // Topic 0 means no Help button.
        QPushButton *help = helpTopic ? core::ui::namedButton(&dialog, "998", "&Help") : nullptr;
        layout->addLayout(core::ui::closingButtons(dialog, accept, ok, help ? std::initializer_list<QPushButton *>{help}
                                                                             : std::initializer_list<QPushButton *>{}));
        if (help) QObject::connect(help, &QPushButton::clicked, [helpTopic] { core::ui::MYHELPTOPIC(helpTopic); });
        // Returned so that the caller can attach its own check, which decides whether the click
        // closes the dialog.
        return ok;
    }
    // List box 101 of the lists found, the first one chosen.
    QListWidget *lists(const FLORA &flora, const char *label = nullptr)
    {
        if (label) layout->addWidget(new QLabel(label, &dialog));
        auto *box = new QListWidget(&dialog);
        box->setObjectName("101");
        for (const std::string &name : flora.aFloras)
            box->addItem(text(name));
        // Without lists there is no current item, which is why the callers test currentItem()
        // before they accept.
        if (box->count() > 0) box->setCurrentRow(0);
        layout->addWidget(box);
        return box;
    }
    bool run() { return dialog.exec() == QDialog::Accepted; }
};

std::string chosen(const QListWidget *box)
{
    return box->currentItem() ? bytes(box->currentItem()->text()) : std::string();
}

// A list dialog whose button 1 closes it with the chosen list; "" when cancelled.
std::string pickList(FLORA &flora, const char *resource, const char *caption, const char *accept, int help)
{
    Frame f(resource, caption);
    QListWidget *box = f.lists(flora);
    // The captures by reference hold because the handler can only fire inside run(), while f and
    // box still exist.
    QObject::connect(f.buttons(accept, help), &QPushButton::clicked, &f.dialog, [&] {
        if (box->currentItem()) f.dialog.accept();
    });
    return f.run() ? chosen(box) : std::string();
}

} // namespace

void setListDialogParent(QWidget *parent)
{
    dialogParent = parent;
}

} // namespace species::ui

namespace species
{

using namespace species::ui;

void CreateDlg(FLORA &flora, MruSpecies *mru)
{
    if (!managerOnly("Only the manager is allowed to create a new species list")) return;
    Frame f("New_Species_List", "Create a new species list");
    auto *name = new QLineEdit(&f.dialog);
    name->setObjectName("101");
    name->setMaxLength(255);
    f.layout->addWidget(name);
    // A refused name leaves the dialog open with the text intact; ValidList is asked only if
    // VALIDDBFNAME has passed.
    QObject::connect(f.buttons("C&reate", 55), &QPushButton::clicked, &f.dialog, [&] {
        const std::string value = bytes(name->text());
        if (core::VALIDDBFNAME(value, true) && flora.ValidList(value)) f.dialog.accept();
    });
    if (!f.run()) return;
    // Cleared as soon as the dialog is accepted, before the list is made, so the entries go even
    // if CreateList fails.
    if (mru) mru->clear();
    if (CreateList(flora, bytes(name->text()))) flora.Scan();
}

void DeleteDlg(FLORA &flora, MruSpecies *mru)
{
    if (!managerOnly("Only the manager is allowed to delete a species list")) return;
    const std::string name = pickList(flora, "Delete_Species_List", "Delete a species list", "&Delete", 114);
    // An empty name stands for a cancelled dialog; the lists stay untouched.
    if (name.empty()) return;
    if (mru) mru->clear();
    if (DeleteList(flora, name)) flora.Scan();
}

void ReindexDlg(FLORA &flora)
{
    if (!managerOnly("Only the manager is allowed to re-index a species list")) return;
    Frame f("REINDEX_Species_List", "Re-index a species list");
    QListWidget *box = f.lists(flora);
    // Here the work runs inside the click: if ReindexList returns false the dialog stays open and
    // another list can be tried, so the result of run() isn't needed.
    QObject::connect(f.buttons("&Re-index", 114), &QPushButton::clicked, &f.dialog, [&] {
        if (box->currentItem() && ReindexList(flora, chosen(box))) f.dialog.accept();
    });
    f.run();
}

void RenameDlg(FLORA &flora, MruSpecies *mru)
{
    if (!managerOnly("Only the manager is allowed to rename a species list")) return;
    // Refused while a database is open, before the flora is closed or a dialog is shown.
    if (anyDatabaseOpen()) {
        core::prompt().alert("Close database first");
        return;
    }
    flora.Close();
    Frame f("Rename_Species_List", "Rename a species list");
    QListWidget *box = f.lists(flora, "Select an old name");
    f.layout->addWidget(new QLabel("New name", &f.dialog));
    auto *name = new QLineEdit(&f.dialog);
    name->setObjectName("102");
    f.layout->addWidget(name);
    QObject::connect(f.buttons("&Rename"), &QPushButton::clicked, &f.dialog, [&] {
        if (box->currentItem()) f.dialog.accept();
    });
    if (!f.run()) return;
    if (mru) mru->clear();
    // The old name comes from the list box, the new one exactly as typed; both are read from
    // controls that outlive the closed dialog.
    if (RenameList(flora, chosen(box), bytes(name->text()))) flora.Scan();
}

void EnDecryptDlg(FLORA &flora, int nMode)
{
    // Mode 2 encrypts and any other value is worded as decrypting; EnDecryptList receives nMode
    // unchanged.
    const bool encrypt = nMode == 2;
    if (!managerOnly(std::string("Only the manager is allowed to ") + (encrypt ? "encrypt" : "decrypt") +
                     " a species list"))
        return;
    const std::string name =
        encrypt ? pickList(flora, "encrypt_species_list", "Encrypt a species list", "&Encrypt", 0)
                : pickList(flora, "decrypt_species_list", "Decrypt a species list", "&Decrypt", 0);
    if (!name.empty()) EnDecryptList(flora, nMode, name);
}

void SynchroLists(FLORA &flora)
{
    if (!managerOnly("Only the manager is allowed to synchronise species lists")) return;
    if (anyDatabaseOpen()) {
        core::prompt().alert("Close database first");
        return;
    }
    // Noted before Close so that the list in use can be set again at the end.
    const std::string previous = flora.cAlias;
    flora.Close();
    Frame f("Synchronise", "Synchronise two species lists");
    auto combo = [&](const char *id, const char *label) {
        f.layout->addWidget(new QLabel(label, &f.dialog));
        auto *box = new QComboBox(&f.dialog);
        box->setObjectName(id);
        for (const std::string &n : flora.aFloras)
            box->addItem(text(n));
        f.layout->addWidget(box);
        return box;
    };
    QComboBox *source = combo("101", "Copy from source");
    QComboBox *target = combo("102", "to target");
    f.layout->addWidget(new QLabel("Only copy species numbers >=", &f.dialog));
    auto *lowest = new QLineEdit("90000", &f.dialog);
    lowest->setObjectName("103");
    core::ui::applyPicture(*lowest, true, core::ui::parsePicture("@ 99999"), 0);
    // Set again after the picture is applied, so the field starts with 90000 whatever the
    // formatting did to the text.
    lowest->setText("90000");
    f.layout->addWidget(lowest);
    QObject::connect(f.buttons("&Synchronise"), &QPushButton::clicked, &f.dialog, [&] {
        // Without any lists both combos are empty and therefore equal, so this test stops that
        // case too.
        if (source->currentText() == target->currentText())
            core::prompt().alert("Source and target species list are the same");
        else
            f.dialog.accept();
    });
    if (f.run()) {
        const std::string from = bytes(source->currentText()), to = bytes(target->currentText());
        // toInt gives 0 for an empty or unreadable field, which then counts as the lowest number.
        const int nLowest = lowest->text().trimmed().toInt();
        bool targetProtected = false;
        // The target is opened just to read its protection flag and closed again before the
        // copying starts.
        if (flora.Open(to)) {
            targetProtected = flora.flags(to).lIsProtected;
            flora.Close(to);
        }
        // A protected target takes only numbers from kProtectedFloor up; a lower limit is refused
        // as a whole, not raised to the floor.
        if (targetProtected && nLowest < kProtectedFloor) {
            core::prompt().alert("It is not allowed to add species numbers < 90000 to a protected species list");
        } else {
            int copied = 0;
            core::MSGRUN("Synchronising species lists...", {},
                         [&] { copied = _SYNCHRONISE(from, to, nLowest, flora); });
            core::prompt().info(std::to_string(copied) + " species have been copied from species list " +
                                platform::asciiUpper(from) + " to " + platform::asciiUpper(to));
        }
    }
    // Reached after a cancel, a refusal and a finished copy alike; with no list open beforehand
    // there is nothing to restore.
    if (!previous.empty()) flora.Set(previous);
}

void Export(FLORA &flora)
{
    Frame f("Export_specieslist", "Export of species list");
    QButtonGroup group;
    const std::pair<int, const char *> choices[] = {
        {101, "Full list"}, {102, "Limited list for JUICE"}, {103, "Limited list for TABWIN"}};
    for (const auto &[id, caption] : choices) {
        auto *radio = new QRadioButton(caption, &f.dialog);
        radio->setObjectName(QString::number(id));
        group.addButton(radio, id);
        f.layout->addWidget(radio);
    }
    // One button is checked from the start and the group is exclusive, so checkedId() below can't
    // return -1.
    group.button(101)->setChecked(true);
    QObject::connect(f.buttons("&OK"), &QPushButton::clicked, &f.dialog, &QDialog::accept);
    if (!f.run()) return;
    // The button ids are the layout values plus 100: 102, the JUICE list, gives layout 2. A new
    // choice must keep this offset.
    const auto layout = static_cast<ExportLayout>(group.checkedId() - 100);
    const std::string file = core::prompt().saveFile("Save species list as...", "Text files (*.txt) |*.txt|", "");
    // Without a file name nothing is exported.
    if (file.empty()) return;
    exportList(flora, layout, file);
}

} // namespace species
