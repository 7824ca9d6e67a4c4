// "Modify_Structure32": a thin view over the two StructPage objects of the form. Every button
// reads the edit controls of the showing page into its page, lets the page act, and shows the
// page again; the buttons' states are the page's.
#include "database/ui/modistruct_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

#include "core/ui/ansi_text.h"
#include "core/ui/dialog_parts.h"
#include "core/ui/help_topic.h"
#include "core/ui/picture_edit.h"
#include "database/ui/db_dialog_parts.h"

namespace database::ui
{

namespace
{

// The controls of one "Modi_Struct" page.
struct PageControls {
    // These pointers own nothing; the widgets belong to their page and are deleted with it. The
    // struct can therefore be copied freely.
    QLineEdit *name = nullptr;
    QComboBox *type = nullptr;
    QLineEdit *width = nullptr;
    QLineEdit *decimals = nullptr;
    QListWidget *list = nullptr;
};

PageControls buildPage(QWidget &page)
{
    PageControls c;
    auto *grid = new QGridLayout(&page);
    // The pictures limit what can be typed: "@!" turns the name into upper case, "99" allows a
    // width of two digits and "9" a single digit of decimals.
    c.name = numberedEdit(&page, "110", "", "@!", 10);
    c.type = numberedCombo(&page, "120", {"C", "N"}, "C");
    c.width = numberedEdit(&page, "130", "", "99");
    c.decimals = numberedEdit(&page, "140", "", "9");
    labelledRow(*grid, 0, "&Name", c.name);
    labelledRow(*grid, 1, "&Type", c.type);
    labelledRow(*grid, 2, "&Width", c.width);
    labelledRow(*grid, 3, "&Decimals", c.decimals);
    c.list = new QListWidget(&page);
    c.list->setObjectName("170");
    QFont fixed("Monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    c.list->setFont(fixed);
    grid->addWidget(c.list, 4, 0, 1, 2);
    return c;
}

// An empty or unreadable entry counts as 0; showInput turns a width of 0 back into an empty box.
int numberIn(const QLineEdit &edit)
{
    return int(core::ui::numberOf(edit.text()).value_or(0));
}

// The edit controls into the page's input; false after a character the code page lacks.
bool readInput(const PageControls &c, StructPage &page)
{
    const auto name = editText(*c.name);
    // This test comes before the first assignment, so a refused name leaves the page's input
    // wholly as it was.
    if (!name) return false;
    page.input.name = *name;
    const QString type = c.type->currentText();
    page.input.type = type.isEmpty() ? 'C' : char(type.at(0).toLatin1());
    page.input.width = numberIn(*c.width);
    page.input.decimals = numberIn(*c.decimals);
    return true;
}

void showInput(const PageControls &c, const StructPage &page)
{
    c.name->setText(core::ui::fromAnsi(page.input.name));
    // A field of another type than "C" or "N" keeps it while it is replaced.
    const QString type(QChar(page.input.type));
    // A type such as "L" is added to the box the first time it is shown and remains there for as
    // long as the dialog is open.
    if (c.type->findText(type) < 0) c.type->addItem(type);
    c.type->setCurrentIndex(c.type->findText(type));
    // A width of 0 means none was entered and shows as blank, while 0 decimals is a real value and
    // shows as "0".
    c.width->setText(page.input.width ? QString::number(page.input.width) : QString());
    c.decimals->setText(QString::number(page.input.decimals));
}

void showList(const PageControls &c, const StructPage &page)
{
    // Clearing the list would emit currentRowChanged, whose handler writes the row to
    // page.current, and the selection would be lost before setCurrentRow reads it. Because the
    // signals are blocked, callers must refresh the buttons themselves, as act does.
    const QSignalBlocker block(c.list);
    c.list->clear();
    for (const std::string &line : page.lines) c.list->addItem(core::ui::fromAnsi(line));
    c.list->setCurrentRow(page.current);
}

} // namespace

// The pages of the form are changed in place, and Cancel does not undo this. The result tells the
// caller whether Rebuild was pressed, and form.page is set in that case alone.
bool QtStructureWindow::modify(StructureForm &form)
{
    QDialog dialog(parent_);
    dialog.setObjectName("Modify_Structure32");
    dialog.setWindowTitle(core::ui::fromAnsi(form.caption));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tabs = new QTabWidget(&dialog);
    tabs->setObjectName("151");
    layout->addWidget(tabs);
    std::array<PageControls, 2> controls;
    const char *titles[2] = {"Header file", "Species file"};
    for (int i = 0; i < 2; ++i) {
        auto *page = new QWidget(tabs);
        page->setObjectName("Modi_Struct");
        controls[size_t(i)] = buildPage(*page);
        tabs->addTab(page, titles[i]);
        showList(controls[size_t(i)], form.pages[i]);
        showInput(controls[size_t(i)], form.pages[i]);
    }
    auto *add = core::ui::namedButton(&dialog, "150", "&Add");
    auto *edit = core::ui::namedButton(&dialog, "180", "&Edit");
    auto *remove = core::ui::namedButton(&dialog, "190", "&Delete");
    auto *rebuild = core::ui::namedButton(&dialog, "220", "&Rebuild");
    auto *cancel = core::ui::namedButton(&dialog, "160", "&Cancel");
    auto *help = core::ui::namedButton(&dialog, "998", "&Help");
    auto *buttons = new QHBoxLayout;
    for (auto *b : {add, edit, remove}) buttons->addWidget(b);
    buttons->addStretch();
    for (auto *b : {rebuild, cancel, help}) buttons->addWidget(b);
    layout->addLayout(buttons);

    // Whatever the tab widget reports, even -1, the result is 0 or 1 and can index both pages and
    // controls.
    const auto showing = [&]() -> int { return tabs->currentIndex() == 1 ? 1 : 0; };
    // The button states and the caption of Add depend on the showing page, so this runs after a
    // change of row, a change of tab and a page action.
    const auto update = [&] {
        const StructPage &page = form.pages[showing()];
        add->setText(QString::fromStdString(page.addCaption()));
        add->setEnabled(page.canAdd());
        edit->setEnabled(page.canEdit());
        remove->setEnabled(page.canDelete());
    };
    // i is captured by value because the handler outlives the loop; the rest is captured by
    // reference and lives until modify returns.
    for (int i = 0; i < 2; ++i)
        QObject::connect(controls[size_t(i)].list, &QListWidget::currentRowChanged, &dialog, [&, i](int row) {
            form.pages[i].current = row;
            update();
        });
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [&] { update(); });
    // Runs a page action with the page's controls read before and shown after.
    const auto act = [&](auto action) {
        const int i = showing();
        PageControls &c = controls[size_t(i)];
        // If the name cannot be read, the action does not run and the list stays as it is.
        if (!readInput(c, form.pages[i])) return;
        action(form.pages[i], c);
        // act redraws the list but not the edit controls. Each action therefore shows what it
        // changed itself: Add the name, Edit the whole input, Delete nothing.
        showList(c, form.pages[i]);
        update();
    };
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        act([](StructPage &page, PageControls &c) {
            const bool added = page.ADDFIELD();
            c.name->setText(core::ui::fromAnsi(page.input.name));
            // After a successful add the cursor goes back to the name, ready for the next field.
            if (added) c.name->setFocus();
        });
    });
    QObject::connect(edit, &QPushButton::clicked, &dialog, [&] {
        act([](StructPage &page, PageControls &c) {
            // EDITFIELD puts a field into the page's input; when it returns false, the typed
            // entries stay on screen.
            if (page.EDITFIELD()) showInput(c, page);
        });
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        act([](StructPage &page, PageControls &) { page.deleteField(); });
    });
    QObject::connect(rebuild, &QPushButton::clicked, &dialog, [&] {
        // The caller learns which tab was showing. The edit controls are not read here, so what
        // counts is the state the pages got from earlier actions.
        form.page = showing();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, &dialog, [] { core::ui::MYHELPTOPIC(13); });
    // The pages were filled before the signals were connected, so the buttons get their first
    // state here.
    update();
    controls[0].name->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

void installStructureWindow(QWidget *parent)
{
    static QtStructureWindow *window = nullptr;
    // On the first call the pointer is null and delete does nothing. On a later call the former
    // window goes, so the new one must be installed at once to replace the pointer held by the
    // editor.
    delete window;
    window = new QtStructureWindow(parent);
    database::installStructureWindow(window);
}

} // namespace database::ui
