// The dialogs of the users table: changing one's password, the manager's user list and
// the record of one user. Nothing in the program opens them yet (every run is the manager).
#include "core/ui/access_dialogs.h"

#include "core/prompt.h"
#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "platform/ascii.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace core::ui
{

namespace
{

QLineEdit *namedEdit(QDialog &dialog, const char *id, const QString &text = {})
{
    auto *edit = new QLineEdit(text, &dialog);
    edit->setObjectName(id);
    return edit;
}

} // namespace

// Asks for the old and the new password and returns the new one in `cNew`, which is written only
// after both checks passed. A failed check leaves the dialog open for another try; a cancel
// returns false with `cNew` untouched.
bool QtAccessWindows::changePassword(ACCESS &access, const std::string &cName, std::string &cNew)
{
    QDialog dialog(window_);
    dialog.setObjectName("ChangePassword");
    dialog.setWindowTitle("Change password");
    auto *grid = new QGridLayout(&dialog);
    auto *old = namedEdit(dialog, "101");
    auto *fresh = namedEdit(dialog, "102");
    for (QLineEdit *e : {old, fresh})
        e->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel("Old password", &dialog), 0, 0);
    grid->addWidget(old, 0, 1);
    grid->addWidget(new QLabel("New password", &dialog), 1, 0);
    grid->addWidget(fresh, 1, 1);
    QPushButton *ok = nullptr;
    grid->addLayout(closingButtons(dialog, "&OK", ok), 2, 0, 1, 2);

    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto oldText = acceptAnsi(old->text());
        // An old password that cannot be taken as ANSI text leaves this empty too, so the one test
        // below covers both fields and the second is not tried after the first has failed.
        const auto newText = oldText ? acceptAnsi(fresh->text()) : std::nullopt;
        if (!newText) return;
        if (!access.ValidPassword(cName, *oldText, false, true)) return;
        if (!access.ValidNewPassword(cName, *oldText, *newText)) return;
        cNew = *newText;
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

void QtAccessWindows::manageUsers(ACCESS &access)
{
    QDialog dialog(window_);
    dialog.setObjectName("Management_users");
    dialog.setWindowTitle("User management");
    auto *grid = new QGridLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName("101");
    // The list spans six rows beside the five buttons, which fill rows 0 to 4 of the second
    // column; the sixth row is spare.
    grid->addWidget(list, 0, 0, 6, 1);
    auto *add = namedButton(&dialog, "102", "&New");
    auto *edit = namedButton(&dialog, "103", "&Edit");
    auto *remove = namedButton(&dialog, "104", "&Delete");
    auto *close = namedButton(&dialog, "111", "&Close");
    auto *help = namedButton(&dialog, "998", "&Help");
    int row = 0;
    for (QPushButton *b : {add, edit, remove, close, help})
        grid->addWidget(b, row++, 1);

    // Rebuilds the whole list from the users table, which drops the current item; it runs once
    // before the dialog shows and again after each successful edit or addition.
    auto fill = [&] {
        list->clear();
        for (const auto &name : access.UserNames())
            list->addItem(fromAnsi(name));
    };
    // Gives "" when no user is selected or the shown name has no ANSI form, so callers must expect
    // an empty name.
    auto current = [&] {
        const QListWidgetItem *item = list->currentItem();
        return item ? toAnsi(item->text()).value_or(std::string()) : std::string();
    };
    auto editCurrent = [&] {
        if (access.EditUser(current(), false)) fill();
    };
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        if (access.EditUser({}, true)) fill();
    });
    QObject::connect(edit, &QPushButton::clicked, &dialog, editCurrent);
    // Qt drops the item argument of the signal; editCurrent goes by the list's current item, which
    // the double click has already set.
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, editCurrent);
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        const std::string name = current();
        if (name.empty()) {
            prompt().alert("Select user first");
            return;
        }
        // The row goes only after the table has let the user go. takeItem hands the item over to
        // the caller, so it must be deleted here; the list needs no refill.
        if (access.DeleteUser(name)) delete list->takeItem(list->currentRow());
    });
    // The result of exec() is not looked at, because each change is made through `access` while
    // the dialog is open and closing has nothing left to save or undo.
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { MYHELPTOPIC(56); });
    fill();
    dialog.exec();
}

bool QtAccessWindows::editUser(ACCESS &access, UserRecord &user, bool lNew, bool lHasEmbargo)
{
    QDialog dialog(window_);
    dialog.setObjectName("Edit_user_nonet");
    dialog.setWindowTitle(lNew ? "New user" : "Edit user");
    auto *grid = new QGridLayout(&dialog);
    auto *name = namedEdit(dialog, "101", fromAnsi(user.cName));
    // An existing user's name is fixed; it can be typed only for a new one.
    name->setReadOnly(!lNew);
    grid->addWidget(new QLabel("User name", &dialog), 0, 0);
    grid->addWidget(name, 0, 1);

    auto *levels = new QButtonGroup(&dialog);
    // The order sets the level: counting from 1, "107" is level 1 and "111" is level 4. The object
    // names play no part in it, so moving an entry changes what is stored in nLevel.
    const std::pair<const char *, const char *> radios[] = {{"107", "Full editing"},
                                                            {"108", "Edit one database"},
                                                            {"109", "Read only"},
                                                            {"111", "Read only, no export"}};
    // The manager's level cannot be changed here, however the name is cased: "MANAGER" locks the
    // radio buttons too.
    const bool manager = platform::equalsNoCase(platform::trimBlanks(user.cName), "Manager");
    int level = 1;
    for (const auto &[id, caption] : radios) {
        auto *radio = new QRadioButton(caption, &dialog);
        radio->setObjectName(id);
        radio->setEnabled(!manager);
        radio->setChecked(level == user.nLevel);
        levels->addButton(radio, level);
        // The level is also the grid row, so the radio buttons take rows 1 to 4 and the fixed rows
        // 5 to 7 below follow from that; a fifth level would need those moved down.
        grid->addWidget(radio, level, 0, 1, 2);
        ++level;
    }
    auto *database = namedEdit(dialog, "103", fromAnsi(user.cDatabase));
    grid->addWidget(new QLabel("Database", &dialog), 5, 0);
    grid->addWidget(database, 5, 1);
    auto *embargo = new QCheckBox("Embargo", &dialog);
    embargo->setObjectName("104");
    embargo->setChecked(user.lEmbargo);
    grid->addWidget(embargo, 6, 0, 1, 2);
    QPushButton *ok = nullptr;
    grid->addLayout(closingButtons(dialog, "&OK", ok), 7, 0, 1, 2);

    auto refresh = [&] {
        // checkedId() is -1 when the record's level matches no radio button; the level of the
        // record then counts.
        const int chosen = levels->checkedId() > 0 ? levels->checkedId() : user.nLevel;
        // The database can be typed at level 2 only, and the embargo box works at levels below 4
        // when `lHasEmbargo` allows it.
        database->setEnabled(chosen == 2);
        embargo->setEnabled(lHasEmbargo && chosen < 4);
    };
    QObject::connect(levels, &QButtonGroup::idClicked, &dialog, refresh);
    // idClicked comes only from a user's click, so the state for the level on opening has to be
    // set by hand.
    refresh();

    // Starts as a copy, so fields without a control here pass through unchanged, and `user` is
    // replaced only after OK.
    UserRecord edited = user;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        const auto nameText = acceptAnsi(name->text());
        const auto databaseText = nameText ? acceptAnsi(database->text()) : std::nullopt;
        if (!databaseText) return;
        if (lNew && !access.ValidUser(*nameText)) return;
        edited.cName = std::string(platform::trimBlanks(*nameText));
        if (levels->checkedId() > 0) edited.nLevel = levels->checkedId();
        // A disabled box does not count: ticking it at level 3 and then choosing level 4 keeps the
        // embargo the record came with.
        edited.lEmbargo = embargo->isEnabled() ? embargo->isChecked() : user.lEmbargo;
        // Stored in capitals, "demo" as "DEMO", and at every level: the text stays in the record
        // even while its edit is disabled.
        edited.cDatabase = platform::asciiUpper(platform::trimBlanks(*databaseText));
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return false;
    user = edited;
    return true;
}

} // namespace core::ui
